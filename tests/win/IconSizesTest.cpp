// The drawn images of the icons for higher DPI: every status icon at 20, 24,
// 32 and 48 pixels and the program icon at 20, 24 and 48 load at that size
// as 32-bit images with alpha (transparent around the mailbox, opaque on
// it), and no two icons share a picture at any size. The 16 x 16 images
// shown at 96 DPI, and the program icon's 32 x 32, are compared with their
// maps by the resource tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The icon's size and colour depth as stored.
void Format(HICON Icon, int& Size, WORD& BitCount) {
  ICONINFO Info{};
  if (!GetIconInfo(Icon, &Info)) return;
  BITMAP Bm{};
  GetObjectW(Info.hbmColor, sizeof Bm, &Bm);
  Size = Bm.bmWidth;
  BitCount = Bm.bmBitsPixel;
  DeleteObject(Info.hbmColor);
  DeleteObject(Info.hbmMask);
}

// The icon drawn at Size over a plain background, as 0x00RRGGBB, top row first.
std::vector<DWORD> Drawn(HICON Icon, int Size, COLORREF Back) {
  BITMAPINFO Bi{};
  Bi.bmiHeader.biSize = sizeof Bi.bmiHeader;
  Bi.bmiHeader.biWidth = Size;
  Bi.bmiHeader.biHeight = -Size;
  Bi.bmiHeader.biPlanes = 1;
  Bi.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HDC Dc = CreateCompatibleDC(nullptr);
  HBITMAP Bmp = CreateDIBSection(Dc, &Bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HGDIOBJ Old = SelectObject(Dc, Bmp);
  HBRUSH Brush = CreateSolidBrush(Back);
  RECT R{0, 0, Size, Size};
  FillRect(Dc, &R, Brush);
  DeleteObject(Brush);
  DrawIconEx(Dc, 0, 0, Icon, Size, Size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  const auto* P = static_cast<const DWORD*>(Bits);
  std::vector<DWORD> Out(P, P + Size * Size);
  for (DWORD& V : Out) V &= 0xFFFFFF;
  SelectObject(Dc, Old);
  DeleteObject(Bmp);
  DeleteDC(Dc);
  return Out;
}

TEST(IconSizes, DrawnImagesLoadAtTheirSizesWithAlphaAndDifferFromEachOther) {
  const std::vector<std::wstring> Status = {L"MBOX0", L"MBOX1", L"MBOX2", L"MBOX3",  L"MBOX4",  L"MBOX5", L"MBOX6",
                                            L"MBOX7", L"MBOX8", L"MBOX9", L"MBOX99", L"MBOX0W", L"MBOX0E"};
  for (const int Want : {20, 24, 32, 48}) {
    std::vector<std::wstring> Names = Status;
    if (Want != 32) Names.push_back(L"MAINICON");
    std::map<std::vector<DWORD>, std::wstring> Seen;
    for (const std::wstring& Name : Names) {
      SCOPED_TRACE(::testing::Message() << std::string(Name.begin(), Name.end()) << " at " << Want);
      auto Icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Name.c_str(), IMAGE_ICON, Want, Want, 0));
      ASSERT_NE(Icon, nullptr);
      int Size = 0;
      WORD BitCount = 0;
      Format(Icon, Size, BitCount);
      EXPECT_EQ(Size, Want) << "an image of its own, not a stretched one";
      EXPECT_EQ(BitCount, 32);
      // Over black and over white: the background shows where the picture
      // is transparent, and nowhere else changes it.
      const std::vector<DWORD> Bits = Drawn(Icon, Want, RGB(0, 0, 0));
      const std::vector<DWORD> OnWhite = Drawn(Icon, Want, RGB(255, 255, 255));
      DestroyIcon(Icon);
      int Clear = 0, Opaque = 0;
      for (std::size_t I = 0; I < Bits.size(); ++I) {
        if (Bits[I] == 0 && OnWhite[I] == 0xFFFFFF) ++Clear;
        if (Bits[I] == OnWhite[I]) ++Opaque;
      }
      EXPECT_GT(Clear, Want) << "transparent around the picture";
      EXPECT_GT(Opaque, Want * Want / 3) << "the picture itself opaque";
      // MBOX0 and the program icon are the same mailbox, as at 16.
      const std::wstring Key = Name == L"MAINICON" ? L"MBOX0" : Name;
      const auto [It, New] = Seen.emplace(Bits, Key);
      EXPECT_TRUE(New || It->second == Key) << "the same picture as another icon";
    }
  }
}

}  // namespace
