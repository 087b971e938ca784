// The scripted POP3 server of one scenario (see FakeServer.h).
#include "e2e/FakeServer.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/Driver.h"

namespace E2E {

namespace {

std::wstring DosPath(const std::string& UnixPath) {
  std::wstring P = L"Z:" + Widen(UnixPath);
  std::replace(P.begin(), P.end(), L'/', L'\\');
  return P;
}

std::string ReadText(const std::string& UnixPath) {
  std::ifstream In(DosPath(UnixPath).c_str(), std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Runs a Linux command line through /bin/sh, without waiting for it.
void Spawn(const std::string& Script) {
  std::wstring Line = L"/bin/sh -c \"" + Widen(Script) + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(L"/bin/sh", Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
    throw std::runtime_error("cannot start /bin/sh, error " + std::to_string(GetLastError()));
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
}

}  // namespace

TFakeServer::TFakeServer(const std::string& Name, const std::string& Dialogue)
    : FWork(std::string(VESTREL_E2E_WORK) + "/fake-" + Name) {
  CreateDirectoryW(DosPath(FWork).c_str(), nullptr);
  for (const char* F : {"/pid", "/port", "/transcript"}) DeleteFileW(DosPath(FWork + F).c_str());
  {
    std::ofstream Out(DosPath(FWork + "/dialogue.txt").c_str(), std::ios::binary);
    Out << Dialogue;
  }
  // The shell writes its own id and then becomes the server (exec), so the
  // id is the server's; the limit ends it even if no client ever comes.
  Spawn("echo $$ > " + FWork + "/pid.tmp && mv " + FWork + "/pid.tmp " + FWork + "/pid && exec " +
        VESTREL_E2E_PYTHON + " " + VESTREL_E2E_SOURCE + "/tests/integration/fakepop3.py " + FWork +
        "/dialogue.txt " + FWork + "/transcript --limit 60 > " + FWork + "/port");
  if (!WaitFor([&] { return ReadText(FWork + "/port").find('\n') != std::string::npos; }, 15000))
    throw std::runtime_error("the fake server did not start");
  FPid = ReadText(FWork + "/pid");
  FPid.erase(FPid.find_last_not_of("\r\n") + 1);
  const std::string PortLine = ReadText(FWork + "/port");
  if (PortLine.rfind("PORT ", 0) != 0) throw std::runtime_error("the fake server said " + PortLine);
  FPort = PortLine.substr(5, PortLine.find('\n') - 5);
}

TFakeServer::~TFakeServer() {
  if (FPid.empty() || Ended()) return;
  // Only while that id still is this server.
  if (ReadText("/proc/" + FPid + "/cmdline").find(FWork + "/dialogue.txt") != std::string::npos) Spawn("kill " + FPid);
  WaitEnded(5000);
}

bool TFakeServer::Ended() const {
  // Linux's process table, seen through drive Z:: gone, or ended and not
  // yet collected by its parent (state Z).
  const std::string Stat = ReadText("/proc/" + FPid + "/stat");
  const auto Close = Stat.rfind(") ");
  return Stat.empty() || Close == std::string::npos || Stat.compare(Close + 2, 1, "Z") == 0;
}

bool TFakeServer::WaitEnded(unsigned TimeoutMs) {
  return WaitFor([&] { return Ended(); }, TimeoutMs);
}

std::vector<std::string> TFakeServer::Transcript() const {
  std::vector<std::string> Lines;
  std::istringstream In(ReadText(FWork + "/transcript"));
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

}  // namespace E2E
