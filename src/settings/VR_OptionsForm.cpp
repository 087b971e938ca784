// The options dialog: TOptionsForm and TOptions::Execute.
#include "settings/VR_OptionsForm.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/win32/Application.h"
#include "platform/win32/Dialogs.h"
#include "pop3/VR_POP3.h"
#include "resources/VR_Strings.h"
#include "settings/VR_MsgBox.h"
#include "settings/VR_Options.h"

// --- What the controls show and store ------------------------------------------

int IntervalToBarPosition(long long Interval) {
  return static_cast<int>(std::clamp<long long>(IntervalMax - Interval, 0, IntervalBarMax));
}

int BarPositionToInterval(int Position) { return IntervalMax - Position; }

int IntervalScrollPosition(int Typed, Platform::TScrollCode Code) {
  long long Wanted = Typed;  // wide enough for any typed number plus one
  if (Code == Platform::TScrollCode::LineUp) ++Wanted;
  else if (Code == Platform::TScrollCode::LineDown) --Wanted;
  return IntervalToBarPosition(Wanted);
}

int ClampInterval(int Value) { return std::clamp(Value, IntervalMin, IntervalMax); }

std::string TrimText(std::string_view Text) {
  auto Blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  size_t First = 0, Last = Text.size();
  while (First < Last && Blank(Text[First])) ++First;
  while (Last > First && Blank(Text[Last - 1])) --Last;
  return std::string(Text.substr(First, Last - First));
}

bool IntervalKeyAllowed(char Key) { return (Key >= '0' && Key <= '9') || Key == '\b'; }

bool ValidPortText(const std::string& Text) {
  std::int32_t Port = 0;
  return TryStrToInt(Text, Port) && Port >= 1 && Port <= 65535;
}

// --- The dialog -----------------------------------------------------------------

namespace {

constexpr int TimeoutLabel2Width = 36;

// A setting of ours, shown as a check box of the group " Дополнительно ".
// Shows gives the state a stored value shows; Store takes the state of a
// box the user changed (a box left as shown keeps the stored value, also
// one the box cannot show).
struct TExtraCheck {
  const char* Name;
  UINT CaptionId;
  bool (*Shows)(const TOptions& Options);
  void (*Store)(TOptions& Options, bool Checked);
};

// The rows of " Дополнительно ", top to bottom.
const TExtraCheck ExtraChecks[] = {
    {"StlsCheck", IDS_OPT_STLS_CHECK, [](const TOptions& O) { return O.Security == secStls; },
     [](TOptions& O, bool On) { O.Security = On ? secStls : secPort995; }},
    {"FastCheckBox", IDS_OPT_FAST_CHECK, [](const TOptions& O) { return O.FastCheck; },
     [](TOptions& O, bool On) { O.FastCheck = On; }},
    {"NotifyCheck", IDS_OPT_NOTIFY_CHECK, [](const TOptions& O) { return O.Notify; },
     [](TOptions& O, bool On) { O.Notify = On; }},
};

// " Дополнительно " sits under " Проверка " as that one sits under
// " Сервер ", its rows in their rhythm (the first at 26, one every 26
// pixels, as wide as the server group's bevel); OK and Отмена follow it as
// they followed " Проверка ", and the form ends under them as it did.
constexpr int GroupGap = 8, FirstRow = 26, RowStep = 26, RowLeft = 12, RowWidth = 316, RowHeight = 16, GroupMargin = 18,
              FormMargin = 9;

std::vector<std::unique_ptr<Platform::TCheckBox>> MakeExtraBoxes(Platform::TWinControl& Group) {
  std::vector<std::unique_ptr<Platform::TCheckBox>> Boxes;
  for (const TExtraCheck& C : ExtraChecks) {
    Boxes.push_back(std::make_unique<Platform::TCheckBox>(Group, LoadResString(C.CaptionId)));
    Boxes.back()->Name = C.Name;
  }
  return Boxes;
}

}  // namespace

using Platform::TColor;
using Platform::TWinControl;

LRESULT TFilledGroupBox::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_ERASEBKGND) {
    RECT R;
    GetClientRect(Handle(), &R);
    FillRect(reinterpret_cast<HDC>(WParam), &R, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return TGroupBox::WndProc(Msg, WParam, LParam);
}

namespace {

// A label grows to the width of its caption in its font, as the caption
// changes (the laid-out width is the least it takes): the label that shows
// the time-out grows from "15 сек." to "2 мин. 45 сек.", and a font wider
// than the one the dialog was laid out with cuts no caption off. A few
// pixels to spare: the system's static control drops a last character that
// fits only just.
constexpr int LabelSpare = 4;

void FitLabel(Platform::TLabel& Label, int LaidOutWidth) {
  const RECT B = Label.BoundsRect();
  Label.SetBounds(B.left, B.top, std::max<int>(LaidOutWidth, Label.CaptionWidth() + LabelSpare), B.bottom - B.top);
}

// Names, places and sizes of the dialog's controls (those inside a group box
// relative to it), and the control each label's accelerator focuses.
void LayOutControls(TOptionsForm& Form) {
  struct TPlace {
    TWinControl& Control;
    const char* Name;
    int Left, Top, Width, Height;
  };
  const TPlace Places[] = {
      {Form.ServerGroup, "ServerGroup", 8, 8, 343, 189},
      {Form.HostLabel, "HostLabel", 12, 26, 129, 13},
      {Form.UserLabel, "UserLabel", 12, 52, 99, 13},
      {Form.PasswordLabel, "PasswordLabel", 12, 78, 41, 13},
      {Form.ServerBevel, "ServerBevel", 12, 110, 316, 3},
      {Form.PortLabel, "PortLabel", 12, 127, 114, 13},
      {Form.TimeoutLabel, "TimeoutLabel", 12, 153, 134, 13},
      {Form.TimeoutLabel2, "TimeoutLabel2", 256, 153, TimeoutLabel2Width, 13},
      {Form.HostEdit, "HostEdit", 156, 24, 172, 21},
      {Form.UserEdit, "UserEdit", 156, 50, 172, 21},
      {Form.PasswordEdit, "PasswordEdit", 156, 76, 172, 21},
      {Form.PortEdit, "PortEdit", 156, 125, 172, 21},
      {Form.TimeoutTrackBar, "TimeoutTrackBar", 156, 153, 90, 18},
      {Form.CheckGroup, "CheckGroup", 8, 205, 343, 197},
      {Form.IntervalCheck, "IntervalCheck", 12, 26, 220, 16},
      {Form.IntervalEdit, "IntervalEdit", 233, 24, 49, 21},
      {Form.IntervalBar, "IntervalBar", 265, 26, 15, 17},
      {Form.IntervalLabel, "IntervalLabel", 290, 26, 30, 13},
      {Form.StartupCheck, "StartupCheck", 12, 52, 309, 16},
      {Form.MessageBoxCheck, "MessageBoxCheck", 12, 78, 309, 16},
      {Form.MessageBeepCheck, "MessageBeepCheck", 12, 104, 293, 16},
      {Form.ShowReaderCheck, "ShowReaderCheck", 12, 130, 281, 16},
      {Form.ReaderLabel, "ReaderLabel", 32, 156, 62, 13},
      {Form.ReaderEdit, "ReaderEdit", 104, 156, 141, 21},
      {Form.ReaderButton, "ReaderButton", 253, 155, 75, 23},
      {Form.OKButton, "OKButton", 195, 410, 75, 23},
      {Form.CancelButton, "CancelButton", 276, 410, 75, 23},
  };
  for (const TPlace& P : Places) {
    P.Control.Name = P.Name;
    P.Control.SetBounds(P.Left, P.Top, P.Width, P.Height);
    if (auto* Label = dynamic_cast<Platform::TLabel*>(&P.Control)) FitLabel(*Label, P.Width);
  }

  // Ours under all of that: the rows of " Дополнительно ", then OK and
  // Отмена (keeping their left edges) and the form's height follow them.
  const RECT Check = Form.CheckGroup.BoundsRect();
  const int Rows = static_cast<int>(Form.ExtraBoxes.size());
  Form.ExtraGroup.Name = "ExtraGroup";
  Form.ExtraGroup.SetBounds(Check.left, Check.bottom + GroupGap, Check.right - Check.left,
                            FirstRow + (Rows - 1) * RowStep + RowHeight + GroupMargin);
  for (int I = 0; I < Rows; ++I) Form.ExtraBoxes[I]->SetBounds(RowLeft, FirstRow + I * RowStep, RowWidth, RowHeight);
  const int ButtonTop = Form.ExtraGroup.BoundsRect().bottom + GroupGap;
  for (Platform::TButton* B : {&Form.OKButton, &Form.CancelButton})
    B->SetBounds(B->Left(), ButtonTop, B->Width(), B->Height());
  Form.SetClientSize(359, ButtonTop + Form.CancelButton.Height() + FormMargin);
  Form.CenterOnScreen();

  Form.HostLabel.FocusControl = &Form.HostEdit;
  Form.UserLabel.FocusControl = &Form.UserEdit;
  Form.PasswordLabel.FocusControl = &Form.PasswordEdit;
  Form.PortLabel.FocusControl = &Form.PortEdit;
  Form.TimeoutLabel.FocusControl = &Form.TimeoutTrackBar;
  Form.ReaderLabel.FocusControl = &Form.ReaderEdit;
}

}  // namespace

TOptionsForm::TOptionsForm(Platform::TSystemServices& Services)
    : TForm(Platform::TBorderStyle::Dialog, L"TOptionsForm"),
      ServerGroup(*this, LoadResString(IDS_OPT_SERVER_GROUP)),
      HostLabel(ServerGroup, LoadResString(IDS_OPT_HOST_LABEL)),
      UserLabel(ServerGroup, LoadResString(IDS_OPT_USER_LABEL)),
      PasswordLabel(ServerGroup, LoadResString(IDS_OPT_PASSWORD_LABEL)),
      ServerBevel(ServerGroup, Platform::TBevelShape::TopLine),
      PortLabel(ServerGroup, LoadResString(IDS_OPT_PORT_LABEL)),
      TimeoutLabel(ServerGroup, LoadResString(IDS_OPT_TIMEOUT_LABEL)),
      TimeoutLabel2(ServerGroup, LoadResString(IDS_OPT_TIMEOUT_DESIGN)),
      HostEdit(ServerGroup),
      UserEdit(ServerGroup),
      PasswordEdit(ServerGroup),
      PortEdit(ServerGroup),
      TimeoutTrackBar(ServerGroup),
      CheckGroup(*this, LoadResString(IDS_OPT_CHECK_GROUP)),
      IntervalCheck(CheckGroup, LoadResString(IDS_OPT_INTERVAL_CHECK)),
      IntervalEdit(CheckGroup),
      IntervalBar(CheckGroup, Platform::TScrollBarKind::Vertical),
      IntervalLabel(CheckGroup, LoadResString(IDS_OPT_INTERVAL_LABEL)),
      StartupCheck(CheckGroup, LoadResString(IDS_OPT_STARTUP_CHECK)),
      MessageBoxCheck(CheckGroup, LoadResString(IDS_OPT_MESSAGEBOX_CHECK)),
      MessageBeepCheck(CheckGroup, LoadResString(IDS_OPT_MESSAGEBEEP_CHECK)),
      ShowReaderCheck(CheckGroup, LoadResString(IDS_OPT_SHOWREADER_CHECK)),
      ReaderLabel(CheckGroup, LoadResString(IDS_OPT_READER_LABEL)),
      ReaderEdit(CheckGroup),
      ReaderButton(CheckGroup, LoadResString(IDS_OPT_READER_BUTTON)),
      ExtraGroup(*this, LoadResString(IDS_OPT_EXTRA_GROUP)),
      ExtraBoxes(MakeExtraBoxes(ExtraGroup)),
      StlsCheck(ExtraBox("StlsCheck")),
      OKButton(*this, LoadResString(IDS_OPT_OK)),
      CancelButton(*this, LoadResString(IDS_OPT_CANCEL)),
      FServices(Services) {
  Name = "OptionsForm";
  SetCaption(LoadResString(IDS_OPT_CAPTION));

  LayOutControls(*this);

  PasswordEdit.SetPasswordChar('*');
  PortEdit.OnKeyPress = [this](TWinControl& S, char& K) { IntervalEditKeyPress(S, K); };

  TimeoutTrackBar.SetRange(TimeoutMinPosition, TimeoutMaxPosition);
  TimeoutTrackBar.SetFrequency(1);
  TimeoutTrackBar.SetLineSize(1);
  TimeoutTrackBar.SetPageSize(1);
  TimeoutTrackBar.OnChange = [this](TWinControl& S) { TimeoutTrackBarChange(S); };

  IntervalCheck.OnClick = [this](TWinControl& S) { IntervalCheckClick(S); };
  IntervalEdit.SetMaxLength(3);
  IntervalEdit.SetEnabled(false);
  IntervalEdit.SetColor(TColor::BtnFace);
  IntervalEdit.OnKeyPress = [this](TWinControl& S, char& K) { IntervalEditKeyPress(S, K); };
  // The bar lies over the right end of the edit as its arrows: above it, and
  // the edit paints around it.
  IntervalEdit.SetClipSiblings(true);
  IntervalBar.BringControlToTop();
  IntervalBar.SetRange(0, IntervalBarMax);
  IntervalBar.SetEnabled(false);
  IntervalBar.SetTabStop(false);
  IntervalBar.OnChange = [this](TWinControl& S) { IntervalBarChange(S); };
  IntervalBar.OnScroll = [this](TWinControl& S, Platform::TScrollCode C, int& P) { IntervalBarScroll(S, C, P); };

  ShowReaderCheck.OnClick = [this](TWinControl& S) { ShowReaderCheckClick(S); };
  ReaderLabel.SetEnabled(false);
  ReaderEdit.SetEnabled(false);
  ReaderEdit.SetColor(TColor::BtnFace);
  ReaderButton.SetEnabled(false);
  ReaderButton.OnClick = [this](TWinControl& S) { ReaderButtonClick(S); };

  OKButton.SetDefault(true);
  OKButton.OnClick = [this](TWinControl& S) { OKButtonClick(S); };
  CancelButton.SetCancel(true);
  CancelButton.ModalResult = Platform::mrCancel;

  ReaderDialog.Filter = LoadResString(IDS_OPT_READER_FILTER);
  ReaderDialog.Options =
      OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS | OFN_ENABLESIZING;
}

Platform::TCheckBox& TOptionsForm::ExtraBox(std::string_view BoxName) const {
  for (const auto& Box : ExtraBoxes)
    if (Box->Name == BoxName) return *Box;
  throw std::out_of_range("no check box " + std::string(BoxName));
}

bool TOptionsForm::EditOptions(TOptions& Options) {
  FOptions = &Options;
  OptionsToControls();
  return ShowModal() == Platform::mrOk;
}

void TOptionsForm::OptionsToControls() {
  TOptions& O = *FOptions;
  HostEdit.SetText(O.Host);
  UserEdit.SetText(O.UserName);
  PasswordEdit.SetText(O.Password);
  PortEdit.SetText(O.Port);
  // Setting the position from here raises no change: show its text at once.
  TimeoutTrackBar.SetPosition(TimeoutToPosition(O.TimeOut));
  TimeoutTrackBarChange(TimeoutTrackBar);
  IntervalCheck.SetChecked(O.Checking);
  IntervalEdit.SetText(std::to_string(O.CheckInterval));
  IntervalBar.SetPosition(IntervalToBarPosition(O.CheckInterval));
  StartupCheck.SetChecked(O.CheckOnStartup);
  MessageBoxCheck.SetChecked(O.MessageBox);
  MessageBeepCheck.SetChecked(O.MessageBeep);
  ShowReaderCheck.SetChecked(O.ShowReader);
  ReaderEdit.SetText(O.MailReader);
  for (std::size_t I = 0; I < ExtraBoxes.size(); ++I) ExtraBoxes[I]->SetChecked(ExtraChecks[I].Shows(O));
}

void TOptionsForm::ControlsToOptions() {
  TOptions& O = *FOptions;
  O.Host = HostEdit.Text();
  O.UserName = UserEdit.Text();
  O.Password = PasswordEdit.Text();
  O.Port = PortEdit.Text();
  O.TimeOut = PositionToTimeout(TimeoutTrackBar.Position());
  O.Checking = IntervalCheck.Checked();
  std::int32_t Interval = O.CheckInterval;
  TryStrToInt(IntervalEdit.Text(), Interval);
  O.CheckInterval = ClampInterval(Interval);
  O.CheckOnStartup = StartupCheck.Checked();
  O.MessageBox = MessageBoxCheck.Checked();
  O.MessageBeep = MessageBeepCheck.Checked();
  O.ShowReader = ShowReaderCheck.Checked();
  O.MailReader = TrimText(ReaderEdit.Text());
  // Only a box the user changed changes its setting: a stored Security 0
  // or 3 (shown unticked) is kept when its box stays unticked.
  for (std::size_t I = 0; I < ExtraBoxes.size(); ++I) {
    const bool On = ExtraBoxes[I]->Checked();
    if (On != ExtraChecks[I].Shows(O)) ExtraChecks[I].Store(O, On);
  }
  O.Save();
}

void TOptionsForm::InputError(UINT MessageId, TWinControl& Field) {
  FServices.ShowMessageBox(LoadResString(MessageId), Caption(), MB_ICONERROR | MB_OK);
  // A disabled field cannot take the focus; it then stays where it was.
  if (Field.CanFocus()) Field.SetFocus();
}

bool TOptionsForm::CheckInput() {
  if (TrimText(HostEdit.Text()).empty()) {
    InputError(IDS_OPT_NO_HOST, HostEdit);
    return false;
  }
  if (!ValidPortText(PortEdit.Text())) {
    InputError(IDS_OPT_BAD_PORT, PortEdit);
    return false;
  }
  std::int32_t Interval = 0;
  if (!TryStrToInt(IntervalEdit.Text(), Interval)) {
    InputError(IDS_OPT_BAD_INTERVAL, IntervalEdit);
    return false;
  }
  if (ReaderEdit.Enabled() && TrimText(ReaderEdit.Text()).empty()) {
    InputError(IDS_OPT_NO_READER, ReaderEdit);
    return false;
  }
  return true;
}

void TOptionsForm::IntervalCheckClick(TWinControl&) {
  const bool On = IntervalCheck.Checked();
  IntervalEdit.SetEnabled(On);
  IntervalEdit.SetColor(On ? TColor::Window : TColor::BtnFace);
  IntervalEdit.Invalidate();
  IntervalBar.SetEnabled(On);
}

void TOptionsForm::ShowReaderCheckClick(TWinControl&) {
  const bool On = ShowReaderCheck.Checked();
  ReaderLabel.SetEnabled(On);
  ReaderEdit.SetEnabled(On);
  ReaderEdit.SetColor(On ? TColor::Window : TColor::BtnFace);
  ReaderEdit.Invalidate();
  ReaderButton.SetEnabled(On);
}

void TOptionsForm::IntervalEditKeyPress(TWinControl&, char& Key) {
  if (!IntervalKeyAllowed(Key)) Key = 0;
}

void TOptionsForm::TimeoutTrackBarChange(TWinControl&) {
  TimeoutLabel2.SetCaption(DurationToText(1000 * PositionToTimeout(TimeoutTrackBar.Position())));
  FitLabel(TimeoutLabel2, TimeoutLabel2Width);
}

void TOptionsForm::IntervalBarChange(TWinControl&) {
  IntervalEdit.SetText(std::to_string(BarPositionToInterval(IntervalBar.Position())));
}

void TOptionsForm::IntervalBarScroll(TWinControl&, Platform::TScrollCode Code, int& ScrollPos) {
  // The arrows step from the number as typed; without a number the bar
  // moves from its own position.
  std::int32_t Typed = 0;
  if (TryStrToInt(IntervalEdit.Text(), Typed)) ScrollPos = IntervalScrollPosition(Typed, Code);
}

void TOptionsForm::ReaderButtonClick(TWinControl&) {
  ReaderDialog.FileName.clear();
  if (FServices.ExecuteFileOpenDialog(ReaderDialog, Handle())) ReaderEdit.SetText(ReaderDialog.FileName);
}

void TOptionsForm::OKButtonClick(TWinControl&) {
  if (!CheckInput()) return;
  ControlsToOptions();
  SetModalResult(Platform::mrOk);
}

// --- TOptions::Execute ----------------------------------------------------------

bool TOptions::Execute() {
  // One options dialog in the program: one open for any settings object
  // comes to the front instead.
  auto& App = Platform::Application();
  for (Platform::TForm* Open : App.Forms()) {
    if (auto* Dialog = dynamic_cast<TOptionsForm*>(Open)) {
      Dialog->BringToFront();
      return false;
    }
  }
  TOptionsForm& Form = App.CreateForm<TOptionsForm>(FServices);
  FOptionsForm = &Form;
  struct TClose {
    TOptions& Options;
    TOptionsForm& Form;
    ~TClose() {
      Options.FOptionsForm = nullptr;
      Platform::Application().FreeForm(Form);
    }
  } Close{*this, Form};
  return Form.EditOptions(*this);
}
