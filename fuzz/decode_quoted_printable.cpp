// DecodeQuotedPrintable against the step-by-step form of its rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/Mime.h"
#include "reference/MimeReference.h"

// Decodes the whole input as one text; with no try block here, an exception from either decoder
// ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  const std::string Got = Mime::DecodeQuotedPrintable(In);
  if (Got.size() > In.size() || Got != Reference::DecodeQuotedPrintable(In)) std::abort();
  return 0;
}
