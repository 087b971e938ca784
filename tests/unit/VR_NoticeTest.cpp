// The texts of the notification of new mail: titles for one and for several
// messages, the sender and subject lines, and the cuts to what the shell's
// record holds.
#include <gtest/gtest.h>

#include <string>

#include "app/VR_Notice.h"

namespace {

// The program's titles are Windows-1251; any bytes do here.
const std::string One = "One new message.", Many = "New messages: %d";

TEST(NewMailNoticeTest, TitleAndTextForOneAndForSeveralMessages) {
  struct {
    int Count;
    std::string From, Subject, Title, Text;
  } Cases[] = {
      {1, "Alice <a@x>", "Hello", One, "Alice <a@x>\nHello"},
      {2, "Bob", "Report", "New messages: 2", "Bob\nReport"},
      {12345, "Bob", "Report", "New messages: 12345", "Bob\nReport"},
      {1, "", "Only a subject", One, "Only a subject"},
      {3, "Only a sender", "", "New messages: 3", "Only a sender"},
      // Nothing to say but the title: an empty text would hide it.
      {1, "", "", One, " "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Count << " " << C.From << " / " << C.Subject);
    const TNewMailNotice N = NewMailNotice(C.Count, C.From, C.Subject, One, Many);
    EXPECT_EQ(N.Title, C.Title);
    EXPECT_EQ(N.Text, C.Text);
  }
}

TEST(NewMailNoticeTest, TitleAndTextAreCutToWhatTheRecordHolds) {
  const std::string Long(300, 'x');
  // The text: 255 characters of the sender, its line end and the subject.
  const TNewMailNotice Sender = NewMailNotice(1, Long, "subject", Long, Many);
  EXPECT_EQ(Sender.Title, std::string(63, 'x'));
  EXPECT_EQ(Sender.Text, std::string(255, 'x'));
  const TNewMailNotice Both = NewMailNotice(1, std::string(250, 'f'), Long, One, Many);
  EXPECT_EQ(Both.Text, std::string(250, 'f') + "\n" + std::string(4, 'x'));
  // Exactly at the limits nothing is cut.
  const TNewMailNotice Exact = NewMailNotice(1, std::string(200, 'f'), std::string(54, 's'), std::string(63, 't'), Many);
  EXPECT_EQ(Exact.Title, std::string(63, 't'));
  EXPECT_EQ(Exact.Text.size(), 255u);
  // The count is put in before the title is cut.
  const TNewMailNotice Counted = NewMailNotice(7, "a", "b", One, std::string(60, 'm') + " %d%d");
  EXPECT_EQ(Counted.Title, std::string(60, 'm') + " 7%");
}

// The UTF-16 form, for the automatic character set: the same rules, and a
// cut that would split a surrogate pair leaves the whole pair out.
TEST(NewMailNoticeTest, UnicodeTextsFollowTheSameRules) {
  const TUnicodeNewMailNotice N = NewMailNotice(4, u"\u042F", u"\U0001F389", u"one", u"many %d");
  EXPECT_EQ(N.Title, u"many 4");
  EXPECT_EQ(N.Text, u"\u042F\n\U0001F389");
  EXPECT_EQ(NewMailNotice(1, u"", u"", u"one", u"many").Text, u" ");
  // 254 letters, then a pair across the 255th unit: the pair goes.
  const std::u16string Long = std::u16string(254, u'a') + u"\U0001F389";
  EXPECT_EQ(NewMailNotice(1, Long, u"", u"one", u"many").Text, std::u16string(254, u'a'));
  const std::u16string Fits = std::u16string(253, u'a') + u"\U0001F389";
  EXPECT_EQ(NewMailNotice(1, Fits, u"", u"one", u"many").Text, Fits);
  const std::u16string Title = std::u16string(62, u't') + u"\U0001F389";
  EXPECT_EQ(NewMailNotice(1, u"a", u"b", Title, u"many").Title, std::u16string(62, u't'));
}

}  // namespace
