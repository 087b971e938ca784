// Scale and faults of the main window, in-process with the real window,
// loop, registry and session: the check (CheckMail) of a large mailbox, the
// list fill and sort, a very large message in the source viewer, servers
// that drip or reset, and many checks in a row with the process's handle,
// memory and GUI object counts. Windows only (under Wine); bench/scale.sh
// starts the servers and runs each part as its own process.
//   bench_scale check  --state FIXTURE_STATE [--fills N]
//   bench_scale viewer --state FIXTURE_STATE --number N [--rounds R]
//   bench_scale drip   --ports PORTS_FILE
//   bench_scale resets --ports PORTS_FILE [--rounds R]
//   bench_scale repeat --state FIXTURE_STATE [--checks N] [--every K]
//   bench_scale mailbox --messages N   (the mailbox's share of a check)
//   bench_scale list --messages N      (the memory of a filled list; by hand)
//   bench_scale probe --what WHAT --count N [--state FIXTURE_STATE]
//                                      (one piece of a check, N times: where
//                                      the memory of many checks goes)
// and with any of them --tag TEXT, a word on the command line by which the
// process finds its own Linux process.
// Paths are Unix paths (read through drive Z:). Every figure is printed as
// one line "@ part key=value ..." for bench/scale_bench.py; a part exits 1
// when what it saw is wrong (a check that should pass failed, a fault that
// did not end in the failure status, a wait past its limit).
#include <cstdio>

#ifndef _WIN32
int main() {
  std::puts("bench_scale: Windows only (run the Windows build under Wine)");
  return 0;
}
#else
#include <winsock2.h>
#include <windows.h>
#undef MessageBox
#include <malloc.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "mail/VR_CharSet.h"
#include "mail/VR_Mail.h"
#include "platform/win32/Application.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "platform/win32/Timer.h"
#include "pop3/VR_POP3.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"
#include "windows/VR_Source.h"
#include "support/TestServices.h"

// Every C++ allocation of the process (ours and the standard library's)
// counted while it lives, so that the heap's growth can be told apart from
// what the program itself holds: what Wine allocates goes through its own
// heap calls and is not counted here.
namespace {
std::atomic<long long> LiveNewBlocks{0}, LiveNewBytes{0};
}  // namespace

void* operator new(std::size_t Size) {
  void* P = std::malloc(Size ? Size : 1);
  if (!P) throw std::bad_alloc();
  LiveNewBlocks.fetch_add(1, std::memory_order_relaxed);
  LiveNewBytes.fetch_add(static_cast<long long>(_msize(P)), std::memory_order_relaxed);
  return P;
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return operator new(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return operator new(Size, std::nothrow); }
void operator delete(void* P) noexcept {
  if (!P) return;
  LiveNewBlocks.fetch_sub(1, std::memory_order_relaxed);
  LiveNewBytes.fetch_sub(static_cast<long long>(_msize(P)), std::memory_order_relaxed);
  std::free(P);
}
void operator delete[](void* P) noexcept { operator delete(P); }
void operator delete(void* P, std::size_t) noexcept { operator delete(P); }
void operator delete[](void* P, std::size_t) noexcept { operator delete(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { operator delete(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { operator delete(P); }

namespace {

using Clock = std::chrono::steady_clock;
using Platform::Application;

double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

const std::string Key = "Software\\Vestrel\\Scale";
bool Failed = false;

void Fail(const std::string& What) {
  std::printf("FAILED: %s\n", What.c_str());
  std::fflush(stdout);
  Failed = true;
}

std::string ReadUnixFile(const std::string& Path) {
  std::ifstream In("Z:" + Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::map<std::string, std::string> ReadPairs(const std::string& Path, char Separator) {
  std::map<std::string, std::string> Pairs;
  std::istringstream S(ReadUnixFile(Path));
  for (std::string Line; std::getline(S, Line);)
    if (const auto At = Line.find(Separator); At != std::string::npos)
      Pairs[Line.substr(0, At)] = Line.substr(At + 1);
  return Pairs;
}

// ---------------------------------------------------------------- counts

// What the process holds. As Windows reports it: the memory counters, the
// handle count and the GDI and USER object counts. Wine answers 0 for the
// private bytes, the handle count and both object counts, so each is also
// counted another way:
//   - kernel handles: the handle values (multiples of 4) that
//     GetHandleInformation accepts, probed upwards well past the last one;
//   - GDI objects: the handle table indices that GetObjectType accepts
//     (Wine takes an index without its upper word as the object of that
//     entry);
//   - USER objects: the windows of this process, top-level, child and
//     message-only;
//   - the memory and the open file descriptors of the Wine process as Linux
//     reports them (/proc/PID: this process, found by a tag on its command
//     line, since Wine opens /proc/self in its server).
struct TCounts {
  SIZE_T WorkingSet = 0, PeakWorkingSet = 0, Private = 0;
  DWORD Handles = 0, Gdi = 0, User = 0;
  int ProbedHandles = 0, ProbedGdi = 0, Windows = 0;
  long long VmRss = -1, RssAnon = -1, Fds = -1;
};

std::string UnixProc;  // "/proc/PID" of this process, once found

long long StatusField(const std::string& Status, const char* Name) {
  const std::size_t At = Status.find(std::string("\n") + Name + ":");
  if (At == std::string::npos) return -1;
  return std::atoll(Status.c_str() + At + std::strlen(Name) + 2);
}

void FindUnixProc(const std::string& Tag) {
  WIN32_FIND_DATAW Data;
  HANDLE Find = FindFirstFileW(L"Z:\\proc\\*", &Data);
  if (Find == INVALID_HANDLE_VALUE) return;
  do {
    if (Data.cFileName[0] < L'0' || Data.cFileName[0] > L'9') continue;
    std::string Pid;
    for (const wchar_t* C = Data.cFileName; *C; ++C) Pid += static_cast<char>(*C);
    // The Wine process shows the program as its first word; a wrapper that
    // has the same words further on does not count.
    const std::string Line = ReadUnixFile("/proc/" + Pid + "/cmdline");
    const std::string First = Line.substr(0, Line.find('\0'));
    if (Line.find(Tag) != std::string::npos && First.find("bench_scale") != std::string::npos) {
      UnixProc = "/proc/" + Pid;
      break;
    }
  } while (FindNextFileW(Find, &Data));
  FindClose(Find);
}

int ProbeHandles() {
  int Count = 0;
  DWORD Flags;
  for (ULONG_PTR Value = 4, Last = 0; Value < Last + 16384 || Value < 16384; Value += 4)
    if (GetHandleInformation(reinterpret_cast<HANDLE>(Value), &Flags)) ++Count, Last = Value;
  return Count;
}

int ProbeGdi() {
  int Count = 0;
  for (ULONG_PTR Index = 1; Index < 0x10000; ++Index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(Index))) ++Count;
  return Count;
}

BOOL CALLBACK CountChild(HWND, LPARAM Count) {
  ++*reinterpret_cast<int*>(Count);
  return TRUE;
}

int CountWindows() {
  struct TState {
    DWORD Pid;
    int Count;
  } State{GetCurrentProcessId(), 0};
  EnumWindows(
      [](HWND Window, LPARAM P) -> BOOL {
        auto& S = *reinterpret_cast<TState*>(P);
        DWORD Pid = 0;
        GetWindowThreadProcessId(Window, &Pid);
        if (Pid == S.Pid) {
          ++S.Count;
          EnumChildWindows(Window, CountChild, reinterpret_cast<LPARAM>(&S.Count));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&State));
  for (HWND W = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); W;
       W = FindWindowExW(HWND_MESSAGE, W, nullptr, nullptr)) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    if (Pid == State.Pid) ++State.Count;
  }
  return State.Count;
}

long long CountFds() {
  if (UnixProc.empty()) return -1;
  WIN32_FIND_DATAW Data;
  std::wstring Pattern = L"Z:";
  for (char C : UnixProc + "/fd/*") Pattern += C == '/' ? L'\\' : static_cast<wchar_t>(C);
  HANDLE Find = FindFirstFileW(Pattern.c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) return -1;
  long long N = 0;
  do {
    if (Data.cFileName[0] != L'.') ++N;
  } while (FindNextFileW(Find, &Data));
  FindClose(Find);
  return N - 1;  // the listing's own
}

TCounts Counts() {
  TCounts C;
  PROCESS_MEMORY_COUNTERS_EX M{};
  M.cb = sizeof(M);
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&M), sizeof(M))) {
    C.WorkingSet = M.WorkingSetSize;
    C.PeakWorkingSet = M.PeakWorkingSetSize;
    C.Private = M.PrivateUsage;
  }
  if (!GetProcessHandleCount(GetCurrentProcess(), &C.Handles)) C.Handles = 0;
  C.Gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  C.User = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  C.ProbedHandles = ProbeHandles();
  C.ProbedGdi = ProbeGdi();
  C.Windows = CountWindows();
  if (!UnixProc.empty()) {
    const std::string Status = "\n" + ReadUnixFile(UnixProc + "/status");
    C.VmRss = StatusField(Status, "VmRSS");
    C.RssAnon = StatusField(Status, "RssAnon");
    C.Fds = CountFds();
  }
  return C;
}

// The heaps of the process as HeapWalk sees them: the blocks in use (count
// and bytes), the free bytes inside the committed regions, and what the
// regions have committed; summed over every heap. And the C++ allocations
// alive (counted by the operator new above).
struct THeapStats {
  long long Heaps = 0, BusyBlocks = 0, BusyBytes = 0, FreeBytes = 0, Committed = 0, NewBlocks = 0, NewBytes = 0;
};

THeapStats HeapStats() {
  THeapStats H;
  HANDLE Heaps[256];
  const DWORD N = std::min<DWORD>(GetProcessHeaps(256, Heaps), 256);
  H.Heaps = N;
  for (DWORD I = 0; I < N; ++I) {
    if (!HeapLock(Heaps[I])) continue;
    PROCESS_HEAP_ENTRY E{};
    while (HeapWalk(Heaps[I], &E)) {
      if (E.wFlags & PROCESS_HEAP_REGION) {
        H.Committed += static_cast<long long>(E.Region.dwCommittedSize);
      } else if (E.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
        ++H.BusyBlocks;
        H.BusyBytes += static_cast<long long>(E.cbData);
      } else if (!(E.wFlags & PROCESS_HEAP_UNCOMMITTED_RANGE)) {
        H.FreeBytes += static_cast<long long>(E.cbData);
      }
    }
    HeapUnlock(Heaps[I]);
  }
  H.NewBlocks = LiveNewBlocks.load();
  H.NewBytes = LiveNewBytes.load();
  return H;
}

void PrintHeap(const char* Part, const char* When, const THeapStats& H) {
  std::printf("@ %s heap when=%s heaps=%lld busy_blocks=%lld busy_kb=%.1f free_kb=%.1f committed_kb=%.1f "
              "new_blocks=%lld new_kb=%.1f\n",
              Part, When, H.Heaps, H.BusyBlocks, static_cast<double>(H.BusyBytes) / 1024.0,
              static_cast<double>(H.FreeBytes) / 1024.0, static_cast<double>(H.Committed) / 1024.0, H.NewBlocks,
              static_cast<double>(H.NewBytes) / 1024.0);
  std::fflush(stdout);
}

double Mb(SIZE_T Bytes) { return static_cast<double>(Bytes) / (1024.0 * 1024.0); }

void PrintCounts(const char* Part, const char* When, const TCounts& C) {
  std::printf("@ %s counts when=%s ws_mb=%.1f peak_ws_mb=%.1f private_mb=%.1f handles=%lu gdi=%lu user=%lu "
              "probed_handles=%d probed_gdi=%d windows=%d vmrss_mb=%.1f rssanon_mb=%.1f fds=%lld\n",
              Part, When, Mb(C.WorkingSet), Mb(C.PeakWorkingSet), Mb(C.Private), C.Handles, C.Gdi, C.User,
              C.ProbedHandles, C.ProbedGdi, C.Windows, static_cast<double>(C.VmRss) / 1024.0,
              static_cast<double>(C.RssAnon) / 1024.0, C.Fds);
  std::fflush(stdout);
}

double CpuMs() {
  FILETIME Create, Exit, Kernel, User;
  GetProcessTimes(GetCurrentProcess(), &Create, &Exit, &Kernel, &User);
  auto Ticks = [](const FILETIME& F) { return (static_cast<ULONGLONG>(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  return static_cast<double>(Ticks(Kernel) + Ticks(User)) / 10000.0;
}

// The probes must see what they count: five events, five brushes, five
// icons loaded as the status display loads them, one message-only window.
void Calibrate(const char* Part) {
  const TCounts Before = Counts();
  std::vector<HANDLE> Events;
  std::vector<HBRUSH> Brushes;
  std::vector<HICON> Icons;
  for (int I = 0; I < 5; ++I) {
    Events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Brushes.push_back(CreateSolidBrush(RGB(I, 0, 0)));
    Icons.push_back(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"MBOX0", IMAGE_ICON, 0, 0, LR_VGACOLOR)));
  }
  HWND Window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const TCounts With = Counts();
  for (HANDLE E : Events) CloseHandle(E);
  for (HBRUSH B : Brushes) DeleteObject(B);
  for (HICON I : Icons) DestroyIcon(I);
  DestroyWindow(Window);
  const TCounts After = Counts();
  std::printf("@ %s probe handles=%d gdi=%d windows=%d back_handles=%d back_gdi=%d back_windows=%d\n",
              Part, With.ProbedHandles - Before.ProbedHandles, With.ProbedGdi - Before.ProbedGdi,
              With.Windows - Before.Windows, After.ProbedHandles - Before.ProbedHandles,
              After.ProbedGdi - Before.ProbedGdi, After.Windows - Before.Windows);
  if (With.ProbedHandles - Before.ProbedHandles < 5 || With.ProbedGdi - Before.ProbedGdi < 10 ||
      With.Windows - Before.Windows != 1)
    Fail("the probes do not see new objects");
}

// ---------------------------------------------------------------- the window

// The main window as the program makes it, with the settings of a part;
// message boxes counted instead of shown, no sound, no shell.
// The services the bench's windows are given, for the whole run.
TestServices::TTestServices& BenchServices() {
  static TestServices::TTestServices Services;
  return Services;
}

class TBench {
 public:
  explicit TBench(const std::map<std::string, std::string>& Settings) {
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    {
      Platform::TRegistry R;
      R.OpenKey(Key, true);
      for (const auto& [Name, Value] : std::map<std::string, std::string>{
               {"Host", "127.0.0.1"}, {"CheckOnStartup", "0"}, {"Checking", "0"}, {"Visible", "0"},
               {"MessageBox", "0"}, {"MessageBeep", "0"}, {"ShowReader", "0"}, {"TimeOut", "60"},
               // The list sorted by sender, descending, in KOI8-R.
               {"SortColumn", "0"}, {"SortDirect", "-1"}, {"CharSet", "2"}})
        R.WriteString(Name, Value);
      for (const auto& [Name, Value] : Settings)
        if (Name != "Password") R.WriteString(Name, Value);
    }
    if (const auto P = Settings.find("Password"); P != Settings.end()) {
      TOptions O(Key);  // stored scrambled when it goes
      O.Password = P->second;
    }
    BenchServices().Box = [this](const std::string& Text, const std::string&, unsigned) {
      Boxes.push_back(Text);
      return IDOK;
    };
    BenchServices().Sound = [](LPCWSTR, HMODULE, DWORD) { return TRUE; };
    BenchServices().Shell = [](HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    };
    auto Made = std::make_unique<TVestrelForm>(BenchServices(), Key);
    Made->ExecuteOptions = [](TOptions&) { return false; };
    Form = Made.get();
    Application().AdoptForm(std::move(Made));
  }
  ~TBench() {
    Application().FreeForm(*Form);
    Application().ProcessMessages();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }
  TBench(const TBench&) = delete;
  TBench& operator=(const TBench&) = delete;

  TVestrelForm& F() { return *Form; }
  void SetPort(const std::string& Port) { Form->Options().Port = Port; }

  std::vector<std::string> Boxes;

 private:
  TVestrelForm* Form;
};

std::string Arg(int argc, char** argv, const char* Name, const char* Default = "") {
  for (int I = 2; I + 1 < argc; ++I)
    if (!std::strcmp(argv[I], Name)) return argv[I + 1];
  return Default;
}

std::map<std::string, std::string> DovecotSettings(const std::string& StateFile) {
  auto State = ReadPairs(StateFile, '=');
  return {{"Port", State["port"]}, {"UserName", State["user"]}, {"Password", State["password"]}};
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// ---------------------------------------------------------------- parts

// The first check of a large mailbox (every message new, the rows made),
// refills and sorts of its list, and a second check (nothing new, the rows
// reused).
int CheckPart(int argc, char** argv) {
  const std::string StateFile = Arg(argc, argv, "--state");
  const int Fills = std::atoi(Arg(argc, argv, "--fills", "3").c_str());
  const int Expected = std::atoi(ReadPairs(StateFile, '=')["count"].c_str());
  TBench B(DovecotSettings(StateFile));
  TVestrelForm& F = B.F();
  PrintCounts("check", "before", Counts());

  auto T0 = Clock::now();
  const bool First = F.CheckMail(false);
  const double FirstMs = Ms(Clock::now() - T0);
  if (!First || F.MailBox().Count() != Expected || F.MailView.Count() != Expected)
    Fail("first check: " + std::to_string(F.MailBox().Count()) + " messages of " + std::to_string(Expected));
  std::printf("@ check first messages=%d ms=%.1f\n", Expected, FirstMs);
  PrintCounts("check", "after-first", Counts());

  std::vector<double> Refill;
  for (int I = 0; I < Fills; ++I) {
    T0 = Clock::now();
    F.FillList();
    Refill.push_back(Ms(Clock::now() - T0));
  }
  std::printf("@ check refill runs=%d ms=%.1f\n", Fills, Median(Refill));
  // Each column sorted once after the fill (which sorted by column 0): the
  // first sort by a column makes its keys.
  for (int Column : {1, 2, 3, 0}) {
    T0 = Clock::now();
    F.SetSortColumn(Column);
    std::printf("@ check sort column=%d ms=%.1f\n", Column, Ms(Clock::now() - T0));
  }
  T0 = Clock::now();
  F.SetSortDirect(-F.SortDirect());
  std::printf("@ check reverse ms=%.1f\n", Ms(Clock::now() - T0));

  T0 = Clock::now();
  const bool Second = F.CheckMail(false);
  const double SecondMs = Ms(Clock::now() - T0);
  if (!Second || F.MailBox().Count() != Expected) Fail("second check");
  std::printf("@ check second messages=%d ms=%.1f\n", Expected, SecondMs);
  PrintCounts("check", "after-second", Counts());
  return Failed ? 1 : 0;
}

// The mailbox's own share of a check, without server or list: the header
// blocks of a first check (every one looked up in an empty kept mailbox),
// the kept mailbox assigned, then a second check's (every one found).
int MailboxPart(int argc, char** argv) {
  const int N = std::atoi(Arg(argc, argv, "--messages", "10000").c_str());
  std::vector<std::string> Headers;
  for (int I = 1; I <= N; ++I)
    Headers.push_back("Return-Path: <sender" + std::to_string(I) + "@example.org>\r\nFrom: Sender " +
                      std::to_string(I) + " <sender" + std::to_string(I) +
                      "@example.org>\r\nTo: vestrel@example.org\r\nSubject: Test message " + std::to_string(I) +
                      "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0300\r\nMessage-ID: <msg" + std::to_string(I) + "." +
                      std::to_string(I * 7919) + "@example.org>\r\nMIME-Version: 1.0\r\n\r\n");
  VR_Mail::TMailBox Kept;
  PrintCounts("mailbox", "before", Counts());
  for (int Round = 1; Round <= 2; ++Round) {
    auto T0 = Clock::now();
    VR_Mail::TMailBox NewBox;
    int Found = 0;
    for (int I = 0; I < N; ++I) {
      VR_Mail::TMailMessage& M = NewBox.Items(NewBox.Add(I + 1, 1000, Headers[static_cast<std::size_t>(I)]));
      if (Kept.IndexOfMessageID(M.MessageID()) != -1) ++Found;
    }
    const double Build = Ms(Clock::now() - T0);
    T0 = Clock::now();
    Kept.Assign(NewBox);
    const double Assign = Ms(Clock::now() - T0);
    std::printf("@ mailbox round n=%d messages=%d found=%d build_ms=%.1f assign_ms=%.1f\n", Round, N, Found, Build,
                Assign);
    PrintCounts("mailbox", Round == 1 ? "after-first" : "after-second", Counts());
  }
  return 0;
}

// Where the memory of a large list goes: the messages alone, then the
// list filled (rows made), filled again, and emptied.
int ListPart(int argc, char** argv) {
  const int N = std::atoi(Arg(argc, argv, "--messages", "10000").c_str());
  TBench B({});
  TVestrelForm& F = B.F();
  PrintCounts("list", "empty", Counts());
  for (int I = 1; I <= N; ++I)
    F.MailBox().Add(I, 1000 + I,
                    "From: Sender " + std::to_string(I) + " <sender" + std::to_string(I) +
                        "@example.org>\r\nSubject: Test message " + std::to_string(I) +
                        "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0300\r\nMessage-ID: <msg" + std::to_string(I) +
                        "@example.org>\r\n\r\n");
  PrintCounts("list", "messages", Counts());
  for (const char* When : {"filled", "refilled"}) {
    const auto T0 = Clock::now();
    F.FillList();
    std::printf("@ list fill when=%s ms=%.1f\n", When, Ms(Clock::now() - T0));
    PrintCounts("list", When, Counts());
  }
  F.MailView.Clear();
  PrintCounts("list", "cleared", Counts());
  return 0;
}

// A message of about Mb megabytes, KOI8-R text lines under a KOI8-R
// subject, as the viewer gets it from RETR.
std::string BigMessage(int Megabytes) {
  std::string Line;
  for (int I = 0; I < 7; ++I) Line += "\xF0\xD2\xC9\xD7\xC5\xD4 \xED\xC9\xD2 line text ";  // "Привет Мир"
  std::string Text = "From: big@example.org\r\nSubject: \xE2\xCF\xCC\xD8\xDB\xCF\xC5\r\n"
                     "Message-ID: <big-viewer@example.org>\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n";
  const std::size_t Size = static_cast<std::size_t>(Megabytes) * 1024 * 1024;
  Text.reserve(Size + 256);
  for (int N = 0; Text.size() < Size; ++N) Text += std::to_string(N) + " " + Line + "\r\n";
  return Text;
}

// Waits until the viewers have painted and the loop has nothing left.
void Settle() {
  for (Platform::TForm* Form : Application().Forms()) UpdateWindow(Form->Handle());
  Application().ProcessMessages();
}

int ViewerPart(int argc, char** argv) {
  const std::string StateFile = Arg(argc, argv, "--state");
  const int Number = std::atoi(Arg(argc, argv, "--number", "0").c_str());
  const int Rounds = std::atoi(Arg(argc, argv, "--rounds", "3").c_str());
  const int Megabytes = std::atoi(Arg(argc, argv, "--mb", "25").c_str());
  TBench B(DovecotSettings(StateFile));
  TVestrelForm& F = B.F();
  F.SetCharSet(VR_CharSet::CharSetKoi8R);
  if (!F.CheckMail(false)) Fail("check before the viewer");

  // ShowMessageSource alone, on a text already in memory.
  const std::string Text = BigMessage(Megabytes);
  std::printf("@ viewer message bytes=%zu\n", Text.size());
  std::vector<double> Show, Close;
  for (int R = 0; R < Rounds; ++R) {
    const TCounts Before = Counts();
    auto T0 = Clock::now();
    VR_Source::ShowMessageSource(Text, VR_CharSet::CharSetKoi8R);
    Settle();
    Show.push_back(Ms(Clock::now() - T0));
    const TCounts Open = Counts();
    T0 = Clock::now();
    VR_Source::CloseSourceForms();
    Settle();
    Close.push_back(Ms(Clock::now() - T0));
    if (R == 0) PrintCounts("viewer", "before-show", Before);
    if (R == 0) PrintCounts("viewer", "shown", Open);
    if (R == Rounds - 1) PrintCounts("viewer", "closed", Counts());
  }
  std::printf("@ viewer show runs=%d ms=%.1f\n", Rounds, Median(Show));
  std::printf("@ viewer close runs=%d ms=%.1f\n", Rounds, Median(Close));
  // Of the time to show, the text work of the view (header and body apart,
  // joined, converted from KOI8-R, widened for the text area), done alone.
  {
    std::vector<double> Work;
    for (int R = 0; R < Rounds; ++R) {
      const auto T0 = Clock::now();
      const std::string View = VR_CharSet::ConvertCharSet(
          VR_Mail::HeaderBlock(Text) + "\r\n\r\n" + VR_Mail::MessageBody(Text), VR_CharSet::CharSetKoi8R,
          VR_CharSet::CharSetWin1251);
      const std::wstring Wide = Platform::ToWide(View);
      Work.push_back(Ms(Clock::now() - T0));
      if (Wide.size() != View.size()) Fail("widened text");
    }
    std::printf("@ viewer textwork runs=%d ms=%.1f\n", Rounds, Median(Work));
  }
  // Many small viewers opened and closed: the counts after a warm-up and
  // after them.
  {
    const int Small = std::atoi(Arg(argc, argv, "--small", "30").c_str());
    auto OpenClose = [&](int I) {
      VR_Source::ShowMessageSource("From: a@b\r\nSubject: small " + std::to_string(I) + "\r\nMessage-ID: <s" +
                                       std::to_string(I) + "@b>\r\n\r\n" + std::string(10000, 'x') + "\r\n",
                                   VR_CharSet::CharSetKoi8R);
      Settle();
      VR_Source::CloseSourceForms();
      Settle();
    };
    for (int I = 0; I < 3; ++I) OpenClose(I);
    PrintCounts("viewer", "small-before", Counts());
    for (int I = 0; I < Small; ++I) OpenClose(100 + I);
    PrintCounts("viewer", "small-after", Counts());
    std::printf("@ viewer small runs=%d\n", Small);
  }

  // The open command on the server's large message: RETR, then the viewer.
  if (Number > 0) {
    std::vector<double> Open;
    for (int R = 0; R < Rounds; ++R) {
      // Not fetched yet: a check that finds it already fetched would carry
      // the source over, so each round starts from a fresh window state.
      F.MailBox().Items(F.MailBox().IndexOfNumber(Number)).Retrieved = false;
      auto T0 = Clock::now();
      if (!F.OpenMessage(Number)) Fail("open command on message " + std::to_string(Number));
      Settle();
      Open.push_back(Ms(Clock::now() - T0));
      if (R == 0) PrintCounts("viewer", "opened", Counts());
      const int Index = F.MailBox().IndexOfNumber(Number);
      std::printf("@ viewer fetched bytes=%zu\n", F.MailBox().Items(Index).Text().size());
      VR_Source::CloseSourceForms();
      Settle();
    }
    std::printf("@ viewer open-command runs=%d ms=%.1f\n", Rounds, Median(Open));
  }
  return Failed ? 1 : 0;
}

// A server that sends every byte 50 ms after the one before: with the
// replies shorter than the time-out the check succeeds, with one longer it
// fails at that request once the time-out has passed. The processor stays
// idle while it waits.
int DripPart(int argc, char** argv) {
  auto Ports = ReadPairs(Arg(argc, argv, "--ports"), ' ');
  const int TimeOut = 5;
  TBench B({{"Port", Ports["drip"]}, {"UserName", "u"}, {"Password", "p"}, {"TimeOut", std::to_string(TimeOut)}});
  TVestrelForm& F = B.F();
  for (const char* Name : {"drip", "drip-long"}) {
    B.SetPort(Ports[Name]);
    const double Cpu0 = CpuMs();
    const auto T0 = Clock::now();
    const bool Ok = F.CheckMail(false);
    const double Wall = Ms(Clock::now() - T0), Cpu = CpuMs() - Cpu0;
    const bool Long = !std::strcmp(Name, "drip-long");
    std::printf("@ drip run server=%s ok=%d ms=%.0f cpu_ms=%.0f timeout_s=%d messages=%d\n", Name, Ok ? 1 : 0, Wall, Cpu,
                TimeOut, F.MailBox().Count());
    if (Long) {
      // Greeting, USER, PASS and STAT take about 2.5 s, then TOP waits its
      // full time-out.
      if (Ok || F.StatusText() != LoadResString(IDS_FAIL_CHECK) || F.StatusIcon() != "MBOX0E")
        Fail("drip-long: no time-out failure");
      if (Wall > (TimeOut + 5) * 1000.0) Fail("drip-long: the time-out came late");
    } else if (!Ok || F.MailBox().Count() != 1) {
      Fail("drip: the check did not complete");
    }
    if (F.Busy() != 0) Fail("busy count left raised");
  }
  return Failed ? 1 : 0;
}

// A reset in every state of the dialogue, each answered by the failure
// status of its step, quickly (long before the time-out), the kept mailbox
// left as it was; and a server that stops answering, given up after the
// time-out. The counts of the process before and after many rounds.
int ResetsPart(int argc, char** argv) {
  auto Ports = ReadPairs(Arg(argc, argv, "--ports"), ' ');
  const int Rounds = std::atoi(Arg(argc, argv, "--rounds", "20").c_str());
  const int TimeOut = 10;
  TBench B({{"Port", Ports["ok"]}, {"UserName", "u"}, {"Password", "p"}, {"TimeOut", std::to_string(TimeOut)}});
  TVestrelForm& F = B.F();
  struct TCase {
    const char* Server;
    UINT Status;      // the failure text it must end with
    UINT Alternative;  // another one the timing may give, or 0
  };
  const TCase Cases[] = {
      {"reset-connect", IDS_FAIL_CONNECT, 0},
      // The reset may overtake the greeting.
      {"reset-greeting", IDS_FAIL_LOGIN, IDS_FAIL_CONNECT},
      {"reset-USER", IDS_FAIL_LOGIN, 0},
      {"reset-PASS", IDS_FAIL_LOGIN, 0},
      {"reset-STAT", IDS_FAIL_CHECK, 0},
      {"reset-TOP", IDS_FAIL_CHECK, 0},
      {"reset-LIST", IDS_FAIL_CHECK, 0},
      {"reset-RETR", IDS_FAIL_OPEN, 0},
      // No reply at all: the wait gives up after its time-out (1 s here).
      {"stall-TOP", IDS_FAIL_CHECK, 0},
  };
  std::map<std::string, std::vector<double>> Times;
  std::map<std::string, std::map<std::string, int>> Seen;
  auto Round = [&](bool Record) {
    B.SetPort(Ports["ok"]);
    if (!F.CheckMail(false) || F.MailBox().Count() != 3) Fail("check against the plain server");
    for (const TCase& C : Cases) {
      B.SetPort(Ports[C.Server]);
      const bool Stall = !std::strncmp(C.Server, "stall", 5);
      F.Options().TimeOut = Stall ? 1 : TimeOut;
      const auto T0 = Clock::now();
      const bool Ok = !std::strcmp(C.Server, "reset-RETR") ? F.OpenMessage(1) : F.CheckMail(false);
      const double Wall = Ms(Clock::now() - T0);
      const std::string Status = F.StatusText();
      const bool Expected =
          Status == LoadResString(C.Status) || (C.Alternative && Status == LoadResString(C.Alternative));
      if (Ok || !Expected || F.StatusIcon() != "MBOX0E" || F.Busy() != 0 || F.MailBox().Count() != 3)
        Fail(std::string(C.Server) + ": ended with " + (Ok ? "success" : "failure") + ", status '" + Status + "'");
      if (Stall ? Wall < 1000.0 || Wall > 3000.0 : Wall > TimeOut * 500.0)
        Fail(std::string(C.Server) + ": took " + std::to_string(Wall) + " ms");
      if (Record) {
        Times[C.Server].push_back(Wall);
        ++Seen[C.Server][Status == LoadResString(IDS_FAIL_CONNECT) ? "connect"
                         : Status == LoadResString(IDS_FAIL_LOGIN) ? "login"
                         : Status == LoadResString(IDS_FAIL_CHECK) ? "check"
                                                                   : "open"];
      }
    }
  };
  for (int I = 0; I < 3; ++I) Round(false);  // warm-up
  const TCounts Before = Counts();
  PrintCounts("resets", "after-warmup", Before);
  for (int I = 0; I < Rounds; ++I) Round(true);
  Application().ProcessMessages();
  PrintCounts("resets", "after", Counts());
  for (const TCase& C : Cases) {
    std::string Statuses;
    for (const auto& [Name, N] : Seen[C.Server]) Statuses += (Statuses.empty() ? "" : "+") + Name + ":" + std::to_string(N);
    const auto& T = Times[C.Server];
    std::printf("@ resets case server=%s runs=%zu ms=%.1f max_ms=%.1f status=%s\n", C.Server, T.size(), Median(T),
                T.empty() ? 0.0 : *std::max_element(T.begin(), T.end()), Statuses.c_str());
  }
  if (!B.Boxes.empty()) Fail("a message box was shown");
  return Failed ? 1 : 0;
}

// Many checks in a row against one server, the window shown: the counts
// after a warm-up and then every so many checks.
int RepeatPart(int argc, char** argv) {
  const std::string StateFile = Arg(argc, argv, "--state");
  const int Checks = std::atoi(Arg(argc, argv, "--checks", "200").c_str());
  const int Every = std::atoi(Arg(argc, argv, "--every", "25").c_str());
  const int Warmup = 10;
  const int Expected = std::atoi(ReadPairs(StateFile, '=')["count"].c_str());
  auto Settings = DovecotSettings(StateFile);
  Settings["Visible"] = "1";
  TBench B(Settings);
  TVestrelForm& F = B.F();
  F.Show();
  Application().ProcessMessages();
  std::vector<double> Times;
  for (int I = 1; I <= Warmup + Checks; ++I) {
    const auto T0 = Clock::now();
    if (!F.CheckMail(false) || F.MailBox().Count() != Expected) Fail("check " + std::to_string(I));
    Application().ProcessMessages();
    if (I > Warmup) Times.push_back(Ms(Clock::now() - T0));
    if (I == Warmup) {
      PrintCounts("repeat", "0", Counts());
      PrintHeap("repeat", "0", HeapStats());
    }
    if (I > Warmup && (I - Warmup) % Every == 0) {
      PrintCounts("repeat", std::to_string(I - Warmup).c_str(), Counts());
      PrintHeap("repeat", std::to_string(I - Warmup).c_str(), HeapStats());
    }
    if (Failed) break;
  }
  std::printf("@ repeat summary checks=%zu messages=%d ms=%.1f\n", Times.size(), Expected, Median(Times));
  return Failed ? 1 : 0;
}

// One piece of a check done many times on its own, with the memory of the
// process and its heaps before and after: where the memory of many checks
// in a row goes. The pieces:
//   window     a message-only window of ours made and destroyed (a check
//              makes three: the socket's, the TLS layer's, the client's)
//   socketobj  the socket object a session makes (TLS layer and Winsock
//              socket, with their windows), unconnected, made and freed
//   rawsocket  socket() and closesocket() alone
//   connect    a Winsock socket on one window: WSAAsyncSelect, connect to
//              the server, its greeting read, closesocket
//   session    TPOP3Session: Open, Login, STAT, QUIT, freed
//   requests   the session of a whole check: also TOP n 0 and LIST n for
//              every message
//   timer      SetTimer and KillTimer (the timer's restart)
//   status     the four status texts and icons of a check (status bar,
//              tray tip and icon)
//   statustext the same texts without the icons
//   statusbar  the status bar's text alone, repainted
//   tray       the tray icon's tip alone (NIM_MODIFY)
//   icon       the tray icon's picture alone (an icon loaded, NIM_MODIFY,
//              the old one destroyed)
//   iconload   two icons loaded from the resource and destroyed, no tray
//   iconcopy   two copies of a loaded icon made and destroyed, no tray
//   fill       FillList of the kept mailbox
//   check      the whole CheckMail
// Pieces that need the server take --state; the window is shown (with the
// real tray icon) as in the checks in a row.
int ProbePart(int argc, char** argv) {
  const std::string What = Arg(argc, argv, "--what", "check");
  const int Count = std::atoi(Arg(argc, argv, "--count", "1000").c_str());
  const int Warmup = std::max(10, Count / 20);
  const std::string StateFile = Arg(argc, argv, "--state");
  auto Settings = StateFile.empty() ? std::map<std::string, std::string>{} : DovecotSettings(StateFile);
  Settings["Visible"] = "1";
  TBench B(Settings);
  TVestrelForm& F = B.F();
  F.Show();
  Application().ProcessMessages();
  const bool Server = !StateFile.empty();
  if (Server && !F.CheckMail(false)) Fail("check before the probe");
  const int Expected = F.MailBox().Count();

  struct TNoReceiver final : Platform::TWindowReceiver {
    bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT&) override { return false; }
  } NoReceiver;
  // The window of the connect probe: FD_CONNECT and FD_READ noted.
  struct TSocketReceiver final : Platform::TWindowReceiver {
    int Connected = 0, Readable = 0, Error = 0;
    bool HandleMessage(UINT Msg, WPARAM, LPARAM LParam, LRESULT& Result) override {
      if (Msg != WM_USER + 77) return false;
      Result = 0;
      if (WSAGETSELECTERROR(LParam)) Error = WSAGETSELECTERROR(LParam);
      if (WSAGETSELECTEVENT(LParam) == FD_CONNECT) ++Connected;
      if (WSAGETSELECTEVENT(LParam) == FD_READ) ++Readable;
      return true;
    }
  } SocketReceiver;
  Platform::TUniqueWindow SocketWindow = Platform::CreateMessageOnlyWindow(SocketReceiver);
  Platform::TUniqueWindow TimerWindow = Platform::CreateMessageOnlyWindow(NoReceiver);
  const u_short Port = Server ? static_cast<u_short>(std::atoi(F.Options().Port.c_str())) : 0;
  auto Wait = [](const std::function<bool()>& Done) {
    for (const auto T0 = Clock::now(); !Done();) {
      if (Clock::now() - T0 > std::chrono::seconds(10)) return false;
      MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      Application().ProcessMessages();
    }
    return true;
  };
  const std::string Texts[] = {LoadResString(IDS_STATUS_CONNECTING), LoadResString(IDS_STATUS_LOGIN),
                               LoadResString(IDS_STATUS_CHECKING), ""};
  const int Codes[] = {-1, -1, -1, 0};
  int Round = 0;

  auto Once = [&]() -> bool {
    ++Round;
    if (What == "window") {
      Platform::TUniqueWindow W = Platform::CreateMessageOnlyWindow(NoReceiver);
      return W.Get() != nullptr;
    }
    if (What == "socketobj") {
      auto S = Platform::Win32EventLoop().CreateSocket();
      return S != nullptr;
    }
    if (What == "rawsocket") {
      const SOCKET S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (S == INVALID_SOCKET) return false;
      closesocket(S);
      return true;
    }
    if (What == "connect") {
      SocketReceiver = {};
      const SOCKET S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (S == INVALID_SOCKET) return false;
      WSAAsyncSelect(S, SocketWindow.Get(), WM_USER + 77, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
      sockaddr_in Peer{};
      Peer.sin_family = AF_INET;
      Peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      Peer.sin_port = htons(Port);
      connect(S, reinterpret_cast<const sockaddr*>(&Peer), sizeof(Peer));
      const bool Ok = Wait([&] { return SocketReceiver.Error || SocketReceiver.Readable; }) && !SocketReceiver.Error;
      char Buffer[512];
      if (Ok) recv(S, Buffer, sizeof(Buffer), 0);
      WSAAsyncSelect(S, SocketWindow.Get(), 0, 0);
      closesocket(S);
      MSG Stale;
      while (PeekMessageW(&Stale, SocketWindow.Get(), WM_USER + 77, WM_USER + 77, PM_REMOVE)) {
      }
      return Ok;
    }
    if (What == "session" || What == "requests") {
      TPOP3Session Session;
      bool Ok = Session.Open(F.Options().Host, F.Options().Port, 10) &&
                Session.Login(F.Options().UserName, F.Options().Password);
      int N = 0;
      Ok = Ok && Session.GetMessageCount(N) && N == Expected;
      for (int I = 1; Ok && What == "requests" && I <= N; ++I) {
        std::string Text;
        int Size = 0;
        Ok = Session.GetMessageHeader(I, Text) && Session.GetMessageSize(I, Size);
      }
      Session.Close();
      return Ok;
    }
    if (What == "timer") {
      const bool Ok = SetTimer(TimerWindow.Get(), 1, 60000, nullptr) != 0;
      KillTimer(TimerWindow.Get(), 1);
      return Ok;
    }
    if (What == "status") {
      for (int I = 0; I < 4; ++I) F.SetStatus(Texts[I], Codes[I]);
      return true;
    }
    if (What == "statustext") {
      for (int I = 0; I < 4; ++I) F.SetStatusText(Texts[I]);
      return true;
    }
    if (What == "statusbar") {
      for (int I = 0; I < 4; ++I) {
        F.StatusBar.SetSimpleText(Texts[I].empty() ? "x" : Texts[I]);
        F.StatusBar.Repaint();
      }
      return true;
    }
    if (What == "tray") {
      for (int I = 0; I < 4; ++I) F.TrayIcon().SetHint(Texts[I].empty() ? "x" : Texts[I]);
      return true;
    }
    if (What == "icon") {
      for (const char* Name : {"MBOX0W", "MBOX0"}) {
        HICON Icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Platform::ToWide(Name).c_str(),
                                                   IMAGE_ICON, 0, 0, LR_VGACOLOR));
        F.TrayIcon().SetIconHandle(Icon);
      }
      return true;
    }
    if (What == "iconload" || What == "iconcopy") {
      // The system's icon calls alone, no tray: loaded from the resource
      // (or copied from one kept loaded) and destroyed.
      static HICON Kept = static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), L"MBOX0", IMAGE_ICON, 0, 0, LR_VGACOLOR));
      bool Ok = true;
      for (int I = 0; I < 2; ++I) {
        HICON Icon = What == "iconcopy" ? CopyIcon(Kept)
                                        : static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MBOX0W",
                                                                        IMAGE_ICON, 0, 0, LR_VGACOLOR));
        Ok = Ok && Icon && DestroyIcon(Icon);
      }
      return Ok;
    }
    if (What == "fill") {
      F.FillList();
      return F.MailView.Count() == Expected;
    }
    if (What == "check") return F.CheckMail(false) && F.MailBox().Count() == Expected;
    Fail("no probe " + What);
    return false;
  };

  for (int I = 0; I < Warmup && !Failed; ++I)
    if (!Once()) Fail(What + ": warm-up round " + std::to_string(I + 1));
  Application().ProcessMessages();
  // With --smaps PATH the Linux mappings of the process are written to
  // PATH.before and PATH.after, to see which of them grew.
  const std::string Smaps = Arg(argc, argv, "--smaps");
  auto SaveSmaps = [&](const char* When) {
    if (Smaps.empty() || UnixProc.empty()) return;
    std::ofstream("Z:" + Smaps + "." + When, std::ios::binary) << ReadUnixFile(UnixProc + "/smaps");
  };
  SaveSmaps("before");
  PrintCounts("probe", "before", Counts());
  PrintHeap("probe", "before", HeapStats());
  const auto T0 = Clock::now();
  for (int I = 0; I < Count && !Failed; ++I) {
    if (!Once()) Fail(What + ": round " + std::to_string(I + 1));
    if (I % 16 == 0) Application().ProcessMessages();
  }
  Application().ProcessMessages();
  const double Wall = Ms(Clock::now() - T0);
  PrintCounts("probe", "after", Counts());
  PrintHeap("probe", "after", HeapStats());
  SaveSmaps("after");
  std::printf("@ probe summary what=%s count=%d ms=%.1f\n", What.c_str(), Count, Wall);
  return Failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::puts("usage: bench_scale check|viewer|drip|resets|repeat ...");
    return 2;
  }
  const std::string Part = argv[1];
  if (const std::string Tag = Arg(argc, argv, "--tag"); !Tag.empty()) FindUnixProc(Tag);
  Calibrate(Part.c_str());
  // The checks in a row use the real tray; the others leave the shell out.
  if (Part != "repeat" && Part != "probe")
    BenchServices().NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
  int Result = 2;
  if (Part == "check") Result = CheckPart(argc, argv);
  else if (Part == "viewer") Result = ViewerPart(argc, argv);
  else if (Part == "drip") Result = DripPart(argc, argv);
  else if (Part == "resets") Result = ResetsPart(argc, argv);
  else if (Part == "repeat") Result = RepeatPart(argc, argv);
  else if (Part == "mailbox") Result = MailboxPart(argc, argv);
  else if (Part == "list") Result = ListPart(argc, argv);
  else if (Part == "probe") Result = ProbePart(argc, argv);
  std::fflush(stdout);
  return Result;
}
#endif
