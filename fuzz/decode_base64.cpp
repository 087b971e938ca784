// DecodeBase64 against the step-by-step form of its rules, into a buffer of
// exactly the size it asks for, so that ASan sees any write beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "mail/Mime.h"
#include "reference/MimeReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  const std::size_t Room = Size / 4 * 3;
  const auto Buffer = std::make_unique<char[]>(Room);
  const std::size_t N = Mime::DecodeBase64(In, std::span<char>(Buffer.get(), Room));
  if (N > Room || std::string(Buffer.get(), N) != Reference::DecodeBase64(In)) std::abort();
  return 0;
}
