// The texts of the notification of new mail.
#include "app/VR_Notice.h"

namespace {

// Shortens to at most Max units. In UTF-16 with Max 63, a high surrogate at index 62 is dropped
// too, leaving 62.
template <class TString>
TString Cut(TString Text, std::size_t Max) {
  if (Text.size() > Max) {
    // Half a surrogate pair would show as a box of its own.
    if constexpr (sizeof(typename TString::value_type) == 2)
      if (Max > 0 && Text[Max - 1] >= 0xD800 && Text[Max - 1] <= 0xDBFF) --Max;
    Text.resize(Max);
  }
  return Text;
}

// The notice type picks the string and character types, so one body serves both encodings.
template <class TNotice, class TView>
TNotice MakeNotice(int Count, TView From, TView Subject, TView OneTitle, TView ManyTitle) {
  using TString = decltype(TNotice::Title);
  using TChar = typename TString::value_type;
  TNotice Notice;
  if (Count > 1) {
    TString Title(ManyTitle);
    // Built from TChar because a plain literal would not fit both character types; the zero ends
    // it for find.
    const TChar Mark[] = {TChar('%'), TChar('d'), TChar(0)};
    if (const std::size_t At = Title.find(Mark); At != TString::npos) {
      const std::string Digits = std::to_string(Count);
      Title.replace(At, 2, TString(Digits.begin(), Digits.end()));
    }
    // Cut after the number is in, so its digits count towards the limit.
    Notice.Title = Cut(std::move(Title), NoticeTitleMax);
  } else {
    Notice.Title = Cut(TString(OneTitle), NoticeTitleMax);
  }
  TString Text(From);
  if (!Text.empty() && !Subject.empty()) Text += TChar('\n');
  Text += Subject;
  if (Text.empty()) Text = TString(1, TChar(' '));
  // The limit covers both lines together: a sender of 100 units and the line break leave 154 for
  // the subject.
  Notice.Text = Cut(std::move(Text), NoticeTextMax);
  return Notice;
}

}  // namespace

TNewMailNotice NewMailNotice(int Count, std::string_view From, std::string_view Subject, std::string_view OneTitle,
                             std::string_view ManyTitle) {
  return MakeNotice<TNewMailNotice>(Count, From, Subject, OneTitle, ManyTitle);
}

TUnicodeNewMailNotice NewMailNotice(int Count, std::u16string_view From, std::u16string_view Subject,
                                    std::u16string_view OneTitle, std::u16string_view ManyTitle) {
  return MakeNotice<TUnicodeNewMailNotice>(Count, From, Subject, OneTitle, ManyTitle);
}
