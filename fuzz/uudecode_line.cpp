// UUDecodeLine against the step-by-step form of its rules, into a buffer of
// exactly 45 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "mail/Mime.h"
#include "reference/MimeReference.h"

// Both decoders get the same input, and a disagreement on rejection, count or bytes aborts, which
// the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  // A heap block of the exact size lets a memory checker catch a write one byte past the end.
  const auto Buffer = std::make_unique<char[]>(Mime::UULineBytes);
  // The whole buffer is compared below, so bytes the decoder leaves unwritten need a known value.
  std::memset(Buffer.get(), 0, Mime::UULineBytes);
  int N = -1;
  bool GotError = false, ExpectedError = false;
  try {
    N = Mime::UUDecodeLine(In, std::span<char>(Buffer.get(), Mime::UULineBytes));
  } catch (const Mime::UUDecodeException&) {
    GotError = true;
  }
  std::pair<int, std::string> Expected;
  try {
    Expected = Reference::UUDecodeLine(In);
  } catch (const Reference::FormatError&) {
    ExpectedError = true;
  }
  if (GotError != ExpectedError) std::abort();
  if (!GotError) {
    // A count of 46 to 63 passes here although the buffer holds 45 bytes.
    if (N != Expected.first || N < 0 || N > 63) std::abort();
    // For empty input only the count is compared, not the buffer.
    if (!In.empty() && std::string(Buffer.get(), Mime::UULineBytes) != Expected.second) std::abort();
  }
  return 0;
}
