#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/Mime.h"
#include "mail/VR_Mail.h"
#include "platform/TextCompare.h"
#include "reference/MailReference.h"

using namespace std::string_literals;
using VR_Mail::HeaderBlock;
using VR_Mail::HeaderValue;
using VR_Mail::MessageBody;
using VR_Mail::PosText;
using VR_Mail::TMailBox;
using VR_Mail::TMailMessage;

namespace {

// A Message-ID whose "U" word cannot be decoded (lower-case letters are
// outside the uuencode alphabet).
const std::string BadId = "=?x?U?abc?=";

std::string Msg(const std::string& Id, const std::string& Extra = "") {
  return "From: a@b\r\nSubject: s\r\n" + Extra + "Message-ID: " + Id + "\r\n\r\n";
}
std::string MsgWithoutId() { return "From: a@b\r\nSubject: s\r\n\r\n"; }

// The outcome of a lookup: the position, or the text of the error raised.
struct TOutcome {
  int Index = -1;
  bool Raised = false;
  std::string Error;
  bool operator==(const TOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TOutcome& O) {
  return O.Raised ? Out << "raised \"" << O.Error << "\"" : Out << "index " << O.Index;
}

TOutcome Indexed(const TMailBox& Box, const std::string& Id) {
  TOutcome O;
  try {
    O.Index = Box.IndexOfMessageID(Id);
  } catch (const Mime::UUDecodeException& E) {
    O.Raised = true;
    O.Error = E.what();
  }
  return O;
}

// The search as the operation is defined: from position 0, the Message-ID of
// each message decoded afresh, compared with the platform's comparison; a
// message whose Message-ID cannot be decoded is passed by.
TOutcome Linear(const TMailBox& Box, const std::string& Id) {
  TOutcome O;
  for (int I = 0; I < Box.Count(); ++I) {
    try {
      if (Platform::SameTextIgnoreCase(Reference::HeaderValue(Box.Items(I).Text(), "Message-ID:"), Id)) {
        O.Index = I;
        return O;
      }
    } catch (const Mime::UUDecodeException&) {
    }
  }
  return O;
}

TOutcome At(int Index) { return TOutcome{Index, false, ""}; }

}  // namespace

TEST(PosText, Cases) {
  struct Case {
    std::string Sub, Text;
    std::size_t Pos;
  };
  const std::vector<Case> Cases = {
      {"b", "aBc", 2},
      {"SUBJECT:", "x subject: y", 3},
      {"abc", "ab", 0},
      {"", "abc", 0},                  // an empty sub-text is never found
      {"", "", 0},
      {"aab", "aaab", 2},              // a partial match that must restart inside itself
      {"abab", "abaabababab", 4},
      {"\xE0", "\xC0", 0},             // Cyrillic letters are not folded
      {"\xC0", "x\xC0", 2},
      {"a\0b"s, "xA\0B"s, 2},          // zero bytes are ordinary bytes
      {"[", "{", 0},                   // only a-z / A-Z fold, not the bytes 32 apart around them
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(PosText(C.Sub, C.Text), C.Pos) << C.Sub << " in " << C.Text;
    EXPECT_EQ(Reference::PosText(C.Sub, C.Text), C.Pos) << C.Sub << " in " << C.Text;
  }
}

// Patterns of every length around the search's inline limit (32), made of
// few letters so that partial matches restart inside themselves.
TEST(PosText, RepetitivePatternsOfAnyLengthAgreeWithTheReference) {
  std::mt19937 Rng(1226u);
  const std::string Alphabet = "aAb";
  std::uniform_int_distribution<std::size_t> Pick(0, Alphabet.size() - 1), SubLength(1, 40), Length(0, 120);
  for (int N = 0; N < 20000; ++N) {
    std::string Sub(SubLength(Rng), '\0'), Text(Length(Rng), '\0');
    for (char& C : Sub) C = Alphabet[Pick(Rng)];
    for (char& C : Text) C = Alphabet[Pick(Rng)];
    // Often the pattern itself inside the text, so that it is found.
    if (N % 2 == 0 && Text.size() >= Sub.size()) Text.replace(Text.size() - Sub.size(), Sub.size(), Sub);
    ASSERT_EQ(PosText(Sub, Text), Reference::PosText(Sub, Text)) << Sub << " in " << Text;
  }
}

TEST(HeaderValue, Cases) {
  struct Case {
    std::string Text, Name, Value;
  };
  const std::vector<Case> Cases = {
      {"subject: Hi\r\n", "Subject:", "Hi"},
      {"X-Subject: a\r\nSubject: b\r\n", "Subject:", "b"},
      {"Subject:   Hello  \r\nX: 1\r\n", "Subject:", "Hello"},
      {"Subject:\t Hello\t\r\n", "Subject:", "Hello"},
      {"Subject: part one\r\n part two\r\n", "Subject:", "part one"},
      {"From: a\r\nSubject: s\r\n\r\n", "Date:", ""},
      {"From: a\r\n\r\nbody\r\nDate: from the body\r\n", "Date:", "from the body"},
      {"Subject: a\rb\nc\r\nd", "Subject:", "a\rb\nc"},      // a lone CR or LF does not end the value
      {"A: 1\nSubject: after LF", "Subject:", "after LF"},    // the field may start after a lone LF
      {"A: 1\rSubject: after CR", "Subject:", "after CR"},
      {"X-Subject:Subject: b", "Subject:", "b"},              // right after a match that did not count
      {"XSubject: a\r\nX-Subject: b", "Subject:", ""},
      {"Subject:\r\nSubject: second", "Subject:", ""},        // the first field wins, even when empty
      {"Subject:", "Subject:", ""},
      {"Subject: \x01\x1F x \x7F\x20", "Subject:", "x \x7F"},  // bytes 0..32 go, 127 stays
      {"Subject: \0a\0 "s, "Subject:", "a"},
      {"Subject: =?koi8-r?B?8NLJ18XU?=\r\n", "Subject:", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"Subject: =?w?q?abc_def?=  \r\n", "Subject:", "abc def"},
      {"Subject: x\r\n", "", ""},
      {"", "Subject:", ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(HeaderValue(C.Text, C.Name), C.Value) << C.Text;
    EXPECT_EQ(Reference::HeaderValue(C.Text, C.Name), C.Value) << C.Text;
  }
}

TEST(HeaderValue, DecodingErrorReachesTheCaller) {
  EXPECT_THROW(HeaderValue("Message-ID: " + BadId + "\r\n", "Message-ID:"), Mime::UUDecodeException);
  // Only the value that is asked for is decoded.
  EXPECT_EQ(HeaderValue("Message-ID: " + BadId + "\r\nSubject: ok\r\n", "Subject:"), "ok");
}

// A value that cannot be decoded is shown as it stands in the text, none of
// its words decoded, and converted for display like any other; a known
// character set converts, any other shows the bytes as received.
TEST(ShownHeaderValue, DecodedOrRawThenConvertedForDisplay) {
  const std::string Koi = "\xF0\xD2\xC9\xD7\xC5\xD4", Win = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет
  struct Case {
    std::string Text;
    int CharSet;
    std::string Shown;
  };
  const std::vector<Case> Cases = {
      {"Subject: =?koi8-r?B?8NLJ18XU?=\r\n", -1, Koi},
      {"Subject: =?koi8-r?B?8NLJ18XU?=\r\n", 2, Win},
      {"Subject: =?koi8-r?B?8NLJ18XU?=\r\n", 3, Koi},  // stored by a newer build
      {"Subject: =?koi8-r?B?8NLJ18XU?=\r\n", -7, Koi},
      // One bad word: the whole value raw, the good word too.
      {"Subject:  =?k?Q?=F0?= " + BadId + " \r\n", -1, "=?k?Q?=F0?= " + BadId},
      {"Subject: " + Koi + " " + BadId + "\r\n", 2, Win + " " + BadId},
      {"Subject: " + Koi + " " + BadId + "\r\n", 3, Koi + " " + BadId},
      // As HeaderValue finds it: the first line, bytes 0..32 trimmed.
      {"X-Subject: no\r\nsubject:\t" + BadId + "\x01\r\n more\r\n", -1, BadId},
      {"Subject: \"" + BadId + "\"", 1, "\"" + BadId + "\""},
      {"From: a\r\n\r\n", 2, ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(VR_Mail::ShownHeaderValue(C.Text, "Subject:", C.CharSet), C.Shown) << C.Text;
  // The rule is the shown one only: HeaderValue still raises.
  EXPECT_THROW(HeaderValue(Cases[4].Text, "Subject:"), Mime::UUDecodeException);
  EXPECT_EQ(VR_Mail::DecodedHeaderValue(Cases[4].Text, "Subject:"), std::nullopt);
  EXPECT_EQ(VR_Mail::DecodedHeaderValue(Cases[0].Text, "Subject:"), Koi);
  const TMailMessage M(1, 1, "Message-ID: " + BadId + "\r\n\r\n");
  EXPECT_EQ(M.DecodedMessageID(), std::nullopt);
  EXPECT_THROW(M.MessageID(), Mime::UUDecodeException);
}

// The one-pass search against the step-by-step form, on texts over the few
// bytes that matter to it.
TEST(HeaderValue, AgreesWithTheStepByStepForm) {
  std::mt19937 Rng(20261222);
  const std::string Alphabet = "SsUuBbJjEeCcTt:\r\n -x=?QB";
  const std::vector<std::string> Names = {"Subject:", "S:", "ss:", "Sus:"};
  std::uniform_int_distribution<std::size_t> Length(0, 60), Pick(0, Alphabet.size() - 1), Name(0, Names.size() - 1);
  for (int N = 0; N < 20000; ++N) {
    std::string Text(Length(Rng), '\0');
    for (char& C : Text) C = Alphabet[Pick(Rng)];
    const std::string& Field = Names[Name(Rng)];
    std::string Expected, Got;
    bool ExpectedRaised = false, GotRaised = false;
    try { Expected = Reference::HeaderValue(Text, Field); } catch (const Mime::UUDecodeException&) { ExpectedRaised = true; }
    try { Got = HeaderValue(Text, Field); } catch (const Mime::UUDecodeException&) { GotRaised = true; }
    ASSERT_EQ(GotRaised, ExpectedRaised) << Text;
    ASSERT_EQ(Got, Expected) << Text;
    const std::string Raw = Reference::RawHeaderValue(Text, Field);
    ASSERT_EQ(VR_Mail::RawHeaderValue(Text, Field), Raw) << Text;
    // Shown: the decoded value, or the raw one where decoding raised.
    ASSERT_EQ(VR_Mail::ShownHeaderValue(Text, Field, -1), ExpectedRaised ? Raw : Expected) << Text;
    ASSERT_EQ(VR_Mail::DecodedHeaderValue(Text, Field), ExpectedRaised ? std::nullopt : std::optional(Expected))
        << Text;
    ASSERT_EQ(PosText(Field, Text), Reference::PosText(Field, Text)) << Text;
  }
}

TEST(HeaderBlockAndBody, Cases) {
  struct Case {
    std::string Text, Block, Body;
  };
  const std::vector<Case> Cases = {
      {"A: 1\r\nB: 2\r\n\r\nbody", "A: 1\r\nB: 2", "body"},
      {"A: 1\r\n\r\nb\r\n\r\nc", "A: 1", "b\r\n\r\nc"},  // the first empty line ends the header
      {"\r\n\r\nbody", "", "body"},
      {"A: 1\r\n\r\n", "A: 1", ""},
      {"A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n", ""},     // no empty line: all header, no body
      {"A: 1\n\nbody", "A: 1\n\nbody", ""},             // LF alone is not a line end here
      {"A\r\n\r", "A\r\n\r", ""},
      {"", "", ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(HeaderBlock(C.Text), C.Block) << C.Text;
    EXPECT_EQ(MessageBody(C.Text), C.Body) << C.Text;
  }
}

TEST(TMailMessage, ValuesComeFromTheText) {
  TMailMessage M(3, 120,
                 "From: =?koi8-r?Q?=F0=D2?= <p@x>\r\nSubject: Hi\r\nDate: Mon, 1 Jan 2024\r\n"
                 "Message-ID: <1@x>\r\n\r\n");
  EXPECT_EQ(M.Number, 3);
  EXPECT_EQ(M.Size, 120);
  EXPECT_FALSE(M.Retrieved);
  EXPECT_EQ(M.From(), "\xF0\xD2 <p@x>");
  EXPECT_EQ(M.Subject(), "Hi");
  EXPECT_EQ(M.Date(), "Mon, 1 Jan 2024");
  EXPECT_EQ(M.MessageID(), "<1@x>");
}

TEST(TMailMessage, ValuesFollowTheText) {
  TMailMessage M(1, 10, "Subject: one\r\nDate: d1\r\n\r\n");
  EXPECT_EQ(M.Subject(), "one");
  EXPECT_EQ(M.Date(), "d1");
  // The whole source replaces the header block; its header lacks Date:, its
  // body has a line starting with it.
  M.SetText("Subject: two\r\n\r\nQuoted:\r\nDate: in the body\r\n");
  EXPECT_EQ(M.Subject(), "two");
  EXPECT_EQ(M.Date(), "in the body");
  EXPECT_EQ(M.From(), "");
  EXPECT_EQ(M.Text(), "Subject: two\r\n\r\nQuoted:\r\nDate: in the body\r\n");
}

TEST(TMailMessage, ADecodingErrorIsRaisedAtEveryRequest) {
  TMailMessage M(1, 10, "Subject: " + BadId + "\r\nFrom: f\r\n\r\n");
  EXPECT_THROW(M.Subject(), Mime::UUDecodeException);
  EXPECT_THROW(M.Subject(), Mime::UUDecodeException);
  EXPECT_EQ(M.From(), "f");
  M.SetText("Subject: fine\r\n\r\n");
  EXPECT_EQ(M.Subject(), "fine");
  M.SetText("Subject: " + BadId + "\r\n\r\n");
  EXPECT_THROW(M.Subject(), Mime::UUDecodeException);
}

TEST(TMailBox, AddItemsDeleteRenumber) {
  TMailBox Box;
  EXPECT_EQ(Box.Count(), 0);
  EXPECT_EQ(Box.Add(1, 100, Msg("<1@x>")), 0);
  EXPECT_EQ(Box.Add(2, 200, Msg("<2@x>")), 1);
  EXPECT_EQ(Box.Add(3, 300, Msg("<3@x>")), 2);
  EXPECT_EQ(Box.Items(1).Size, 200);
  EXPECT_FALSE(Box.Items(1).Retrieved);
  EXPECT_THROW(Box.Items(3), std::out_of_range);
  EXPECT_THROW(Box.Items(-1), std::out_of_range);
  EXPECT_THROW(Box.Delete(3), std::out_of_range);

  Box.Delete(1);
  ASSERT_EQ(Box.Count(), 2);
  EXPECT_EQ(Box.Items(1).MessageID(), "<3@x>");
  EXPECT_EQ(Box.IndexOfMessageID("<3@x>"), 1);
  EXPECT_EQ(Box.IndexOfMessageID("<2@x>"), -1);
  Box.Renumber();
  EXPECT_EQ(Box.Items(0).Number, 1);
  EXPECT_EQ(Box.Items(1).Number, 2);

  Box.Clear();
  EXPECT_EQ(Box.Count(), 0);
  EXPECT_EQ(Box.IndexOfMessageID("<1@x>"), -1);
}

TEST(TMailBox, IndexOfNumberFindsTheFirst) {
  TMailBox Box;
  Box.Add(5, 0, "");
  Box.Add(7, 0, "");
  Box.Add(7, 0, "");
  EXPECT_EQ(Box.IndexOfNumber(7), 1);
  EXPECT_EQ(Box.IndexOfNumber(5), 0);
  EXPECT_EQ(Box.IndexOfNumber(6), -1);
}

TEST(TMailBox, IndexOfMessageIDCases) {
  TMailBox Box;
  Box.Add(1, 0, Msg("<ABC.1.x>"));
  Box.Add(2, 0, MsgWithoutId());
  Box.Add(3, 0, MsgWithoutId());
  Box.Add(4, 0, Msg("<\xC0\xC1\xA8@x>"));            // <АБЁ@x> in Windows-1251
  Box.Add(5, 0, Msg("=?koi8-r?Q?<q=3D1@x>?="));       // compared decoded
  Box.Add(6, 0, Msg("<abc.1.X>"));
  EXPECT_EQ(Box.IndexOfMessageID("<abc.1.X>"), 0);
  EXPECT_EQ(Box.IndexOfMessageID(""), 1);                  // the first message without one
  EXPECT_EQ(Box.IndexOfMessageID("<\xE0\xE1\xB8@X>"), 3);  // <абё@X>
  EXPECT_EQ(Box.IndexOfMessageID("<q=1@x>"), 4);
  EXPECT_EQ(Box.IndexOfMessageID("<ABC.1.y>"), -1);
  EXPECT_EQ(Box.IndexOfMessageID("<ABC.1.x> "), -1);
}

// A Message-ID that cannot be decoded matches nothing, and the lookup goes
// on past it (one such message must not hide the rest of the mailbox).
TEST(TMailBox, MessagesWhoseIdCannotBeDecodedArePassedBy) {
  TMailBox Box;
  Box.Add(1, 0, Msg("<a@x>"));
  Box.Add(2, 0, Msg(BadId));
  Box.Add(3, 0, Msg("<b@x>"));
  Box.Add(4, 0, Msg("<a@x>"));
  Box.Add(5, 0, Msg(BadId));
  struct Case {
    std::string Id;
    TOutcome Expected;
  };
  // Not even the raw value or the empty text finds them.
  const std::vector<Case> Before = {{"<A@X>", At(0)}, {"<b@x>", At(2)}, {"<none>", At(-1)}, {"", At(-1)},
                                    {BadId, At(-1)}};
  for (const Case& C : Before) {
    EXPECT_EQ(Indexed(Box, C.Id), C.Expected) << C.Id;
    EXPECT_EQ(Linear(Box, C.Id), C.Expected) << C.Id;
  }
  // A mended message is found again.
  Box.Items(1).SetText(Msg("<c@x>"));
  const std::vector<Case> Mended = {{"<b@x>", At(2)}, {"<c@x>", At(1)}, {"<none>", At(-1)}};
  for (const Case& C : Mended) {
    EXPECT_EQ(Indexed(Box, C.Id), C.Expected) << C.Id;
    EXPECT_EQ(Linear(Box, C.Id), C.Expected) << C.Id;
  }
  // A text change can break a message as well: the next one that matches
  // is found.
  Box.Items(0).SetText(Msg(BadId));
  EXPECT_EQ(Indexed(Box, "<a@x>"), At(3));
  EXPECT_EQ(Indexed(Box, "<a@x>"), At(3));
  Box.Delete(0);
  EXPECT_EQ(Indexed(Box, "<a@x>"), At(2));
  Box.Delete(3);
  Box.Delete(0);
  EXPECT_EQ(Indexed(Box, "<b@x>"), At(0));
}

TEST(TMailBox, TextChangesKeepTheIndexTrue) {
  TMailBox Box;
  Box.Add(1, 0, Msg("<dup@x>"));
  Box.Add(2, 0, Msg("<two@x>"));
  Box.Add(3, 0, Msg("<dup@x>"));
  // The first of two equal identifiers changes: the later one is found.
  Box.Items(0).SetText(Msg("<one@x>"));
  EXPECT_EQ(Box.IndexOfMessageID("<dup@x>"), 2);
  EXPECT_EQ(Box.IndexOfMessageID("<one@x>"), 0);
  // And back: the earlier position wins again.
  Box.Items(0).SetText(Msg("<DUP@x>"));
  EXPECT_EQ(Box.IndexOfMessageID("<dup@x>"), 0);
  EXPECT_EQ(Box.IndexOfMessageID("<one@x>"), -1);
  // The whole source replaces the header block; its Message-ID counts now,
  // even one that only the body carries.
  Box.Items(1).SetText("From: a\r\n\r\nMessage-ID: <body@x>\r\n");
  Box.Items(1).Retrieved = true;
  EXPECT_EQ(Box.IndexOfMessageID("<two@x>"), -1);
  EXPECT_EQ(Box.IndexOfMessageID("<body@x>"), 1);
  Box.Items(1).SetText(MsgWithoutId());
  EXPECT_EQ(Box.IndexOfMessageID(""), 1);
}

TEST(TMailBox, AssignMakesAnIndependentCopy) {
  TMailBox Source;
  Source.Add(1, 10, Msg("<1@x>"));
  Source.Add(2, 20, Msg("<2@x>"));
  Source.Items(1).SetText(Msg("<2@x>") + "whole body\r\n");
  Source.Items(1).Retrieved = true;
  Source.Items(1).Uidl = "uid-2";
  Source.Add(3, 30, Msg(BadId));

  TMailBox Copy;
  Copy.Add(9, 90, Msg("<old@x>"));
  Copy.Assign(Source);
  ASSERT_EQ(Copy.Count(), 3);
  EXPECT_EQ(Copy.Items(0).Number, 1);
  EXPECT_EQ(Copy.Items(0).Size, 10);
  EXPECT_FALSE(Copy.Items(0).Retrieved);
  EXPECT_TRUE(Copy.Items(1).Retrieved);
  EXPECT_EQ(Copy.Items(1).Text(), Source.Items(1).Text());
  EXPECT_EQ(Copy.Items(1).Uidl, "uid-2");
  EXPECT_EQ(Copy.Items(0).Uidl, "");
  EXPECT_EQ(Indexed(Copy, "<old@x>"), At(-1));  // the old messages are gone
  EXPECT_EQ(Copy.IndexOfMessageID("<2@x>"), 1);

  // Changing the copy leaves the source alone.
  Copy.Items(0).SetText(Msg("<changed@x>"));
  Copy.Delete(2);
  EXPECT_EQ(Source.IndexOfMessageID("<1@x>"), 0);
  EXPECT_EQ(Indexed(Source, "<changed@x>"), At(-1));
  EXPECT_EQ(Copy.IndexOfMessageID("<changed@x>"), 0);
  EXPECT_EQ(Source.Count(), 3);

  Copy.Assign(Copy);  // a mailbox assigned to itself stays as it is
  EXPECT_EQ(Copy.Count(), 2);
  EXPECT_EQ(Copy.IndexOfMessageID("<2@x>"), 1);
}

TEST(TMailBox, SwapExchangesTheMessagesWithTheirIndexes) {
  TMailBox Kept, Fresh;
  Kept.Add(1, 10, Msg("<old@x>"));
  Fresh.Add(1, 11, Msg("<1@x>"));
  Fresh.Add(2, 22, Msg("<2@x>"));
  Fresh.Items(1).SetText(Msg("<2@x>") + "whole body\r\n");
  Fresh.Items(1).Retrieved = true;
  const TMailMessage* Second = &Fresh.Items(1);

  Kept.Swap(Fresh);
  // The very messages, nothing copied: numbers, sizes, texts and flags.
  ASSERT_EQ(Kept.Count(), 2);
  EXPECT_EQ(&Kept.Items(1), Second);
  EXPECT_EQ(Kept.Items(0).Size, 11);
  EXPECT_FALSE(Kept.Items(0).Retrieved);
  EXPECT_TRUE(Kept.Items(1).Retrieved);
  EXPECT_EQ(Kept.Items(1).Text(), Msg("<2@x>") + "whole body\r\n");
  EXPECT_EQ(Kept.IndexOfMessageID("<2@X>"), 1);
  EXPECT_EQ(Kept.IndexOfMessageID("<old@x>"), -1);
  ASSERT_EQ(Fresh.Count(), 1);
  EXPECT_EQ(Fresh.IndexOfMessageID("<old@x>"), 0);
  EXPECT_EQ(Fresh.IndexOfMessageID("<1@x>"), -1);

  // Each message now tells its new mailbox of a changed text.
  Kept.Items(0).SetText(Msg("<new@x>"));
  EXPECT_EQ(Kept.IndexOfMessageID("<new@x>"), 0);
  EXPECT_EQ(Fresh.IndexOfMessageID("<new@x>"), -1);
  Fresh.Items(0).SetText(Msg(BadId));
  EXPECT_EQ(Indexed(Fresh, "<old@x>"), At(-1));
  EXPECT_EQ(Kept.IndexOfMessageID("<2@x>"), 1);
  Kept.Delete(0);
  EXPECT_EQ(Kept.IndexOfMessageID("<2@x>"), 0);

  Kept.Swap(Kept);  // with itself: unchanged
  EXPECT_EQ(Kept.Count(), 1);
  EXPECT_EQ(Kept.IndexOfMessageID("<2@x>"), 0);
}

// Random edits of a mailbox; after each one every lookup must give what the
// search from position 0 gives.
TEST(TMailBox, IndexAgreesWithTheLinearSearch) {
  std::mt19937 Rng(4711);
  const std::vector<std::string> Ids = {"<a@x>", "<A@X>", "<b@x>", "<\xC0@x>", "<\xE0@x>", "", BadId,
                                        "=?k?Q?<a@x>?=", " <b@x> ", "=?k?U?bad?="};
  std::vector<std::string> Queries = {"<a@x>", "<B@x>", "<\xE0@X>", "", "<none>", "=?x?U?abc?="};
  auto Pick = [&Rng](std::size_t N) { return std::uniform_int_distribution<std::size_t>(0, N - 1)(Rng); };
  auto RandomText = [&]() {
    switch (Pick(6)) {
      case 0: return MsgWithoutId();
      case 1: return "Message-ID: " + Ids[Pick(Ids.size())];  // no line end at all
      case 2: return Msg(Ids[Pick(Ids.size())], "X-Message-ID: <decoy@x>\r\n");
      default: return Msg(Ids[Pick(Ids.size())]);
    }
  };
  TMailBox Box, Other;
  for (int Step = 0; Step < 3000; ++Step) {
    const std::size_t Op = Pick(20);
    if (Op < 8 || Box.Count() == 0) {
      // Now and then a copy of the other box's message, its key taken over.
      if (Other.Count() > 0 && Pick(4) == 0) Box.Add(Step, 0, Other.Items(static_cast<int>(Pick(Other.Count()))));
      else Box.Add(Step, 0, RandomText());
    } else if (Op < 12) {
      Box.Delete(static_cast<int>(Pick(static_cast<std::size_t>(Box.Count()))));
    } else if (Op < 18) {
      Box.Items(static_cast<int>(Pick(static_cast<std::size_t>(Box.Count())))).SetText(RandomText());
    } else if (Op == 18) {
      Box.Renumber();
      Other.Assign(Box);  // the copy is checked below as well
    } else if (Pick(10) == 0) {
      Box.Clear();
    } else if (Pick(3) == 0) {
      Box.Swap(Other);  // both go on being edited and checked
    }
    for (const std::string& Q : Queries) {
      ASSERT_EQ(Indexed(Box, Q), Linear(Box, Q)) << "step " << Step << ", query " << Q;
      ASSERT_EQ(Indexed(Other, Q), Linear(Other, Q)) << "step " << Step << ", copy, query " << Q;
    }
    // A message of one box looked up in the other by the key its own box
    // made: as a lookup of its Message-ID.
    if (Box.Count() > 0) {
      const auto& M = Box.Items(static_cast<int>(Pick(static_cast<std::size_t>(Box.Count()))));
      if (const std::optional<std::string> Id = M.DecodedMessageID()) {
        ASSERT_EQ(Other.IndexOfMessageIDOf(M, *Id), Linear(Other, *Id).Index) << "step " << Step << ", id " << *Id;
      }
    }
  }
}

// Every change that may make a number name another message changes the
// generation; what keeps the numbers does not.
TEST(TMailBox, GenerationChangesWithTheNumbers) {
  TMailBox Box, Other;
  for (int N = 1; N <= 3; ++N) Box.Add(N, 10, Msg("<" + std::to_string(N) + "@x>"));
  Other.Add(7, 10, MsgWithoutId());
  const struct {
    const char* What;
    void (*Change)(TMailBox& Box, TMailBox& Other);
    bool Changes;
  } Cases[] = {
      {"Add", [](TMailBox& B, TMailBox&) { B.Add(9, 10, MsgWithoutId()); }, false},
      {"SetText", [](TMailBox& B, TMailBox&) { B.Items(0).SetText(Msg("<new@x>")); }, false},
      {"Assign to itself", [](TMailBox& B, TMailBox&) { B.Assign(B); }, false},
      {"Delete", [](TMailBox& B, TMailBox&) { B.Delete(1); }, true},
      {"Renumber", [](TMailBox& B, TMailBox&) { B.Renumber(); }, true},
      {"Assign", [](TMailBox& B, TMailBox& O) { B.Assign(O); }, true},
      {"Swap", [](TMailBox& B, TMailBox& O) { B.Swap(O); }, true},
      {"Clear", [](TMailBox& B, TMailBox&) { B.Clear(); }, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto Before = Box.Generation(), OtherBefore = Other.Generation();
    C.Change(Box, Other);
    EXPECT_EQ(Box.Generation() != Before, C.Changes);
    if (std::string(C.What) == "Swap") {
      EXPECT_NE(Other.Generation(), OtherBefore) << "both mailboxes";
    }
  }
}

// Every change of what a mailbox holds gives it a stamp no mailbox had;
// Swap hands the stamps over with the messages.
TEST(TMailBox, StampsNameContents) {
  TMailBox Box, Other;
  for (int N = 1; N <= 3; ++N) Box.Add(N, 10, Msg("<" + std::to_string(N) + "@x>"));
  Other.Add(7, 10, MsgWithoutId());
  std::vector<std::uint64_t> Seen = {Box.Stamp(), Other.Stamp()};
  EXPECT_NE(Box.Stamp(), Other.Stamp());
  EXPECT_NE(TMailBox().Stamp(), TMailBox().Stamp()) << "two empty mailboxes";
  const struct {
    const char* What;
    void (*Change)(TMailBox& Box, TMailBox& Other);
    bool Changes;
  } Cases[] = {
      {"Add", [](TMailBox& B, TMailBox&) { B.Add(9, 10, MsgWithoutId()); }, true},
      {"Add of a held message", [](TMailBox& B, TMailBox& O) { B.Add(10, 10, O.Items(0)); }, true},
      {"SetText", [](TMailBox& B, TMailBox&) { B.Items(0).SetText(Msg("<new@x>")); }, true},
      {"SetText of the same text", [](TMailBox& B, TMailBox&) { B.Items(0).SetText(B.Items(0).Text()); }, true},
      {"Delete", [](TMailBox& B, TMailBox&) { B.Delete(1); }, true},
      {"Renumber", [](TMailBox& B, TMailBox&) { B.Renumber(); }, true},
      {"Assign", [](TMailBox& B, TMailBox& O) { B.Assign(O); }, true},
      {"Clear", [](TMailBox& B, TMailBox&) { B.Clear(); }, true},
      {"Assign to itself", [](TMailBox& B, TMailBox&) { B.Assign(B); }, false},
      {"a read", [](TMailBox& B, TMailBox&) { (void)B.IndexOfMessageID("<2@x>"); }, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto Before = Box.Stamp();
    C.Change(Box, Other);
    EXPECT_EQ(Box.Stamp() != Before, C.Changes);
    if (C.Changes) {
      EXPECT_EQ(std::count(Seen.begin(), Seen.end(), Box.Stamp()), 0) << "a stamp seen before";
      Seen.push_back(Box.Stamp());
    }
  }
  const auto Mine = Box.Stamp(), Theirs = Other.Stamp();
  Box.Swap(Other);
  EXPECT_EQ(Box.Stamp(), Theirs);
  EXPECT_EQ(Other.Stamp(), Mine);
}
