// The pipelined reply reader fed arbitrary server bytes, cut at arbitrary
// points, for arbitrary requests. It must never read past what it was
// given, must hand out each reply at most once in order, and must stay
// failed once it failed; the same bytes in one piece give the same replies.
//
// Input: one byte of set-up (the listing bound, in 16-byte units), one byte
// per request (bits 0-1 the kind, bits 2-7 the bound in 16-byte units) up
// to a zero byte, then records: 0x00..0xEF a chunk of that many bytes plus
// one, other values a chunk of the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pop3/Pop3Pipe.h"

namespace {

void Check(bool Condition) {
  if (!Condition) std::abort();
}

struct TRun {
  std::vector<std::string> Replies;
  bool Failed = false;
};

TRun Read(const std::vector<std::uint8_t>& Kinds, std::size_t ListingLimit, const std::vector<std::string>& Chunks) {
  TPop3ReplyReader Reader;
  Reader.SetListingLimit(ListingLimit);
  for (const std::uint8_t K : Kinds)
    Reader.Expect(static_cast<TPop3ReplyKind>(K % 3), static_cast<std::size_t>(K >> 2) * 16);
  TRun Run;
  std::size_t Awaited = Reader.Awaited();
  Reader.OnReply = [&](TPop3Reply& R) {
    Check(Reader.Awaited() + 1 == Awaited);
    Awaited = Reader.Awaited();
    Check(R.Positive == (!R.Status.empty() && R.Status[0] == '+'));
    Run.Replies.push_back(R.Status + '\0' + R.Text);
  };
  for (const std::string& Chunk : Chunks) {
    const bool Ok = Reader.Feed(Chunk.data(), Chunk.size());
    Check(Ok == !Reader.Failed());
    if (Run.Failed) Check(!Ok);
    Run.Failed = !Ok;
  }
  return Run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::size_t Pos = 0;
  auto Byte = [&] { return Pos < Size ? Data[Pos++] : std::uint8_t{0}; };
  const std::size_t ListingLimit = static_cast<std::size_t>(Byte()) * 16;
  std::vector<std::uint8_t> Kinds;
  for (std::uint8_t K; Pos < Size && (K = Byte()) != 0;) Kinds.push_back(K);
  std::vector<std::string> Chunks;
  std::string Whole;
  while (Pos < Size) {
    const std::uint8_t R = Byte();
    std::size_t Count = R < 0xF0 ? static_cast<std::size_t>(R) + 1 : Size - Pos;
    if (Count > Size - Pos) Count = Size - Pos;
    Chunks.emplace_back(reinterpret_cast<const char*>(Data + Pos), Count);
    Whole += Chunks.back();
    Pos += Count;
  }
  const TRun Cut = Read(Kinds, ListingLimit, Chunks);
  const TRun One = Read(Kinds, ListingLimit, {Whole});
  Check(Cut.Failed == One.Failed);
  Check(Cut.Replies == One.Replies);
  return 0;
}
