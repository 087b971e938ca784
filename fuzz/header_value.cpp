// Fuzzes HeaderValue (and RawHeaderValue, ShownHeaderValue, PosText,
// HeaderBlock, MessageBody) against the step-by-step forms. The first byte picks the field name: below 0xC0 one of
// a few fixed names; otherwise its low five bits are the length of a name
// taken from the input's next bytes. The rest is the message text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "mail/Mime.h"
#include "mail/VR_Mail.h"
#include "reference/MailReference.h"

namespace {

const char* const Names[] = {"Subject:", "From:", "Date:", "Message-ID:", "s:", "aXa:"};

void Check(bool Ok) {
  if (!Ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::string Input(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  std::string Name, Text;
  if (Data[0] < 0xC0) {
    Name = Names[Data[0] % (sizeof Names / sizeof Names[0])];
    Text = Input;
  } else {
    const std::size_t Length = std::min<std::size_t>(Data[0] & 0x1F, Input.size());
    Name = Input.substr(0, Length);
    Text = Input.substr(Length);
  }

  std::string Got, Expected;
  bool GotRaised = false, ExpectedRaised = false;
  try { Got = VR_Mail::HeaderValue(Text, Name); } catch (const Mime::UUDecodeException&) { GotRaised = true; }
  try { Expected = Reference::HeaderValue(Text, Name); } catch (const Mime::UUDecodeException&) { ExpectedRaised = true; }
  Check(GotRaised == ExpectedRaised);
  Check(Got == Expected);
  // Shown: the decoded value, or the raw one where decoding raised; never
  // an error.
  const std::string Raw = Reference::RawHeaderValue(Text, Name);
  Check(VR_Mail::RawHeaderValue(Text, Name) == Raw);
  Check(VR_Mail::ShownHeaderValue(Text, Name, -1) == (ExpectedRaised ? Raw : Expected));
  Check(VR_Mail::PosText(Name, Text) == Reference::PosText(Name, Text));

  // Header block, separator and body give back the text, and share no byte.
  const std::string Block = VR_Mail::HeaderBlock(Text), Body = VR_Mail::MessageBody(Text);
  if (Text.find("\r\n\r\n") == std::string::npos) {
    Check(Block == Text && Body.empty());
  } else {
    Check(Block + "\r\n\r\n" + Body == Text);
    Check(Block.find("\r\n\r\n") == std::string::npos);
  }
  return 0;
}
