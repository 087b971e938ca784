// VR_Decode: body decoders with the hourglass cursor.
#include "mail/VR_Decode.h"

#include "mail/Mime.h"
#include "platform/Cursor.h"

namespace VR_Decode {

std::string DecodeQuotedPrintableBody(std::string_view Text) {
  Platform::THourglassCursor Hourglass;
  return Mime::DecodeQuotedPrintable(Text);
}

std::string DecodeBase64Body(std::string_view Text) {
  Platform::THourglassCursor Hourglass;
  // As long as the input, so never below the three quarters DecodeBase64 demands before it writes.
  std::string Buffer(Text.size(), '\0');
  // Cuts off the unused tail by the returned count.
  Buffer.resize(Mime::DecodeBase64(Text, Buffer));
  return Buffer;
}

}  // namespace VR_Decode
