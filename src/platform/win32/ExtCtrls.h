// TBevel (an etched line or frame) and TImage (a window of our own that
// paints one icon at its top-left corner, at the icon's own size).
#pragma once

#include "platform/win32/Control.h"
#include "platform/win32/Handles.h"

namespace Platform {

enum class TBevelShape { TopLine, Box };

class TBevel : public TWinControl {
 public:
  explicit TBevel(TWinControl& Parent, TBevelShape Shape = TBevelShape::TopLine);
};

class TImage : public TWinControl {
 public:
  explicit TImage(TWinControl& Parent);
  // A shared icon (LoadIcon of a system or resource icon): not destroyed.
  void SetIcon(HICON Icon);
  // An icon the image takes over and destroys.
  void SetIcon(TUniqueIcon Icon);
  HICON Icon() const { return FIcon; }
  // An icon of the standard size (32 pixels at 96 DPI) from the resources
  // of Instance (the system's when null): the shared one of LoadIcon at 96
  // DPI, an own one at the window's size at another DPI, loaded again when
  // the DPI changes.
  void SetStandardIcon(HINSTANCE Instance, const wchar_t* Resource);
  // The image takes the size of its icon whenever the icon changes.
  void SetAutoSize(bool Value);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  void DpiChanged(UINT OldDpi, UINT NewDpi) override;

 private:
  void IconChanged();
  void LoadStandardIcon();
  HINSTANCE FInstance = nullptr;
  std::wstring FName;  // or a resource number, in FNumber
  WORD FNumber = 0;
  bool FStandard = false;
  HICON FIcon = nullptr;
  TUniqueIcon FOwnedIcon;
  bool FAutoSize = false;
};

// The width and height of an icon's image.
SIZE IconSize(HICON Icon);

}  // namespace Platform
