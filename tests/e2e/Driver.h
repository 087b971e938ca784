// The end-to-end driver: drives the real Vestrel.exe from outside, as its
// own process in the same Wine prefix, through what any program may do to
// another one's windows.
//
//   - processes: started with CreateProcess, ended by their handle (so by
//     the id of the process the driver started, never by name);
//   - windows: found by class, caption and process id;
//   - menu commands: WM_COMMAND with the fixed ids of app/VR_Commands.h
//     (menus of another process cannot be read under Wine);
//   - list view rows and the status bar's text: LVM_GETITEMTEXTW and
//     SB_GETTEXTW through memory allocated in the target process (a pointer
//     into the driver's own memory is not carried across);
//   - the tray tip: read from the shell's tooltip of the icon (see TrayTips);
//   - message boxes and dialogs: found by class, their texts read, their
//     buttons clicked (BM_CLICK, posted: the click may open a modal loop);
//   - the registry: read directly, since both programs share the prefix.
//
// Waits poll the other process's windows every few milliseconds up to a
// deadline: there is no event to wait on across processes.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace E2E {

// --- Texts -----------------------------------------------------------------------

std::wstring Widen(const std::string& Utf8);
std::string Narrow(const std::wstring& Text);  // UTF-8, for test messages

// --- Waiting ---------------------------------------------------------------------

// Polls Done every 10 ms until it holds or TimeoutMs passes; returns Done().
bool WaitFor(const std::function<bool()>& Done, DWORD TimeoutMs = 10000);

// --- Processes -------------------------------------------------------------------

// A process the driver started. The destructor ends it (by its handle) if it
// is still running and waits for it.
class TProcess {
 public:
  // Exe: a full path; Args: the rest of the command line.
  explicit TProcess(const std::wstring& Exe, const std::wstring& Args = L"");
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  DWORD Pid() const { return FInfo.dwProcessId; }
  bool Running() const;
  // True when the process ended within TimeoutMs.
  bool Wait(DWORD TimeoutMs);
  DWORD ExitCode() const;
  void Kill();

 private:
  PROCESS_INFORMATION FInfo{};
};

// The folder of the driver's own executable (Vestrel.exe is built beside it).
std::wstring OwnFolder();

// --- Windows ---------------------------------------------------------------------

// Top-level windows of process Pid of class Class (any when nullptr), the
// visible ones only when VisibleOnly.
std::vector<HWND> TopWindows(DWORD Pid, const wchar_t* Class, bool VisibleOnly);
// The first visible such window within TimeoutMs, or nullptr.
HWND WaitWindow(DWORD Pid, const wchar_t* Class, DWORD TimeoutMs = 10000);
// Top-level windows of any process of class Class.
std::vector<HWND> AllTopWindows(const wchar_t* Class);
// True when Window is destroyed or hidden within TimeoutMs.
bool WaitGone(HWND Window, DWORD TimeoutMs = 10000);
bool Visible(HWND Window);

std::wstring ClassOf(HWND Window);
// The window's text (WM_GETTEXT, which the system carries across processes).
std::wstring TextOf(HWND Window);
void SetTextOf(HWND Window, const std::wstring& Text);

// Every descendant of Parent of class Class (case-insensitive), in the order
// of their places on the screen: top to bottom, then left to right.
std::vector<HWND> Descendants(HWND Parent, const wchar_t* Class);
// The descendant button whose caption is Caption, or nullptr.
HWND FindButton(HWND Parent, const std::wstring& Caption);
// Clicks a button the way a user would, without waiting for what follows
// (a posted BM_CLICK).
void Click(HWND Button);
// Posts WM_COMMAND with a menu command id, as a click on the menu item.
void Command(HWND Window, unsigned Id);

// --- Memory of another process ------------------------------------------------------

// A block of memory allocated in the process that owns a window.
class TRemoteBuffer {
 public:
  TRemoteBuffer(HWND Window, SIZE_T Size);
  ~TRemoteBuffer();
  TRemoteBuffer(const TRemoteBuffer&) = delete;
  TRemoteBuffer& operator=(const TRemoteBuffer&) = delete;

  void* Address() const { return FAddress; }
  LPARAM Param(SIZE_T Offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char*>(FAddress) + Offset); }
  void Write(const void* Data, SIZE_T Size, SIZE_T Offset = 0);
  void Read(void* Data, SIZE_T Size, SIZE_T Offset = 0) const;

 private:
  HANDLE FProcess = nullptr;
  void* FAddress = nullptr;
  SIZE_T FSize = 0;
};

// --- Controls ------------------------------------------------------------------------

// The list view: rows of column texts, the selection, column widths.
int ListCount(HWND List);
std::wstring ListText(HWND List, int Item, int SubItem);
std::vector<std::vector<std::wstring>> ListRows(HWND List, int Columns);
// Selects exactly the rows Items (0-based display positions) and focuses the
// first.
void ListSelect(HWND List, const std::vector<int>& Items);
int ListSelectedCount(HWND List);
int ListColumnWidth(HWND List, int Column);

// The status bar's text as shown: the simple text in simple mode, else the
// first panel's.
std::wstring StatusText(HWND StatusBar);

// --- Message boxes ---------------------------------------------------------------------

// The program's own message box (class "VestrelMessageBox").
struct TMessageBox {
  HWND Handle = nullptr;
  std::wstring Caption, Text;
  std::vector<std::wstring> Buttons;  // captions, left to right
};
// The next visible box of Pid within TimeoutMs; Handle is nullptr if none
// came.
TMessageBox WaitMessageBox(DWORD Pid, DWORD TimeoutMs = 10000);
// Presses the box's button with caption Caption and waits until the box is
// gone; false if there is no such button or the box stays.
bool Answer(const TMessageBox& Box, const std::wstring& Caption);

// --- The tray ---------------------------------------------------------------------------

// The tips of the icons in the notification area, as the shell shows them.
// Wine's shell (explorer.exe) keeps one tooltip control per shown icon,
// whose only tool carries the tip: the texts are read from those controls
// (TTM_ENUMTOOLSW / TTM_GETTEXTW through memory in the shell's process).
// The tooltip of a removed icon stays, with an empty tool rectangle: it is
// left out. Only Vestrel puts icons into the test prefix's tray.
std::vector<std::wstring> TrayTips();

// --- The registry ------------------------------------------------------------------------

// Every string value of HKEY_CURRENT_USER\Key by name, as the program wrote
// it; empty when the key does not exist. Values of other types are listed
// with the text "<type N>".
std::map<std::wstring, std::wstring> RegistryValues(const std::wstring& Key);
void DeleteRegistryKey(const std::wstring& Key);
void SetRegistryString(const std::wstring& Key, const std::wstring& Name, const std::wstring& Value);

}  // namespace E2E
