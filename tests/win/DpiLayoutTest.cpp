// Our windows at other DPIs than 96. Wine 8 has one DPI per session and
// never sends WM_DPICHANGED, so these tests send it themselves, with the
// rectangle a system would suggest, and look at what the windows did.
//
// What the text test proves: every static text of ours (labels, check
// boxes, buttons, group captions) measured in the font the control has at
// 96, 120, 144 and 192 DPI fits the control. Wine's "MS Sans Serif" is a
// TrueType face that scales smoothly, so under Wine this checks the layout
// and the widening at each DPI with a font whose widths grow in proportion.
// Windows' "MS Sans Serif" is a bitmap font in a few fixed sizes (and
// Windows substitutes "Microsoft Sans Serif" for it at most sizes): its
// widths at a given DPI are not these, so on Windows this test shows that
// controls widen to fit whatever the font measures, not the pixel widths of
// any one picture.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Application.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/ListView.h"
#include "platform/win32/StatusBar.h"
#include "platform/win32/StdCtrls.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "settings/VR_OptionsForm.h"
#include "support/Screenshot.h"
#include "support/TestServices.h"
#include "support/WinText.h"
#include "windows/VR_About.h"
#include "windows/VR_Properties.h"

namespace {

using Platform::Application;
using Platform::TForm;
using TestText::Cp;

// The rectangle a system suggests for Form moving to Dpi: its place kept,
// its size scaled.
RECT SuggestedRect(HWND Form, UINT From, UINT To) {
  RECT R{};
  GetWindowRect(Form, &R);
  return RECT{R.left, R.top, R.left + MulDiv(R.right - R.left, static_cast<int>(To), static_cast<int>(From)),
              R.top + MulDiv(R.bottom - R.top, static_cast<int>(To), static_cast<int>(From))};
}

void SendDpiChanged(TForm& Form, UINT Dpi) {
  RECT R = SuggestedRect(Form.Handle(), Form.Dpi(), Dpi);
  SendMessageW(Form.Handle(), WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&R));
}

std::wstring ClassOf(HWND W) {
  wchar_t Name[64] = {};
  GetClassNameW(W, Name, 64);
  return Name;
}

std::wstring TextOf(HWND W) {
  std::wstring T(static_cast<size_t>(GetWindowTextLengthW(W)) + 1, L'\0');
  T.resize(static_cast<size_t>(GetWindowTextW(W, T.data(), static_cast<int>(T.size()))));
  return T;
}

// The text as the control draws it, in its own font: width, and with
// WrapWidth the height when word-wrapped at that width.
SIZE Measure(HWND W, const std::wstring& Text, UINT Format, int WrapWidth = 0) {
  HDC Dc = GetDC(W);
  HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessageW(W, WM_GETFONT, 0, 0)));
  RECT R{0, 0, WrapWidth, 0};
  DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &R,
            Format | DT_CALCRECT | (WrapWidth ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(Dc, Old);
  ReleaseDC(W, Dc);
  return SIZE{R.right - R.left, R.bottom - R.top};
}

// Every child window of Form whose static text does not fit, described.
std::vector<std::string> TextsThatDoNotFit(HWND Form) {
  std::vector<std::string> Faults;
  struct TCtx {
    std::vector<std::string>* Faults;
  } Ctx{&Faults};
  EnumChildWindows(
      Form,
      [](HWND W, LPARAM P) -> BOOL {
        auto& Out = *reinterpret_cast<TCtx*>(P)->Faults;
        const std::wstring Class = ClassOf(W), Text = TextOf(W);
        if (Text.empty() || !IsWindowVisible(W)) return TRUE;
        const LONG Style = GetWindowLongW(W, GWL_STYLE);
        RECT C{};
        GetClientRect(W, &C);
        const auto* Control = Platform::TWinControl::FromHandle(W);
        const int Dpi = static_cast<int>(Control ? Control->Dpi() : Platform::WindowDpi(W));
        int Room = C.right;
        UINT Format = 0;
        bool Wrapped = false;
        if (_wcsicmp(Class.c_str(), L"Static") == 0) {
          const LONG Type = Style & SS_TYPEMASK;
          if (Type != SS_LEFT && Type != SS_LEFTNOWORDWRAP && Type != SS_CENTER && Type != SS_RIGHT) return TRUE;
          if (Style & SS_NOPREFIX) Format = DT_NOPREFIX;
          Wrapped = Type != SS_LEFTNOWORDWRAP;
        } else if (_wcsicmp(Class.c_str(), L"Button") == 0) {
          const LONG Type = Style & BS_TYPEMASK;
          if (Type == BS_CHECKBOX || Type == BS_AUTOCHECKBOX || Type == BS_RADIOBUTTON || Type == BS_AUTORADIOBUTTON) {
            // The box as Wine draws it, then half a digit's gap.
            Room -= MulDiv(12, Dpi, 96) + 1 + Measure(W, L"0", 0).cx / 2;
          } else if (Type == BS_GROUPBOX) {
            Room -= MulDiv(2 * 6, Dpi, 96);
          } else {
            Room -= 2 * 2;  // a push button's edges
          }
        } else {
          return TRUE;
        }
        const SIZE S = Measure(W, Text, Format, Wrapped ? C.right : 0);
        const bool Fits = Wrapped ? S.cy <= C.bottom && S.cx <= C.right : S.cx <= Room;
        if (!Fits) {
          Out.push_back((Control ? Control->Name : std::string("?")) + " \"" + Platform::FromWide(Text) +
                        "\": text " + std::to_string(S.cx) + "x" + std::to_string(S.cy) + ", room " +
                        std::to_string(Room) + "x" + std::to_string(C.bottom));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Ctx));
  return Faults;
}

// Each window of ours that shows static texts, built the way the program
// fills it.
struct TWindowCase {
  const char* Name;
  std::function<std::unique_ptr<TForm>()> Make;
};

// What the options dialog is given; it shows nothing of them here.
Platform::TSystemServices& LayoutServices() {
  static TestServices::TTestServices Services;
  return Services;
}

std::vector<TWindowCase> WindowCases() {
  return {
      {"options", [] { return std::unique_ptr<TForm>(std::make_unique<TOptionsForm>(LayoutServices())); }},
      {"message box, error", [] { return CreateMessageBox(Cp("Нет связи с сервером pop.example.com."), "Vestrel", 16); }},
      {"message box, question, long",
       [] {
         return CreateMessageBox(
             Cp("Удалить выбранные сообщения с сервера? Сообщения будут удалены без возможности восстановления, "
                "и их нельзя будет загрузить снова ни этой программой, ни почтовым клиентом."),
             "Vestrel", 292);
       }},
      {"message box, three buttons", [] { return CreateMessageBox(Cp("Получено новое сообщение."), "Vestrel", 0x23); }},
      {"about",
       [] {
         auto Form = std::make_unique<VR_About::TAboutForm>();
         wchar_t File[MAX_PATH] = {};
         GetModuleFileNameW(nullptr, File, MAX_PATH);
         Form->ProductLabel.SetCaption(VR_About::GetVersionValue(File, "FileDescription", ""));
         Form->VersionLabel.SetCaption(Cp("Версия ") + VR_About::GetVersionValue(File, "FileVersion", ""));
         Form->CopyrightLabel.SetCaption(VR_About::GetVersionValue(File, "LegalCopyright", ""));
         Form->CommentsLabel.SetCaption(VR_About::GetVersionValue(File, "Comments", ""));
         return std::unique_ptr<TForm>(std::move(Form));
       }},
      {"properties", [] { return std::unique_ptr<TForm>(std::make_unique<VR_Properties::TPropertiesForm>()); }},
  };
}

TEST(DpiLayout, NoStaticTextIsWiderThanItsControlAtFourDpis) {
  for (const UINT Dpi : {96u, 120u, 144u, 192u}) {
    for (const TWindowCase& C : WindowCases()) {
      SCOPED_TRACE(std::string(C.Name) + " at " + std::to_string(Dpi) + " DPI");
      auto Form = C.Make();
      // Shown, so that visibility counts as it does on the screen.
      ShowWindow(Form->Handle(), SW_SHOWNA);
      if (Form->Dpi() != Dpi) SendDpiChanged(*Form, Dpi);
      ASSERT_EQ(Form->Dpi(), Dpi);
      for (const std::string& Fault : TextsThatDoNotFit(Form->Handle())) ADD_FAILURE() << Fault;
    }
  }
}

// Every child's rectangle in its parent, by name.
std::map<std::string, RECT> Places(const TForm& Form) {
  std::map<std::string, RECT> Out;
  std::function<void(const Platform::TWinControl&)> Walk = [&](const Platform::TWinControl& P) {
    for (const Platform::TWinControl* C : P.Controls()) {
      RECT R{};
      GetWindowRect(C->Handle(), &R);
      MapWindowPoints(HWND_DESKTOP, GetParent(C->Handle()), reinterpret_cast<POINT*>(&R), 2);
      if (!C->Name.empty()) Out[C->Name] = R;
      Walk(*C);
    }
  };
  Walk(Form);
  return Out;
}

int FontHeight(HWND W) {
  LOGFONTW Log{};
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(W, WM_GETFONT, 0, 0)), sizeof(Log), &Log);
  return Log.lfHeight;
}

TEST(DpiLayout, DpiChangeTakesTheSuggestedRectangleScalesEverythingAndComesBackExactly) {
  if (Platform::ScreenDpi() != 96) GTEST_SKIP() << "laid out for a 96-DPI session";
  TOptionsForm Form(LayoutServices());
  const std::map<std::string, RECT> At96 = Places(Form);
  RECT Frame96{};
  GetWindowRect(Form.Handle(), &Frame96);
  const int Font96 = FontHeight(Form.FindControl("HostEdit")->Handle());
  EXPECT_EQ(Font96, -11);  // 8 points at 96 DPI

  RECT Suggested{100, 50, 100 + 600, 50 + 800};
  SendMessageW(Form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&Suggested));
  EXPECT_EQ(Form.Dpi(), 144u);
  RECT Frame{};
  GetWindowRect(Form.Handle(), &Frame);
  EXPECT_EQ(Frame.left, 100);
  EXPECT_EQ(Frame.top, 50);
  EXPECT_EQ(Frame.right - Frame.left, 600);
  EXPECT_EQ(Frame.bottom - Frame.top, 800);
  // 8 points at 144 DPI; the edit in the group at 1.5 times its place.
  EXPECT_EQ(FontHeight(Form.FindControl("HostEdit")->Handle()), -16);
  const std::map<std::string, RECT> At144 = Places(Form);
  const RECT Edit = At144.at("HostEdit");
  EXPECT_EQ(Edit.left, 234);
  EXPECT_EQ(Edit.top, 36);
  EXPECT_EQ(Edit.right - Edit.left, 258);
  EXPECT_EQ(Edit.bottom - Edit.top, 32);  // 21 * 1.5 rounds up
  // The program's own units stay 96-DPI pixels.
  const RECT Logical = Form.FindControl("HostEdit")->BoundsRect();
  EXPECT_EQ(Logical.left, 156);
  EXPECT_EQ(Logical.right - Logical.left, 172);
  // Texts wider than their laid-out width at 144 DPI widen to the right
  // only: every left and top edge is the scaled one.
  for (const auto& [Name, R] : At96) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(At144.at(Name).left, MulDiv(R.left, 3, 2));
    EXPECT_EQ(At144.at(Name).top, MulDiv(R.top, 3, 2));
    EXPECT_GE(At144.at(Name).right - At144.at(Name).left, MulDiv(R.right - R.left, 3, 2) - 1);
  }

  // Back at 96 DPI every control is exactly where it was.
  RECT Back = Frame96;
  SendMessageW(Form.Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&Back));
  EXPECT_EQ(Places(Form).size(), At96.size());
  for (const auto& [Name, R] : Places(Form)) {
    SCOPED_TRACE(Name);
    EXPECT_TRUE(EqualRect(&R, &At96.at(Name)));
  }
  EXPECT_EQ(FontHeight(Form.FindControl("HostEdit")->Handle()), Font96);
}

TEST(DpiLayout, ListColumnsStatusBarAndTheMessageBoxIconFollowTheDpi) {
  if (Platform::ScreenDpi() != 96) GTEST_SKIP() << "laid out for a 96-DPI session";
  {
    TForm Form;
    Form.SetClientSize(400, 300);
    Platform::TStatusBar Bar(Form);
    Bar.AddPanel(50, false);
    Bar.AddPanel(50, false);
    Platform::TListView List(Form, false);
    List.SetAlign(Platform::TAlign::Client);
    List.AddColumn(Cp("От"), 250);
    List.AddColumn(Cp("Тема"), 120);
    const int BarHeight96 = Bar.Height();
    SendDpiChanged(Form, 192);
    EXPECT_EQ(List.Perform(LVM_GETCOLUMNWIDTH, 0), 500);
    EXPECT_EQ(List.Perform(LVM_GETCOLUMNWIDTH, 1), 240);
    // The program reads and writes 96-DPI widths.
    EXPECT_EQ(List.ColumnWidth(0), 250);
    List.SetColumnWidth(1, 100);
    EXPECT_EQ(List.Perform(LVM_GETCOLUMNWIDTH, 1), 200);
    int Parts[2] = {};
    Bar.Perform(SB_GETPARTS, 2, reinterpret_cast<LPARAM>(Parts));
    EXPECT_EQ(Parts[0], 100);
    // Taller with its font, and still at the bottom of the client area.
    RECT BarRect{}, Client{};
    GetWindowRect(Bar.Handle(), &BarRect);
    GetClientRect(Form.Handle(), &Client);
    EXPECT_GT(BarRect.bottom - BarRect.top, BarHeight96);
    MapWindowPoints(HWND_DESKTOP, Form.Handle(), reinterpret_cast<POINT*>(&BarRect), 2);
    EXPECT_EQ(BarRect.bottom, Client.bottom);
  }
  {
    auto Box = CreateMessageBox(Cp("Нет связи."), "Vestrel", 16);
    auto* Image = dynamic_cast<Platform::TImage*>(Box->FindControl("Image"));
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->Icon(), LoadIconW(nullptr, IDI_ERROR));  // the shared one at 96 DPI
    SendDpiChanged(*Box, 144);
    const SIZE S = Platform::IconSize(Image->Icon());
    EXPECT_EQ(S.cx, 48);
    EXPECT_EQ(S.cy, 48);
    EXPECT_EQ(Image->Width(), 32);  // 96-DPI pixels
    RECT R{};
    GetWindowRect(Image->Handle(), &R);
    EXPECT_EQ(R.right - R.left, 48);
  }
}

// Under Wine the TrueType face scales nearly in proportion, so our own
// layouts fit at every DPI before any widening; these captions are made too
// wide for their places on purpose.
TEST(DpiLayout, ACaptionThatDoesNotFitWidensItsControlToTheRightButNeverAt96) {
  if (Platform::ScreenDpi() != 96) GTEST_SKIP() << "laid out for a 96-DPI session";
  TForm Form(Platform::TBorderStyle::Dialog);
  Form.SetClientSize(400, 200);
  Platform::TLabel Label(Form, Cp("Номер порта сервера POP3:"));
  Label.SetBounds(10, 10, 60, 13);
  Platform::TCheckBox Check(Form, Cp("Проверять новые сообщения при старте программы"));
  Check.SetBounds(10, 40, 80, 16);
  Platform::TButton Button(Form, Cp("Обзор всех программ..."));
  Button.SetBounds(10, 70, 40, 23);
  Platform::TLabel Wrapped(Form, Cp("Удалить выбранные сообщения с сервера без возможности восстановления?"));
  Wrapped.SetWordWrap(true);
  Wrapped.SetBounds(10, 110, 100, 13);
  ShowWindow(Form.Handle(), SW_SHOWNA);
  const std::map<std::string, RECT> Before = [&] {
    std::map<std::string, RECT> M;
    for (Platform::TWinControl* C : {static_cast<Platform::TWinControl*>(&Label), static_cast<Platform::TWinControl*>(&Check),
                                     static_cast<Platform::TWinControl*>(&Button), static_cast<Platform::TWinControl*>(&Wrapped)})
      M[Platform::FromWide(TextOf(C->Handle()))] = C->BoundsRect();
    return M;
  }();
  // At 96 DPI in a form made at 96 DPI the places stand as written.
  EXPECT_EQ(Label.Width(), 60);
  EXPECT_EQ(Check.Width(), 80);
  EXPECT_EQ(Button.Width(), 40);
  EXPECT_EQ(Wrapped.Width(), 100);
  EXPECT_FALSE(TextsThatDoNotFit(Form.Handle()).empty());

  for (const UINT Dpi : {120u, 144u, 192u}) {
    SCOPED_TRACE(std::to_string(Dpi) + " DPI");
    SendDpiChanged(Form, Dpi);
    for (const std::string& Fault : TextsThatDoNotFit(Form.Handle())) ADD_FAILURE() << Fault;
    for (Platform::TWinControl* C : {static_cast<Platform::TWinControl*>(&Label), static_cast<Platform::TWinControl*>(&Check),
                                     static_cast<Platform::TWinControl*>(&Button)}) {
      const RECT R = C->BoundsRect();
      const RECT& Was = Before.at(Platform::FromWide(TextOf(C->Handle())));
      EXPECT_EQ(R.left, Was.left);
      EXPECT_EQ(R.top, Was.top);
      EXPECT_EQ(C->Height(), Was.bottom - Was.top);
      EXPECT_GT(R.right, Was.right);  // wider, to the right only
    }
    EXPECT_EQ(Wrapped.Left(), 10);
    EXPECT_EQ(Wrapped.Top(), 110);
  }
}

// The windows take the session's DPI when they are made: run in a session
// at another DPI (scripts/screenshots.sh with VESTREL_DPI=144) this is
// where creation at that DPI is checked.
TEST(DpiLayout, WindowsAreMadeAtTheSessionsDpi) {
  const UINT Screen = Platform::ScreenDpi();
  for (const TWindowCase& C : WindowCases()) {
    SCOPED_TRACE(C.Name);
    auto Form = C.Make();
    EXPECT_EQ(Form->Dpi(), Screen);
    EXPECT_EQ(Platform::WindowDpi(Form->Handle()), Screen);
    ShowWindow(Form->Handle(), SW_SHOWNA);
    for (const std::string& Fault : TextsThatDoNotFit(Form->Handle())) ADD_FAILURE() << Fault;
  }
}

// For scripts/screenshots.sh: a message box with an icon, two buttons and
// a text of two lines.
TEST(DISABLED_MessageBoxScreenshot, Show) {
  ASSERT_TRUE(TestShot::Requested()) << "run through scripts/screenshots.sh";
  Application().SetTitle("Vestrel 1.7");
  static TestShot::TTicks Ticks;
  Ticks = {};
  SetTimer(nullptr, 0, 25, [](HWND, UINT, UINT_PTR Id, DWORD) {
    HWND Box = FindWindowW(L"VestrelMessageBox", nullptr);
    if (!Box || !IsWindowVisible(Box)) return;
    if (Ticks.Step(Box)) {
      KillTimer(nullptr, Id);
      PostMessageW(Box, WM_CLOSE, 0, 0);
    }
  });
  ExecuteMessageBox(Cp("Удалить выбранные сообщения с сервера?\r\nСообщений: 3."), "Vestrel", 292);
}

}  // namespace
