// THeldBytes against a plain string that holds the same bytes: reads of
// every size, takes, keeps and the room moving to the front never lose,
// repeat or reorder a byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/HeldBytes.h"

using Platform::THeldBytes;

namespace {

std::string Held(THeldBytes& B) { return std::string(B.Data(), B.Size()); }

TEST(HeldBytes, RandomReadsTakesAndKeepsMatchAPlainString) {
  std::mt19937 Rng(7);
  THeldBytes Bytes;
  std::string Reference;
  char Next = 0;
  for (int Step = 0; Step < 20000; ++Step) {
    SCOPED_TRACE(Step);
    switch (Rng() % 4) {
      case 0: {  // a read into the room, as the sockets do
        const std::size_t Wanted = Rng() % 300;
        Bytes.Reserve(Wanted, 64);
        ASSERT_GE(Bytes.RoomSize(), Wanted);
        const std::size_t Count = Bytes.RoomSize() == 0 ? 0 : Rng() % (Bytes.RoomSize() + 1);
        for (std::size_t I = 0; I < Count; ++I) Bytes.Room()[I] = Next++;
        Reference.append(Bytes.Room(), Count);
        Bytes.Added(Count);
        break;
      }
      case 1: {
        std::string Part(Rng() % 200, '\0');
        for (auto& C : Part) C = Next++;
        Bytes.Append(Part.data(), Part.size());
        Reference += Part;
        break;
      }
      case 2: {
        std::string Out(Rng() % 400, '\0');
        const std::size_t Count = Bytes.Take(Out.data(), Out.size());
        ASSERT_EQ(Count, std::min(Out.size(), Reference.size()));
        ASSERT_EQ(Out.substr(0, Count), Reference.substr(0, Count));
        Reference.erase(0, Count);
        break;
      }
      default: {
        const std::size_t Rest = Rng() % 500;
        Bytes.Keep(Rest);
        if (Rest < Reference.size()) Reference.erase(0, Reference.size() - Rest);
        break;
      }
    }
    ASSERT_EQ(Bytes.Size(), Reference.size());
    ASSERT_EQ(Bytes.Empty(), Reference.empty());
    ASSERT_EQ(Held(Bytes), Reference);
  }
}

TEST(HeldBytes, TheRestMovesToTheFrontBeforeTheBufferGrows) {
  THeldBytes Bytes;
  Bytes.Reserve(0, 100);
  ASSERT_EQ(Bytes.RoomSize(), 100u);
  Bytes.Append(std::string(100, 'x').data(), 100);
  char Out[90];
  ASSERT_EQ(Bytes.Take(Out, sizeof(Out)), 90u);
  // 10 bytes held at the end: 50 more fit once they moved to the front.
  Bytes.Reserve(50);
  EXPECT_EQ(Bytes.RoomSize(), 90u) << "the buffer grew instead of using its freed front";
  EXPECT_EQ(Held(Bytes), std::string(10, 'x'));
  Bytes.Reserve(200);
  EXPECT_GE(Bytes.RoomSize(), 200u);
  EXPECT_EQ(Held(Bytes), std::string(10, 'x'));
  // Everything taken: the next read has the whole buffer again.
  const std::size_t Capacity = Bytes.RoomSize() + Bytes.Size();  // the rest is at the front
  ASSERT_EQ(Bytes.Take(Out, sizeof(Out)), 10u);
  EXPECT_EQ(Bytes.RoomSize(), Capacity);
}

}  // namespace
