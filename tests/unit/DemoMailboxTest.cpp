// Every message of the demo's mailbox (scripts/demo_mailbox.py) reads as its
// sender meant it with the automatic character set: sender and subject as
// the list shows them, the first line of the text as the viewer shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "mail/VR_HeaderText.h"
#include "mail/VR_Readable.h"
#include "mail/VR_Unicode.h"

namespace {

#ifndef _WIN32

// Turns each pair of hex digits into one byte: "4142" gives "AB". An odd last digit is dropped,
// and empty input gives an empty string.
std::string FromHex(const std::string& Hex) {
  std::string Out;
  for (std::size_t I = 0; I + 1 < Hex.size(); I += 2) Out += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
  return Out;
}

// Binary mode keeps the CR LF line ends as they are. A file that cannot be opened reads as an
// empty string, so it shows up later as a failed comparison.
std::string ReadAll(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

TEST(DemoMailboxTest, EveryMessageReadsAsMeantWithTheAutomaticCharacterSet) {
  const char* Source = std::getenv("VESTREL_SOURCE_DIR");
  ASSERT_NE(Source, nullptr);
  // A writable array, because mkdtemp puts the real name over the six X in place.
  char Folder[] = "/tmp/vestrel-demo-XXXXXX";
  ASSERT_NE(mkdtemp(Folder), nullptr);
  const std::string Dir = Folder;
  ASSERT_EQ(std::system(("python3 " + std::string(Source) + "/scripts/demo_mailbox.py samples " + Dir).c_str()), 0);
  std::istringstream Expected(ReadAll(Dir + "/expected.txt"));
  std::string Line;
  int N = 0;
  while (std::getline(Expected, Line)) {
    ++N;
    SCOPED_TRACE("message " + std::to_string(N));
    std::istringstream Fields(Line);
    std::string From, Subject, First;
    // The fields split at white space, which hex digits never contain, so a subject with spaces
    // stays one field.
    Fields >> From >> Subject >> First;
    const std::string Text = ReadAll(Dir + "/" + std::to_string(N) + ".eml");
    EXPECT_EQ(VR_Unicode::UnicodeToUtf8(VR_HeaderText::HeaderText(Text, "From:")), FromHex(From));
    EXPECT_EQ(VR_Unicode::UnicodeToUtf8(VR_HeaderText::HeaderText(Text, "Subject:")), FromHex(Subject));
    const std::string View = VR_Unicode::UnicodeToUtf8(VR_Readable::ReadableMessage(Text));
    // The blank line before and the line end after pin the text down as a whole line that opens a
    // paragraph.
    EXPECT_NE(View.find("\r\n\r\n" + FromHex(First) + "\r\n"), std::string::npos) << View.substr(0, 2000);
  }
  // Without this count an empty expected.txt would pass with nothing compared.
  EXPECT_EQ(N, 19);
  std::system(("rm -rf " + Dir).c_str());
}

#endif

}  // namespace
