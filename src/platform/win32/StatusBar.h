// TStatusBar: the status bar at the bottom of a form (aligned to the bottom
// edge, with a size grip). In simple mode it shows one text across its whole
// width (SimpleText); otherwise its panels, the last of which stretches to
// the right edge.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Control.h"

namespace Platform {

class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TWinControl& Parent);

  bool SimplePanel() const { return FSimple; }
  void SetSimplePanel(bool Value);
  const std::string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(std::string_view Value);

  // Appends a panel of that width (the last one stretches); Bevel false
  // draws it without a border.
  void AddPanel(int Width, bool Bevel = true);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  std::string PanelText(int Index) const;
  void SetPanelText(int Index, std::string_view Value);

  // The text the bar shows now: the simple text in simple mode, else the
  // first panel's text (as the control reports it).
  std::string ShownText() const;

 protected:
  void DpiChanged(UINT OldDpi, UINT NewDpi) override;

 private:
  struct TPanel {
    int Width;
    bool Bevel;
    std::string Text;
  };
  void ApplyParts();
  void ApplyPanelText(int Index);

  bool FSimple = false;
  std::string FSimpleText;
  std::vector<TPanel> FPanels;
};

}  // namespace Platform
