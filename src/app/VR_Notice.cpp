// The texts of the notification of new mail.
#include "app/VR_Notice.h"

namespace {

std::string Cut(std::string Text, std::size_t Max) {
  if (Text.size() > Max) Text.resize(Max);
  return Text;
}

}  // namespace

TNewMailNotice NewMailNotice(int Count, std::string_view From, std::string_view Subject, std::string_view OneTitle,
                             std::string_view ManyTitle) {
  TNewMailNotice Notice;
  if (Count > 1) {
    std::string Title(ManyTitle);
    if (const std::size_t At = Title.find("%d"); At != std::string::npos)
      Title.replace(At, 2, std::to_string(Count));
    Notice.Title = Cut(std::move(Title), NoticeTitleMax);
  } else {
    Notice.Title = Cut(std::string(OneTitle), NoticeTitleMax);
  }
  std::string Text(From);
  if (!Text.empty() && !Subject.empty()) Text += '\n';
  Text += Subject;
  if (Text.empty()) Text = " ";
  Notice.Text = Cut(std::move(Text), NoticeTextMax);
  return Notice;
}
