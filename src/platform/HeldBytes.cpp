// THeldBytes.
#include "platform/HeldBytes.h"

#include <algorithm>
#include <cstring>

namespace Platform {

void THeldBytes::Reserve(std::size_t Wanted, std::size_t MinSize) {
  // With nothing held, both offsets return to zero, so the whole buffer is room and no bytes need
  // moving.
  if (Empty()) Clear();
  if (FBuffer.size() < MinSize) FBuffer.resize(MinSize);
  if (RoomSize() >= Wanted) return;
  if (FStart > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FStart, Size());
    FEnd -= FStart;
    FStart = 0;
  }
  // With a buffer of 8, 6 bytes held at the front and 20 wanted, doubling gives only 16, so it
  // grows to 26.
  if (RoomSize() < Wanted) FBuffer.resize(std::max(FBuffer.size() * 2, FEnd + Wanted));
}

void THeldBytes::Append(const void* Source, std::size_t Count) {
  if (Count == 0) return;
  Reserve(Count);
  std::memcpy(Room(), Source, Count);
  Added(Count);
}

std::size_t THeldBytes::Take(void* Target, std::size_t Max) {
  const std::size_t Count = std::min(Size(), Max);
  if (Count == 0) return 0;
  std::memcpy(Target, Data(), Count);
  FStart += Count;
  if (Empty()) Clear();
  return Count;
}

void THeldBytes::Keep(std::size_t Rest) {
  // A Rest above the held size is capped, which leaves FStart where it was.
  FStart = FEnd - std::min(Rest, Size());
  if (Empty()) Clear();
}

}  // namespace Platform
