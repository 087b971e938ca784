#include <gtest/gtest.h>

#include <string>

#include "mail/Mime.h"
#include "mail/VR_Decode.h"
#include "platform/Cursor.h"
#ifndef _WIN32
#include "platform/native/CursorRecord.h"
#endif

using namespace std::string_literals;
using Platform::TCursorShape;

namespace {

// Checks that the call showed the hourglass and then the default cursor,
// whatever the cursor was before.
template <typename F>
void ExpectHourglassThenDefault(F&& Call) {
  Platform::SetScreenCursor(TCursorShape::Hourglass);  // the caller's own hourglass is not restored
#ifndef _WIN32
  Platform::ClearCursorRecord();
#endif
  Call();
  EXPECT_EQ(Platform::ScreenCursor(), TCursorShape::Default);
#ifndef _WIN32
  const std::vector<TCursorShape> Expected = {TCursorShape::Hourglass, TCursorShape::Default};
  EXPECT_EQ(Platform::CursorRecord(), Expected);
#endif
}

}  // namespace

TEST(DecodeBase64Body, KeepsZeroBytes) {
  ExpectHourglassThenDefault([] {
    EXPECT_EQ(VR_Decode::DecodeBase64Body("QQBC\r\nAEE=\r\n"), "A\0B\0A"s);
  });
  ExpectHourglassThenDefault([] { EXPECT_EQ(VR_Decode::DecodeBase64Body(""), ""); });
  // The buffer is as long as the text, the most the decoder may need.
  const std::string Long(4000, 'A');
  ExpectHourglassThenDefault([&] { EXPECT_EQ(VR_Decode::DecodeBase64Body(Long), std::string(3000, '\0')); });
}

TEST(DecodeQuotedPrintableBody, DecodesWithTheHourglass) {
  const std::string Body = "\xCF\xF0\xE8=\r\n=E2=E5=F2, =3D=3d\r\n";
  ExpectHourglassThenDefault([&] {
    EXPECT_EQ(VR_Decode::DecodeQuotedPrintableBody(Body), "\xCF\xF0\xE8\xE2\xE5\xF2, ==3d\r\n");
  });
}

// Work made of many pieces that each show the hourglass: one hourglass for
// the whole, and the default cursor only at its end.
TEST(ScreenCursor, NestedHourglassesLeaveTheCursorToTheOuterOne) {
  ExpectHourglassThenDefault([] {
    Platform::THourglassCursor Outer;
    for (int I = 0; I < 3; ++I) {
      EXPECT_EQ(VR_Decode::DecodeBase64Body("QUI="), "AB");
      EXPECT_EQ(Platform::ScreenCursor(), TCursorShape::Hourglass);
    }
  });
}

TEST(ScreenCursor, HourglassHelperEndsAtTheDefaultOnAnException) {
  ExpectHourglassThenDefault([] {
    try {
      Platform::THourglassCursor Hourglass;
      EXPECT_EQ(Platform::ScreenCursor(), TCursorShape::Hourglass);
      throw Mime::UUDecodeException();
    } catch (const Mime::UUDecodeException&) {
    }
  });
}
