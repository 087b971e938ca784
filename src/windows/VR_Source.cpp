// The source viewer.
#include "windows/VR_Source.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "mail/VR_CharSet.h"
#include "mail/VR_Decode.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_Mail.h"
#include "mail/VR_MailIdentity.h"
#include "mail/VR_Readable.h"
#include "platform/win32/Application.h"
#include "resources/VR_Strings.h"

namespace VR_Source {

using namespace Platform;

namespace {

// The viewers as the application lists its forms.
std::vector<TSourceForm*> SourceForms() {
  // The result is a separate list of pointers, not owned, so a caller can close viewers while
  // walking it without touching the application's own list.
  std::vector<TSourceForm*> Found;
  for (TForm* Form : Application().Forms())
    if (auto* Viewer = dynamic_cast<TSourceForm*>(Form)) Found.push_back(Viewer);
  return Found;
}

TMenuItem& AddItem(TMenuItem& Parent, const char* ItemName, UINT CaptionId) {
  TMenuItem& Item = Parent.Add(LoadResString(CaptionId));
  Item.Name = ItemName;
  return Item;
}

TMenuItem& AddSeparator(TMenuItem& Parent, const char* ItemName) {
  TMenuItem& Item = Parent.Add("-");
  Item.Name = ItemName;
  return Item;
}

// The body of Source as the decoding kind Decoding (0..2) gives it; empty
// for any other kind.
std::string DecodedBody(const std::string& Source, int Decoding) {
  // DecodingAuto has no body of its own here and falls to the default. UpdateView handles it
  // earlier, in the branch for the automatic character set.
  switch (Decoding) {
    case DecodingNone: return VR_Mail::MessageBody(Source);
    case DecodingQuotedPrintable: return VR_Decode::DecodeQuotedPrintableBody(VR_Mail::MessageBody(Source));
    case DecodingBase64: return VR_Decode::DecodeBase64Body(VR_Mail::MessageBody(Source));
    default: return std::string();
  }
}

}  // namespace

// Builds an empty viewer: the memo, the popup menu and the handlers. No text is set here;
// ShowMessageSource supplies the character set and the source afterwards.
TSourceForm::TSourceForm() : TForm(TBorderStyle::Sizeable, SourceFormClass), SourceMemo(*this) {
  Name = "SourceForm";
  SetCaption(LoadResString(IDS_SRC_CAPTION));
  // The design size at the position the system chose.
  SetOuterSize(620, 466);

  SourceMemo.Name = "SourceMemo";
  SourceMemo.SetAlign(TAlign::Client);
  SourceMemo.SetReadOnly(true);
  // A read-only edit would take the dialog colour: keep the window's.
  SourceMemo.SetColor(TColor::Window);
  SourceMemo.SetFont(std::make_shared<TFont>("Courier New", -13, static_cast<BYTE>(RUSSIAN_CHARSET)));
  SourceMemo.PopupMenu = &PopupMenu;
  SourceMemo.OnKeyDown = [this](TWinControl& Sender, WORD& Key, TShiftState Shift) {
    SourceMemoKeyDown(Sender, Key, Shift);
  };
  SetActiveControl(&SourceMemo);

  PopupMenu.OnPopup = [this](TPopupMenu& Sender) { PopupMenuPopup(Sender); };
  PopupDecodeItem = &AddItem(PopupMenu, "PopupDecodeItem", IDS_SRC_DECODE_MENU);
  // Field is the address of the member pointer that the loop fills with the new item. Tag carries
  // the decoding kind: the click handler passes it to SetDecoding, and PopupMenuPopup compares it
  // with FDecoding, so a new row also has to be added to the list there.
  const struct {
    const char* Name;
    UINT Caption;
    int Tag;
    TMenuItem** Field;
  } DecodeItems[] = {{"PopupPlainTextItem", IDS_DECODE_PLAIN, DecodingNone, &PopupPlainTextItem},
                     {"PopupQuotedPrintableItem", IDS_DECODE_QP, DecodingQuotedPrintable, &PopupQuotedPrintableItem},
                     {"PopupBase64Item", IDS_DECODE_BASE64, DecodingBase64, &PopupBase64Item},
                     {"PopupAutoDecodeItem", IDS_DECODE_AUTO, DecodingAuto, &PopupAutoDecodeItem}};
  for (const auto& D : DecodeItems) {
    TMenuItem& Item = AddItem(*PopupDecodeItem, D.Name, D.Caption);
    Item.SetRadioItem(true);
    Item.Tag = D.Tag;
    Item.OnClick = [this](TMenuItem& Sender) { PopupDecodeItemClick(Sender); };
    *D.Field = &Item;
  }
  PopupN1Item = &AddSeparator(PopupMenu, "PopupN1Item");
  PopupCharSetItem = &AddItem(PopupMenu, "PopupCharSetItem", IDS_MENU_VIEW_CHARSET);
  // Works like the table above, with Tag holding the character set. A row without a name is a
  // separator, and its Caption is then no string id but a selector: 0 fills PopupN11Item, 1 fills
  // PopupN12Item.
  const struct {
    const char* Name;
    UINT Caption;
    int Tag;
    TMenuItem** Field;
  } CharSetItems[] = {{"PopupDOSItem", IDS_CHARSET_DOS, VR_CharSet::CharSetDos, &PopupDOSItem},
                      {"PopupWINItem", IDS_CHARSET_WIN, VR_CharSet::CharSetWin1251, &PopupWINItem},
                      {"PopupKOIItem", IDS_CHARSET_KOI, VR_CharSet::CharSetKoi8R, &PopupKOIItem},
                      {nullptr, 0, 0, nullptr},
                      {"PopupNoItem", IDS_CHARSET_NONE, VR_CharSet::CharSetNone, &PopupNoItem},
                      {nullptr, 1, 0, nullptr},
                      {"PopupAutoItem", IDS_CHARSET_AUTO, VR_CharSet::CharSetAuto, &PopupAutoItem}};
  for (const auto& C : CharSetItems) {
    // Separators leave the loop early, as their Field is null and must not be written through.
    if (!C.Name) {
      if (C.Caption == 0) PopupN11Item = &AddSeparator(*PopupCharSetItem, "PopupN11Item");
      else PopupN12Item = &AddSeparator(*PopupCharSetItem, "PopupN12Item");
      continue;
    }
    TMenuItem& Item = AddItem(*PopupCharSetItem, C.Name, C.Caption);
    Item.SetRadioItem(true);
    Item.Tag = C.Tag;
    Item.OnClick = [this](TMenuItem& Sender) { PopupCharSetItemClick(Sender); };
    *C.Field = &Item;
  }
  PopupN2Item = &AddSeparator(PopupMenu, "PopupN2Item");
  PopupCopyItem = &AddItem(PopupMenu, "PopupCopyItem", IDS_SRC_COPY);
  PopupCopyItem->OnClick = [this](TMenuItem& Sender) { PopupCopyItemClick(Sender); };
  PopupN3Item = &AddSeparator(PopupMenu, "PopupN3Item");
  PopupSelectAllItem = &AddItem(PopupMenu, "PopupSelectAllItem", IDS_SRC_SELECT_ALL);
  PopupSelectAllItem->OnClick = [this](TMenuItem& Sender) { PopupSelectAllItemClick(Sender); };

  OnClose = [this](TForm& Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TSourceForm::SetSource(const std::string& Value) {
  FSource = Value;
  UpdateView();
}

// Keeps the rule that automatic decoding goes only with the automatic character set. Choosing the
// automatic set replaces a manual decoding such as Base64; leaving it turns DecodingAuto into
// DecodingNone. A change between two fixed sets, say KOI to DOS, keeps the chosen decoding.
void TSourceForm::SetCharSet(int Value) {
  FCharSet = Value;
  if (Value == VR_CharSet::CharSetAuto) FDecoding = DecodingAuto;
  else if (FDecoding == DecodingAuto) FDecoding = DecodingNone;
  UpdateView();
}

void TSourceForm::SetDecoding(int Value) {
  // The other half of the rule in SetCharSet: the request is dropped and the view stays as it was.
  if (Value == DecodingAuto && FCharSet != VR_CharSet::CharSetAuto) return;
  FDecoding = Value;
  UpdateView();
}

// Rebuilds caption and memo from FSource, FCharSet and FDecoding, so a setter stores its value
// first and then calls this. The automatic set takes the Unicode path, a fixed set the byte string
// path.
void TSourceForm::UpdateView() {
  if (FCharSet == VR_CharSet::CharSetAuto) {
    // The automatic view, or the body decoded by the kind and each line
    // read by the unlabelled text rule.
    std::u16string View;
    if (FDecoding == DecodingAuto) {
      View = VR_Readable::ReadableMessage(FSource);
    } else {
      View = VR_Readable::UnlabelledLines(VR_Mail::HeaderBlock(FSource)) + u"\r\n\r\n" +
             VR_Readable::UnlabelledLines(DecodedBody(FSource, FDecoding));
    }
    // Made after View but before anything is shown, so an error in either leaves the old caption
    // and text standing.
    const std::u16string Title = VR_HeaderText::HeaderText(FSource, "Subject:");
    SetUnicodeText(Title);
    SourceMemo.SetUnicodeText(View);
    return;
  }
  const std::string Header = VR_Mail::HeaderBlock(FSource);
  const std::string Body = DecodedBody(FSource, FDecoding);
  // Both texts are made before either is shown, so that an error changes
  // neither. A subject that cannot be decoded shows raw.
  const std::string Title = VR_Mail::ShownHeaderValue(FSource, "Subject:", FCharSet);
  // Header and body are joined with an empty line first and converted together, so one character
  // set applies to the whole text.
  const std::string View = VR_CharSet::ShownText(Header + "\r\n\r\n" + Body, FCharSet);
  SetCaption(Title);
  SourceMemo.SetText(View);
}

// Marks are worked out afresh at each opening from the current state, which is why the setters
// need not touch the menu.
void TSourceForm::PopupMenuPopup(TPopupMenu&) {
  for (TMenuItem* Item : {PopupPlainTextItem, PopupQuotedPrintableItem, PopupBase64Item, PopupAutoDecodeItem})
    Item->SetChecked(Item->Tag == FDecoding);
  // Greyed under a fixed character set, where SetDecoding would ignore the click.
  PopupAutoDecodeItem->SetEnabled(FCharSet == VR_CharSet::CharSetAuto);
  for (TMenuItem* Item : {PopupDOSItem, PopupWINItem, PopupKOIItem, PopupNoItem, PopupAutoItem})
    Item->SetChecked(Item->Tag == FCharSet);
  PopupCopyItem->SetEnabled(SourceMemo.SelLength() > 0);
}

void TSourceForm::PopupDecodeItemClick(TMenuItem& Sender) { SetDecoding(static_cast<int>(Sender.Tag)); }

void TSourceForm::PopupCharSetItemClick(TMenuItem& Sender) { SetCharSet(static_cast<int>(Sender.Tag)); }

void TSourceForm::PopupCopyItemClick(TMenuItem&) { SourceMemo.CopyToClipboard(); }

void TSourceForm::PopupSelectAllItemClick(TMenuItem&) { SourceMemo.SelectAll(); }

// Shift+F10 opens the popup menu at the memo's top left corner, whatever the mouse position. Shift
// has to be the only modifier: with Ctrl held as well the comparison fails and the key passes on.
void TSourceForm::SourceMemoKeyDown(TWinControl&, WORD& Key, TShiftState Shift) {
  if (Key != VK_F10 || Shift != ssShift) return;
  POINT Corner{0, 0};
  ClientToScreen(SourceMemo.Handle(), &Corner);
  Key = 0;
  PopupMenu.Popup(Corner.x, Corner.y);
}

// Closing a viewer also asks for its deletion, so ShowMessageSource can leave the form to the
// application once it is shown.
void TSourceForm::FormClose(TForm&, TCloseAction& Action) { Action = TCloseAction::Free; }

// Shows one viewer per message: an open one whose source gives an equal key is brought forward
// instead. It then keeps its own character set and decoding, and CharSet is not applied.
void ShowMessageSource(const std::string& Text, int CharSet) {
  const VR_MailIdentity::TViewerKey Key(Text);
  for (TSourceForm* Viewer : SourceForms()) {
    // A viewer closed in this loop turn waits hidden for its deletion: it
    // no longer counts.
    if (!Viewer->Visible()) continue;
    if (VR_MailIdentity::TViewerKey(Viewer->Source()) == Key) {
      // A minimized viewer is restored first, so that bringing it forward shows its text and not
      // just its icon.
      if (Viewer->Minimized()) Viewer->Restore();
      Viewer->BringToFront();
      return;
    }
  }

  TSourceForm& Viewer = Application().CreateForm<TSourceForm>();
  try {
    // The character set goes first, while there is no text yet, so the message is converted once,
    // in the set asked for. The other order would build the view with the initial settings and
    // then again.
    Viewer.SetCharSet(CharSet);
    Viewer.SetSource(Text);
    Viewer.Show();
  } catch (...) {
    // A viewer that failed to fill or show is freed at once; otherwise it would stay among the
    // application's forms. The error still reaches the caller.
    Application().FreeForm(Viewer);
    throw;
  }
}

void CloseSourceForms() {
  // Closes from the last listed viewer to the first, over the separate list, so changes to the
  // application's forms cannot upset the loop.
  const std::vector<TSourceForm*> Viewers = SourceForms();
  for (auto It = Viewers.rbegin(); It != Viewers.rend(); ++It) (*It)->Close();
}

}  // namespace VR_Source
