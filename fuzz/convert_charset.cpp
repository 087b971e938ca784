// ConvertCharSet against the column search of CharSetTable. The first byte
// picks the pair of code pages, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/VR_CharSet.h"
#include "reference/MimeReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const int From = Data[0] % 4 - 1, To = (Data[0] / 4) % 3;
  const std::string In(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const std::string Got = VR_CharSet::ConvertCharSet(In, From, To);
  if (Got.size() != In.size() || Got != Reference::ConvertCharSet(In, From, To)) std::abort();
  return 0;
}
