/*
 * Decides whether two message texts are the same message. TKeptLookup::Find asks the kept
 * mailbox's index when the fresh message has an ID, and otherwise searches a map of header blocks
 * that it builds on first need. That map holds views into the kept texts and positions in the
 * mailbox, so a change to the mailbox would invalidate both.
 */
#include "mail/VR_MailIdentity.h"

#include "mail/VR_CharSet.h"

namespace VR_MailIdentity {

namespace {

constexpr std::string_view MessageIdField = "Message-ID:";
constexpr std::string_view LineEnd = "\r\n";

}  // namespace

std::string_view HeaderKey(std::string_view Text) {
  std::string_view Block = Text.substr(0, Text.find("\r\n\r\n"));
  // Text without an empty line is taken whole, so "A: 1\r\n" is cut to "A: 1" here.
  while (Block.size() >= LineEnd.size() && Block.substr(Block.size() - LineEnd.size()) == LineEnd)
    Block.remove_suffix(LineEnd.size());
  return Block;
}

bool SameHeader(std::string_view A, std::string_view B) { return HeaderKey(A) == HeaderKey(B); }

std::optional<std::string> MatchingId(const VR_Mail::TMailMessage& Message) {
  std::optional<std::string> Id = Message.DecodedMessageID();
  if (Id && Id->empty()) Id.reset();
  return Id;
}

int TKeptLookup::Find(const VR_Mail::TMailMessage& Fresh) {
  if (const std::optional<std::string> Id = MatchingId(Fresh)) return FKept.IndexOfMessageIDOf(Fresh, *Id);
  if (!FByHeader) MakeHeaderIndex();
  const auto It = FByHeader->find(HeaderKey(Fresh.Text()));
  return It == FByHeader->end() ? -1 : It->second;
}

void TKeptLookup::MakeHeaderIndex() {
  FByHeader.emplace();
  for (int I = 0; I < FKept.Count(); ++I) {
    const VR_Mail::TMailMessage& M = FKept.Items(I);
    if (!MatchingId(M)) FByHeader->emplace(HeaderKey(M.Text()), I);
  }
}

TViewerKey::TViewerKey(std::string_view Text)
    : Id(VR_Mail::ShownHeaderValue(Text, MessageIdField, VR_CharSet::CharSetNone)) {
  if (Id.empty()) Header = HeaderKey(Text);
}

}  // namespace VR_MailIdentity
