// VR_MailList: the rows of the main window's message list, their texts as
// shown, their sort and the sort's keys. The list view holds no rows; it
// asks for each row's texts and message here. Texts are Windows-1251 byte
// strings, or UTF-16 with the automatic character set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/VR_Mail.h"

// The comparison of two messages for the list's sort by Column (0 From,
// 1 Subject, 2 Date: the decoded values, locale-aware with case ignored;
// 3 Size: numerically; any other column: equal), multiplied by SortDirect.
// A message whose value cannot be decoded compares equal to every other.
int CompareMessages(const VR_Mail::TMailMessage* Item1, const VR_Mail::TMailMessage* Item2, int Column, int SortDirect);

class TMailList {
 public:
  // Row I gets the texts of the message at position I of Box as CharSet
  // shows them. With a code page the new rows are made beside the old ones;
  // when the texts cannot be made (no memory, too long for the rows) the
  // rows before keep their new texts, the row being filled those of its
  // columns done, and the rest what they showed before (rows that are new
  // here: empty texts); from the stopped row on no row names a message,
  // and the error is raised. The sort's keys are gone either way.
  void Fill(const VR_Mail::TMailBox& Box, int CharSet);
  // Puts the rows in the order of Column and Direct, stable (rows that
  // compare equal keep their order), by keys made once per fill and
  // column. Returns where each row came from: row I took the row Order[I].
  std::vector<int> Sort(const VR_Mail::TMailBox& Box, int Column, int Direct);
  // The sort's comparison of the rows of the messages numbered Number1 and
  // Number2: CompareMessages by Column and Direct, from the same keys as
  // Sort. 0 when either is not a row's message.
  int Compare(const VR_Mail::TMailBox& Box, std::int32_t Number1, std::int32_t Number2, int Column, int Direct);

  // Whether the rows would stay as they are when Box took the place of
  // Former: the last Fill was of Former as it is now (its stamp), complete,
  // with CharSet and with the size texts' separator and unit of today, and
  // Box holds what Former holds, position by position (numbers, sizes and
  // texts). A fill of Box would then make these very rows.
  bool SameRows(const VR_Mail::TMailBox& Box, const VR_Mail::TMailBox& Former, int CharSet) const;
  // After SameRows(Box, ...): the rows become Box's (its generation and
  // stamp) and are sorted as Fill and Sort would have put them. Order is
  // what that Sort returns; Moved whether any row now shows another message
  // than before.
  struct TKeptRows {
    std::vector<int> Order;
    bool Moved = false;
  };
  TKeptRows KeepRows(const VR_Mail::TMailBox& Box, int Column, int Direct);

  std::size_t Count() const { return FRows.size(); }
  // The texts are UTF-16 (the automatic character set).
  bool Unicode() const { return FUnicode; }
  // A row's text; empty for a row or column that is not there, or when the
  // texts are UTF-16.
  std::string_view Text(int Row, int Column) const;
  // With UTF-16 texts a row's text (empty for a row or column that is not
  // there); none otherwise.
  std::optional<std::u16string_view> UnicodeText(int Row, int Column) const;
  // A row's message number while the mailbox is still in the generation
  // the row was filled in; 0 when it has passed, for no message or no row.
  std::int32_t Number(int Row, std::uint64_t Generation) const;

 private:
  // Column C of a row: [C ? End[C-1] : Start, End[C]).
  struct TRow {
    std::int32_t Number = 0;  // the row's message; 0 for none
    std::uint64_t Generation = 0;
    // The message's position in the mailbox and its size when filled.
    std::uint32_t Position = 0;
    std::int32_t Size = 0;
    std::uint32_t Start = 0;
    std::uint32_t End[4] = {0, 0, 0, 0};
    // With the automatic character set: the Date header's point in time.
    std::int64_t Time = 0;
    bool HasTime = false;
  };
  // A rank (equal for equal values), the size for column 3, or none for a
  // value that cannot be decoded.
  struct TSortKey {
    std::int32_t Key;
    bool Valid;
  };

  void FillUnicode(const VR_Mail::TMailBox& Box);
  void MakeSortKeys(const VR_Mail::TMailBox& Box, int Column);
  void MakeTextSortKeys(const VR_Mail::TMailBox& Box, int Column);
  void MakeUnicodeSortKeys(int Column);
  TSortKey KeyOf(std::int32_t Number) const;

  std::vector<TRow> FRows;
  std::string FTexts;
  bool FUnicode = false;
  std::u16string FUnicodeTexts;
  // The keys for the column FKeyColumn, by message number, ordered by it.
  std::vector<std::pair<std::int32_t, TSortKey>> FSortKeys;
  int FKeyColumn = -1;
  std::uint64_t FKeyStamp = 0;  // the stamp of the mailbox they were made of
  // What the last complete fill was made of: the mailbox's stamp (0: none
  // or a fill that stopped), the character set, the size texts' separator
  // and unit.
  std::uint64_t FStamp = 0;
  int FCharSet = 0;
  std::string FSeparator, FUnit;
};
