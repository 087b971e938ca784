// VR_Mail: the in-memory picture of the mailbox on the server (TMailBox, an
// ordered, owning list of TMailMessage) and the header access that works on
// a message text (PosText, HeaderValue, HeaderBlock, MessageBody).
//
// Message texts are byte strings exactly as the server sent them, lines
// ending in CR LF; nothing here converts code pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VR_Mail {

// 1-based position of the first occurrence of SubText in Text, ignoring the
// case of the ASCII letters only; 0 if absent. An empty SubText is never
// found.
std::size_t PosText(std::string_view SubText, std::string_view Text);

// The decoded value of the first field called Name (with its colon, e.g.
// "Subject:") that starts a line of Text, or empty text. Only the field's
// first line is used; bytes 0..32 around it are dropped. The whole Text is
// searched, body included. Raises the decoder's errors (Mime::DecodeHeader).
std::string HeaderValue(std::string_view Text, std::string_view Name);

// The value HeaderValue decodes, before decoding: the field's first line
// with bytes 0..32 dropped at both ends (a view into Text; empty when the
// field is absent).
std::string_view RawHeaderValue(std::string_view Text, std::string_view Name);

// HeaderValue, or nothing for a value whose encoded words cannot be decoded
// (a malformed "U" word).
std::optional<std::string> DecodedHeaderValue(std::string_view Text, std::string_view Name);

// A header value as the program shows it (list, captions, print job, file
// name): the decoded value, or, when it cannot be decoded, the raw value
// with none of its words decoded; either converted for display from
// CharSet (VR_CharSet::ShownText). One malformed word must not hide a whole
// message, so this never raises a decoding error.
std::string ShownHeaderValue(std::string_view Text, std::string_view Name, int CharSet);

// The text before the first CR LF CR LF, and the text after it. A text
// without CR LF CR LF is all header block with an empty body, so that the
// two never share a byte.
std::string HeaderBlock(std::string_view Text);
std::string MessageBody(std::string_view Text);

class TMailBox;

// One message on the server. The header values are computed from Text on
// every request; nothing of them is kept (the mailbox keeps a hash of the
// Message-ID's index key, no more).
class TMailMessage {
 public:
  TMailMessage(std::int32_t ANumber, std::int32_t ASize, std::string AText);
  TMailMessage(const TMailMessage&) = delete;
  TMailMessage& operator=(const TMailMessage&) = delete;
  ~TMailMessage();

  std::int32_t Number;  // the message's number on the server, 1-based
  std::int32_t Size;    // octets, as LIST reported them

  const std::string& Text() const { return FText; }
  // Replaces the text (the whole source once RETR fetched it). The mailbox
  // that holds the message learns of it and keeps its index true.
  void SetText(std::string Value);

  bool Retrieved = false;  // Text holds the whole source
  // The server's unique id (UIDL) as of the check that listed the message;
  // empty when that check did not ask for ids.
  std::string Uidl;

  // HeaderValue of Text for "From:", "Subject:", "Date:", "Message-ID:".
  std::string From() const { return HeaderValue(FText, "From:"); }
  std::string Subject() const { return HeaderValue(FText, "Subject:"); }
  std::string Date() const { return HeaderValue(FText, "Date:"); }
  std::string MessageID() const { return HeaderValue(FText, "Message-ID:"); }
  // MessageID, or nothing when it cannot be decoded: such a message is
  // matched as one without a Message-ID.
  std::optional<std::string> DecodedMessageID() const { return DecodedHeaderValue(FText, "Message-ID:"); }

 private:
  friend class TMailBox;

  std::string FText;

  // Kept by the mailbox that holds the message.
  TMailBox* FOwner = nullptr;
  std::size_t FPosition = 0;
  std::size_t FIdHash = 0;  // hash of the index key of MessageID
  // The next message with the same hash, in position order.
  TMailMessage* FNextSameHash = nullptr;
  bool FIdFailed = false;  // MessageID cannot be decoded: not in the index
};

// The ordered, owning collection of messages, in server order. It keeps an
// index of the messages' Message-IDs (by a hash of the identifier's key,
// each candidate checked against its own Message-ID) so that
// IndexOfMessageID costs the length of the identifier, not a pass over
// every message; the index gives the very answer of the search from
// position 0 that the operation is defined by.
class TMailBox {
 public:
  TMailBox();
  TMailBox(const TMailBox&) = delete;
  TMailBox& operator=(const TMailBox&) = delete;
  virtual ~TMailBox();

  int Count() const { return static_cast<int>(FItems.size()); }
  // The message at Index (0..Count-1); any other index raises
  // std::out_of_range.
  TMailMessage& Items(int Index);
  const TMailMessage& Items(int Index) const;

  // Appends a message (Retrieved false) and returns its position.
  int Add(std::int32_t Number, std::int32_t Size, std::string Text);
  // The same with the text of Like; when a mailbox holds Like, the index
  // key it made of that text is taken over, not made again.
  int Add(std::int32_t Number, std::int32_t Size, const TMailMessage& Like);
  // Frees the message at Index; later messages move up by one. An index
  // outside 0..Count-1 raises std::out_of_range.
  void Delete(int Index);
  // Frees every message, from the last to the first.
  void Clear();

  // Position of the first message with that Number; -1 if none.
  int IndexOfNumber(std::int32_t Number) const;
  // Position of the first message whose MessageID equals Id with letter
  // case ignored under the user's locale; -1 if none. Messages whose
  // Message-ID cannot be decoded are passed by.
  int IndexOfMessageID(std::string_view Id) const;
  // The same for Id, the Message-ID of Message: when a mailbox holds
  // Message, the key it made of that identifier is taken, not made again.
  int IndexOfMessageIDOf(const TMailMessage& Message, std::string_view Id) const;

  // Number := position + 1 for every message.
  void Renumber();
  // Makes this mailbox a deep copy of Source (numbers, sizes, texts,
  // Retrieved flags and unique ids). Assigning a mailbox to itself changes nothing.
  virtual void Assign(const TMailBox& Source);
  // Exchanges the messages of the two mailboxes, with their indexes: what
  // Assign(Other) would make of this one, without a copy, and Other is left
  // with this one's former messages. No message is copied or freed.
  void Swap(TMailBox& Other) noexcept;

  // Changes whenever the numbers may no longer name the same messages:
  // Delete, Clear, Renumber, Assign (Clear then the copies) and Swap (both
  // mailboxes). A number taken together with the generation it was read in
  // names that message as long as the generation stays.
  std::uint64_t Generation() const { return FGeneration; }
  // Changes with every change of what the mailbox holds that it learns of:
  // everything that changes the generation, Add, and a held message's
  // SetText (not an assignment to a message's fields). No two contents in
  // the program share a stamp, across mailboxes too; Swap exchanges the
  // stamps with the messages. What was read of a mailbox at one stamp is
  // still true of the mailbox that has that stamp, field values aside.
  std::uint64_t Stamp() const { return FStamp; }

 private:
  friend class TMailMessage;

  void CheckIndex(int Index) const;
  // Of: the message Id is the Message-ID of, or none.
  int IndexOfMessageID(std::size_t Hash, std::string_view Id, const TMailMessage* Of = nullptr) const;
  // Keyed: a message held by a mailbox with the same text as Message,
  // whose index key is taken over; null: the key is made.
  int Append(std::unique_ptr<TMailMessage> Message, const TMailMessage* Keyed = nullptr);
  // Index maintenance; Message is held by this mailbox.
  void IndexInsert(TMailMessage& Message, const TMailMessage* Keyed = nullptr);
  void IndexRemove(TMailMessage& Message);
  void TextChanged(TMailMessage& Message);

  std::vector<std::unique_ptr<TMailMessage>> FItems;
  // Hash of the index key -> the messages with that hash, in position
  // order: the first and the last of a chain through FNextSameHash.
  struct TIdChain {
    TMailMessage* First = nullptr;
    TMailMessage* Last = nullptr;
  };
  std::unordered_map<std::size_t, TIdChain> FIdIndex;
  std::uint64_t FGeneration = 0;
  std::uint64_t FStamp;
};

}  // namespace VR_Mail
