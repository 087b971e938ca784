// vestrel-cli: the console companion. Each subcommand reads raw bytes from
// standard input and writes raw bytes to standard output. Exit codes: 0
// done, 1 the input could not be decoded (the decoder's message goes to
// standard error) or the output could not be written, 2 bad usage.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

#include "NetworkCommands.h"
#include "mail/Mime.h"
#include "mail/VR_CharSet.h"
#include "mail/VR_Mail.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* UsageText =
    "usage: vestrel-cli COMMAND [ARGS] < input > output\n"
    "  decode-qp            quoted-printable text to bytes\n"
    "  decode-base64        Base64 text to bytes (every byte, zero bytes too)\n"
    "  decode-header        a header value with its encoded words decoded\n"
    "  uudecode-line        one uuencoded line (no line end) to its bytes\n"
    "  convert FROM TO      code page FROM (-1 none, 0 DOS, 1 Win1251, 2 KOI8-R) to TO (0..2)\n"
    "  header-value NAME    the decoded value of field NAME (with its colon) of a message\n"
    "  header-block         the header lines of a message\n"
    "  message-body         the body of a message\n";

struct TOutputError {};

std::string ReadInput() {
  std::string Input;
  std::array<char, 65536> Chunk;
  for (std::size_t N; (N = std::fread(Chunk.data(), 1, Chunk.size(), stdin)) > 0;) Input.append(Chunk.data(), N);
  if (std::ferror(stdin)) throw std::runtime_error("cannot read standard input");
  return Input;
}

void WriteOutput(std::string_view Bytes) {
  if (!Bytes.empty() && std::fwrite(Bytes.data(), 1, Bytes.size(), stdout) != Bytes.size()) throw TOutputError();
  if (std::fflush(stdout) != 0) throw TOutputError();
}

// A decimal integer in Low..High, nothing else.
bool ParseInRange(const std::string& Text, int Low, int High, int& Value) {
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
  return !Text.empty() && Error == std::errc() && Ptr == End && Value >= Low && Value <= High;
}

int Usage(const std::string& Problem) {
  std::fprintf(stderr, "vestrel-cli: %s\n%s", Problem.c_str(), UsageText);
  return ExitUsage;
}

// The subcommands that need no server. Returns -1 for a name it does not
// know.
int RunMailCommand(const std::vector<std::string>& Args) {
  const std::string& Command = Args[0];
  const std::size_t Extra = Args.size() - 1;
  auto Expect = [&](std::size_t N) { return Extra == N; };

  if (Command == "decode-qp" || Command == "decode-base64" || Command == "decode-header" ||
      Command == "uudecode-line" || Command == "header-block" || Command == "message-body") {
    if (!Expect(0)) return Usage(Command + " takes no arguments");
    const std::string Input = ReadInput();
    if (Command == "decode-qp") {
      WriteOutput(Mime::DecodeQuotedPrintable(Input));
    } else if (Command == "decode-base64") {
      std::string Buffer(Input.size(), '\0');
      Buffer.resize(Mime::DecodeBase64(Input, Buffer));
      WriteOutput(Buffer);
    } else if (Command == "decode-header") {
      WriteOutput(Mime::DecodeHeader(Input));
    } else if (Command == "uudecode-line") {
      std::array<char, Mime::UULineBytes> Buffer{};
      const int N = Mime::UUDecodeLine(Input, Buffer);
      const std::size_t Take = static_cast<std::size_t>(N) < Buffer.size() ? static_cast<std::size_t>(N) : Buffer.size();
      WriteOutput(std::string_view(Buffer.data(), Take));
    } else if (Command == "header-block") {
      WriteOutput(VR_Mail::HeaderBlock(Input));
    } else {
      WriteOutput(VR_Mail::MessageBody(Input));
    }
    return ExitOk;
  }
  if (Command == "convert") {
    if (!Expect(2)) return Usage("convert takes FROM and TO");
    int From = 0, To = 0;
    if (!ParseInRange(Args[1], -1, 2, From)) return Usage("FROM must be -1, 0, 1 or 2");
    if (!ParseInRange(Args[2], 0, 2, To)) return Usage("TO must be 0, 1 or 2");
    WriteOutput(VR_CharSet::ConvertCharSet(ReadInput(), From, To));
    return ExitOk;
  }
  if (Command == "header-value") {
    if (!Expect(1)) return Usage("header-value takes the field NAME, with its colon");
    WriteOutput(VR_Mail::HeaderValue(ReadInput(), Args[1]));
    return ExitOk;
  }
  return -1;
}

int Run(const std::vector<std::string>& Args) {
  if (Args.empty()) return Usage("no command");
  if (Args.size() == 1 && (Args[0] == "--help" || Args[0] == "help")) {
    std::fputs(UsageText, stdout);
    return ExitOk;
  }
  int Code = RunMailCommand(Args);
  if (Code < 0) Code = RunNetworkCommand(Args);
  if (Code < 0) return Usage("unknown command \"" + Args[0] + "\"");
  return Code;
}

// The arguments after the program name, as Windows-1251 bytes on Windows
// (like every other text of the program, whatever the system's code page).
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> Args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int Count = 0;
  LPWSTR* Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (Wide == nullptr) throw std::runtime_error("cannot read the command line");
  for (int I = 1; I < Count; ++I) {
    const int Bytes = WideCharToMultiByte(1251, 0, Wide[I], -1, nullptr, 0, nullptr, nullptr);
    std::string A(Bytes > 0 ? static_cast<std::size_t>(Bytes) : 1, '\0');
    if (Bytes > 0) WideCharToMultiByte(1251, 0, Wide[I], -1, A.data(), Bytes, nullptr, nullptr);
    A.pop_back();  // the terminating zero
    Args.push_back(std::move(A));
  }
  LocalFree(Wide);
#else
  for (int I = 1; I < argc; ++I) Args.emplace_back(argv[I]);
#endif
  return Args;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The tests' Wine runner (cmake/wine-run.sh) names a file here to learn
  // that the program started: Wine now and then ends a process before it
  // runs, and only that is retried. Unset, nothing is written.
  if (const char* Started = std::getenv("VESTREL_STARTED"); Started && *Started) {
    if (std::FILE* File = std::fopen(Started, "wb")) {
      std::fputs("started\n", File);
      std::fclose(File);
    }
  }
  // Raw bytes: no CR LF translation, no end at Ctrl+Z.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    return Run(Arguments(argc, argv));
  } catch (const Mime::UUDecodeException& E) {
    std::fprintf(stderr, "%s\n", E.what());
  } catch (const TOutputError&) {
    std::fprintf(stderr, "vestrel-cli: cannot write standard output\n");
  } catch (const std::exception& E) {
    std::fprintf(stderr, "vestrel-cli: %s\n", E.what());
  }
  return ExitFailure;
}
