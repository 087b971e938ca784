// VR_MsgBox: the program's own message box.
//
// A small modal window with an optional system icon, a word-wrapped text and
// one to three buttons captioned from the string table. It takes the style
// word of the Windows message box and returns its button codes:
//
//   Flags & 0x00F  button set: 0 OK, 1 OK Cancel, 2 Abort Retry Ignore,
//                  3 Yes No Cancel, 4 Yes No, 5 Retry Cancel, 6-15 OK
//   Flags & 0x0F0  icon: 0x10 error, 0x20 question, 0x30 exclamation,
//                  0x40 information, anything else none
//   Flags & 0xF00  focused button: 0x000 first, 0x100 second, 0x200 third,
//                  anything else none
//
// Buttons always stand in the order Yes, No, OK, Cancel, Abort, Retry,
// Ignore, whatever the set. Esc presses Cancel (sets 1, 3, 5) or OK (sets 0
// and 6-15) and nothing in the sets 2 and 4; Enter presses the focused
// button; the close box returns 2 (IDCANCEL). Texts are Windows-1251 bytes.
//
// Every box the program shows goes through the system services' message box
// (platform/SystemServices.h), whose system form is ExecuteMessageBox; tests
// hand a double that counts and answers the boxes without showing them.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/SystemServices.h"
#include "settings/VR_MsgFormat.h"

// --- The layout ---------------------------------------------------------------

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int A, int B, int C);

enum class TMsgButtonKind { Yes, No, OK, Cancel, Abort, Retry, Ignore };

struct TMsgButtonInfo {
  TMsgButtonKind Kind;
  const char* Name;  // control name
  UINT CaptionId;    // string table
  int Result;        // IDYES ... IDIGNORE
};
const TMsgButtonInfo& MsgButtonInfo(TMsgButtonKind Kind);

// The buttons of the set in Flags, left to right.
std::vector<TMsgButtonKind> MsgButtons(unsigned Flags);
// The button Esc presses, or -1 for none (an index into MsgButtons).
int MsgEscapeButton(unsigned Flags);
// The button that gets the focus, or -1 for none.
int MsgFocusButton(unsigned Flags);
// The system icon of Flags (IDI_ERROR ... IDI_INFORMATION as a number), or 0.
int MsgIconId(unsigned Flags);

struct TMsgRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TMsgRect&) const = default;
};

// Where everything of a box goes, from the average character size (CharX,
// CharY), the measured text (TextW, TextH), the widest caption of the set
// and the number of buttons.
struct TMessageBoxLayout {
  int HorzMargin = 0, VertMargin = 0, HorzSpacing = 0, VertSpacing = 0;
  int TextExtraWidth = 0, ButtonWidth = 0, ButtonHeight = 0, ButtonSpacing = 0;
  int ClientWidth = 0, ClientHeight = 0;
  bool HasIcon = false;
  TMsgRect Image, Message;
  std::vector<TMsgRect> Buttons;
};
// The margins and sizes that depend only on the character size; the text
// wraps at half the screen width plus TextExtraWidth.
TMessageBoxLayout MessageBoxMetrics(int CharX, int CharY, int WidestCaption);
TMessageBoxLayout MessageBoxLayout(int CharX, int CharY, int WidestCaption, int TextW, int TextH, bool HasIcon,
                                   int ButtonCount);

// The average size of a character in the font selected into Canvas: the
// width of "A".."Z" "a".."z" divided by 52 (truncated), and their height.
SIZE AverageCharSize(HDC Canvas);

// --- The box --------------------------------------------------------------------

namespace Platform {
class TForm;
}

// Builds the box without showing it: a dialog form with the controls
// "Image" (with an icon only), "Message" and the buttons, named after their
// kinds ("Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore"). The caller
// owns it.
std::unique_ptr<Platform::TForm> CreateMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags);

// Builds the box, shows it modally, destroys it and returns its result: the
// message box of the system services the program hands its windows.
int ExecuteMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags);

// --- Formatting (FormatMessageText: VR_MsgFormat.h) --------------------------

// The services' ShowMessageBox with the text formatted from FormatText and
// Args.
template <typename... TArgs>
int ShowMessageBoxFmt(Platform::TSystemServices& Services, const std::string& FormatText, const std::string& Caption,
                      unsigned Flags, const TArgs&... Args) {
  return Services.ShowMessageBox(FormatMessageText(FormatText, {TFormatArg(Args)...}), Caption, Flags);
}
