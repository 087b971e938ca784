#include <gtest/gtest.h>

#include <string>

#include "mail/VR_Mail.h"
#include "mail/VR_MailIdentity.h"

using VR_Mail::TMailBox;
using VR_MailIdentity::HeaderKey;
using VR_MailIdentity::SameHeader;
using VR_MailIdentity::TKeptLookup;
using VR_MailIdentity::TViewerKey;

namespace {

// A Message-ID whose "U" word cannot be decoded.
const std::string BadId = "=?x?U?abc?=";

std::string Header(const std::string& Subject, const std::string& Id = "") {
  return "From: a@b\r\nSubject: " + Subject + "\r\n" + (Id.empty() ? "" : "Message-ID: " + Id + "\r\n");
}

}  // namespace

// The header block as TOP gives it (with the empty line after it, or without
// it, or cut after the last field's line end) and as RETR gives it with the
// body: all one key.
TEST(MailIdentity, HeaderKeyIsTheSameForTopAndRetr) {
  const std::string Block = "From: a@b\r\nSubject: s";
  const struct {
    const char* What;
    std::string Text;
  } Cases[] = {
      {"RETR, with the body", Block + "\r\n\r\nThe body.\r\n\r\n"},
      {"TOP n 0 with the empty line", Block + "\r\n\r\n"},
      {"TOP n 0 without the empty line", Block + "\r\n"},
      {"no line end at all", Block},
      {"several empty lines after it", Block + "\r\n\r\n\r\n\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(HeaderKey(C.Text), Block);
    EXPECT_TRUE(SameHeader(C.Text, Block + "\r\n\r\nanother body"));
  }
  EXPECT_EQ(HeaderKey(""), "");
  EXPECT_EQ(HeaderKey("\r\n\r\nbody"), "");
  // Only whole CR LF pairs go: a lone CR or LF is part of the block.
  EXPECT_EQ(HeaderKey(Block + "\n"), Block + "\n");
  EXPECT_EQ(HeaderKey(Block + "\r"), Block + "\r");
}

TEST(MailIdentity, DifferentHeaderBlocksDiffer) {
  EXPECT_FALSE(SameHeader(Header("one") + "\r\n", Header("two") + "\r\n"));
  // The key ends at the first empty line: the body never counts.
  EXPECT_TRUE(SameHeader(Header("one") + "\r\nSubject: two\r\n", Header("one") + "\r\nSubject: three\r\n"));
  // Letter case counts in the header block.
  EXPECT_FALSE(SameHeader(Header("one"), Header("One")));
}

TEST(MailIdentity, MatchingIdIsTheDecodedNonEmptyMessageId) {
  TMailBox Box;
  Box.Add(1, 10, Header("s", "<a@x>") + "\r\n");
  Box.Add(2, 10, Header("s", "=?us-ascii?Q?<b@x>?=") + "\r\n");
  Box.Add(3, 10, Header("s") + "\r\n");
  Box.Add(4, 10, Header("s") + "Message-ID:\r\n\r\n");
  Box.Add(5, 10, Header("s", BadId) + "\r\n");
  EXPECT_EQ(VR_MailIdentity::MatchingId(Box.Items(0)), "<a@x>");
  EXPECT_EQ(VR_MailIdentity::MatchingId(Box.Items(1)), "<b@x>");
  for (int I = 2; I < 5; ++I) EXPECT_EQ(VR_MailIdentity::MatchingId(Box.Items(I)), std::nullopt) << I;
}

// The check's lookup of a fresh message among the kept ones.
TEST(MailIdentity, KeptLookupFindsTheSameMessage) {
  TMailBox Kept;
  Kept.Add(1, 10, Header("with id", "<Id@X>") + "\r\n");
  Kept.Add(2, 10, Header("no id") + "\r\n");
  Kept.Add(3, 10, Header("no id") + "\r\n");  // a copy: the first wins
  Kept.Add(4, 10, Header("bad id", BadId) + "\r\nThe whole source.\r\n");
  Kept.Add(5, 10, Header("empty id") + "Message-ID:\r\n\r\n");
  TMailBox Fresh;
  const struct {
    const char* What;
    std::string Text;
    int Found;
  } Cases[] = {
      {"the same Message-ID, letter case ignored", Header("another subject", "<id@x>") + "\r\n", 0},
      {"a Message-ID the kept mailbox lacks", Header("no id", "<new@x>") + "\r\n", -1},
      {"no Message-ID, by the header block (TOP without the empty line)", Header("no id"), 1},
      {"no Message-ID, another header block", Header("other") + "\r\n", -1},
      {"a Message-ID that cannot be decoded counts as none", Header("bad id", BadId) + "\r\n", 3},
      {"the same bad Message-ID with another header block", Header("other", BadId) + "\r\n", -1},
      {"an empty Message-ID counts as none", Header("empty id") + "Message-ID:\r\n", 4},
      {"a header block with a Message-ID is not matched by its block", Header("with id", "<gone@x>") + "\r\n", -1},
  };
  TKeptLookup Lookup(Kept);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Fresh.Clear();
    Fresh.Add(1, 10, C.Text);
    EXPECT_EQ(Lookup.Find(Fresh.Items(0)), C.Found);
  }
  // A kept message with a usable Message-ID is never found by its header
  // block alone.
  Fresh.Clear();
  Fresh.Add(1, 10, Header("with id") + "\r\n");
  EXPECT_EQ(TKeptLookup(Kept).Find(Fresh.Items(0)), -1);
}

// The viewers' key: the Message-ID as it reads, bytes compared, else the
// header block.
TEST(MailIdentity, ViewerKey) {
  const struct {
    const char* What;
    std::string First, Second;
    bool Same;
  } Cases[] = {
      {"Message-IDs that differ in letter case", Header("a", "<Case@x>") + "\r\n", Header("a", "<case@x>") + "\r\n",
       false},
      {"the same Message-ID, encoded and plain", Header("a", "<id@x>") + "\r\n",
       Header("b", "=?us-ascii?Q?<id@x>?=") + "\r\n", true},
      {"the same Message-ID that cannot be decoded", Header("one", BadId) + "\r\n", Header("two", BadId) + "\r\n",
       true},
      {"without a Message-ID, another header block", Header("one") + "\r\n", Header("two") + "\r\n", false},
      {"without a Message-ID, the same header block", Header("one") + "\r\nbody a", Header("one") + "\r\nbody b",
       true},
      {"without a Message-ID, TOP and RETR", Header("one"), Header("one") + "\r\nbody", true},
      {"with and without a Message-ID", Header("one", "<x@y>") + "\r\n", Header("one") + "\r\n", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(TViewerKey(C.First) == TViewerKey(C.Second), C.Same);
  }
}
