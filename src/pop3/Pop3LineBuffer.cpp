/*
 * Cuts received bytes into lines inside a fixed buffer. Room compacts and reports the free space,
 * the caller writes there and calls Added, then NextLine is called until it returns false. FStart
 * and FLen bound the unread bytes, and a line that outgrows the buffer continues in FLongLine.
 */
#include "pop3/Pop3LineBuffer.h"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first CR of [Begin, End) that a LF follows, or nullptr. Sixteen
// bytes at a time where the processor has SSE2: the C library's memchr may be
// a loop over single bytes (it is in Wine's msvcrt).
const char* FindCrLf(const char* Begin, const char* End) {
  const char* P = Begin;
#if defined(__SSE2__)
  const __m128i Crs = _mm_set1_epi8('\r'), Lfs = _mm_set1_epi8('\n');
  // The second load reads one byte further than the first, up to P[16], so 17 bytes must remain.
  // The loop below handles the rest.
  while (End - P >= 17) {
    const __m128i Here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
    const __m128i Both = _mm_and_si128(_mm_cmpeq_epi8(Here, Crs), _mm_cmpeq_epi8(Next, Lfs));
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Both));
    if (Mask != 0) return P + std::countr_zero(Mask);
    P += 16;
  }
#endif
  for (; End - P >= 2; ++P)
    if (P[0] == '\r' && P[1] == '\n') return P;
  return nullptr;
}

}  // namespace

void TPop3LineBuffer::Clear(bool Release) {
  FLen = 0;
  FStart = 0;
  FBuffer[0] = '\0';
  if (Release) std::string().swap(FLongLine);
  else FLongLine.clear();
}

int TPop3LineBuffer::Room() {
  Compact();
  return Size - 1 - FLen;
}

void TPop3LineBuffer::Added(int Count) {
  FLen += Count;
  FBuffer[static_cast<std::size_t>(FLen)] = '\0';
}

void TPop3LineBuffer::Compact() {
  if (FStart == 0) return;
  const int Rest = FLen - FStart;
  if (Rest > 0) std::memmove(FBuffer.data(), FBuffer.data() + FStart, static_cast<std::size_t>(Rest));
  FLen = Rest > 0 ? Rest : 0;
  FStart = 0;
  FBuffer[static_cast<std::size_t>(FLen)] = '\0';
}

bool TPop3LineBuffer::NextLine(std::string& Line) {
  if (FStart >= FLen) return false;
  const char* Start = FBuffer.data() + FStart;
  const int Held = FLen - FStart;
  const char* Cr = FindCrLf(Start, Start + Held);
  if (!Cr) {
    Compact();
    if (FLen == Size - 1) {
      int Move = FLen;
      // A full buffer holds 4095 bytes. If the last is a CR, 4094 move out and the CR lands at
      // index 0, where a LF received next still completes the pair.
      if (FBuffer[static_cast<std::size_t>(Move - 1)] == '\r') --Move;
      FLongLine.append(FBuffer.data(), static_cast<std::size_t>(Move));
      FStart = Move;
      Compact();
    }
    return false;
  }
  const int End = static_cast<int>(Cr - Start);
  if (FLongLine.empty()) {
    Line.assign(Start, static_cast<std::size_t>(End));
  } else {
    FLongLine.append(Start, static_cast<std::size_t>(End));
    Line = std::move(FLongLine);
    FLongLine.clear();
  }
  // Steps over the text and its CR LF without moving any bytes.
  FStart += End + 2;
  return true;
}
