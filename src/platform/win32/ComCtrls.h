// Common controls: TTrackBar, and TPageControl with its TTabSheet pages.
// (The list view and the status bar of the main window belong here too.)
#pragma once

#include <string_view>
#include <vector>

#include "platform/win32/Control.h"
#include "platform/win32/StdCtrls.h"

namespace Platform {

// A horizontal track bar with ticks below it. OnChange runs when the user
// moves it to another position; SetPosition from the program raises nothing.
class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TWinControl& Parent);
  void SetRange(int Min, int Max);
  int Min() const;
  int Max() const;
  int Position() const;
  void SetPosition(int Value);
  // A tick every Frequency positions.
  void SetFrequency(int Value);
  void SetLineSize(int Value);
  void SetPageSize(int Value);
  TNotifyEvent OnChange;

 protected:
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  int FLastPosition = 0;
};

class TPageControl;

// One page of a page control: a window of our own over the control's
// display area; controls made with it as parent sit on it.
class TTabSheet : public TWinControl {
 public:
  TTabSheet(TPageControl& PageControl, std::string_view Caption);
  TPageControl& PageControl() const { return FPageControl; }

 private:
  TPageControl& FPageControl;
};

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TWinControl& Parent);
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* Page);
  int PageCount() const { return static_cast<int>(FPages.size()); }

  // Used by TTabSheet.
  void AddPage(TTabSheet& Page, std::string_view Caption);
  void RemovePage(TTabSheet& Page);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  void LayOut();
  std::vector<TTabSheet*> FPages;
};

}  // namespace Platform
