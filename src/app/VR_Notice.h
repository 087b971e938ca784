// VR_Notice: the texts of the tray's notification of new mail. Portable:
// the main window hands in the texts of its string table and the sender and
// subject of the newest new message as its list shows them (Windows-1251,
// or UTF-16 with the automatic character set), and shows what comes back
// through the tray icon.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the shell's record holds: 63 characters of the title and 255 of the
// text, each before its terminating zero.
inline constexpr std::size_t NoticeTitleMax = 63;
inline constexpr std::size_t NoticeTextMax = 255;

struct TNewMailNotice {
  std::string Title;
  std::string Text;
};

// Count: how many new messages came (1 or more). The title is OneTitle for
// one message, else ManyTitle with its first "%d" replaced by Count; the
// text is From and Subject, each on a line of its own (an empty one left
// out), a single space when both are empty (an empty text would take the
// notification away). Both cut to what the record holds.
TNewMailNotice NewMailNotice(int Count, std::string_view From, std::string_view Subject, std::string_view OneTitle,
                             std::string_view ManyTitle);

// The same in UTF-16; a cut never splits a surrogate pair.
struct TUnicodeNewMailNotice {
  std::u16string Title;
  std::u16string Text;
};
TUnicodeNewMailNotice NewMailNotice(int Count, std::u16string_view From, std::u16string_view Subject,
                                    std::u16string_view OneTitle, std::u16string_view ManyTitle);
