// The version reader on the program's own version data (win_tests carries
// the program's resources) and on a fixture whose version data lists two
// translations; the About box shown, driven and closed as a user would.
//
// DISABLED_AboutScreenshot is for scripts/screenshots.sh, which runs it
// with --gtest_also_run_disabled_tests: it writes the box's screen rectangle
// to the file named by VESTREL_SHOT_READY once the box is painted and keeps
// the box up until the file named by VESTREL_SHOT_DONE exists (at most 60 s).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "support/WinText.h"
#include "windows/VR_About.h"
#include "support/Screenshot.h"

namespace {

using Platform::Application;
using VR_About::GetVersionValue;
using VR_About::TAboutForm;

using TestText::Cp;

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

// --- The About box ------------------------------------------------------------

// The visible About boxes of this thread.
std::vector<HWND> AboutBoxes() {
  std::vector<HWND> Found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND W, LPARAM Out) -> BOOL {
        wchar_t Name[64];
        if (IsWindowVisible(W) && GetClassNameW(W, Name, 64) && std::wstring(Name) == L"TAboutForm")
          reinterpret_cast<std::vector<HWND>*>(Out)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

// Runs Act on the About box once it is up, from a timer that the box's
// modal loop dispatches. A box that Act leaves open is closed after 5 s, so
// a failed check cannot hang the test.
class TBoxDriver {
 public:
  explicit TBoxDriver(std::function<void(TAboutForm& Box)> Act) {
    FAct = std::move(Act);
    FRan = false;
    FActed = 0;
    FTimer = SetTimer(nullptr, 0, 20, Tick);
  }
  TBoxDriver(const TBoxDriver&) = delete;
  TBoxDriver& operator=(const TBoxDriver&) = delete;
  ~TBoxDriver() {
    KillTimer(nullptr, FTimer);
    FAct = nullptr;
  }
  static bool Ran() { return FRan; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    const auto Boxes = AboutBoxes();
    if (Boxes.empty()) return;
    auto* Box = dynamic_cast<TAboutForm*>(Platform::TWinControl::FromHandle(Boxes.front()));
    if (!Box) return;
    if (!FRan) {
      FRan = true;
      FActed = GetTickCount();
      if (FAct) FAct(*Box);
    } else if (GetTickCount() - FActed > 5000) {
      ADD_FAILURE() << "the box stayed open";
      Box->SetModalResult(Platform::mrCancel);
    }
  }
  static inline std::function<void(TAboutForm&)> FAct;
  static inline bool FRan = false;
  static inline DWORD FActed = 0;
  UINT_PTR FTimer = 0;
};

class ShowAboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the program has it: its title, and a main form that owns nothing.
    Application().SetTitle("Vestrel 1.7");
    if (!Application().MainForm()) FMain = &Application().CreateForm<Platform::TForm>();
  }
  void TearDown() override {
    if (FMain) Application().FreeForm(*FMain);
    EXPECT_TRUE(AboutBoxes().empty());
    for (Platform::TForm* F : Application().Forms()) EXPECT_EQ(dynamic_cast<TAboutForm*>(F), nullptr);
  }
  // ShowAboutBox with Act run on the open box.
  bool Show(std::function<void(TAboutForm& Box)> Act) {
    TBoxDriver Driver(std::move(Act));
    const bool Result = VR_About::ShowAboutBox();
    EXPECT_TRUE(TBoxDriver::Ran()) << "the box never came up";
    return Result;
  }
  Platform::TForm* FMain = nullptr;
};

std::string WindowText(HWND W) {
  wchar_t Text[512];
  const int N = GetWindowTextW(W, Text, 512);
  return Platform::FromWide(std::wstring_view(Text, static_cast<size_t>(N)));
}

TEST_F(ShowAboutBoxTest, ShowsTheTitleAndTheVersionDataAsLaidOut) {
  const bool Result = Show([](TAboutForm& Box) {
    EXPECT_EQ(WindowText(Box.Handle()), Cp("О программе 'Vestrel 1.7'"));
    EXPECT_EQ(Box.Name, "AboutForm");
    EXPECT_EQ(WindowText(Box.ProductLabel.Handle()), "POP3 Vestrel");
    EXPECT_EQ(WindowText(Box.VersionLabel.Handle()), Cp("Версия 1.7.0.146"));
    EXPECT_EQ(WindowText(Box.CopyrightLabel.Handle()), Cp("© 2026 Vestrel developers"));
    EXPECT_EQ(WindowText(Box.CommentsLabel.Handle()),
              Cp("Разработчики Vestrel: vestrel@users.noreply.example"));
    EXPECT_EQ(WindowText(Box.OKButton.Handle()), "OK");

    RECT Client;
    GetClientRect(Box.Handle(), &Client);
    EXPECT_EQ(Client.right, 412);
    EXPECT_EQ(Client.bottom, 147);
    const LONG_PTR Style = GetWindowLongPtrW(Box.Handle(), GWL_STYLE);
    EXPECT_FALSE(Style & WS_THICKFRAME) << "fixed border";
    EXPECT_FALSE(Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(Style & WS_SYSMENU) << "close box";
    RECT Outer;
    GetWindowRect(Box.Handle(), &Outer);
    EXPECT_NEAR((Outer.left + Outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((Outer.top + Outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    struct Place {
      Platform::TWinControl& Control;
      const char* Name;
      RECT Bounds;
    };
    const Place Places[] = {
        {Box.LogoImage, "LogoImage", {11, 11, 43, 43}},
        {Box.ProductLabel, "ProductLabel", {90, 16, 405, 32}},
        {Box.VersionLabel, "VersionLabel", {90, 33, 405, 49}},
        {Box.CopyrightLabel, "CopyrightLabel", {90, 50, 405, 66}},
        {Box.CommentsLabel, "CommentsLabel", {90, 67, 405, 83}},
        {Box.Divider, "Divider", {90, 98, 400, 100}},
        {Box.OKButton, "OKButton", {325, 113, 400, 136}},
    };
    for (const Place& P : Places) {
      EXPECT_EQ(Box.FindControl(P.Name), &P.Control) << P.Name;
      const RECT R = P.Control.BoundsRect();
      EXPECT_EQ(R.left, P.Bounds.left) << P.Name;
      EXPECT_EQ(R.top, P.Bounds.top) << P.Name;
      EXPECT_EQ(R.right, P.Bounds.right) << P.Name;
      EXPECT_EQ(R.bottom, P.Bounds.bottom) << P.Name;
    }
    EXPECT_EQ(Box.LogoImage.Icon(), Application().Icon());
    EXPECT_NE(Box.LogoImage.Icon(), nullptr);
    EXPECT_EQ(Box.CancelButton(), &Box.OKButton);
    SendMessageW(Box.OKButton.Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(Result) << "the OK button gives the OK result";
}

// Esc reaches the box through the loop's keyboard handling, as a key press
// would; the close box sends what the title bar's close button sends.
TEST_F(ShowAboutBoxTest, EscAndOKGiveTrueTheCloseBoxFalse) {
  struct Case {
    const char* How;
    void (*Close)(TAboutForm& Box);
    bool Expected;
  };
  const Case Cases[] = {
      {"OK button", [](TAboutForm& Box) { SendMessageW(Box.OKButton.Handle(), BM_CLICK, 0, 0); }, true},
      {"Esc",
       [](TAboutForm& Box) {
         HWND Focus = GetFocus();
         PostMessageW(Focus ? Focus : Box.Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
       },
       true},
      {"close box", [](TAboutForm& Box) { PostMessageW(Box.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
  };
  for (const Case& C : Cases) {
    auto Close = C.Close;
    EXPECT_EQ(Show([Close](TAboutForm& Box) { Close(Box); }), C.Expected) << C.How;
    EXPECT_TRUE(AboutBoxes().empty()) << C.How;
  }
}

TEST_F(ShowAboutBoxTest, ASecondCallBringsTheOpenBoxToTheFront) {
  const bool Result = Show([](TAboutForm& Box) {
    // Another window of the program takes the front first.
    HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200,
                                 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Other, nullptr);
    SetForegroundWindow(Other);
    EXPECT_EQ(GetForegroundWindow(), Other);

    EXPECT_TRUE(VR_About::ShowAboutBox()) << "returns at once with true";
    EXPECT_EQ(GetForegroundWindow(), Box.Handle());
    EXPECT_EQ(AboutBoxes().size(), 1u) << "no second box";
    DestroyWindow(Other);
    SendMessageW(Box.OKButton.Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(Result);
}

// The box as the program shows it, kept up for the screenshot script.
class TScreenshotDriver {
 public:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD) {
    const auto Boxes = AboutBoxes();
    if (Boxes.empty()) return;
    HWND Box = Boxes.front();
    if (FTicks.Step(Box)) {
      KillTimer(nullptr, Id);
      if (auto* Form = dynamic_cast<TAboutForm*>(Platform::TWinControl::FromHandle(Box)))
        SendMessageW(Form->OKButton.Handle(), BM_CLICK, 0, 0);
    }
  }
  static inline TestShot::TTicks FTicks;
};

TEST(DISABLED_AboutScreenshot, Show) {
  ASSERT_TRUE(TestShot::Requested())
      << "run through scripts/screenshots.sh";
  Application().SetTitle("Vestrel 1.7");
  Platform::TForm& Main = Application().CreateForm<Platform::TForm>();
  const UINT_PTR Timer = SetTimer(nullptr, 0, 25, TScreenshotDriver::Tick);
  EXPECT_TRUE(VR_About::ShowAboutBox());
  KillTimer(nullptr, Timer);
  Application().FreeForm(Main);
}

}  // namespace
