// THeldBytes: bytes received and not yet taken, in one buffer that both
// sockets read into. The bytes taken are passed by moving the start; the
// rest moves to the front only when a read needs the room, so a slow
// reader costs no copy per read.
#pragma once

#include <cstddef>
#include <vector>

namespace Platform {

class THeldBytes {
 public:
  std::size_t Size() const { return FEnd - FStart; }
  bool Empty() const { return FEnd == FStart; }
  // The first held byte.
  char* Data() { return FBuffer.data() + FStart; }

  // Room after the held bytes for at least Wanted bytes, in a buffer of at
  // least MinSize: the held rest moves to the front when the room is short,
  // and the buffer grows (at least doubles) when that is not enough.
  void Reserve(std::size_t Wanted, std::size_t MinSize = 0);
  // Where a read writes, how much it may write, and how much it wrote.
  char* Room() { return FBuffer.data() + FEnd; }
  std::size_t RoomSize() const { return FBuffer.size() - FEnd; }
  void Added(std::size_t Count) { FEnd += Count; }

  // Copies Count bytes in after the held ones.
  void Append(const void* Source, std::size_t Count);
  // Copies up to Max held bytes out and drops them; returns the count.
  std::size_t Take(void* Target, std::size_t Max);
  // Drops all held bytes but the last Rest.
  void Keep(std::size_t Rest);
  void Clear() { FStart = FEnd = 0; }

 private:
  std::vector<char> FBuffer;
  std::size_t FStart = 0;
  std::size_t FEnd = 0;
};

}  // namespace Platform
