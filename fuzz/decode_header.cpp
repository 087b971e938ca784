// DecodeHeader against the step-by-step form of its rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/Mime.h"
#include "reference/MimeReference.h"

// Runs both decoders on the whole input and aborts unless they agree on raising an error and on
// the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  std::string Got, Expected;
  bool GotError = false, ExpectedError = false;
  try {
    Got = Mime::DecodeHeader(In);
  } catch (const Mime::UUDecodeException&) {
    GotError = true;
  }
  try {
    Expected = Reference::DecodeHeader(In);
  } catch (const Reference::FormatError&) {
    ExpectedError = true;
  }
  // A decoder that throws leaves its string empty, so two errors compare equal here.
  if (GotError != ExpectedError || Got != Expected) std::abort();
  if (!GotError && Got.size() > In.size()) std::abort();
  return 0;
}
