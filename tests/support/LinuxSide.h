// The Linux side of a Windows test under Wine: its files reached through
// drive Z:, Linux programs started by their Linux path, and the scripted
// POP3 server (tests/integration/fakepop3.py) as such a program. Paths are
// UTF-8, as Linux has them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestLinux {

inline std::wstring Wide(const std::string& Utf8) {
  if (Utf8.empty()) return {};
  const int N = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), W.data(), N);
  return W;
}

// A Linux path as this process opens it (drive Z: is the root).
inline std::wstring DosPath(const std::string& Unix) {
  std::wstring P = L"Z:" + Wide(Unix);
  std::replace(P.begin(), P.end(), L'/', L'\\');
  return P;
}

// The Linux path of a path of this process (Wine's own conversion).
inline std::string UnixPath(const std::wstring& Path) {
  using TProc = char*(CDECL*)(LPCWSTR);
  const auto Proc = reinterpret_cast<TProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!Proc) throw std::runtime_error("not running under Wine");
  char* Unix = Proc(Path.c_str());
  if (!Unix) throw std::runtime_error("no Linux path for a path of this process");
  std::string Result = Unix;
  HeapFree(GetProcessHeap(), 0, Unix);
  return Result;
}

// The file at a Linux path ("" when there is none).
inline std::string ReadText(const std::string& Unix) {
  std::ifstream In(DosPath(Unix).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Runs a Linux command line through /bin/sh (no double quotes in it),
// without waiting for it.
inline void Spawn(const std::string& Script) {
  std::wstring Line = L"/bin/sh -c \"" + Wide(Script) + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(L"/bin/sh", Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
    throw std::runtime_error("cannot start /bin/sh, error " + std::to_string(GetLastError()));
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
}

// Polls Done every 10 ms until it holds or TimeoutMs pass; returns Done().
inline bool WaitUntil(const std::function<bool()>& Done, DWORD TimeoutMs) {
  const ULONGLONG End = GetTickCount64() + TimeoutMs;
  for (;;) {
    if (Done()) return true;
    if (GetTickCount64() >= End) return Done();
    Sleep(10);
  }
}

// The scripted POP3 server for one connection, in a folder of its own,
// started through a shell that records its process id and its port in
// files of that folder. It plays its dialogue, writes everything the
// client sent to its transcript and ends, or ends after its time limit;
// the destructor ends it by its process id if it still runs.
class TFakePop3 {
 public:
  struct TStart {
    std::string Work;        // the server's folder (a Linux path; made here)
    std::string Dialogue;    // the directives, one a line (see fakepop3.py)
    std::string Python;      // the interpreter and the source tree, Linux paths
    std::string Source;
    int LimitSeconds;
    std::string Prepare;     // shell commands run first in Work, each ending in " && "
    std::string Arguments;   // more arguments of fakepop3.py
    std::vector<std::string> Made;  // files that Prepare makes (removed first)
  };

  explicit TFakePop3(const TStart& S) : FWork(S.Work) {
    CreateDirectoryW(DosPath(FWork).c_str(), nullptr);
    for (const char* F : {"/pid", "/port", "/transcript"}) DeleteFileW(DosPath(FWork + F).c_str());
    for (const auto& F : S.Made) DeleteFileW(DosPath(FWork + "/" + F).c_str());
    {
      std::ofstream Out(DosPath(FWork + "/dialogue.txt").c_str(), std::ios::binary);
      Out << S.Dialogue;
    }
    // The shell writes its own id and then becomes the server (exec), so the
    // id is the server's; the limit ends it even if no client ever comes.
    Spawn("PATH=/usr/local/bin:/usr/bin:/bin && cd " + FWork + " && " + S.Prepare +
          "echo $$ > pid.tmp && mv pid.tmp pid && exec " + S.Python + " " + S.Source +
          "/tests/integration/fakepop3.py " + FWork + "/dialogue.txt " + FWork + "/transcript --limit " +
          std::to_string(S.LimitSeconds) + S.Arguments + " > " + FWork + "/port 2>server.log");
    if (!WaitUntil([&] { return ReadText(FWork + "/port").find('\n') != std::string::npos; }, 15000))
      throw std::runtime_error("the scripted server did not start: " + ReadText(FWork + "/server.log"));
    FPid = ReadText(FWork + "/pid");
    FPid.erase(FPid.find_last_not_of("\r\n") + 1);
    const std::string PortLine = ReadText(FWork + "/port");
    if (PortLine.rfind("PORT ", 0) != 0) throw std::runtime_error("the scripted server said " + PortLine);
    FPort = PortLine.substr(5, PortLine.find('\n') - 5);
  }
  ~TFakePop3() {
    if (FPid.empty() || Ended()) return;
    // Only while that id still is this server.
    if (ReadText("/proc/" + FPid + "/cmdline").find(FWork + "/dialogue.txt") != std::string::npos)
      Spawn("kill " + FPid);
    WaitEnded(5000);
  }
  TFakePop3(const TFakePop3&) = delete;
  TFakePop3& operator=(const TFakePop3&) = delete;

  const std::string& Work() const { return FWork; }
  const std::string& Port() const { return FPort; }
  // True when the server has ended: gone from Linux's process table, or
  // ended and not yet collected by its parent (state Z).
  bool Ended() const {
    const std::string Stat = ReadText("/proc/" + FPid + "/stat");
    const auto Close = Stat.rfind(") ");
    return Stat.empty() || Close == std::string::npos || Stat.compare(Close + 2, 1, "Z") == 0;
  }
  bool WaitEnded(DWORD TimeoutMs) const {
    return WaitUntil([&] { return Ended(); }, TimeoutMs);
  }
  // The lines the client sent so far ("<eof>" once it closed).
  std::vector<std::string> Transcript() const {
    std::vector<std::string> Lines;
    std::istringstream In(ReadText(FWork + "/transcript"));
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
  }

 private:
  std::string FWork, FPid, FPort;
};

}  // namespace TestLinux
