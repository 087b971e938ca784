// The version reader on the program's own version data (win_tests carries
// the program's resources) and on a fixture whose version data lists two
// translations; the About box shown, driven and closed as a user would.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Text.h"
#include "windows/VR_About.h"

namespace {

using VR_About::GetVersionValue;

// A UTF-8 literal of this file as the program's 1251 bytes.
std::string Cp(const char* Utf8) {
  const int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, W.data(), N);
  W.resize(static_cast<size_t>(N - 1));
  return Platform::FromWide(W);
}

std::wstring ExePath() {
  wchar_t Path[MAX_PATH];
  const DWORD N = GetModuleFileNameW(nullptr, Path, MAX_PATH);
  return std::wstring(Path, N);
}

// A file in the folder of the test executable.
std::wstring BesideExe(const std::wstring& Name) {
  std::wstring Path = ExePath();
  return Path.substr(0, Path.find_last_of(L"\\/") + 1) + Name;
}

TEST(GetVersionValueTest, ReadsTheProgramsVersionData) {
  const std::wstring Exe = ExePath();
  EXPECT_EQ(GetVersionValue(Exe, "FileDescription", "-"), "POP3 Vestrel");
  EXPECT_EQ(GetVersionValue(Exe, "FileVersion", "-"), "1.7.0.146");
  EXPECT_EQ(GetVersionValue(Exe, "LegalCopyright", "-"), Cp("© 2026 Vestrel developers"));
  EXPECT_EQ(GetVersionValue(Exe, "Comments", "-"),
            Cp("Разработчики Vestrel: vestrel@users.noreply.example"));
  EXPECT_EQ(GetVersionValue(Exe, "OriginalFilename", "-"), "Vestrel.exe");
  EXPECT_EQ(GetVersionValue(Exe, "NoSuchKey", "-"), "-");
  // The 1251 file name overload reads the same file.
  EXPECT_EQ(GetVersionValue(Platform::FromWide(Exe), "FileVersion", ""), "1.7.0.146");
}

TEST(GetVersionValueTest, TheProgramListsExactlyTheRussian1251Translation) {
  const std::wstring Exe = ExePath();
  DWORD Ignored = 0;
  const DWORD Size = GetFileVersionInfoSizeW(Exe.c_str(), &Ignored);
  ASSERT_GT(Size, 0u);
  std::vector<std::uint8_t> Data(Size);
  ASSERT_TRUE(GetFileVersionInfoW(Exe.c_str(), 0, Size, Data.data()));
  void* Value = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueW(Data.data(), L"\\VarFileInfo\\Translation", &Value, &Length));
  ASSERT_EQ(Length, 4u);
  const auto* Entry = static_cast<const WORD*>(Value);
  EXPECT_EQ(Entry[0], 0x0419);
  EXPECT_EQ(Entry[1], 0x04E3);
  // The fixed part carries the same version as the text.
  ASSERT_TRUE(VerQueryValueW(Data.data(), L"\\", &Value, &Length));
  const auto* Fixed = static_cast<const VS_FIXEDFILEINFO*>(Value);
  EXPECT_EQ(Fixed->dwFileVersionMS, (1u << 16) | 7u);
  EXPECT_EQ(Fixed->dwFileVersionLS, 146u);
}

// TwoTranslations.dll lists 0409/04B0, then 0419/04E3; its string tables
// stand in the other order, and a third (0407/04E4) is not listed.
TEST(GetVersionValueTest, WalksTheTranslationTableInOrder) {
  const std::wstring Dll = BesideExe(L"TwoTranslations.dll");
  ASSERT_NE(GetFileAttributesW(Dll.c_str()), INVALID_FILE_ATTRIBUTES) << "fixture not built";
  struct Case {
    const char* Key;
    std::string Expected;
    const char* Why;
  };
  const Case Cases[] = {
      {"FileDescription", "First table", "the first listed translation wins"},
      {"Comments", Cp("Только во второй"), "a value only in the second translation"},
      {"LegalCopyright", Cp("© Вторая таблица"), "an empty value in the first does not stop"},
      {"ProductName", "<default>", "empty in both"},
      {"InternalName", "<default>", "empty in the first, missing in the second"},
      {"PrivateBuild", "<default>", "only in a table the translations do not list"},
      {"NoSuchKey", "<default>", "in no table"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(GetVersionValue(Dll, C.Key, "<default>"), C.Expected) << C.Key << ": " << C.Why;
  EXPECT_EQ(GetVersionValue(Dll, "ProductName", ""), "");
}

TEST(GetVersionValueTest, FilesWithoutVersionDataGiveTheDefault) {
  wchar_t Dir[MAX_PATH], Name[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, Dir), 0u);
  ASSERT_NE(GetTempFileNameW(Dir, L"vra", 0, Name), 0u);
  HANDLE File = CreateFileW(Name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  const char Junk[] = "MZ not really a program";
  DWORD Written = 0;
  WriteFile(File, Junk, sizeof Junk - 1, &Written, nullptr);
  CloseHandle(File);
  EXPECT_EQ(GetVersionValue(std::wstring(Name), "FileDescription", "none"), "none");
  DeleteFileW(Name);
  EXPECT_EQ(GetVersionValue(std::wstring(Name), "FileDescription", "gone"), "gone");
  EXPECT_EQ(GetVersionValue(std::string(), "FileDescription", ""), "");
}

}  // namespace
