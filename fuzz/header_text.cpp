// The automatic character set's header reader: any value decodes without an
// error into a text that holds no control character and no bidirectional
// override, never longer than the value in UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/VR_HeaderText.h"
#include "mail/VR_Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  const std::u16string Value = VR_HeaderText::DecodeHeaderText(In);
  if (Value.size() > In.size()) std::abort();
  for (const char16_t C : Value)
    if (VR_Unicode::IsNeutralised(C)) std::abort();
  // The same value as a field of a message, and the whole header block.
  const std::string Text = "Subject: " + In + "\r\n\r\nbody";
  const std::u16string Field = VR_HeaderText::HeaderText(Text, "Subject:");
  for (const char16_t C : Field)
    if (VR_Unicode::IsNeutralised(C)) std::abort();
  (void)VR_HeaderText::DecodedHeaderBlock(Text);
  return 0;
}
