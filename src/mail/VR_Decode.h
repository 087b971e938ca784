// VR_Decode: decoding of a whole message body for the source viewer, with
// the hourglass cursor shown while it runs.
#pragma once

#include <string>
#include <string_view>

namespace VR_Decode {

// Mime::DecodeQuotedPrintable of Text; the cursor ends as the default one.
std::string DecodeQuotedPrintableBody(std::string_view Text);

// Every byte Mime::DecodeBase64 writes for Text, zero bytes included; the
// cursor ends as the default one.
std::string DecodeBase64Body(std::string_view Text);

}  // namespace VR_Decode
