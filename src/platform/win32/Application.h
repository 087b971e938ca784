// TApplication: the one application object of the process (Application()).
//
// It owns a hidden top-level window of its own (Handle): the owner of every
// form but the main one, the window that system broadcasts reach, the owner
// window of context menus, and the window a hook can watch (HookMainWindow).
// The main form (the first one made with CreateForm) stands on the task bar
// by itself.
//
// The loop: Run dispatches one message at a time until Terminated; forms run
// their modal loops with HandleMessage. Every message taken from the queue
// first goes to the form it is for (its keyboard handling: OnKeyDown, Tab,
// Enter and Esc, accelerators), see TForm::PreTranslate.
//
// The terminating flag is the event loop's (platform/win32/EventLoop.h):
// Terminate sets it and posts WM_QUIT, which also ends a menu or a system
// dialog that runs its own loop; blocking waits of the POP3 client see the
// same flag.
//
// A program's main block:
//   Application().SetTitle(...);
//   Application().CreateForm<TMainForm>();   // the first one is the main form
//   Application().Run();
//   Application().DestroyForms();            // its forms go while all is whole
//
// Errors: every handler that a window procedure or a timer calls is guarded;
// what escapes goes to HandleException, which calls OnException or, without
// one, shows the error in a plain system message box. EAbort is the silent
// abort signal and is dropped without a word.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorName.h"
#include "platform/win32/Control.h"

namespace Platform {

class TForm;

// The silent abort signal: ends an operation without an error message.
class EAbort : public std::runtime_error, public TNamedError {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

class TApplication final : private TWinControl {
 public:
  TApplication();
  ~TApplication() override;

  HWND Handle() const { return TWinControl::Handle(); }

  // The task bar text of the application (the main form has its own caption).
  std::string Title() const { return FTitle; }
  void SetTitle(std::string_view Value);
  // Name of the help file, kept for a help command.
  std::string HelpFile;
  // The application's icon: "MAINICON" of the program's resources, else the
  // system's application icon. Shared: never destroyed.
  HICON Icon() const { return FIcon; }

  // Dispatches one message at a time until Terminated, showing the main form
  // first when ShowMainForm is set.
  void Run();
  bool ShowMainForm = true;
  // Dispatches every pending message and returns.
  void ProcessMessages();
  // Dispatches one message, waiting for it when none is pending.
  void HandleMessage();
  void Terminate();
  bool Terminated() const;

  // Forms the application owns are destroyed with it, last made first.
  template <typename TFormClass, typename... TArgs>
  TFormClass& CreateForm(TArgs&&... Args) {
    auto Form = std::make_unique<TFormClass>(std::forward<TArgs>(Args)...);
    TFormClass& Ref = *Form;
    AdoptForm(std::move(Form));
    return Ref;
  }
  // Takes over a form; the first one adopted becomes the main form. Its
  // creation handler (TForm::DoCreate) runs here, guarded: an error there is
  // reported through HandleException and the form stays.
  TForm& AdoptForm(std::unique_ptr<TForm> Form);
  // Destroys an owned form now (not from inside its own handlers: use
  // TForm::Release there).
  void FreeForm(TForm& Form);
  bool OwnsForm(const TForm& Form) const;
  void DestroyForms();
  TForm* MainForm() const { return FMainForm; }
  // Every existing form, owned or not, in the order they were made.
  const std::vector<TForm*>& Forms() const { return FForms; }
  // The form that was active last (nullptr when none is).
  TForm* ActiveForm() const;

  // The hint of the highlighted menu item ("" when no menu is open).
  const std::string& Hint() const { return FHint; }
  void SetHint(std::string_view Value);
  std::function<void(TApplication& Sender)> OnHint;

  std::function<void(const std::exception& E)> OnException;
  void HandleException(std::exception_ptr Error);
  // The platform's own error display.
  void ShowException(const std::exception& E);

  // A hook on the messages of the application's window; returning true
  // means handled (Result is returned to the sender).
  using THook = std::function<bool(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result)>;
  int HookMainWindow(THook Hook);
  void UnhookMainWindow(int Id);

  // Restores the main form when it is minimised.
  void Restore();
  // Brings the application to the front: the running modal form, else the
  // last active form, else the main form, when visible.
  void BringToFront();

  // The forms' default font: 8-point "MS Sans Serif" (or the system's
  // substitute for it), Cyrillic character set.
  std::shared_ptr<TFont> DefaultFont();

  // Used by TForm.
  void AddForm(TForm& Form);
  void RemoveForm(TForm& Form);
  void ScheduleRelease(TForm& Form);
  void NoteActive(TForm* Form) { FActive = Form; }
  void NoteModal(TForm* Form, bool Entering);
  bool PreTranslate(MSG& Message);

 private:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
  void DoReleases();

  std::string FTitle;
  HICON FIcon = nullptr;
  std::string FHint;
  std::vector<TForm*> FForms;
  std::vector<std::unique_ptr<TForm>> FOwned;
  std::vector<TForm*> FPendingRelease;
  std::vector<TForm*> FModalStack;
  TForm* FMainForm = nullptr;
  TForm* FActive = nullptr;
  std::map<int, THook> FHooks;
  int FNextHook = 1;
  std::shared_ptr<TFont> FDefaultFont;
};

// The application object, made on first use.
TApplication& Application();

}  // namespace Platform
