// The source viewer on real windows: the view for each decoding and
// character set, the context menu's marks and the copy item's enabling, the
// real menu opened by Shift+F10 and driven by keys, copying, one viewer per
// message, freeing on close and closing them all.
//
// DISABLED_SourceScreenshot is for scripts/screenshots.sh: it writes
// the viewer's screen rectangle to the file named by VESTREL_SHOT_READY once
// it is painted and keeps it up until the file named by VESTREL_SHOT_DONE
// exists (at most 60 s).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/VR_CharSet.h"
#include "mail/VR_Mail.h"
#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "platform/win32/Timer.h"
#include "windows/VR_Source.h"
#include "support/Screenshot.h"

namespace {

using Platform::Application;
using Platform::FromWide;
using Platform::ToWide;
using VR_Source::ShowMessageSource;
using VR_Source::TSourceForm;

// The viewer reports this value as character set -1, which is also the tag of PopupNoItem; the
// tables below write the plain number.
constexpr int NoConversion = VR_CharSet::CharSetNone;
constexpr int Koi8R = VR_CharSet::CharSetKoi8R;

// A wide literal of this file as KOI8-R bytes.
std::string Koi(const wchar_t* Text) {
  // FromWide's result is passed on as Windows-1251 bytes, so a character that set lacks cannot
  // make the trip. ToWide(Koi(...)) below is therefore not a round trip: it reads KOI8-R bytes as
  // Windows-1251, which is how unconverted text looks in the viewer.
  return VR_CharSet::ConvertCharSet(FromWide(Text), VR_CharSet::CharSetWin1251, Koi8R);
}

// Packs three bytes into 24 bits and writes them as four 6-bit indices into the alphabet. A single
// 'x' (0x78) gives the indices 30 and 0 and two pads, "eA=="; empty data gives an empty string.
std::string Base64(const std::string& Data) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  for (std::size_t I = 0; I < Data.size(); I += 3) {
    // The cast to unsigned char comes first because a plain char may be signed: a Cyrillic byte
    // such as 0xCF would otherwise widen to a negative number and set bits above the 24 in use.
    unsigned V = static_cast<unsigned>(static_cast<unsigned char>(Data[I])) << 16;
    if (I + 1 < Data.size()) V |= static_cast<unsigned>(static_cast<unsigned char>(Data[I + 1])) << 8;
    if (I + 2 < Data.size()) V |= static_cast<unsigned char>(Data[I + 2]);
    Out += Alphabet[(V >> 18) & 63];
    Out += Alphabet[(V >> 12) & 63];
    // The third and fourth characters carry data only if the second and third bytes exist;
    // otherwise '=' keeps the group at four characters.
    Out += I + 1 < Data.size() ? Alphabet[(V >> 6) & 63] : '=';
    Out += I + 2 < Data.size() ? Alphabet[V & 63] : '=';
  }
  return Out;
}

// Base64 in lines of 76 characters, each ending in CR LF.
std::string Base64Lines(const std::string& Data) {
  const std::string All = Base64(Data);
  std::string Out;
  // The last substr may be shorter and still gets its CR LF, so text appended to the result starts
  // on a new line. Empty data gives no line at all.
  for (std::size_t I = 0; I < All.size(); I += 76) Out += All.substr(I, 76) + "\r\n";
  return Out;
}

// A KOI8-R message with a Base64 body.
const std::string HeaderKoi = "From: sender@example.org\r\nSubject: " + Koi(L"Проверка связи") +
                              "\r\nMessage-ID: <1@example.org>\r\nContent-Transfer-Encoding: base64";
// What the viewer should show for HeaderKoi once it is converted. Neither string ends in a line
// break, so the tests add the CR LF CR LF before the body themselves.
const std::wstring HeaderWin =
    L"From: sender@example.org\r\nSubject: Проверка связи\r\nMessage-ID: <1@example.org>\r\n"
    L"Content-Transfer-Encoding: base64";
const std::wstring BodyWin = L"Привет, мир!\r\nВторая строка письма.\r\n";
// These constants are built at start-up in the order they are written, so BodyWin has to stay
// above this line and HeaderKoi and BodyBase64 above the message made of them.
const std::string BodyBase64 = Base64Lines(Koi(BodyWin.c_str()));
const std::string Koi8Base64Message = HeaderKoi + "\r\n\r\n" + BodyBase64;

// IdLine is a whole header line and need not be a Message-ID: tests pass a Date line for a message
// without one. It is the last header line, followed by the empty line and the body.
std::string Message(const std::string& IdLine, const std::string& Subject, const std::string& Body = "text\r\n") {
  return "From: a@example.org\r\nSubject: " + Subject + "\r\n" + IdLine + "\r\n\r\n" + Body;
}

// The extra character is room for the terminating null that GetWindowTextW writes. The result is
// cut to the count actually copied, because the length asked for beforehand may be larger than the
// text; a failed call gives an empty string.
std::wstring WindowText(HWND W) {
  const int N = GetWindowTextLengthW(W);
  std::wstring Text(static_cast<std::size_t>(N) + 1, L'\0');
  Text.resize(static_cast<std::size_t>(GetWindowTextW(W, Text.data(), N + 1)));
  return Text;
}

// Dispatches messages until Done or the time is up.
bool PumpUntil(const std::function<bool()>& Done, DWORD Ms = 3000) {
  // The elapsed time is an unsigned difference, so it stays right when the tick count wraps to
  // zero during the wait.
  const DWORD Start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - Start > Ms) return false;
    Application().ProcessMessages();
    // Sleeps until input arrives but at most 10 ms, so that Done is asked again even when its
    // answer changes without a message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Returns a list of its own, so callers may free the forms while they walk it. The order is that
// of the application's forms; the tests below expect the first opened viewer at the front.
std::vector<TSourceForm*> Viewers() {
  std::vector<TSourceForm*> Found;
  for (Platform::TForm* F : Application().Forms())
    if (auto* V = dynamic_cast<TSourceForm*>(F)) Found.push_back(V);
  return Found;
}

// Throws instead of asserting because a gtest ASSERT cannot be used in a function that returns a
// value; the exception fails the running test. The reference is valid only until the viewer is
// freed.
TSourceForm& OnlyViewer() {
  const auto All = Viewers();
  if (All.size() != 1) throw std::runtime_error("expected one viewer, found " + std::to_string(All.size()));
  return *All.front();
}

// Gives each test a main form and clears up after it. FMain stays null when the application
// already had a main form, and TearDown then leaves that form alone.
class SourceViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's main window stands first in the forms' list.
    if (!Application().MainForm()) FMain = &Application().CreateForm<Platform::TForm>();
  }
  void TearDown() override {
    // Viewers go before the main form. This also removes those left by a test that stopped at a
    // failed ASSERT; one left open would make OnlyViewer throw in the next test.
    for (TSourceForm* V : Viewers()) Application().FreeForm(*V);
    if (FMain) Application().FreeForm(*FMain);
  }
  Platform::TForm* FMain = nullptr;
};

TEST_F(SourceViewerTest, NewViewerLayoutFontAndMenu) {
  ShowMessageSource(Koi8Base64Message, Koi8R);
  TSourceForm& V = OnlyViewer();
  EXPECT_TRUE(IsWindowVisible(V.Handle()));
  EXPECT_EQ(V.Name, "SourceForm");
  EXPECT_EQ(V.Width(), 620);
  EXPECT_EQ(V.Height(), 466);
  EXPECT_EQ(WindowText(V.Handle()), L"Проверка связи") << "the subject replaces the design caption";
  EXPECT_EQ(V.CharSet(), Koi8R);
  EXPECT_EQ(V.Decoding(), 0);
  EXPECT_EQ(V.Source(), Koi8Base64Message);
  EXPECT_FALSE(V.Modal());

  // The text area fills the client area, read-only, both scroll bars.
  RECT Client;
  GetClientRect(V.Handle(), &Client);
  // The bounds are compared in the coordinates of the viewer's client area, whose own top-left
  // corner is 0, 0; equal right and bottom edges therefore mean that no strip is left uncovered.
  const RECT Memo = V.SourceMemo.BoundsRect();
  EXPECT_EQ(Memo.left, 0);
  EXPECT_EQ(Memo.top, 0);
  EXPECT_EQ(Memo.right, Client.right);
  EXPECT_EQ(Memo.bottom, Client.bottom);
  const LONG_PTR Style = GetWindowLongPtrW(V.SourceMemo.Handle(), GWL_STYLE);
  EXPECT_TRUE(Style & ES_READONLY);
  EXPECT_TRUE(Style & ES_MULTILINE);
  // Compared with both bits, since a test for non-zero would also pass with a single scroll bar.
  EXPECT_TRUE((Style & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL));
  EXPECT_TRUE(Style & ES_AUTOHSCROLL) << "no word wrap";
  EXPECT_EQ(V.SourceMemo.PopupMenu, &V.PopupMenu);

  // "Courier New", 13 pixels, Cyrillic; the system has the face itself and
  // gives it the Cyrillic character set.
  auto Font = reinterpret_cast<HFONT>(SendMessageW(V.SourceMemo.Handle(), WM_GETFONT, 0, 0));
  ASSERT_NE(Font, nullptr);
  LOGFONTW Log{};
  ASSERT_TRUE(GetObjectW(Font, sizeof(Log), &Log));
  EXPECT_EQ(std::wstring(Log.lfFaceName), L"Courier New");
  // A negative height asks for a character height of 13 pixels; a positive one would mean the cell
  // height, which includes internal leading.
  EXPECT_EQ(Log.lfHeight, -13);
  EXPECT_EQ(Log.lfCharSet, RUSSIAN_CHARSET);
  HDC DC = GetDC(V.SourceMemo.Handle());
  // LOGFONT holds only what was asked for. The font has to be selected into a device context to
  // learn which face and character set the system really uses, and the old object goes back before
  // the context is released.
  HGDIOBJ Old = SelectObject(DC, Font);
  wchar_t Face[LF_FACESIZE] = {};
  GetTextFaceW(DC, LF_FACESIZE, Face);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(DC, &Metrics);
  EXPECT_EQ(std::wstring(Face), L"Courier New");
  EXPECT_EQ(GetTextCharset(DC), RUSSIAN_CHARSET);
  EXPECT_EQ(Metrics.tmAveCharWidth, Metrics.tmMaxCharWidth) << "fixed pitch";
  SelectObject(DC, Old);
  ReleaseDC(V.SourceMemo.Handle(), DC);

  // The menu: captions, tags and radio items as laid out.
  struct Entry {
    // The tag is the value that a choice stands for: in the first sub-menu the decoding, in the
    // second the character set. The later tests compare tags with Decoding() and CharSet(), so
    // changing one here changes what its item selects.
    Platform::TMenuItem* Item;
    const char* Name;
    const wchar_t* Caption;
    int Tag;
    bool Radio;
  };
  const Entry Entries[] = {
      {V.PopupDecodeItem, "PopupDecodeItem", L"&Формат сообщения", 0, false},
      {V.PopupPlainTextItem, "PopupPlainTextItem", L"&Обычный текст", 0, true},
      {V.PopupQuotedPrintableItem, "PopupQuotedPrintableItem", L"&Quoted Printable", 1, true},
      {V.PopupBase64Item, "PopupBase64Item", L"&Base 64", 2, true},
      {V.PopupAutoDecodeItem, "PopupAutoDecodeItem", L"&Автоматически", 3, true},
      {V.PopupN1Item, "PopupN1Item", L"-", 0, false},
      {V.PopupCharSetItem, "PopupCharSetItem", L"На&бор символов", 0, false},
      {V.PopupDOSItem, "PopupDOSItem", L"Кириллица (DOS)", 0, true},
      {V.PopupWINItem, "PopupWINItem", L"Кириллица (Win1251)", 1, true},
      {V.PopupKOIItem, "PopupKOIItem", L"Кириллица (KOI8-R)", 2, true},
      {V.PopupN11Item, "PopupN11Item", L"-", 0, false},
      {V.PopupNoItem, "PopupNoItem", L"&Без изменения", -1, true},
      {V.PopupN12Item, "PopupN12Item", L"-", 0, false},
      {V.PopupAutoItem, "PopupAutoItem", L"&Автоматически", 3, true},
      {V.PopupN2Item, "PopupN2Item", L"-", 0, false},
      {V.PopupCopyItem, "PopupCopyItem", L"&Копировать", 0, false},
      {V.PopupN3Item, "PopupN3Item", L"-", 0, false},
      {V.PopupSelectAllItem, "PopupSelectAllItem", L"Выделить в&се", 0, false},
  };
  for (const Entry& E : Entries) {
    // An ASSERT, because the checks after it read through the pointer; the name in the message
    // tells which entry is missing.
    ASSERT_NE(E.Item, nullptr) << E.Name;
    EXPECT_EQ(V.PopupMenu.Find(E.Name), E.Item) << E.Name;
    EXPECT_EQ(ToWide(E.Item->Caption()), E.Caption) << E.Name;
    EXPECT_EQ(E.Item->Tag, E.Tag) << E.Name;
    EXPECT_EQ(E.Item->RadioItem(), E.Radio) << E.Name;
  }
  // The order: three entries of the top menu and the sub-menus' children.
  ASSERT_EQ(V.PopupMenu.Count(), 7);
  // The count of seven includes the three separators, which puts the four real entries at the even
  // positions 0, 2, 4 and 6.
  EXPECT_EQ(&V.PopupMenu.Items(0), V.PopupDecodeItem);
  EXPECT_EQ(&V.PopupMenu.Items(2), V.PopupCharSetItem);
  EXPECT_EQ(&V.PopupMenu.Items(4), V.PopupCopyItem);
  EXPECT_EQ(&V.PopupMenu.Items(6), V.PopupSelectAllItem);
  ASSERT_EQ(V.PopupDecodeItem->Count(), 4);
  // Five choices and two separators: the three Cyrillic sets at 0 to 2, a separator at 3,
  // PopupNoItem at 4, a separator at 5 and PopupAutoItem at 6.
  ASSERT_EQ(V.PopupCharSetItem->Count(), 7);
  EXPECT_EQ(&V.PopupCharSetItem->Items(4), V.PopupNoItem);
  EXPECT_EQ(&V.PopupCharSetItem->Items(6), V.PopupAutoItem);
  EXPECT_EQ(&V.PopupDecodeItem->Items(3), V.PopupAutoDecodeItem);
}

// Each choice rebuilds caption and text from the kept source; the marks
// follow the state when the menu opens.
TEST_F(SourceViewerTest, DecodingAndCharSetChoicesRebuildTheView) {
  ShowMessageSource(Koi8Base64Message, NoConversion);
  TSourceForm& V = OnlyViewer();
  // Without a conversion the viewer shows each received byte as a Windows-1251 character, so
  // KOI8-R Cyrillic appears as other letters. ToWide builds the same view for the comparison.
  const std::wstring Raw = ToWide(Koi8Base64Message);
  const std::wstring RawSubject = ToWide(Koi(L"Проверка связи"));
  // One click and the state expected after it. The steps build on each other in one viewer: the
  // KOI8-R row expects decoding 2 because the row before it chose Base 64, so rows cannot be
  // reordered freely.
  struct Step {
    const char* What;
    Platform::TMenuItem* Click;
    int Decoding, CharSet;
    std::wstring Text, Caption;
  };
  // Decoding touches the body alone, while a character set changes header, body and caption.
  // Windows-1251 gives the same text as no conversion, because it is the set the bytes are shown
  // in anyway; those two states differ only in CharSet() and in the marked item.
  const Step Steps[] = {
      {"as opened: no conversion", nullptr, 0, -1, Raw, RawSubject},
      {"Base 64, still no conversion", V.PopupBase64Item, 2, -1,
       ToWide(HeaderKoi) + L"\r\n\r\n" + ToWide(Koi(BodyWin.c_str())), RawSubject},
      {"then KOI8-R: header, body and caption converted", V.PopupKOIItem, 2, 2,
       HeaderWin + L"\r\n\r\n" + BodyWin, L"Проверка связи"},
      {"plain text again: the body as received", V.PopupPlainTextItem, 0, 2,
       HeaderWin + L"\r\n\r\n" + ToWide(BodyBase64), L"Проверка связи"},
      {"no conversion again: the bytes as received", V.PopupNoItem, 0, -1, Raw, RawSubject},
      {"Windows-1251: KOI8-R bytes read as Windows-1251", V.PopupWINItem, 0, 1, Raw, RawSubject},
      {"DOS", V.PopupDOSItem, 0, 0,
       ToWide(VR_CharSet::ConvertCharSet(Koi8Base64Message, 0, 1)),
       ToWide(VR_CharSet::ConvertCharSet(Koi(L"Проверка связи"), 0, 1))},
  };
  for (const Step& S : Steps) {
    // The first row has no item to click and checks the viewer as it was opened.
    if (S.Click) S.Click->Click();
    EXPECT_EQ(V.Decoding(), S.Decoding) << S.What;
    EXPECT_EQ(V.CharSet(), S.CharSet) << S.What;
    EXPECT_EQ(WindowText(V.SourceMemo.Handle()), S.Text) << S.What;
    EXPECT_EQ(WindowText(V.Handle()), S.Caption) << S.What;
    // Calls the menu's handler directly, which refreshes the marks without putting a real menu on
    // the screen and waiting in it.
    V.PopupMenuPopup(V.PopupMenu);
    // Comparing each tag with the expected state also proves that the previous choice lost its
    // mark, so one item per group is marked in each step.
    for (Platform::TMenuItem* Item : {V.PopupPlainTextItem, V.PopupQuotedPrintableItem, V.PopupBase64Item})
      EXPECT_EQ(Item->Checked(), Item->Tag == S.Decoding) << S.What << ": " << Item->Name;
    for (Platform::TMenuItem* Item : {V.PopupDOSItem, V.PopupWINItem, V.PopupKOIItem, V.PopupNoItem})
      EXPECT_EQ(Item->Checked(), Item->Tag == S.CharSet) << S.What << ": " << Item->Name;
  }
  EXPECT_EQ(V.Source(), Koi8Base64Message) << "the kept source never changes";
}

// The automatic character set: its decoding comes and goes with it; the
// view is the readable text of the MIME parts, the caption the Unicode
// subject.
TEST_F(SourceViewerTest, AutomaticCharacterSetAndItsDecoding) {
  // The subject is two encoded words on a folded header line. The break between them vanishes in
  // the expected caption; the space there comes from the "_" in the second word. The HTML part is
  // not shown as text but as type and size: "<p>x</p>" is 8 bytes, without the CR LF before the
  // boundary.
  const std::string Text =
      "Subject: =?utf-8?B?0J/RgNC40LLQtdGC?=\r\n =?utf-8?Q?_=D0=BC=D0=B8=D1=80?=\r\n"
      "Message-ID: <auto@x>\r\n"
      "Content-Type: multipart/alternative; boundary=a\r\n"
      "\r\n"
      "--a\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "0J/RgNC40LLQtdGC\r\n"
      "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>x</p>\r\n"
      "--a--\r\n";
  ShowMessageSource(Text, 3);
  TSourceForm& V = OnlyViewer();
  EXPECT_EQ(V.CharSet(), 3);
  // Only the character set was passed; opening with 3 selects decoding 3 as well.
  EXPECT_EQ(V.Decoding(), 3);
  EXPECT_EQ(WindowText(V.Handle()), L"Привет мир");
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()),
            L"Subject: Привет мир\r\nMessage-ID: <auto@x>\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
            L"Привет\r\n\r\ntext/html, 8 байт\r\n");
  V.PopupMenuPopup(V.PopupMenu);
  EXPECT_TRUE(V.PopupAutoDecodeItem->Enabled());
  EXPECT_TRUE(V.PopupAutoDecodeItem->Checked());
  EXPECT_TRUE(V.PopupAutoItem->Checked());
  // Base 64 under the automatic character set: the whole body decoded, each
  // line read on its own.
  V.PopupBase64Item->Click();
  // A decoding chosen by hand replaces the automatic one, but the character set stays automatic.
  // The header now keeps its encoded words instead of the readable subject.
  EXPECT_EQ(V.Decoding(), 2);
  EXPECT_NE(WindowText(V.SourceMemo.Handle()).find(L"Subject: =?utf-8?B?0J/RgNC40LLQtdGC?="), std::wstring::npos);
  // Another character set ends the automatic decoding only.
  V.PopupAutoDecodeItem->Click();
  EXPECT_EQ(V.Decoding(), 3);
  V.PopupKOIItem->Click();
  EXPECT_EQ(V.CharSet(), 2);
  // Decoding 3 cannot stay without the automatic character set, so the viewer falls back to 0,
  // plain text, and shows the whole source converted from KOI8-R.
  EXPECT_EQ(V.Decoding(), 0);
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()), ToWide(VR_CharSet::ConvertCharSet(Text, 2, 1)));
  V.PopupMenuPopup(V.PopupMenu);
  EXPECT_FALSE(V.PopupAutoDecodeItem->Enabled());
  // The rule holds for direct calls too, not just for the disabled menu item: the request is
  // ignored and the decoding stays 0.
  V.SetDecoding(3);
  EXPECT_EQ(V.Decoding(), 0);
  // Choosing the automatic character set again brings its decoding back without a second click.
  V.PopupAutoItem->Click();
  EXPECT_EQ(V.Decoding(), 3);
}

TEST_F(SourceViewerTest, QuotedPrintableDecodesTheWholeBodyAndOtherKindsShowNoBody) {
  const std::string Header = "Subject: qp\r\nMessage-ID: <qp@example.org>";
  // The body's own part header is decoded with it; a soft break joins lines.
  const std::string Body = "Content-Type: text/plain\r\n\r\n=D0=D2=C9=D7=C5=D4, =\r\nmir=3D\r\n";
  // Decoding comes before the character set: =D0=D2=C9=D7=C5=D4 becomes six KOI8-R bytes, which
  // then read as "привет". "=3D" gives a plain "=", and the "=" at the line's end disappears
  // together with its line break.
  ShowMessageSource(Header + "\r\n\r\n" + Body, Koi8R);
  TSourceForm& V = OnlyViewer();
  V.PopupQuotedPrintableItem->Click();
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()),
            L"Subject: qp\r\nMessage-ID: <qp@example.org>\r\n\r\nContent-Type: text/plain\r\n\r\nпривет, mir=\r\n");
  // No menu item has the tag 7. An unknown decoding still shows the header block and the empty
  // line after it, but no body.
  V.SetDecoding(7);
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()), L"Subject: qp\r\nMessage-ID: <qp@example.org>\r\n\r\n");
}

// A text without an empty line is all header block: the view adds the
// empty line after it.
TEST_F(SourceViewerTest, TextWithoutEmptyLineShowsItAsHeaderBlock) {
  ShowMessageSource("Subject: only\r\nMessage-ID: <h@x>", NoConversion);
  EXPECT_EQ(WindowText(OnlyViewer().SourceMemo.Handle()), L"Subject: only\r\nMessage-ID: <h@x>\r\n\r\n");
}

// A character set the program does not know (one a newer build may have
// stored) shows text and caption as received, with no item marked; a
// subject that cannot be decoded shows raw, converted as usual, and such a
// message opens like any other.
TEST_F(SourceViewerTest, AnUnknownCharSetShowsTheBytesAndASubjectThatCannotBeDecodedShowsRaw) {
  // The largest tag in the menu is 3, so 4 is a value that none of the items stands for. The
  // viewer keeps it as given instead of replacing it with a known one.
  ShowMessageSource(Koi8Base64Message, 4);
  TSourceForm& V = OnlyViewer();
  EXPECT_EQ(V.CharSet(), 4);
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()), ToWide(Koi8Base64Message));
  EXPECT_EQ(WindowText(V.Handle()), ToWide(Koi(L"Проверка связи")));
  V.PopupMenuPopup(V.PopupMenu);
  for (Platform::TMenuItem* Item : {V.PopupDOSItem, V.PopupWINItem, V.PopupKOIItem, V.PopupNoItem})
    EXPECT_FALSE(Item->Checked()) << Item->Name;
  // A valid choice takes the viewer out of the unknown state.
  V.PopupKOIItem->Click();
  EXPECT_EQ(WindowText(V.Handle()), L"Проверка связи");

  // The encoded word names the encoding U, which is neither B nor Q, so it cannot be decoded. The
  // plain KOI8-R text before it shows that the rest of the subject is still converted.
  const std::string Bad = Message("Message-ID: <e@x>", Koi(L"Тема") + " =?koi8-r?U?abc?=");
  // Replaces the source of the open viewer. The character set stays KOI8-R from the click above,
  // and caption and text are rebuilt with it.
  V.SetSource(Bad);
  EXPECT_EQ(WindowText(V.Handle()), L"Тема =?koi8-r?U?abc?=");
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()), ToWide(VR_CharSet::ConvertCharSet(Bad, Koi8R, 1)));
  // Freed so that the same message opens afresh below and the opening itself is tested with such a
  // subject. V must not be used from here on.
  Application().FreeForm(V);

  ShowMessageSource(Bad, NoConversion);
  EXPECT_EQ(WindowText(OnlyViewer().Handle()), ToWide(Koi(L"Тема")) + L" =?koi8-r?U?abc?=");
  EXPECT_TRUE(IsWindowVisible(OnlyViewer().Handle()));
}

TEST_F(SourceViewerTest, CopyIsEnabledOnlyWithASelectionAndCopiesTheConvertedText) {
  ShowMessageSource(Koi8Base64Message, Koi8R);
  TSourceForm& V = OnlyViewer();
  V.PopupBase64Item->Click();
  V.PopupMenuPopup(V.PopupMenu);
  EXPECT_FALSE(V.PopupCopyItem->Enabled()) << "nothing selected";
  // Equal start and end only place the caret; no character is selected.
  V.SourceMemo.Perform(EM_SETSEL, 3, 3);
  V.PopupMenuPopup(V.PopupMenu);
  EXPECT_FALSE(V.PopupCopyItem->Enabled()) << "an empty selection";
  V.SourceMemo.Perform(EM_SETSEL, 0, 1);
  V.PopupMenuPopup(V.PopupMenu);
  EXPECT_TRUE(V.PopupCopyItem->Enabled()) << "one character";

  // Emptied first, so that text left from earlier cannot pass for the copied one. The clipboard is
  // closed again before the copy item is clicked, because the text area has to open it for itself.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  V.PopupSelectAllItem->Click();
  EXPECT_EQ(V.SourceMemo.SelStart(), 0);
  // Both lengths count UTF-16 units, with two for each CR LF, so equal numbers mean that the
  // selection reaches the end of the text.
  EXPECT_EQ(V.SourceMemo.SelLength(), GetWindowTextLengthW(V.SourceMemo.Handle()));
  V.PopupMenuPopup(V.PopupMenu);
  ASSERT_TRUE(V.PopupCopyItem->Enabled());
  V.PopupCopyItem->Click();

  ASSERT_TRUE(OpenClipboard(nullptr));
  std::wstring Copied;
  // The handle belongs to the clipboard: it is locked and read but not freed, and the text is
  // copied out before CloseClipboard, after which the handle may no longer be used. If a call
  // fails, Copied stays empty and the comparison fails.
  if (HANDLE Data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* P = static_cast<const wchar_t*>(GlobalLock(Data))) {
      Copied = P;
      GlobalUnlock(Data);
    }
  }
  CloseClipboard();
  EXPECT_EQ(Copied, HeaderWin + L"\r\n\r\n" + BodyWin);
}

// The popup menus of this thread that are open now.
HWND OpenMenuWindow() {
  // "#32768" is the window class that Windows uses for menus. A menu window that exists but is
  // hidden counts as none.
  HWND W = FindWindowW(L"#32768", nullptr);
  return W && IsWindowVisible(W) ? W : nullptr;
}

struct TMenuMark {
  bool Checked, Radio;
};
// Asks the Windows menu itself and not the item object, so it proves that a mark reached the
// screen's menu. The item is looked up by command in its parent's menu (FALSE means not by
// position). Info starts as zeros, so a failed call reads as unmarked and not radio.
TMenuMark Mark(const Platform::TMenuItem& Item) {
  MENUITEMINFOW Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = MIIM_STATE | MIIM_FTYPE;
  GetMenuItemInfoW(Item.Parent()->Handle(), Item.Command(), FALSE, &Info);
  return {(Info.fState & MFS_CHECKED) != 0, (Info.fType & MFT_RADIOCHECK) != 0};
}

// Shift+F10 in the text area opens the real menu at the text area's
// top-left corner, with the marks of the state; keys choose "&Base 64".
TEST_F(SourceViewerTest, ShiftF10OpensTheMenuAtTheTextAreasCornerAndKeysChooseAnItem) {
  ShowMessageSource(Koi8Base64Message, Koi8R);
  TSourceForm& V = OnlyViewer();
  // Showing the window and moving the focus can take some messages, so the test waits for it
  // instead of checking once.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == V.SourceMemo.Handle(); })) << "the text area has the focus";

  RECT MenuRect{};
  bool Seen = false, CopyGrayed = false;
  std::vector<std::pair<std::string, TMenuMark>> Marks;
  // An open menu runs its own message loop and does not return to the test until it closes. Timer
  // messages are still delivered in that loop, so whatever has to happen while the menu is up is
  // done in this handler.
  Platform::TTimer Driver;
  Driver.SetInterval(20);
  Driver.OnTimer = [&](Platform::TTimer& T) {
    HWND Menu = OpenMenuWindow();
    // The menu is not up yet; the next tick looks again.
    if (!Menu) return;
    // Stopped at the first sight of the menu, since a second tick would collect the marks twice
    // and post the keys again.
    T.SetEnabled(false);
    Seen = true;
    GetWindowRect(Menu, &MenuRect);
    for (Platform::TMenuItem* Item : {V.PopupPlainTextItem, V.PopupQuotedPrintableItem, V.PopupBase64Item,
                                      V.PopupDOSItem, V.PopupWINItem, V.PopupKOIItem, V.PopupNoItem})
      Marks.emplace_back(Item->Name, Mark(*Item));
    // Read from the open menu as well: GetMenuState with MF_BYCOMMAND finds the item by its
    // command, whatever its position.
    CopyGrayed = (GetMenuState(V.PopupMenu.Handle(), V.PopupCopyItem->Command(), MF_BYCOMMAND) & MF_GRAYED) != 0;
    // First item, into its sub-menu, down twice to "&Base 64", Enter.
    for (WPARAM Key : {VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(Menu, WM_KEYDOWN, Key, 0);
  };
  BYTE Keys[256];
  GetKeyboardState(Keys);
  BYTE Pressed[256];
  std::copy(std::begin(Keys), std::end(Keys), std::begin(Pressed));
  // 0x80 is the bit for a key that is down. The posted F10 message carries no Shift state, so the
  // thread's keyboard state has to supply it, both as the general Shift key and as the left one.
  Pressed[VK_SHIFT] = Pressed[VK_LSHIFT] = 0x80;
  SetKeyboardState(Pressed);
  // F10 is a system key and arrives as WM_SYSKEYDOWN even without Alt. The last argument holds the
  // repeat count 1 in its low word and the scan code 0x44 above it. Posted, not sent, so that it
  // passes through the message loop like a real key press.
  PostMessageW(V.SourceMemo.Handle(), WM_SYSKEYDOWN, VK_F10, 0x00440001);
  const bool Chosen = PumpUntil([&] { return V.Decoding() == 2; });
  // Put back before the first ASSERT below, which could leave the function and keep Shift pressed
  // for the tests that follow.
  SetKeyboardState(Keys);
  // If the keys did not choose an item, a menu may still be open and would disturb the following
  // checks and tests.
  if (HWND Menu = OpenMenuWindow()) {
    (void)Menu;
    EndMenu();
  }
  ASSERT_TRUE(Seen) << "no menu opened";
  POINT Corner{0, 0};
  ClientToScreen(V.SourceMemo.Handle(), &Corner);
  EXPECT_EQ(MenuRect.left, Corner.x);
  EXPECT_EQ(MenuRect.top, Corner.y);
  // The viewer was opened with KOI8-R and no decoding, so one item in each of the two groups is
  // marked. The order has to match the list in the timer's handler, because the loop compares by
  // position.
  const std::vector<std::pair<std::string, bool>> Expected = {
      {"PopupPlainTextItem", true}, {"PopupQuotedPrintableItem", false}, {"PopupBase64Item", false},
      {"PopupDOSItem", false},      {"PopupWINItem", false},             {"PopupKOIItem", true},
      {"PopupNoItem", false}};
  ASSERT_EQ(Marks.size(), Expected.size());
  for (std::size_t I = 0; I < Marks.size(); ++I) {
    EXPECT_EQ(Marks[I].first, Expected[I].first);
    EXPECT_EQ(Marks[I].second.Checked, Expected[I].second) << Marks[I].first;
    EXPECT_TRUE(Marks[I].second.Radio) << Marks[I].first << " is a radio item";
  }
  EXPECT_TRUE(CopyGrayed) << "nothing selected";
  EXPECT_TRUE(Chosen) << "the keys chose Base 64";
  EXPECT_EQ(WindowText(V.SourceMemo.Handle()), HeaderWin + L"\r\n\r\n" + BodyWin);
}

// Only Shift+F10 opens the menu; the key is consumed only then.
TEST_F(SourceViewerTest, OtherKeysAreLeftToTheTextArea) {
  ShowMessageSource(Koi8Base64Message, Koi8R);
  TSourceForm& V = OnlyViewer();
  int Opened = 0;
  V.PopupMenu.OnPopup = [&](Platform::TPopupMenu&) { ++Opened; };
  // The Shift+F10 case opens a real menu, and the call to the key handler returns only when that
  // menu is gone. This timer closes it; without it the loop below would stop at its first case.
  Platform::TTimer Closer;
  Closer.SetInterval(20);
  Closer.OnTimer = [](Platform::TTimer&) {
    if (OpenMenuWindow()) EndMenu();
  };
  struct Case {
    const char* What;
    WORD Key;
    Platform::TShiftState Shift;
    bool Handled;
  };
  // Shift has to be the only modifier: adding Ctrl or Alt turns the key into one that the viewer
  // leaves alone, as does F10 by itself.
  const Case Cases[] = {
      {"Shift+F10", VK_F10, Platform::ssShift, true},
      {"Ctrl+Shift+F10", VK_F10, Platform::ssShift | Platform::ssCtrl, false},
      {"Alt+Shift+F10", VK_F10, Platform::ssShift | Platform::ssAlt, false},
      {"F10", VK_F10, 0, false},
      {"Shift+F9", VK_F9, Platform::ssShift, false},
      {"Shift+Down", VK_DOWN, Platform::ssShift, false},
  };
  for (const Case& C : Cases) {
    // A copy, because the handler takes the key by reference and sets it to 0 to mark it as
    // consumed.
    WORD Key = C.Key;
    const int Before = Opened;
    V.SourceMemoKeyDown(V.SourceMemo, Key, C.Shift);
    EXPECT_EQ(Key == 0, C.Handled) << C.What;
    EXPECT_EQ(Opened - Before, C.Handled ? 1 : 0) << C.What;
  }
}

// --- One viewer per message -----------------------------------------------------

TEST_F(SourceViewerTest, TheSameMessageIdFindsTheOpenViewerAndBringsItForward) {
  const std::string First = Message("Message-ID: <same@example.org>", "first");
  ShowMessageSource(First, NoConversion);
  TSourceForm& V = OnlyViewer();
  // Moves the viewer away from the state it was opened in, so that a reset by the second call
  // would show.
  V.PopupBase64Item->Click();  // its own state stays

  // A window outside the application's forms that takes the foreground; otherwise the viewer would
  // be in front already and bringing it forward would prove nothing.
  HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200, 100,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Other, nullptr);
  SetForegroundWindow(Other);
  // Windows may refuse a foreground change, so the test makes sure that the other window really is
  // in front before it goes on.
  ASSERT_EQ(GetForegroundWindow(), Other);
  // The same Message-ID with another text (a later copy of the message).
  ShowMessageSource(Message("Message-ID: <same@example.org>", "second", "changed\r\n"), 1);
  EXPECT_EQ(Viewers().size(), 1u);
  EXPECT_EQ(GetForegroundWindow(), V.Handle());
  // The second call passed another body and character set 1, yet text, decoding 2 and character
  // set -1 all stay as they were: the call only finds the viewer and brings it forward.
  EXPECT_EQ(V.Source(), First) << "the viewer keeps its own text";
  EXPECT_EQ(V.Decoding(), 2);
  EXPECT_EQ(V.CharSet(), NoConversion);

  // A minimised viewer comes back as well.
  ShowWindow(V.Handle(), SW_MINIMIZE);
  ShowMessageSource(First, NoConversion);
  EXPECT_FALSE(V.Minimized());
  EXPECT_EQ(Viewers().size(), 1u);
  // Not one of the application's forms, so TearDown would not remove it.
  DestroyWindow(Other);
}

TEST_F(SourceViewerTest, WhichMessagesShareAViewer) {
  struct Case {
    const char* What;
    std::string First, Second;
    std::size_t Viewers;
  };
  const Case Cases[] = {
      {"Message-IDs that differ in letter case", Message("Message-ID: <Case@Example.org>", "a"),
       Message("Message-ID: <case@example.org>", "a"), 2},
      {"Message-IDs that differ in one byte", Message("Message-ID: <id1@x>", "a"), Message("Message-ID: <id2@x>", "a"),
       2},
      {"the same Message-ID, encoded and plain", Message("Message-ID: <id@x>", "a"),
       Message("Message-ID: =?us-ascii?Q?<id@x>?=", "b"), 1},
      {"two messages without a Message-ID", Message("Date: 1 Jan 2026", "one"), Message("Date: 1 Jan 2026", "two"),
       2},
      {"the same message without a Message-ID twice", Message("Date: 1 Jan 2026", "one"),
       Message("Date: 1 Jan 2026", "one"), 1},
      {"the same header block, another body", Message("Date: 1 Jan 2026", "one", "a\r\n"),
       Message("Date: 1 Jan 2026", "one", "b\r\n"), 1},
      {"an empty Message-ID is no Message-ID", Message("Message-ID:", "one"), Message("Message-ID:", "two"), 2},
      {"with and without a Message-ID", Message("Message-ID: <x@y>", "one"), Message("Date: 1 Jan 2026", "one"), 2},
      // One that cannot be decoded counts as it stands.
      {"the same Message-ID that cannot be decoded", Message("Message-ID: =?x?U?abc?=", "one"),
       Message("Message-ID: =?x?U?abc?=", "two"), 1},
      {"two Message-IDs that cannot be decoded", Message("Message-ID: =?x?U?abc?=", "one"),
       Message("Message-ID: =?x?U?abd?=", "one"), 2},
  };
  // Opens both messages and counts the viewers. With a shared viewer the first text has to remain;
  // with two, each keeps its own.
  for (const Case& C : Cases) {
    ShowMessageSource(C.First, NoConversion);
    ShowMessageSource(C.Second, NoConversion);
    const auto Open = Viewers();
    EXPECT_EQ(Open.size(), C.Viewers) << C.What;
    if (!Open.empty()) {
      EXPECT_EQ(Open.front()->Source(), C.First) << C.What;
    }
    if (Open.size() == 2) {
      EXPECT_EQ(Open.back()->Source(), C.Second) << C.What;
    }
    // Each case must start with no viewer open, as one left over could match a message of the next
    // case and change its count.
    for (TSourceForm* V : Open) Application().FreeForm(*V);
  }
}

// --- Lifetime --------------------------------------------------------------------

TEST_F(SourceViewerTest, ClosingFreesTheViewerOnTheNextLoopTurn) {
  struct Case {
    const char* How;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*Close)(TSourceForm& V);
  };
  const Case Cases[] = {
      {"close box", [](TSourceForm& V) { SendMessageW(V.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"WM_CLOSE", [](TSourceForm& V) { SendMessageW(V.Handle(), WM_CLOSE, 0, 0); }},
      {"Close", [](TSourceForm& V) { V.Close(); }},
  };
  for (const Case& C : Cases) {
    ShowMessageSource(Koi8Base64Message, Koi8R);
    TSourceForm& V = OnlyViewer();
    // The handle is kept separately because V is gone once the message loop has run, and IsWindow
    // still has to be asked about it.
    HWND Window = V.Handle();
    C.Close(V);
    EXPECT_FALSE(IsWindowVisible(Window)) << C.How << ": hidden at once";
    // None of the three ways of closing runs the message loop, so the hidden form must still be in
    // the list here. This lets code that closes a viewer from its own handlers return before the
    // form is freed.
    EXPECT_EQ(Viewers().size(), 1u) << C.How << ": freed only on the next turn";
    EXPECT_TRUE(PumpUntil([] { return Viewers().empty(); })) << C.How;
    EXPECT_FALSE(IsWindow(Window)) << C.How;
    EXPECT_NE(Application().MainForm(), nullptr) << C.How << ": the program goes on";
  }
}

// A viewer that was closed but not yet freed is not reused: the message
// opens in a new one.
TEST_F(SourceViewerTest, AClosedViewerIsNotBroughtBack) {
  ShowMessageSource(Koi8Base64Message, Koi8R);
  TSourceForm& Closed = OnlyViewer();
  // Hides the viewer but leaves it in the list of forms, since no loop turn has run. The next call
  // therefore meets a closed viewer with the same Message-ID.
  Closed.Close();
  ShowMessageSource(Koi8Base64Message, Koi8R);
  // Two viewers exist until the loop frees the closed one. From then on the reference Closed is
  // dead, and the remaining viewer is fetched anew.
  ASSERT_TRUE(PumpUntil([] { return Viewers().size() == 1; }));
  TSourceForm& V = OnlyViewer();
  EXPECT_TRUE(IsWindowVisible(V.Handle()));
  EXPECT_EQ(V.Source(), Koi8Base64Message);
}

TEST_F(SourceViewerTest, CloseSourceFormsClosesEveryViewerAndNothingElse) {
  // An ordinary form of the same application, to show that closing picks viewers by type and not
  // every form.
  Platform::TForm& Other = Application().CreateForm<Platform::TForm>();
  Other.Show();
  for (const char* Id : {"<1@x>", "<2@x>", "<3@x>"}) ShowMessageSource(Message(std::string("Message-ID: ") + Id, Id), 1);
  ASSERT_EQ(Viewers().size(), 3u);
  // Each viewer adds its subject when it is asked to close, and the subject equals the Message-ID
  // here, so the list records the closing order. The handlers leave the bool alone and so do not
  // stop the closing.
  std::vector<std::string> Order;
  for (TSourceForm* V : Viewers())
    V->OnCloseQuery = [&Order, V](Platform::TForm&, bool&) { Order.push_back(VR_Mail::HeaderValue(V->Source(), "Subject:")); };
  VR_Source::CloseSourceForms();
  EXPECT_EQ(Order, (std::vector<std::string>{"<3@x>", "<2@x>", "<1@x>"})) << "last opened first";
  // The closed viewers are still listed until the loop runs, so their windows can be asked whether
  // they are hidden.
  for (TSourceForm* V : Viewers()) EXPECT_FALSE(IsWindowVisible(V->Handle()));
  EXPECT_TRUE(PumpUntil([] { return Viewers().empty(); }));
  EXPECT_TRUE(IsWindowVisible(Other.Handle())) << "other windows stay";
  VR_Source::CloseSourceForms();  // none open: nothing happens
  // Freed by hand, as TearDown removes just the viewers and FMain.
  Application().FreeForm(Other);
}

// --- Screenshot --------------------------------------------------------------------

TEST(DISABLED_SourceScreenshot, Show) {
  ASSERT_TRUE(TestShot::Requested()) << "run through scripts/screenshots.sh";
  Application().SetTitle("Vestrel 1.7");
  // This test does not use the fixture, so it creates its own main form before the viewer and
  // frees it at the end.
  Platform::TForm& Main = Application().CreateForm<Platform::TForm>();
  // Today's kind of message, read with "&Автоматически": a multipart with a
  // base64 UTF-8 text, an HTML alternative and an attachment.
  const std::string Body =
      "Здравствуйте, Иван Петрович!\r\n"
      "\r\n"
      "Высылаю отчёт о проверке почтового сервера за март.\r\n"
      "Все ящики отвечают, время ответа не больше 40 мс.\r\n"
      "Письма в UTF-8, KOI8-R и Windows-1251 читаются без искажений:\r\n"
      "  АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\r\n"
      "  абвгдеёжзийклмнопрстуфхцчшщъыьэюя\r\n"
      "\r\n"
      "С уважением,\r\n"
      "Мария Сергеевна\r\n";
  // The inner multipart offers the text as plain and as HTML, and the outer one adds the
  // attachment. Its 24000 bytes become 32000 Base64 characters, that is 421 full lines of 76 and
  // one of 4, so the view has a sizeable part to list.
  const std::string Text =
      "Return-Path: <maria@example.org>\r\n"
      "From: =?utf-8?B?" + Base64("Мария Сергеевна") + "?= <maria@example.org>\r\n"
      "To: ivan@example.org\r\n"
      "Subject: =?utf-8?B?" + Base64("Отчёт о проверке почты") + "?=\r\n"
      "Date: Mon, 30 Mar 2026 10:15:00 +0300\r\n"
      "Message-ID: <20260330101500.4711@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"m\"\r\n"
      "\r\n"
      "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
      "--a\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      Base64Lines(Body) +
      "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Здравствуйте, Иван Петрович!</p>\r\n--a--\r\n"
      "--m\r\nContent-Type: application/pdf\r\n"
      "Content-Disposition: attachment; filename*=utf-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(std::string(24000, 'x')) + "--m--\r\n";
  ShowMessageSource(Text, VR_CharSet::CharSetAuto);
  TSourceForm& V = OnlyViewer();
  // SWP_NOSIZE makes Windows ignore the two zero sizes and SWP_NOZORDER the null window, so the
  // viewer moves to a fixed place and keeps its size.
  SetWindowPos(V.Handle(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  TestShot::TTicks Ticks;
  bool Finished = false;
  Platform::TTimer Shot;
  Shot.SetInterval(25);
  // Each tick passes the viewer's window on and ends the loop below once Step returns true. The
  // timer's regular messages also keep that loop turning when there is no other input.
  Shot.OnTimer = [&](Platform::TTimer&) {
    if (Ticks.Step(V.Handle())) Finished = true;
  };
  while (!Finished) Application().HandleMessage();
  // Closing frees the viewer only in the message loop, so the loop runs until it is gone, and the
  // main form goes last.
  V.Close();
  PumpUntil([] { return Viewers().empty(); });
  Application().FreeForm(Main);
}

}  // namespace
