// TVestrelForm: the mail check, its schedule, the options command and the
// start of the mail reader.
#include "app/VR_Form.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include "mail/VR_MailIdentity.h"
#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "pop3/VR_POP3.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"

using VR_Mail::TMailBox;
using VR_Mail::TMailMessage;

TServerWork TVestrelForm::ServerWork(UINT FailId) {
  return TServerWork(
      FBusy, [this](const std::string& Text, int Code) { SetStatus(Text, Code); }, LoadResString(FailId));
}

TServerAccount TVestrelForm::ServerAccount() const {
  return {FOptions->Host,     FOptions->Port,     FOptions->TimeOut,
          FOptions->Security, FOptions->UserName, FOptions->Password};
}

bool TVestrelForm::CheckMail(bool ShowResult) {
  if (!FMailBox || !FOptions) return false;
  TServerWork Work = ServerWork(IDS_FAIL_CHECK);
  if (!Work.Started()) return false;
  TPOP3Session& Session = Work.Session();
  Session.SetFastCheck(FOptions->FastCheck);
  const bool LoggedIn = Work.OpenAndLogin(ServerAccount());
  // Whether the server was reached decides what a change of the network does.
  FWakeRule.CheckConnected(Session.FailureReason() != frConnection);
  if (!LoggedIn) return false;
  TCheckResult Check;
  ListServerMail(Session, Check);
  // QUIT before the notification; its outcome does not matter.
  Work.Close();
  // The exit command during the check: the program ends without a word.
  if (Platform::Application().Terminated()) return Check.Replaced;
  NotifyCheck(Check, ShowResult);
  return Check.Replaced;
}

void TVestrelForm::ListServerMail(TPOP3Session& Session, TCheckResult& Check) {
  SetStatus(LoadResString(IDS_STATUS_CHECKING), -1);
  // The fresh result is built apart: handlers that run while the requests
  // wait see the kept mailbox unchanged.
  TMailBox NewBox;
  // The fast check lists the whole mailbox at once; where it cannot (no
  // CAPA, replies at odds), one message at a time as without it.
  const TPOP3ListResult Listed = FOptions->FastCheck ? Session.ListMessages(*FMailBox, NewBox) : lrFallBack;
  int ServerCount = NewBox.Count();
  if (Listed == lrFailed || (Listed == lrFallBack && !Session.GetMessageCount(ServerCount))) {
    SetStatus(LoadResString(IDS_FAIL_CHECK), -2);
    return;
  }
  if (!TakeServerMessages(Session, Listed != lrDone, ServerCount, NewBox, Check)) return;
  // The kept mailbox takes the fresh messages over in one step (what a copy
  // would make of it, without one); NewBox leaves with the former ones. The
  // swap ends the rows' generation until FillList. The fast check keeps
  // the rows of a mailbox that did not change.
  FMailBox->Swap(NewBox);
  if (FOptions->FastCheck) RefillList(NewBox);
  else FillList();
  Check.Replaced = true;
  SetStatus("", FMailBox->Count());
}

bool TVestrelForm::TakeServerMessages(TPOP3Session& Session, bool OneByOne, int ServerCount, TMailBox& NewBox,
                                      TCheckResult& Check) {
  VR_MailIdentity::TKeptLookup Kept(*FMailBox);
  for (int I = 1; I <= ServerCount; ++I) {
    if (OneByOne) {
      std::string Text;
      int Size = 0;
      if (!Session.GetMessageHeader(I, Text) || !Session.GetMessageSize(I, Size)) {
        SetStatus(LoadResString(IDS_FAIL_CHECK), -2);
        return false;
      }
      NewBox.Add(I, Size, std::move(Text));
    }
    TMailMessage& Fresh = NewBox.Items(I - 1);
    const int Old = Kept.Find(Fresh);
    if (Old == -1) {
      Check.NewMail = true;
      ++Check.NewCount;
      Check.Newest = I;
    } else if (const TMailMessage& Prior = FMailBox->Items(Old); Prior.Retrieved) {
      // The whole source fetched earlier stays; number and size are the
      // server's of this check.
      Fresh.SetText(Prior.Text());
      Fresh.Retrieved = true;
    }
  }
  return true;
}

void TVestrelForm::NotifyCheck(const TCheckResult& Check, bool ShowResult) {
  if (Check.NewMail) {
    if (FOptions->MessageBeep) FServices.PlaySystemSound(L"MailBeep", nullptr, SND_ALIAS | SND_ASYNC);
    if (FOptions->ShowReader) StartReader(FOptions->MailReader);
    // Beside the box, before it; a failed check shows the list of the last
    // good one, so there is nothing to name.
    if (Check.Replaced && FOptions->Notify) ShowNewMailNotice(Check.NewCount, Check.Newest);
  }
  if (FOptions->MessageBox || ShowResult) {
    std::string Text;
    if (!Check.Replaced) Text = (FTrayIcon ? FTrayIcon->Hint() : FStatusText) + ".";
    else if (Check.NewMail) Text = LoadResString(IDS_NEW_MAIL);
    else if (ShowResult) Text = LoadResString(IDS_NO_NEW_MAIL);
    if (!Text.empty()) FServices.ShowMessageBox(Text, Caption(), MB_ICONEXCLAMATION);
  }
}

void TVestrelForm::UpdateTimer() {
  // A value written by hand may lie outside the dialog's 1..120 minutes:
  // none or a negative one runs no timer, a huge one the longest the
  // system's timer takes.
  const std::int64_t Ms = static_cast<std::int64_t>(FOptions->CheckInterval) * 60000;
  Timer.SetInterval(Ms <= 0 ? 0u : static_cast<unsigned>(std::min<std::int64_t>(Ms, USER_TIMER_MAXIMUM)));
  // Off first, so the countdown starts again from the full interval.
  Timer.SetEnabled(false);
  Timer.SetEnabled(FOptions->Checking);
}

void TVestrelForm::TimerTimer(Platform::TTimer&) { CheckMail(false); }

void TVestrelForm::MailCheckItemClick(Platform::TMenuItem&) { CheckMail(true); }

void TVestrelForm::MailOptionsItemClick(Platform::TMenuItem&) {
  const TModalScope Modal(*this);
  if (!Modal.Entered()) return;
  if (!ExecuteOptions(*FOptions)) return;
  UpdateTimer();
  // Still under the modal guard.
  if (FOptions->Checking) CheckMail(false);
}

void TVestrelForm::StartReader(const std::string& Path) {
  // The user's own program, opened as the shell opens it; a failure shows
  // nothing.
  const std::wstring File = Platform::ToWide(Path);
  FServices.ShellOpen(Handle(), nullptr, File.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
