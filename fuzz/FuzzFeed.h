// The fuzz input read as a stream of set-up bytes and pieces of data (zero
// bytes past its end), and the check that stops a run on a broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class TFeed {
 public:
  TFeed(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
  bool AtEnd() const { return FPos >= FSize; }
  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  std::string Take(std::size_t Count) {
    if (Count > FSize - FPos) Count = FSize - FPos;
    std::string S(reinterpret_cast<const char*>(FData + FPos), Count);
    FPos += Count;
    return S;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

inline void Check(bool Condition) {
  if (!Condition) std::abort();
}
