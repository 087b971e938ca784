// TVestrelForm: the commands on the messages of the list: open, save, print,
// properties, delete, and the mail reader.
//
// A number addresses a message as of the last check. Another mail client
// may have changed the mailbox since, so before a number is acted on the
// server's header block for it is compared with the kept one: a fetched
// source must start with the header block of the message chosen, and each
// DELE is preceded by a TOP n 0 that must give that header block back.
#include <string_view>

#include "app/VR_Form.h"
#include "app/VR_FormCommands.h"
#include "mail/VR_CharSet.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_MailIdentity.h"
#include "mail/VR_Readable.h"
#include "mail/VR_Unicode.h"
#include "platform/Cursor.h"
#include "platform/win32/Text.h"
#include "pop3/VR_POP3.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"
#include "windows/VR_Properties.h"
#include "windows/VR_Source.h"

using VR_Mail::TMailBox;
using VR_Mail::TMailMessage;

int TVestrelForm::SelectedNumber() {
  if (!FMailBox || MailView.SelCount() != 1) return -1;
  // Only a message that the kept mailbox still holds.
  const auto Number = static_cast<int>(MailView.ItemData(MailView.FirstSelected()));
  return Number != 0 && FMailBox->IndexOfNumber(Number) != -1 ? Number : -1;
}

bool TVestrelForm::LoadMessage(int Number) {
  if (FMailBox->IndexOfNumber(Number) == -1) return false;
  // The size the last check took from LIST bounds the reply.
  const std::int64_t ListSize = FMailBox->Items(FMailBox->IndexOfNumber(Number)).Size;
  TServerWork Work = ServerWork(IDS_FAIL_OPEN);
  if (!Work.Started()) return false;
  TPOP3Session& Session = Work.Session();
  if (!Work.OpenAndLogin(ServerAccount())) return false;
  // The download sets no status of its own.
  std::string Text;
  const std::string Uidl = KeptUidl(Number);
  const bool Fetched = SameUidl(Session, Number, Uidl) && Session.GetMessageSource(Number, Text, ListSize);
  const int Index = FMailBox->IndexOfNumber(Number);
  // A source whose header block is not the chosen message's belongs to
  // another message that now has this number: it is not taken. A message
  // with a kept unique id was asked for it before instead.
  if (!Fetched || Index == -1 ||
      (Uidl.empty() ? !VR_MailIdentity::SameHeader(Text, FMailBox->Items(Index).Text())
                    : FMailBox->Items(Index).Uidl != Uidl)) {
    SetStatus(LoadResString(IDS_FAIL_OPEN), -2);
    return false;
  }
  TMailMessage& Message = FMailBox->Items(Index);
  Message.SetText(std::move(Text));
  Message.Retrieved = true;
  SetStatus("", FMailBox->Count());
  return true;
}

std::string TVestrelForm::KeptUidl(int Number) {
  if (!FOptions->FastCheck) return std::string();
  const int Index = FMailBox->IndexOfNumber(Number);
  return Index == -1 ? std::string() : FMailBox->Items(Index).Uidl;
}

bool TVestrelForm::SameUidl(TPOP3Session& Session, int Number, const std::string& Uidl) {
  if (Uidl.empty()) return true;
  std::string Now;
  return Session.GetMessageUidl(Number, Now) && Now == Uidl;
}

int TVestrelForm::KeptIndex(int Number) {
  const int Index = FMailBox->IndexOfNumber(Number);
  if (Index == -1 && Number != -1) SetStatus(LoadResString(IDS_FAIL_OPEN), -2);
  return Index;
}

int TVestrelForm::FetchedIndex(int Number, int Index) {
  if (!FMailBox->Items(Index).Retrieved && !LoadMessage(Number)) return -1;
  return FMailBox->IndexOfNumber(Number);  // the fetch may have run a check
}

bool TVestrelForm::OpenMessage(int Number) {
  int Index = KeptIndex(Number);
  if (Index == -1) return false;
  Index = FetchedIndex(Number, Index);
  if (Index == -1) return false;
  VR_Source::ShowMessageSource(FMailBox->Items(Index).Text(), FCharSet);
  return true;
}

namespace {

// The printing text in the status while a message is saved or printed,
// cleared however that ends.
struct TPrintingStatus {
  explicit TPrintingStatus(TVestrelForm& AForm) : Form(AForm) {
    Form.SetStatusText(LoadResString(IDS_STATUS_PRINTING));
  }
  TPrintingStatus(const TPrintingStatus&) = delete;
  TPrintingStatus& operator=(const TPrintingStatus&) = delete;
  ~TPrintingStatus() { Form.SetStatusText(""); }
  TVestrelForm& Form;
};

// Data as the whole of the file at Path (made anew); Shown names it in the
// error.
void WriteWholeFile(const std::wstring& Path, const std::string& Shown, const std::string& Data) {
  const Platform::TUniqueFile File(
      CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File) throw EFileError("Cannot create file \"" + Shown + "\"");
  DWORD Written = 0;
  if (Data.size() > 0xFFFFFFFFu ||
      !WriteFile(File.Get(), Data.data(), static_cast<DWORD>(Data.size()), &Written, nullptr) || Written != Data.size())
    throw EFileError("Cannot write file \"" + Shown + "\"");
}

}  // namespace

bool TVestrelForm::SaveMessage(int Number) {
  int Index = KeptIndex(Number);
  if (Index == -1) return false;
  if (FCharSet == VR_CharSet::CharSetAuto) return SaveUnicodeMessage(Number, Index);
  SaveDialog.Filter = LoadResString(IDS_SAVE_FILTER);
  SaveDialog.Options = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  SaveDialog.Unicode = false;
  SaveDialog.FilterIndex = 1;
  SaveDialog.FileName =
      ProposedFileName(VR_Mail::ShownHeaderValue(FMailBox->Items(Index).Text(), "Subject:", FCharSet));
  if (!FServices.ExecuteSaveDialog(SaveDialog, Handle())) return false;
  Index = FetchedIndex(Number, Index);
  if (Index == -1) return false;

  TPrintingStatus Printing(*this);
  Platform::THourglassCursor Hourglass;
  WriteWholeFile(Platform::ToWide(SaveDialog.FileName), SaveDialog.FileName,
                 VR_CharSet::ShownText(FMailBox->Items(Index).Text(), FCharSet));
  return true;
}

bool TVestrelForm::SaveUnicodeMessage(int Number, int Index) {
  // The readable text as UTF-8 with a byte order mark, or with the third
  // filter the source byte for byte.
  constexpr DWORD SourceFilter = 3;
  SaveDialog.Filter = LoadResString(IDS_SAVE_FILTER) + "|" + LoadResString(IDS_SAVE_FILTER_SOURCE);
  SaveDialog.Options = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  SaveDialog.Unicode = true;
  SaveDialog.FilterIndex = 1;
  SaveDialog.UnicodeFileName =
      ProposedUnicodeFileName(VR_HeaderText::HeaderText(FMailBox->Items(Index).Text(), "Subject:"));
  if (!FServices.ExecuteSaveDialog(SaveDialog, Handle())) return false;
  Index = FetchedIndex(Number, Index);
  if (Index == -1) return false;

  TPrintingStatus Printing(*this);
  Platform::THourglassCursor Hourglass;
  const std::string& Source = FMailBox->Items(Index).Text();
  const std::string Data = SaveDialog.FilterIndex == SourceFilter
                               ? Source
                               : "\xEF\xBB\xBF" + VR_Unicode::UnicodeToUtf8(VR_Readable::ReadableMessage(Source));
  const std::wstring Path(SaveDialog.UnicodeFileName.begin(), SaveDialog.UnicodeFileName.end());
  WriteWholeFile(Path, Platform::FromWide(Path), Data);
  return true;
}

bool TVestrelForm::PrintMessage(int Number) {
  int Index = KeptIndex(Number);
  if (Index == -1) return false;
  PrintDialog.Options = PD_HIDEPRINTTOFILE | PD_NOSELECTION | PD_NOPAGENUMS;
  if (!FServices.ExecutePrintDialog(PrintDialog, Handle())) return false;
  // The chosen printer's context, freed however printing ends.
  const Platform::TUniqueDC Printer = PrintDialog.TakeDC();
  Index = FetchedIndex(Number, Index);
  if (Index == -1) return false;

  TPrintingStatus Printing(*this);
  Platform::THourglassCursor Hourglass;
  const TMailMessage& Message = FMailBox->Items(Index);
  if (FCharSet == VR_CharSet::CharSetAuto) {
    PrintPlainText(Printer.Get(), PrintDialog.OutputFile, VR_HeaderText::HeaderText(Message.Text(), "Subject:"),
                   VR_Readable::ReadableMessage(Message.Text()));
    return true;
  }
  const std::string Text = VR_CharSet::ShownText(Message.Text(), FCharSet);
  const std::string DocName = VR_Mail::ShownHeaderValue(Message.Text(), "Subject:", FCharSet);
  PrintPlainText(Printer.Get(), PrintDialog.OutputFile, DocName, Text);
  return true;
}

void TVestrelForm::FileOpenItemClick(Platform::TMenuItem&) { OpenMessage(SelectedNumber()); }
void TVestrelForm::FileSaveItemClick(Platform::TMenuItem&) { SaveMessage(SelectedNumber()); }
void TVestrelForm::FilePrintItemClick(Platform::TMenuItem&) { PrintMessage(SelectedNumber()); }
void TVestrelForm::MailViewDblClick(Platform::TListView&) { OpenMessage(SelectedNumber()); }
void TVestrelForm::MailReaderItemClick(Platform::TMenuItem&) { StartReader(FOptions->MailReader); }

void TVestrelForm::FilePropertiesItemClick(Platform::TMenuItem&) {
  const int Index = FMailBox->IndexOfNumber(SelectedNumber());
  if (Index != -1)
    VR_Properties::ShowMessageProperties(FMailBox->Items(Index).Text(), FCharSet == VR_CharSet::CharSetAuto);
}

void TVestrelForm::FileDeleteItemClick(Platform::TMenuItem&) {
  if (!FMailBox) return;
  // Only messages that the kept mailbox holds: a fill that stopped at an
  // error leaves rows that refer to no message.
  std::vector<int> Numbers;
  for (int Row = MailView.FirstSelected(); Row != -1; Row = MailView.NextSelected(Row)) {
    const auto Number = static_cast<int>(MailView.ItemData(Row));
    if (Number != 0 && FMailBox->IndexOfNumber(Number) != -1) Numbers.push_back(Number);
  }
  if (!Numbers.empty()) DeleteMessages(Numbers);
}

bool TVestrelForm::DeleteMessages(const std::vector<int>& Numbers) {
  const int N = static_cast<int>(Numbers.size());
  bool Result = false;
  if (Busy() != 0) return false;
  if (FServices.ShowMessageBox(LoadResString(N > 1 ? IDS_CONFIRM_DELETE_MANY : IDS_CONFIRM_DELETE_ONE), Caption(),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return false;
  // What the kept mailbox was: the server carries out the deletions only
  // when the session ends with a confirmed QUIT, else they all come back.
  TMailBox Before;
  Before.Assign(*FMailBox);
  TServerWork Work = ServerWork(IDS_FAIL_DELETE);
  if (!Work.Started()) return false;
  TPOP3Session& Session = Work.Session();
  if (!Work.OpenAndLogin(ServerAccount())) return false;
  SetStatus(LoadResString(IDS_STATUS_DELETING), -1);
  int Deleted = 0;
  bool All = true;
  for (int I = N - 1; I >= 0; --I) {
    const int Number = Numbers[static_cast<std::size_t>(I)];
    // The number must still address the message chosen: the server gives
    // it the kept unique id, or else its kept header block.
    int Index = FMailBox->IndexOfNumber(Number);
    const std::string Uidl = KeptUidl(Number);
    std::string Header;
    const bool Same =
        Index != -1 &&
        (!Uidl.empty() ? SameUidl(Session, Number, Uidl)
                       : Session.GetMessageHeader(Number, Header) && (Index = FMailBox->IndexOfNumber(Number)) != -1 &&
                             VR_MailIdentity::SameHeader(Header, FMailBox->Items(Index).Text()));
    if (!Same || !Session.DeleteMessage(Number)) {
      SetStatus(LoadResString(IDS_FAIL_DELETE), -2);
      FillList();
      All = false;
      break;
    }
    ++Deleted;
    Index = FMailBox->IndexOfNumber(Number);
    if (Index != -1) FMailBox->Delete(Index);
    FillList();
  }
  if (All) {
    Result = true;
    SetStatus("", FMailBox->Count());
  }
  // The numbering the server gives the rest once the session has ended;
  // the rows take the new numbers.
  FMailBox->Renumber();
  FillList();
  if (!Work.Close() && Deleted > 0) {
    // Without a confirmed QUIT nothing was deleted. The failure is shown
    // first: an error while the mailbox is put back leaves it too.
    SetStatus(LoadResString(IDS_FAIL_DELETE), -2);
    FMailBox->Assign(Before);
    FillList();
    Result = false;
  }
  if (!Result && FOptions->MessageBox) FServices.ShowMessageBox(FStatusText + ".", Caption(), MB_ICONEXCLAMATION);
  return Result;
}
