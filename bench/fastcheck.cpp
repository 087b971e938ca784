// The fast check ("FastCheck" 1) through the main window, as the program
// runs it: the real TVestrelForm shown, its CheckMail, the list filled.
//   bench_fastcheck --port P --user U [--host H] [--forget K]
//                   [--wine-pids PID,PID...] [--display-pids PID,...]
// Without --forget the timed check is the window's first (every message
// new). With --forget K a first check runs untimed, the last K messages of
// the kept mailbox are dropped (so K are new to the timed check; 0: nothing
// new), and the second check is timed. Prints, on one line:
//   check-ms       from the first status text ("connecting") to the count
//                  status, taken from the tray tips as SetStatus sets them
//   cpu-ms         the process's processor time from the start of the
//                  timed CheckMail until the window has settled after it
//                  (its messages handled for SettleMs more: the list's and
//                  the status bar's repaints)
//   wine-cpu-ms    the processor time of Wine's own processes of the
//                  session over the same span (its server, services,
//                  devices, desktop, keep-alive: --wine-pids), or -1
//   display-cpu-ms the same of the X server (--display-pids), or -1
//   idle-cpu-ms    Wine's processes and the X server over a span as long
//                  while the window is idle just before the check: what
//                  the session spends without it
//   fill-cpu-ms    FillList of the same rows into the emptied list
//                  afterwards: what a full refill costs (the fast check
//                  keeps the rows of a mailbox that did not change)
//   listing-cpu-ms of the process's time: from the "checking" status to the
//                  count (the listings, the comparison, the kept mailbox's
//                  swap, the list's refill or its kept rows); the rest is
//                  the log-in before it and QUIT and the repaints after it
//                  (10 ms ticks)
//   messages, new  the kept mailbox's count, and the messages the timed
//                  check had to ask the header of
// Windows only (under Wine). bench/fastcheck.sh runs it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
int main() {
  std::puts("bench_fastcheck: Windows only (run the Windows build under Wine)");
  return 0;
}
#else
#include <windows.h>
#undef MessageBox

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"
#include "support/TestServices.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMs() {
  FILETIME C, E, K, U;
  GetProcessTimes(GetCurrentProcess(), &C, &E, &K, &U);
  auto Ticks = [](const FILETIME& F) {
    return static_cast<double>((static_cast<unsigned long long>(F.dwHighDateTime) << 32) | F.dwLowDateTime);
  };
  return (Ticks(K) + Ticks(U)) / 1e4;
}
// Processor time of a Linux process, in ms, read through Wine's drive Z:
// (not for this process: Wine resolves Z:\\proc\\self for the path's
// lookup in its server, which it then names): the run time of each of its threads in ns
// (/proc/PID/task/TID/schedstat), so that a short span is not lost in the
// 10 ms ticks of /proc/PID/stat; those ticks where there is no schedstat.
double LinuxCpuMs(const std::string& Pid) {
  const std::string Dir = "Z:\\proc\\" + Pid + "\\task\\";
  WIN32_FIND_DATAA Found;
  HANDLE Find = FindFirstFileA((Dir + "*").c_str(), &Found);
  double Ns = 0;
  bool Any = false;
  if (Find != INVALID_HANDLE_VALUE) {
    do {
      if (Found.cFileName[0] == '.') continue;
      std::ifstream In(Dir + Found.cFileName + "\\schedstat");
      double Run = 0;
      if (In >> Run) Ns += Run, Any = true;
    } while (FindNextFileA(Find, &Found));
    FindClose(Find);
  }
  if (Any) return Ns / 1e6;
  std::ifstream In("Z:\\proc\\" + Pid + "\\stat");
  std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::size_t Close = Stat.rfind(')');
  if (Close == std::string::npos) return 0;
  std::istringstream Fields(Stat.substr(Close + 2));
  std::string Field;
  double Ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int N = 3; N <= 15 && (Fields >> Field); ++N)
    if (N >= 14) Ticks += std::atof(Field.c_str());
  return Ticks * 10.0;
}

// The sum over a comma-separated list of process ids; -1 for none.
double LinuxCpuMsOf(const std::string& Pids) {
  if (Pids.empty()) return -1;
  double Sum = 0;
  std::istringstream List(Pids);
  for (std::string Pid; std::getline(List, Pid, ',');)
    if (!Pid.empty()) Sum += LinuxCpuMs(Pid);
  return Sum;
}

// The span after the check in which its repaints (the list, the status
// bar, the desktop's tray) are counted, and as long an idle span before it.
constexpr int SettleMs = 300;

// Handles the window's messages for Ms milliseconds.
void HandleMessagesFor(Platform::TApplication& App, int Ms) {
  const Clock::time_point End = Clock::now() + std::chrono::milliseconds(Ms);
  for (Clock::time_point Now = Clock::now(); Now < End; Now = Clock::now()) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - Now).count();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(Left) + 1, QS_ALLINPUT);
    App.ProcessMessages();
  }
}

struct TCpuSpan {
  double Own = 0, Wine = 0, Display = 0;
};

TCpuSpan CpuNow(const std::string& WinePids, const std::string& DisplayPids) {
  return {CpuMs(), LinuxCpuMsOf(WinePids), LinuxCpuMsOf(DisplayPids)};
}

TCpuSpan CpuSince(const TCpuSpan& Start, const std::string& WinePids, const std::string& DisplayPids) {
  const TCpuSpan Now = CpuNow(WinePids, DisplayPids);
  return {Now.Own - Start.Own, Start.Wine < 0 ? -1 : Now.Wine - Start.Wine,
          Start.Display < 0 ? -1 : Now.Display - Start.Display};
}

}  // namespace

int main(int argc, char** argv) {
  std::string Host = "127.0.0.1", Port, User, WinePids, DisplayPids;
  int Forget = -1;
  for (int I = 1; I + 1 < argc; I += 2) {
    if (!std::strcmp(argv[I], "--host")) Host = argv[I + 1];
    else if (!std::strcmp(argv[I], "--port")) Port = argv[I + 1];
    else if (!std::strcmp(argv[I], "--user")) User = argv[I + 1];
    else if (!std::strcmp(argv[I], "--forget")) Forget = std::atoi(argv[I + 1]);
    else if (!std::strcmp(argv[I], "--wine-pids")) WinePids = argv[I + 1];
    else if (!std::strcmp(argv[I], "--display-pids")) DisplayPids = argv[I + 1];
  }
  const char* Password = std::getenv("VESTREL_PASSWORD");
  if (Port.empty() || User.empty() || !Password) {
    std::fputs(
        "usage: bench_fastcheck --port P --user U [--host H] [--forget K] [--wine-pids PID,...]"
        " [--display-pids PID,...]\n",
        stderr);
    return 2;
  }

  const std::string Key = "Software\\Vestrel\\BenchFastCheck";
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  {
    TOptions O(Key);
    O.Host = Host;
    O.Port = Port;
    O.UserName = User;
    O.Password = Password;
    O.CheckOnStartup = false;
    O.MessageBox = false;
    O.MessageBeep = false;
    O.TimeOut = 60;
    O.FastCheck = true;
  }

  Clock::time_point First{}, Count{};
  double CheckingCpu = -1, CountCpu = -1;
  bool Timing = false;
  const std::string Connecting = LoadResString(IDS_STATUS_CONNECTING);
  const std::string Checking = LoadResString(IDS_STATUS_CHECKING);
  const std::string CountPrefix = LoadResString(IDS_STATUS_COUNT).substr(0, LoadResString(IDS_STATUS_COUNT).find('%'));
  TestServices::TTestServices Services;
  Platform::TSystemServices& Shell = Services.System();
  Services.NotifyIcon = [&](DWORD Message, const NOTIFYICONDATAW& Data) {
    if (Timing) {
      const std::string Tip = Platform::FromWide(Data.szTip);
      if (Tip == Connecting && First == Clock::time_point{}) First = Clock::now();
      if (Tip == Checking && CheckingCpu < 0) CheckingCpu = CpuMs();
      if (First != Clock::time_point{} && Tip.rfind(CountPrefix, 0) == 0) Count = Clock::now(), CountCpu = CpuMs();
    }
    return Shell.ShellNotifyIcon(Message, Data);
  };
  Services.Box = [](const std::string&, const std::string&, unsigned) { return IDOK; };

  Platform::TApplication& App = Platform::Application();
  auto Made = std::make_unique<TVestrelForm>(Services, Key);
  TVestrelForm& F = *Made;
  App.AdoptForm(std::move(Made));
  F.Show();
  App.ProcessMessages();
  bool Ok = true;
  int New = 0;
  if (Forget >= 0) {
    Ok = F.CheckMail(false);
    for (int I = 0; I < Forget && F.MailBox().Count() > 0; ++I, ++New) F.MailBox().Delete(F.MailBox().Count() - 1);
    F.FillList();
    App.ProcessMessages();
  }
  // A warm, settled session: what the window's start and the first check
  // set going is over before the idle span and the timed check.
  HandleMessagesFor(App, 2 * SettleMs);
  const TCpuSpan IdleStart = CpuNow(WinePids, DisplayPids);
  HandleMessagesFor(App, SettleMs);
  const TCpuSpan Idle = CpuSince(IdleStart, WinePids, DisplayPids);
  Timing = true;
  const TCpuSpan Start = CpuNow(WinePids, DisplayPids);
  Ok = F.CheckMail(false) && Ok;
  HandleMessagesFor(App, SettleMs);
  const TCpuSpan Used = CpuSince(Start, WinePids, DisplayPids);
  if (Forget < 0) New = F.MailBox().Count();
  double FillCpu = 0;
  {
    VR_Mail::TMailBox Kept;
    Kept.Swap(F.MailBox());
    F.FillList();
    Kept.Swap(F.MailBox());
    const double C0 = CpuMs();
    F.FillList();
    FillCpu = CpuMs() - C0;
  }
  const double IdleCpu = std::max(Idle.Wine, 0.0) + std::max(Idle.Display, 0.0);
  std::printf(
      "ok: %d check-ms: %.3f cpu-ms: %.3f wine-cpu-ms: %.1f display-cpu-ms: %.1f idle-cpu-ms: %.1f fill-cpu-ms: %.1f "
      "listing-cpu-ms: %.1f messages: %d new: %d\n",
      Ok ? 1 : 0, std::chrono::duration<double, std::milli>(Count - First).count(), Used.Own, Used.Wine,
      Used.Display, IdleCpu, FillCpu, CountCpu - CheckingCpu, F.MailBox().Count(), New);
  App.FreeForm(F);
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  return Ok ? 0 : 1;
}
#endif
