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
  // The image takes the size of its icon whenever the icon changes.
  void SetAutoSize(bool Value);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  void IconChanged();
  HICON FIcon = nullptr;
  TUniqueIcon FOwnedIcon;
  bool FAutoSize = false;
};

// The width and height of an icon's image.
SIZE IconSize(HICON Icon);

}  // namespace Platform
