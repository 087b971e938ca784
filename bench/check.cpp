// One mail check through the main window, as the program runs it: the real
// TVestrelForm shown, its CheckMail against a POP3 server, the list filled.
// Prints, on one line:
//   check-ms   from the first status text ("connecting") to the count status,
//              taken from the tray tips as SetStatus sets them
//   cpu-ms     the process's processor time (user and kernel) for CheckMail
//   ws-before, ws-after   the working set with the empty list and after it
//   headers    the total size of the header blocks the kept mailbox holds
//   messages   the kept mailbox's count
//   fill-ms, fill-cpu-ms   FillList alone for the same messages into the
//              empty list afterwards: the list's share of the check
//   heap-check the growth of the bytes in use in the process's heaps over
//              the check (blocks as allocated, without the heaps' own
//              overhead and free space)
//   heap-list  of which the list's rows: the bytes in use with the rows
//              filled less those with the list emptied, mailbox kept
// Windows only (under Wine). bench/check.sh runs it.
//   bench_check --port P --user U [--host H]      (password: VESTREL_PASSWORD)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
int main() {
  std::puts("bench_check: Windows only (run the Windows build under Wine)");
  return 0;
}
#else
#include <windows.h>
#undef MessageBox
#include <psapi.h>

#include <chrono>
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

// The bytes of the busy blocks of every heap of the process.
std::size_t HeapInUse() {
  HANDLE Heaps[64];
  const DWORD N = GetProcessHeaps(64, Heaps);
  std::size_t Total = 0;
  for (DWORD I = 0; I < N && I < 64; ++I) {
    if (!HeapLock(Heaps[I])) continue;
    PROCESS_HEAP_ENTRY Entry{};
    while (HeapWalk(Heaps[I], &Entry))
      if (Entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) Total += Entry.cbData;
    HeapUnlock(Heaps[I]);
  }
  return Total;
}

std::size_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS C{};
  C.cb = sizeof(C);
  GetProcessMemoryInfo(GetCurrentProcess(), &C, sizeof(C));
  return C.WorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
  std::string Host = "127.0.0.1", Port, User;
  for (int I = 1; I + 1 < argc; I += 2) {
    if (!std::strcmp(argv[I], "--host")) Host = argv[I + 1];
    else if (!std::strcmp(argv[I], "--port")) Port = argv[I + 1];
    else if (!std::strcmp(argv[I], "--user")) User = argv[I + 1];
  }
  const char* Password = std::getenv("VESTREL_PASSWORD");
  if (Port.empty() || User.empty() || !Password) {
    std::fputs("usage: bench_check --port P --user U [--host H]   (password from VESTREL_PASSWORD)\n", stderr);
    return 2;
  }

  const std::string Key = "Software\\Vestrel\\BenchCheck";
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  {
    TOptions O(Key);
    O.Host = Host;
    O.Port = Port;
    O.UserName = User;
    O.Password = Password;
    O.CheckOnStartup = false;
    O.MessageBox = false;
    O.TimeOut = 60;
  }

  // The tips the status sets: the first one and the count's, timed.
  Clock::time_point First{}, Count{};
  const std::string Connecting = LoadResString(IDS_STATUS_CONNECTING);
  const std::string CountPrefix = LoadResString(IDS_STATUS_COUNT).substr(0, LoadResString(IDS_STATUS_COUNT).find('%'));
  TestServices::TTestServices Services;
  Platform::TSystemServices& Shell = Services.System();
  Services.NotifyIcon = [&](DWORD Message, const NOTIFYICONDATAW& Data) {
    const std::string Tip = Platform::FromWide(Data.szTip);
    if (Tip == Connecting && First == Clock::time_point{}) First = Clock::now();
    if (First != Clock::time_point{} && Tip.rfind(CountPrefix, 0) == 0) Count = Clock::now();
    return Shell.ShellNotifyIcon(Message, Data);
  };
  int Boxes = 0;
  Services.Box = [&](const std::string&, const std::string&, unsigned) {
    ++Boxes;
    return IDOK;
  };

  Platform::TApplication& App = Platform::Application();
  auto Made = std::make_unique<TVestrelForm>(Services, Key);
  TVestrelForm& F = *Made;
  App.AdoptForm(std::move(Made));
  F.Show();
  App.ProcessMessages();
  const std::size_t HeapBefore = HeapInUse();
  const std::size_t Before = WorkingSet();
  const double Cpu = CpuMs();
  const bool Ok = F.CheckMail(false);
  const double CpuUsed = CpuMs() - Cpu;
  App.ProcessMessages();
  const std::size_t After = WorkingSet();
  const std::size_t HeapAfter = HeapInUse();

  // The list's share: the same rows filled anew into the emptied list.
  double FillMs = 0, FillCpu = 0;
  std::size_t HeapList = 0;
  {
    VR_Mail::TMailBox Kept;
    Kept.Swap(F.MailBox());
    F.FillList();
    Kept.Swap(F.MailBox());
    const std::size_t HeapEmpty = HeapInUse();
    const auto T0 = Clock::now();
    const double C0 = CpuMs();
    F.FillList();
    FillCpu = CpuMs() - C0;
    FillMs = std::chrono::duration<double, std::milli>(Clock::now() - T0).count();
    HeapList = HeapInUse() - HeapEmpty;
  }
  std::size_t Headers = 0;
  for (int I = 0; I < F.MailBox().Count(); ++I) Headers += F.MailBox().Items(I).Text().size();
  const int Messages = F.MailBox().Count();
  std::printf("ok: %d check-ms: %.3f cpu-ms: %.3f ws-before: %zu ws-after: %zu headers: %zu messages: %d boxes: %d "
              "fill-ms: %.3f fill-cpu-ms: %.3f heap-check: %lld heap-list: %lld\n",
              Ok ? 1 : 0, std::chrono::duration<double, std::milli>(Count - First).count(), CpuUsed, Before, After,
              Headers, Messages, Boxes, FillMs, FillCpu,
              static_cast<long long>(HeapAfter) - static_cast<long long>(HeapBefore), static_cast<long long>(HeapList));
  App.FreeForm(F);
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  return Ok ? 0 : 1;
}
#endif
