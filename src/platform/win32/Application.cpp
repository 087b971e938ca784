// TApplication.
#include "platform/win32/Application.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/win32/EventLoop.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Text.h"

namespace Platform {

namespace {

// Posted to the application's window: free the released forms.
constexpr UINT WM_APP_RELEASE = WM_APP + 0x100;

}  // namespace

TApplication::TApplication() : TWinControl(nullptr) {
  // The loop is made first so that it outlives this object.
  TWin32EventLoop& Loop = Win32EventLoop();
  // Registers the window classes of the common controls. This has to come before any of them is
  // created, as the track bar and the page control are made from these classes.
  INITCOMMONCONTROLSEX Classes{sizeof(Classes), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                                    ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Classes);
  // A hidden top-level window (not a message-only one: system broadcasts
  // must reach it).
  CreateOwnWindow(L"VestrelApplication", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, nullptr, 0, 0, 0, 0);
  FIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  if (!FIcon) FIcon = LoadIconW(nullptr, IDI_APPLICATION);
  Perform(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon));
  // Both callbacks capture this object, and the loop lives longer than it does, so the destructor
  // has to clear them.
  Loop.OnPreTranslate = [this](MSG& Message) { return PreTranslate(Message); };
  Loop.OnException = [this](std::exception_ptr Error) { HandleException(std::move(Error)); };
}

// The forms go in the destructor body, while the form lists and the window are still there for
// them to use.
TApplication::~TApplication() {
  DestroyForms();
  Win32EventLoop().OnPreTranslate = nullptr;
  Win32EventLoop().OnException = nullptr;
}

void TApplication::SetTitle(std::string_view Value) {
  FTitle = Value;
  SetText(Value);
}

// The flag is tested before the first message is taken, so a Terminate called while the forms were
// being made ends Run without dispatching anything.
void TApplication::Run() {
  if (ShowMainForm && FMainForm) FMainForm->Show();
  while (!Terminated()) HandleMessage();
}

void TApplication::ProcessMessages() { Win32EventLoop().ProcessMessages(); }

void TApplication::HandleMessage() {
  MSG Message;
  if (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    Win32EventLoop().DispatchOne(Message);
    return;
  }
  // After the wait this returns without dispatching. The caller's loop comes round again, tests
  // its own end condition and takes the message on the next call.
  Win32EventLoop().WaitForMessage(TEventLoop::Infinite);
}

void TApplication::Terminate() {
  Win32EventLoop().Terminate();
  // Also ends a menu or a system dialog that runs a loop of its own.
  PostQuitMessage(0);
}

bool TApplication::Terminated() const { return Win32EventLoop().Terminated(); }

TForm& TApplication::AdoptForm(std::unique_ptr<TForm> Form) {
  TForm& Ref = *Form;
  FOwned.push_back(std::move(Form));
  // RemoveForm clears FMainForm when the main form goes, so the next form adopted after that
  // becomes the main one.
  if (!FMainForm) {
    FMainForm = &Ref;
    Ref.BecomeMain();
  }
  try {
    Ref.DoCreate();
  } catch (...) {
    HandleException(std::current_exception());
  }
  return Ref;
}

bool TApplication::OwnsForm(const TForm& Form) const {
  return std::any_of(FOwned.begin(), FOwned.end(), [&](const auto& F) { return F.get() == &Form; });
}

void TApplication::FreeForm(TForm& Form) {
  auto It = std::find_if(FOwned.begin(), FOwned.end(), [&](const auto& F) { return F.get() == &Form; });
  if (It == FOwned.end()) return;
  // The form leaves FOwned before its destructor runs. Code called from the destructor then finds
  // a consistent list, and OwnsForm already answers false for this form.
  std::unique_ptr<TForm> Doomed = std::move(*It);
  FOwned.erase(It);
  Doomed.reset();
}

void TApplication::DestroyForms() {
  // The list is read afresh on each round, so a form whose destructor frees or adds other forms
  // does not upset the loop. Forms made as A, B, C go as C, B, A.
  while (!FOwned.empty()) {
    std::unique_ptr<TForm> Doomed = std::move(FOwned.back());
    FOwned.pop_back();
    Doomed.reset();
  }
}

TForm* TApplication::ActiveForm() const { return FActive; }

void TApplication::AddForm(TForm& Form) { FForms.push_back(&Form); }

// Drops every plain pointer to the form, so none is left dangling. Erasing an absent form does
// nothing. FOwned is not touched here: FreeForm and DestroyForms take care of that.
void TApplication::RemoveForm(TForm& Form) {
  std::erase(FForms, &Form);
  std::erase(FPendingRelease, &Form);
  std::erase(FModalStack, &Form);
  if (FActive == &Form) FActive = nullptr;
  if (FMainForm == &Form) FMainForm = nullptr;
}

void TApplication::ScheduleRelease(TForm& Form) {
  Form.Hide();
  // Only a form the application owns can be freed by it; any other one has
  // an owner that frees it.
  if (!OwnsForm(Form)) return;
  if (std::find(FPendingRelease.begin(), FPendingRelease.end(), &Form) == FPendingRelease.end())
    FPendingRelease.push_back(&Form);
  // Posted, not sent, so the handler that asked for the release is not running inside the form's
  // destruction. Two requests for one form leave one list entry and two messages; the second
  // message finds the list empty.
  PostMessageW(Handle(), WM_APP_RELEASE, 0, 0);
}

void TApplication::DoReleases() {
  std::vector<TForm*> Doomed;
  // The swap empties the list first, so a release requested while these forms are being freed goes
  // into a new list and is handled by its own message.
  Doomed.swap(FPendingRelease);
  for (TForm* F : Doomed) FreeForm(*F);
}

void TApplication::NoteModal(TForm* Form, bool Entering) {
  // The innermost modal form is at the back, where BringToFront looks. Leaving removes the form
  // wherever it stands in the stack.
  if (Entering) FModalStack.push_back(Form);
  else std::erase(FModalStack, Form);
}

void TApplication::SetHint(std::string_view Value) {
  // OnHint fires only on a real change, and after the new text is stored, so the handler can read
  // it through Hint().
  if (Value == FHint) return;
  FHint = Value;
  if (OnHint) OnHint(*this);
}

void TApplication::HandleException(std::exception_ptr Error) {
  auto Report = [this](const std::exception& E) {
    try {
      if (OnException) OnException(E);
      else ShowException(E);
    } catch (...) {
      // An error while reporting an error is dropped.
    }
  };
  // Rethrowing is how the stored error is sorted by type. EAbort must be caught before
  // std::exception, its base, or it would be reported. Error must not be null.
  try {
    std::rethrow_exception(Error);
  } catch (const EAbort&) {
  } catch (const std::exception& E) {
    Report(E);
  } catch (...) {
    Report(std::runtime_error("Unknown error"));
  }
}

void TApplication::ShowException(const std::exception& E) {
  MessageBoxW(GetActiveWindow(), ToWide(E.what()).c_str(), ToWide(FTitle).c_str(), MB_OK | MB_ICONERROR);
}

int TApplication::HookMainWindow(THook Hook) {
  // Numbers start at 1 and are not given out again, so an old one cannot remove a newer hook. The
  // map is ordered by number, so hooks run in the order they were added.
  const int Id = FNextHook++;
  FHooks[Id] = std::move(Hook);
  return Id;
}

void TApplication::UnhookMainWindow(int Id) { FHooks.erase(Id); }

void TApplication::Restore() {
  if (FMainForm && FMainForm->Minimized()) ShowWindow(FMainForm->Handle(), SW_RESTORE);
}

void TApplication::BringToFront() {
  TForm* Target = nullptr;
  if (!FModalStack.empty()) Target = FModalStack.back();
  else if (FActive && IsWindowVisible(FActive->Handle())) Target = FActive;
  else Target = FMainForm;
  if (Target && IsWindowVisible(Target->Handle())) SetForegroundWindow(Target->Handle());
}

std::shared_ptr<TFont> TApplication::DefaultFont() {
  if (!FDefaultFont) FDefaultFont = TFont::FromPoints("MS Sans Serif", 8, RUSSIAN_CHARSET);
  return FDefaultFont;
}

bool TApplication::PreTranslate(MSG& Message) {
  if (!Message.hwnd) return false;
  // GA_ROOT climbs from a child control to its top-level window, so a key meant for an edit box
  // reaches the form around it. A window that is not a TForm gives nullptr, and the result is
  // false.
  auto* Form = dynamic_cast<TForm*>(FromHandle(GetAncestor(Message.hwnd, GA_ROOT)));
  return Form && Form->PreTranslate(Message);
}

LRESULT TApplication::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (!FHooks.empty()) {
    // A copy: a hook may remove itself.
    const auto Hooks = FHooks;
    // Hooks come before the window's own handling, and the first one that returns true ends the
    // round. Because of the copy, a hook removed during the round still gets this message, and one
    // added then waits for the next.
    for (const auto& Entry : Hooks) {
      LRESULT Result = 0;
      if (Entry.second && Entry.second(Msg, WParam, LParam, Result)) return Result;
    }
  }
  switch (Msg) {
    case WM_APP_RELEASE: DoReleases(); return 0;
    // The close request is passed to the main form and not to the default handling, which would
    // destroy this hidden window.
    case WM_CLOSE:
      if (FMainForm) FMainForm->Close();
      return 0;
    default: return TWinControl::WndProc(Msg, WParam, LParam);
  }
}

TApplication& Application() {
  static TApplication App;
  return App;
}

}  // namespace Platform
