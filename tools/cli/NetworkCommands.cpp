// vestrel-cli's subcommands that talk to a POP3 server (Windows build):
//
//   check --host H [--port P] --user U [--timeout S] [--security 0|1|2|3]
//         [--fast] [--trace] [--timing]
//   retr N  (the same options)
//   dele N  (the same options)
//
// The password comes from the environment variable VESTREL_PASSWORD, never
// from the command line. check prints one line per message: number, TAB,
// size, TAB, Message-ID, TAB, Subject (decoded bytes; TAB, CR and LF inside
// a value become spaces). retr writes the message source byte for byte;
// dele deletes the message and sends QUIT, which makes the server remove it.
//
// Exit codes: 0 success, 2 usage, 3 Open failed, 4 Login failed (also when
// the user name or the password holds CR, LF or a zero byte: nothing is sent
// then), 5 the count, a header, a size, the command or the closing QUIT
// failed. A failure is described on standard error with the client's error
// text, or, when it has none, with what happened ("connection closed by the
// server", "connection reset"). --trace copies the client's trace to
// standard error (the password is never in it), after a line that names the
// form of TLS credentials the system took when the session may use TLS. In
// both, the bytes a terminal would act on are written escaped (\x1b): those
// below 32 but TAB, 127, and the C1 controls in UTF-8 (C2 80 to C2 9F);
// retr's output stays byte for byte. --timing prints the session time, from
// the start of Open to the reply to QUIT, the processor time the process
// used meanwhile, and the time the once-per-process set-up of TLS took
// before the session.
// --security is the program's Security setting (default 1): 0 never TLS, 1
// POP3 over TLS on port 995 and plain elsewhere, 2 STLS required, 3 POP3
// over TLS on any port. --fast is the program's FastCheck setting: CAPA
// after the greeting, then STAT, UIDL and LIST (pipelined when the server
// offers it) and TOP n 0 for every message, pipelined too; the same lines
// come out. When Open fails, a second line names the reason:
// "vestrel-cli: reason: connection", "certificate" or "no-tls".
#include "NetworkCommands.h"

#ifndef _WIN32

// The native build has no network layer.
int RunNetworkCommand(const std::vector<std::string>& Args) {
  (void)Args;
  return -1;
}

#else

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "mail/VR_Mail.h"
#include "platform/win32/TlsSocket.h"
#include "pop3/VR_POP3.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitOpen = 3;
constexpr int ExitLogin = 4;
constexpr int ExitCommand = 5;

struct TNetOptions {
  std::string Command;
  std::string Host;
  std::string Port = "110";
  std::string User;
  std::string Password;
  int Timeout = 15;
  int Security = 1;
  bool Trace = false;
  bool Timing = false;
  bool Fast = false;
  int MsgNum = 0;
};

// Diagnostic text as it may go to a terminal: the bytes a terminal would
// act on (what a server sent may hold escape sequences) written as \xHH.
std::string Printable(const std::string& Text) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(Text.size());
  auto Escape = [&](unsigned char B) {
    Out += "\\x";
    Out += Digits[B >> 4];
    Out += Digits[B & 15];
  };
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto B = static_cast<unsigned char>(Text[I]);
    const unsigned char Next = I + 1 < Text.size() ? static_cast<unsigned char>(Text[I + 1]) : 0u;
    if ((B < 32 && B != '\t') || B == 127) {
      Escape(B);
    } else if (B == 0xC2 && Next >= 0x80 && Next <= 0x9F) {
      Escape(B);
      Escape(Next);
      ++I;
    } else {
      Out += static_cast<char>(B);
    }
  }
  return Out;
}

int Usage(const std::string& Why) {
  std::fprintf(stderr,
               "vestrel-cli: %s\n"
               "usage: vestrel-cli check --host H [--port P] --user U [--timeout S] [--security 0-3] [--fast] [--trace] [--timing]\n"
               "       vestrel-cli retr N --host H [--port P] --user U [--timeout S] [--security 0-3] [--trace] [--timing]\n"
               "       vestrel-cli dele N --host H [--port P] --user U [--timeout S] [--security 0-3] [--trace] [--timing]\n"
               "The password is read from the environment variable VESTREL_PASSWORD.\n",
               Printable(Why).c_str());
  return ExitUsage;
}

// A decimal number of at most nine digits (no sign), or -1.
int SmallNumber(const std::string& Text) {
  if (Text.empty() || Text.size() > 9 || Text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(Text.c_str());
}

// The password, as Windows-1251 bytes like every other text of the program.
bool PasswordFromEnvironment(std::string& Password) {
  const DWORD Length = GetEnvironmentVariableW(L"VESTREL_PASSWORD", nullptr, 0);
  if (Length == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;  // set and empty
  std::wstring Wide(Length, L'\0');
  const DWORD Got = GetEnvironmentVariableW(L"VESTREL_PASSWORD", Wide.data(), Length);
  Wide.resize(Got);
  const int Bytes = WideCharToMultiByte(1251, 0, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0, nullptr, nullptr);
  Password.assign(Bytes > 0 ? static_cast<std::size_t>(Bytes) : 0u, '\0');
  if (Bytes > 0)
    WideCharToMultiByte(1251, 0, Wide.data(), static_cast<int>(Wide.size()), Password.data(), Bytes, nullptr, nullptr);
  return true;
}

// Parses Args (the subcommand first); returns 0 or the usage exit code.
int ParseOptions(const std::vector<std::string>& Args, TNetOptions& O) {
  O.Command = Args.empty() ? "" : Args[0];
  const bool NeedsNumber = O.Command == "retr" || O.Command == "dele";
  bool HaveNumber = false;
  for (std::size_t I = 1; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    auto Value = [&](std::string& Out) {
      if (I + 1 >= Args.size()) return false;
      Out = Args[++I];
      return true;
    };
    std::string Text;
    if (A == "--host") {
      if (!Value(O.Host)) return Usage("--host needs a value");
    } else if (A == "--port") {
      if (!Value(O.Port) || O.Port.empty()) return Usage("--port needs a value");
    } else if (A == "--user") {
      if (!Value(O.User)) return Usage("--user needs a value");
    } else if (A == "--timeout") {
      if (!Value(Text) || SmallNumber(Text) < 0) return Usage("--timeout needs a number of seconds");
      O.Timeout = SmallNumber(Text);
    } else if (A == "--security") {
      if (!Value(Text) || Text.size() != 1 || Text[0] < '0' || Text[0] > '3') return Usage("--security needs 0, 1, 2 or 3");
      O.Security = Text[0] - '0';
    } else if (A == "--fast" && O.Command == "check") {
      O.Fast = true;
    } else if (A == "--trace") {
      O.Trace = true;
    } else if (A == "--timing") {
      O.Timing = true;
    } else if (NeedsNumber && !HaveNumber && SmallNumber(A) > 0) {
      O.MsgNum = SmallNumber(A);
      HaveNumber = true;
    } else {
      return Usage("unexpected argument '" + A + "'");
    }
  }
  if (NeedsNumber && !HaveNumber) return Usage(O.Command + " needs a message number");
  if (O.Host.empty()) return Usage("--host is required");
  if (O.User.empty()) return Usage("--user is required");
  if (!PasswordFromEnvironment(O.Password)) return Usage("VESTREL_PASSWORD is not set");
  return 0;
}

void WriteOut(const std::string& Bytes) { std::fwrite(Bytes.data(), 1, Bytes.size(), stdout); }

// TAB, CR and LF inside a value become spaces, so that a line stays a line.
std::string OneLine(std::string Value) {
  for (char& C : Value)
    if (C == '\t' || C == '\r' || C == '\n') C = ' ';
  return Value;
}

std::string Field(const std::string& Header, const char* Name) {
  try {
    return OneLine(VR_Mail::HeaderValue(Header, Name));
  } catch (const std::exception&) {
    return std::string();  // a value that cannot be decoded shows as empty
  }
}

double CpuMs() {
  FILETIME Create, Exit, Kernel, User;
  GetProcessTimes(GetCurrentProcess(), &Create, &Exit, &Kernel, &User);
  auto Ms = [](const FILETIME& F) {
    return static_cast<double>((static_cast<unsigned long long>(F.dwHighDateTime) << 32) | F.dwLowDateTime) /
           1e4;
  };
  return Ms(Kernel) + Ms(User);
}

class TStopwatch {
 public:
  TStopwatch() {
    QueryPerformanceFrequency(&FFrequency);
    QueryPerformanceCounter(&FStart);
    FCpuStart = CpuMs();
  }
  double ElapsedMs() const {
    LARGE_INTEGER Now;
    QueryPerformanceCounter(&Now);
    return static_cast<double>(Now.QuadPart - FStart.QuadPart) * 1000.0 / static_cast<double>(FFrequency.QuadPart);
  }
  double CpuUsedMs() const { return CpuMs() - FCpuStart; }

 private:
  LARGE_INTEGER FFrequency{}, FStart{};
  double FCpuStart = 0;
};

// The session may run TLS: Security 2 or 3, or 1 on the port of POP3 over
// TLS.
bool MayUseTls(const TNetOptions& O) {
  if (O.Security == secNever) return false;
  if (O.Security != secPort995) return true;
  return IsTlsPort(O.Port);
}

int RunSession(const TNetOptions& O) {
  // The system's TLS is set up once per process (its provider, the
  // credentials, the certificate stores of the chain engine), as a program
  // that checks all day does it once: before the session and its clock.
  double PrepareMs = 0;
  if (MayUseTls(O)) {
    const TStopwatch Prepare;
    Platform::PrepareTls();
    PrepareMs = Prepare.ElapsedMs();
    // Which form of the credentials the system took (both ask for TLS 1.2
    // and later only).
    if (O.Trace) {
      static const char* const Forms[] = {"none", "SCH_CREDENTIALS, TLS 1.0 and 1.1 disabled",
                                          "SCHANNEL_CRED, TLS 1.2 enabled"};
      std::fprintf(stderr, "vestrel-cli: tls credentials: %s\n",
                   Forms[static_cast<int>(Platform::TlsCredentialsForm())]);
    }
  }
  TPOP3Session Session;
  TSyncPop3Cli& Client = Session.Client();
  if (O.Trace) {
    Client.OnDisplay = [](TCustomPop3Cli*, const std::string& Msg) {
      const std::string Line = Printable(Msg);
      std::fwrite(Line.data(), 1, Line.size(), stderr);
      std::fputc('\n', stderr);
    };
  }
  // How the connection ended, for a failure the client has no text for.
  bool Closed = false;
  std::uint16_t CloseError = 0;
  Client.OnSessionClosed = [&](TCustomPop3Cli*, std::uint16_t Error) {
    Closed = true;
    CloseError = Error;
  };
  auto Failed = [&](const char* Step) {
    std::string Why = Printable(Client.ErrorMessage());
    if (Why.empty()) {
      if (Client.StatusCode() == 500) Why = "empty negative reply from the server";
      else if (Closed) Why = CloseError == 0 ? "connection closed by the server" : "connection reset";
      else Why = "no reply";
    }
    std::fprintf(stderr, "vestrel-cli: %s failed: %s\n", Step, Why.c_str());
  };

  int Result = 0;
  std::string Source;
  const TStopwatch Clock;
  Session.SetFastCheck(O.Fast);
  if (!Session.Open(O.Host, O.Port, O.Timeout, O.Security)) {
    Failed("Open");
    static const char* const Reasons[] = {"none", "connection", "certificate", "no-tls"};
    std::fprintf(stderr, "vestrel-cli: reason: %s\n", Reasons[Session.FailureReason() & 3]);
    Result = ExitOpen;
  } else if (!Session.Login(O.User, O.Password)) {
    Failed("Login");
    Result = ExitLogin;
  } else if (O.Command == "check") {
    auto Line = [](int Number, int Size, const std::string& Header) {
      WriteOut(std::to_string(Number) + '\t' + std::to_string(Size) + '\t' + Field(Header, "Message-ID:") + '\t' +
               Field(Header, "Subject:") + '\n');
    };
    VR_Mail::TMailBox Kept, Listed;
    const TPOP3ListResult Fast = O.Fast ? Session.ListMessages(Kept, Listed) : lrFallBack;
    int Count = 0;
    if (Fast == lrFailed) {
      Failed("listing");
      Result = ExitCommand;
    } else if (Fast == lrDone) {
      for (int I = 0; I < Listed.Count(); ++I) Line(Listed.Items(I).Number, Listed.Items(I).Size, Listed.Items(I).Text());
    } else if (!Session.GetMessageCount(Count)) {
      Failed("STAT");
      Result = ExitCommand;
    }
    for (int I = 1; Result == 0 && I <= Count; ++I) {
      std::string Header;
      int Size = 0;
      if (!Session.GetMessageHeader(I, Header)) {
        Failed("TOP");
        Result = ExitCommand;
      } else if (!Session.GetMessageSize(I, Size)) {
        Failed("LIST");
        Result = ExitCommand;
      } else {
        Line(I, Size, Header);
      }
    }
  } else if (O.Command == "retr") {
    if (!Session.GetMessageSource(O.MsgNum, Source)) {
      Failed("RETR");
      Result = ExitCommand;
      Source.clear();  // no half message on the output
    }
  } else if (!Session.DeleteMessage(O.MsgNum)) {
    Failed("DELE");
    Result = ExitCommand;
  }
  // QUIT however the dialogue went; after a failed Open it sends nothing.
  if (!Session.Close() && Result == 0) {
    Failed("QUIT");
    Result = ExitCommand;
  }
  const double SessionMs = Clock.ElapsedMs();
  const double CpuUsed = Clock.CpuUsedMs();
  WriteOut(Source);
  std::fflush(stdout);
  if (O.Timing)
    std::fprintf(stderr, "vestrel-cli: session %.3f ms, cpu %.3f ms, tls setup before it %.3f ms\n", SessionMs,
                 CpuUsed, PrepareMs);
  return Result;
}

}  // namespace

int RunNetworkCommand(const std::vector<std::string>& Args) {
  if (Args.empty() || (Args[0] != "check" && Args[0] != "retr" && Args[0] != "dele")) return -1;
  TNetOptions Options;
  if (const int Bad = ParseOptions(Args, Options)) return Bad;
  static char Buffer[1 << 16];
  std::setvbuf(stdout, Buffer, _IOFBF, sizeof(Buffer));
  return RunSession(Options);
}

#endif
