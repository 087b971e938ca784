// The suite's Dovecot (see Mailbox.h).
#include "e2e/Mailbox.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "e2e/Driver.h"
#include "support/LinuxSide.h"

namespace E2E {

namespace {

using TestLinux::DosPath;

std::string ReadFile(const std::wstring& Path) {
  std::ifstream In(Path.c_str(), std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Narrow(Path));
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Files of one folder of the Maildir: (name, full path).
std::vector<std::pair<std::wstring, std::wstring>> FilesIn(const std::wstring& Folder) {
  std::vector<std::pair<std::wstring, std::wstring>> Files;
  WIN32_FIND_DATAW Data;
  HANDLE Find = FindFirstFileW((Folder + L"\\*").c_str(), &Data);
  // A folder that cannot be listed counts as empty, so callers get no error for a missing one.
  if (Find == INVALID_HANDLE_VALUE) return Files;
  do {
    if (!(Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Files.emplace_back(Data.cFileName, Folder + L"\\" + Data.cFileName);
  } while (FindNextFileW(Find, &Data));
  FindClose(Find);
  return Files;
}

std::vector<std::string> ReadLog(const std::wstring& LogDir) {
  std::vector<std::string> Lines;
  std::istringstream Log(ReadFile(LogDir + L"\\info.log"));
  for (std::string Line; std::getline(Log, Line);) Lines.push_back(Line);
  return Lines;
}

}  // namespace

TMailbox::TMailbox() {
  const char* Dir = std::getenv("VESTREL_E2E_DOVECOT");
  if (!Dir || !*Dir) throw std::runtime_error("VESTREL_E2E_DOVECOT is not set");
  const std::wstring Root = DosPath(Dir);
  FMaildir = Root + L"\\Maildir";
  FLogDir = Root + L"\\log";
  std::istringstream State(ReadFile(Root + L"\\fixture.state"));
  std::map<std::string, std::string> Values;
  for (std::string Line; std::getline(State, Line);) {
    const auto Eq = Line.find('=');
    // Splits at the first "=" only, so a value may contain more of them: "password=a=b" yields
    // "a=b". Lines without "=" are skipped.
    if (Eq != std::string::npos) Values[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  }
  FPort = Values["port"];
  FUser = Values["user"];
  FPassword = Values["password"];
  if (FPort.empty() || FUser.empty()) throw std::runtime_error("the server's state is incomplete");
}

void TMailbox::Reset(const std::vector<std::string>& Messages) {
  // Noted before any file changes, so whatever the server logs from here on belongs to the new
  // scenario.
  FLogStart = ReadLog(FLogDir).size();
  for (const wchar_t* Sub : {L"\\cur", L"\\new", L"\\tmp"})
    for (const auto& File : FilesIn(FMaildir + Sub)) DeleteFileW(File.second.c_str());
  for (const std::string& M : Messages) Deliver(M);
}

void TMailbox::Deliver(const std::string& Message) {
  // A name that sorts after every earlier one, also those of earlier runs.
  wchar_t Name[64];
  // The addend keeps the leading number at ten digits even shortly after system start (tick 5000
  // gives 2000005000), so comparing names as text agrees with comparing the numbers. The counter
  // separates messages delivered within the same tick.
  std::swprintf(Name, 64, L"%lld.E2E%04dP1.vestrel", static_cast<long long>(GetTickCount64()) + 2000000000LL, ++FNext);
  const std::wstring Tmp = FMaildir + L"\\tmp\\" + Name;
  {
    // The inner block closes the file before the move, so the message is complete when it appears
    // in new/.
    std::ofstream Out(Tmp.c_str(), std::ios::binary);
    Out << Message;
    if (!Out) throw std::runtime_error("cannot write " + Narrow(Tmp));
  }
  if (!MoveFileW(Tmp.c_str(), (FMaildir + L"\\new\\" + Name).c_str()))
    throw std::runtime_error("cannot deliver " + Narrow(Tmp));
}

std::vector<std::string> TMailbox::Messages() const {
  std::vector<std::pair<std::wstring, std::wstring>> Files = FilesIn(FMaildir + L"\\cur");
  for (const auto& F : FilesIn(FMaildir + L"\\new")) Files.push_back(F);
  // The base name (before the flags after ":") orders the messages.
  auto Base = [](const std::wstring& Name) { return Name.substr(0, Name.find(L':')); };
  // Sorting after the merge puts a message in the same place whether it lies in cur/ or still in
  // new/.
  std::sort(Files.begin(), Files.end(), [&](const auto& A, const auto& B) { return Base(A.first) < Base(B.first); });
  std::vector<std::string> Texts;
  for (const auto& F : Files) Texts.push_back(ReadFile(F.second));
  return Texts;
}

std::vector<std::string> TMailbox::Sessions() const {
  std::vector<std::string> Found;
  const auto Lines = ReadLog(FLogDir);
  // Sessions that ended in another way, such as a dropped connection, match neither text and are
  // not returned.
  for (size_t I = FLogStart; I < Lines.size(); ++I)
    if (Lines[I].find("Disconnected: Logged out") != std::string::npos ||
        Lines[I].find("Disconnected: Aborted login") != std::string::npos)
      Found.push_back(Lines[I]);
  return Found;
}

std::vector<std::string> TMailbox::LogLines(const std::string& Text) const {
  std::vector<std::string> Found;
  const auto Lines = ReadLog(FLogDir);
  for (size_t I = FLogStart; I < Lines.size(); ++I)
    if (Lines[I].find(Text) != std::string::npos) Found.push_back(Lines[I]);
  return Found;
}

std::string ToCodePage(const std::wstring& Text, unsigned CodePage) {
  // WideCharToMultiByte fails for a length of zero, so empty text is answered here. The first call
  // below measures, the second converts; with an explicit length no terminator is written.
  if (Text.empty()) return {};
  const int N = WideCharToMultiByte(CodePage, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string S(static_cast<size_t>(N), '\0');
  WideCharToMultiByte(CodePage, 0, Text.data(), static_cast<int>(Text.size()), S.data(), N, nullptr, nullptr);
  return S;
}

std::string Base64(const std::string& Bytes) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  for (size_t I = 0; I < Bytes.size(); I += 3) {
    // Packs up to three bytes into 24 bits and cuts them into four digits of six bits, with "="
    // for the missing bytes: "M" (0x4D) gives 19 and 16, hence "TQ==". The casts to unsigned char
    // keep bytes from 0x80 up from being sign-extended into the other bits.
    unsigned V = static_cast<unsigned char>(Bytes[I]) << 16;
    if (I + 1 < Bytes.size()) V |= static_cast<unsigned char>(Bytes[I + 1]) << 8;
    if (I + 2 < Bytes.size()) V |= static_cast<unsigned char>(Bytes[I + 2]);
    Out += Digits[(V >> 18) & 63];
    Out += Digits[(V >> 12) & 63];
    Out += I + 1 < Bytes.size() ? Digits[(V >> 6) & 63] : '=';
    Out += I + 2 < Bytes.size() ? Digits[V & 63] : '=';
  }
  return Out;
}

// Charset has to name the same encoding as CodePage; nothing here compares them. The letter "А" in
// 1251 is the byte 0xC0 and becomes "=?windows-1251?B?wA==?=". The word is never split, so the
// text should be short.
std::string EncodedWord(const std::wstring& Text, unsigned CodePage, const char* Charset) {
  return std::string("=?") + Charset + "?B?" + Base64(ToCodePage(Text, CodePage)) + "?=";
}

}  // namespace E2E
