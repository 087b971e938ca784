// VR_MailIdentity: when two texts are the same message. A message is known
// by its Message-ID, and one without a usable Message-ID by its header block
// (two different messages that both lack one must never pass for each
// other). Identity always stays on the bytes the server sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mail/VR_Mail.h"

namespace VR_MailIdentity {

// The header block as a message's key: the text before the first empty line,
// without the line ends at its end, so that a header fetched by TOP (with or
// without the empty line after it) and the whole source fetched by RETR
// agree. A view into Text.
std::string_view HeaderKey(std::string_view Text);

// Both texts have the same header block (HeaderKey).
bool SameHeader(std::string_view A, std::string_view B);

// The Message-ID a message is matched by: the decoded value, or nothing when
// the field is absent, empty or cannot be decoded (such a message is matched
// by its header block).
std::optional<std::string> MatchingId(const VR_Mail::TMailMessage& Message);

// Finds the kept message that is the same as a fresh one: by Message-ID
// through the kept mailbox's index (letter case ignored), and a message
// without a usable one by its header block, so that it never matches (and
// takes the source of) a different message that merely lacks a Message-ID
// too. The kept mailbox must not change while the lookup is used.
class TKeptLookup {
 public:
  explicit TKeptLookup(const VR_Mail::TMailBox& Kept) : FKept(Kept) {}

  // Position in the kept mailbox, or -1.
  int Find(const VR_Mail::TMailMessage& Fresh);

 private:
  void MakeHeaderIndex();

  const VR_Mail::TMailBox& FKept;
  // Built the first time a fresh message lacks an ID; the first kept message
  // of each header block wins. Views into the kept texts.
  std::optional<std::unordered_map<std::string_view, int>> FByHeader;
};

// What identifies a message among the open source viewers: its Message-ID
// exactly as it reads (raw where it cannot be decoded: a viewer shows one
// text, and two copies of it share the viewer), or for a message without one
// its header block.
struct TViewerKey {
  std::string Id;
  std::string Header;  // only when Id is empty

  explicit TViewerKey(std::string_view Text);
  bool operator==(const TViewerKey&) const = default;
};

}  // namespace VR_MailIdentity
