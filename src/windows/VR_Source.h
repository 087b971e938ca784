// VR_Source: the source viewer, a modeless window that shows the whole text
// of one message, and ShowMessageSource, through which the open command
// shows a fetched message.
//
// The text area shows the header block as received, an empty line, and the
// body decoded as the context menu says (none, quoted-printable, Base64),
// all of it converted from the viewer's character set into Windows-1251.
// Each message gets one viewer: a second request brings the open one to the
// front. Viewers free themselves when closed.
#pragma once

#include <string>

#include "platform/win32/Forms.h"
#include "platform/win32/Menus.h"
#include "platform/win32/StdCtrls.h"

namespace VR_Source {

// The window class of the viewers: an open viewer is found by it.
inline constexpr const wchar_t* SourceFormClass = L"TSourceForm";

// Decoding kinds of the body, as the menu items carry them in their tag.
enum : int { DecodingNone = 0, DecodingQuotedPrintable = 1, DecodingBase64 = 2, DecodingAuto = 3 };

// The window "SourceForm": 620 x 466 at the system's default position,
// caption "Источник сообщения" until a text is set.
class TSourceForm : public Platform::TForm {
 public:
  TSourceForm();

  Platform::TMemo SourceMemo;
  Platform::TPopupMenu PopupMenu;
  // Items of PopupMenu (owned by it).
  Platform::TMenuItem *PopupDecodeItem, *PopupPlainTextItem, *PopupQuotedPrintableItem, *PopupBase64Item,
      *PopupAutoDecodeItem, *PopupN1Item, *PopupCharSetItem, *PopupDOSItem, *PopupWINItem, *PopupKOIItem, *PopupN11Item,
      *PopupNoItem, *PopupN12Item, *PopupAutoItem, *PopupN2Item, *PopupCopyItem, *PopupN3Item, *PopupSelectAllItem;

  // Each stores its value and rebuilds the view. The automatic decoding
  // (3) goes with the automatic character set (3) only: choosing that
  // character set chooses it, another character set ends it (plain text
  // again), and it is not taken while another character set is chosen.
  void SetSource(const std::string& Value);
  void SetCharSet(int Value);
  void SetDecoding(int Value);
  const std::string& Source() const { return FSource; }
  int CharSet() const { return FCharSet; }
  int Decoding() const { return FDecoding; }

  // Caption and text area from the source, the decoding and the character
  // set (one the program does not know shows the text as received; a
  // subject that cannot be decoded shows raw). An error leaves both as they
  // were.
  void UpdateView();

  // --- Event handlers ------------------------------------------------------
  void PopupMenuPopup(Platform::TPopupMenu& Sender);
  void PopupDecodeItemClick(Platform::TMenuItem& Sender);
  void PopupCharSetItemClick(Platform::TMenuItem& Sender);
  void PopupCopyItemClick(Platform::TMenuItem& Sender);
  void PopupSelectAllItemClick(Platform::TMenuItem& Sender);
  void SourceMemoKeyDown(Platform::TWinControl& Sender, WORD& Key, Platform::TShiftState Shift);
  void FormClose(Platform::TForm& Sender, Platform::TCloseAction& Action);

 private:
  std::string FSource;
  int FCharSet = 0;
  int FDecoding = 0;
};

// Shows a message text (normally the whole source) in a viewer: brings the
// open viewer of the same message to the front, or opens a new one that
// starts with CharSet (the open command gives the main window's). The same message is the same Message-ID, compared
// byte for byte (raw where it cannot be decoded); messages without a
// Message-ID are compared by their whole header block. On an error a new viewer is freed again and the error
// passes on.
void ShowMessageSource(const std::string& Text, int CharSet);

// Closes every open viewer, the last opened first (they free themselves).
void CloseSourceForms();

}  // namespace VR_Source
