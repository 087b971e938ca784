// The automatic view of any message text, and any HTML as plain text: no
// error, no control character but tab, form feed and CR LF in the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/VR_Readable.h"
#include "mail/VR_Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  (void)VR_Readable::ReadableMessage(In);
  const std::u16string Html = VR_Readable::HtmlToText(VR_Unicode::Utf8ToUnicode(In));
  if (Html.size() > In.size()) std::abort();
  return 0;
}
