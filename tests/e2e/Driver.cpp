// The end-to-end driver (see Driver.h).
#include "e2e/Driver.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>

namespace E2E {

// --- Texts -------------------------------------------------------------------------

std::wstring Widen(const std::string& Utf8) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before the
  // call.
  if (Utf8.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so N is
  // exactly the number of UTF-16 units: the four bytes of "Да" give 2.
  const int N = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), W.data(), N);
  return W;
}

std::string Narrow(const std::wstring& Text) {
  if (Text.empty()) return {};
  const int N =
      WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
  // For CP_UTF8 the default-character arguments of both calls have to be null, otherwise the
  // conversion fails.
  std::string S(static_cast<size_t>(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), S.data(), N, nullptr, nullptr);
  return S;
}

// --- Waiting -----------------------------------------------------------------------

bool WaitFor(const std::function<bool()>& Done, DWORD TimeoutMs) {
  // The 64-bit tick count does not wrap around, so the deadline can be compared directly.
  const ULONGLONG End = GetTickCount64() + TimeoutMs;
  for (;;) {
    if (Done()) return true;
    // The condition gets one last look after the deadline, so a change that happened during the
    // final sleep still counts. Done may therefore run twice even with a timeout of 0 and has to
    // tolerate repeated calls.
    if (GetTickCount64() >= End) return Done();
    Sleep(10);
  }
}

// --- Processes ---------------------------------------------------------------------

TProcess::TProcess(const std::wstring& Exe, const std::wstring& Args) {
  // The quotes keep a path with spaces together as the program's first argument. CreateProcessW
  // may write into the command line, which is why it gets the modifiable buffer of Line and not a
  // constant string.
  std::wstring Line = L"\"" + Exe + L"\"";
  if (!Args.empty()) Line += L" " + Args;
  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  if (!CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &FInfo))
    throw std::runtime_error("cannot start " + Narrow(Exe) + ", error " + std::to_string(GetLastError()));
  // Only the process handle is needed later, for waiting, the exit code and killing; it stays open
  // until the destructor.
  CloseHandle(FInfo.hThread);
  FInfo.hThread = nullptr;
}

TProcess::~TProcess() {
  if (!FInfo.hProcess) return;
  // A program still running at this point is ended, so a test that stops halfway leaves no process
  // behind for the next one.
  if (Running()) Kill();
  CloseHandle(FInfo.hProcess);
}

// A timeout of 0 polls: the process handle becomes signaled when the process ends, so WAIT_TIMEOUT
// means it is still running.
bool TProcess::Running() const { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT; }

bool TProcess::Wait(DWORD TimeoutMs) { return WaitForSingleObject(FInfo.hProcess, TimeoutMs) == WAIT_OBJECT_0; }

DWORD TProcess::ExitCode() const {
  // While the process runs, the result is STILL_ACTIVE (259), so the code means something only
  // after Wait has returned true.
  DWORD Code = STILL_ACTIVE;
  GetExitCodeProcess(FInfo.hProcess, &Code);
  return Code;
}

void TProcess::Kill() {
  TerminateProcess(FInfo.hProcess, 99);
  // TerminateProcess only starts the termination; the wait makes sure that the process has really
  // gone before the caller goes on, for at most 10 seconds.
  WaitForSingleObject(FInfo.hProcess, 10000);
}

std::wstring OwnFolder() {
  wchar_t Path[MAX_PATH];
  const DWORD N = GetModuleFileNameW(nullptr, Path, MAX_PATH);
  std::wstring P(Path, N);
  // The result has no trailing separator; callers add their own before a file name.
  return P.substr(0, P.find_last_of(L"\\/"));
}

// --- Windows -----------------------------------------------------------------------

std::wstring ClassOf(HWND Window) {
  wchar_t Name[256];
  const int N = GetClassNameW(Window, Name, 256);
  // A window that has been destroyed meanwhile gives length 0 and so an empty name, which matches
  // no class asked for.
  return std::wstring(Name, static_cast<size_t>(std::max(N, 0)));
}

namespace {

// Window class names are case-insensitive in Windows, so "Edit" and "EDIT" have to compare equal.
bool SameText(const std::wstring& A, const wchar_t* B) { return lstrcmpiW(A.c_str(), B) == 0; }

// Filter and result of one enumeration, handed to the callback through its LPARAM. A Pid of 0 or a
// null Class switches that filter off.
struct TEnumTop {
  DWORD Pid;
  const wchar_t* Class;
  bool VisibleOnly;
  std::vector<HWND> Found;
};

BOOL CALLBACK EnumTop(HWND Window, LPARAM Param) {
  auto& E = *reinterpret_cast<TEnumTop*>(Param);
  DWORD Pid = 0;
  GetWindowThreadProcessId(Window, &Pid);
  // Rejected windows also return TRUE, because FALSE would end the whole enumeration.
  if (E.Pid && Pid != E.Pid) return TRUE;
  if (E.Class && !SameText(ClassOf(Window), E.Class)) return TRUE;
  if (E.VisibleOnly && !IsWindowVisible(Window)) return TRUE;
  E.Found.push_back(Window);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindows(DWORD Pid, const wchar_t* Class, bool VisibleOnly) {
  TEnumTop E{Pid, Class, VisibleOnly, {}};
  EnumWindows(EnumTop, reinterpret_cast<LPARAM>(&E));
  return E.Found;
}

std::vector<HWND> AllTopWindows(const wchar_t* Class) { return TopWindows(0, Class, false); }

HWND WaitWindow(DWORD Pid, const wchar_t* Class, DWORD TimeoutMs) {
  HWND Found = nullptr;
  WaitFor(
      [&] {
        const auto W = TopWindows(Pid, Class, true);
        // EnumWindows goes from the top of the Z order down, so with several matches the topmost
        // one is taken. Found is set anew in each round and is null if the time runs out.
        Found = W.empty() ? nullptr : W.front();
        return Found != nullptr;
      },
      TimeoutMs);
  return Found;
}

bool Visible(HWND Window) { return IsWindow(Window) && IsWindowVisible(Window); }

bool WaitGone(HWND Window, DWORD TimeoutMs) {
  // A hidden window counts as gone just like a destroyed one, so this also works for a main window
  // that merely goes to the tray.
  return WaitFor([&] { return !Visible(Window); }, TimeoutMs);
}

std::wstring TextOf(HWND Window) {
  DWORD_PTR Length = 0;
  // The text is asked for by message because GetWindowTextW does not fetch the text of a control
  // in another process. Windows carries WM_GETTEXT across processes itself, so no remote buffer is
  // needed. A window that hangs gives an empty text after 5 seconds.
  if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &Length)) return {};
  // The size given to WM_GETTEXT includes the terminator, hence one character more than the
  // length.
  std::wstring Text(static_cast<size_t>(Length) + 1, L'\0');
  DWORD_PTR Copied = 0;
  SendMessageTimeoutW(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()), SMTO_NORMAL, 5000,
                      &Copied);
  // Cuts off the terminator and whatever was not filled. If the text changed between the two
  // messages, the smaller count wins; if the second message failed, Copied is still 0 and the
  // result is empty.
  Text.resize(std::min<size_t>(static_cast<size_t>(Copied), static_cast<size_t>(Length)));
  return Text;
}

void SetTextOf(HWND Window, const std::wstring& Text) {
  DWORD_PTR Result = 0;
  SendMessageTimeoutW(Window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()), SMTO_NORMAL, 5000,
                      &Result);
}

namespace {

struct TEnumChild {
  const wchar_t* Class;
  std::vector<HWND> Found;
};

BOOL CALLBACK EnumChild(HWND Window, LPARAM Param) {
  auto& E = *reinterpret_cast<TEnumChild*>(Param);
  // A null Class accepts every descendant.
  if (!E.Class || SameText(ClassOf(Window), E.Class)) E.Found.push_back(Window);
  return TRUE;
}

}  // namespace

std::vector<HWND> Descendants(HWND Parent, const wchar_t* Class) {
  TEnumChild E{Class, {}};
  // EnumChildWindows also visits children of children, so controls nested in panels are found.
  EnumChildWindows(Parent, EnumChild, reinterpret_cast<LPARAM>(&E));
  // Puts the windows in reading order by screen position, top to bottom and then left to right, so
  // that tests can address controls by index. Two buttons at top 400 with left 200 and 100 come
  // out as 100, 200. Windows at the same place keep their enumeration order.
  std::stable_sort(E.Found.begin(), E.Found.end(), [](HWND A, HWND B) {
    RECT Ra{}, Rb{};
    GetWindowRect(A, &Ra);
    GetWindowRect(B, &Rb);
    return Ra.top != Rb.top ? Ra.top < Rb.top : Ra.left < Rb.left;
  });
  return E.Found;
}

// The caption has to match exactly, including the ampersand of an access key: "&Да" is found, "Да"
// is not. Null if there is no such button.
HWND FindButton(HWND Parent, const std::wstring& Caption) {
  for (HWND B : Descendants(Parent, L"Button"))
    if (TextOf(B) == Caption) return B;
  return nullptr;
}

// Posted, not sent: a click may open a modal dialog, and a sent message would not return until
// that dialog closed.
void Click(HWND Button) { PostMessageW(Button, BM_CLICK, 0, 0); }

// A high word of 0 and a null LPARAM make this look like a menu choice. It is posted for the same
// reason as in Click.
void Command(HWND Window, unsigned Id) { PostMessageW(Window, WM_COMMAND, MAKEWPARAM(Id, 0), 0); }

// --- Memory of another process ---------------------------------------------------------

TRemoteBuffer::TRemoteBuffer(HWND Window, SIZE_T Size) : FSize(Size) {
  DWORD Pid = 0;
  GetWindowThreadProcessId(Window, &Pid);
  // Control messages above WM_USER are not carried across processes by Windows, so a pointer in
  // them has to be valid in the control's own process. These rights allow memory to be allocated,
  // written and read there.
  FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Pid);
  if (!FProcess) throw std::runtime_error("cannot open the window's process");
  FAddress = VirtualAllocEx(FProcess, nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!FAddress) {
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // closed here.
    CloseHandle(FProcess);
    throw std::runtime_error("cannot allocate memory in the window's process");
  }
}

TRemoteBuffer::~TRemoteBuffer() {
  // MEM_RELEASE demands a size of 0 and frees the whole allocation.
  VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
  CloseHandle(FProcess);
}

void TRemoteBuffer::Write(const void* Data, SIZE_T Size, SIZE_T Offset) {
  // Offset and Size are in bytes, and the range has to lie within the allocated size.
  if (Offset + Size > FSize || !WriteProcessMemory(FProcess, static_cast<char*>(FAddress) + Offset, Data, Size, nullptr))
    throw std::runtime_error("cannot write the other process's memory");
}

void TRemoteBuffer::Read(void* Data, SIZE_T Size, SIZE_T Offset) const {
  if (Offset + Size > FSize || !ReadProcessMemory(FProcess, static_cast<char*>(FAddress) + Offset, Data, Size, nullptr))
    throw std::runtime_error("cannot read the other process's memory");
}

// --- Controls ------------------------------------------------------------------------------

namespace {

LRESULT Send(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Unlike TextOf, this throws for a missing or hanging window, so a result of 0 is really the
  // control's answer.
  if (!IsWindow(Window)) throw std::runtime_error("no such window");
  DWORD_PTR Result = 0;
  if (!SendMessageTimeoutW(Window, Msg, WParam, LParam, SMTO_NORMAL, 5000, &Result))
    throw std::runtime_error("the window does not answer");
  return static_cast<LRESULT>(Result);
}

// Room for one text in characters, including the terminator.
constexpr int TextChars = 4096;

}  // namespace

int ListCount(HWND List) { return static_cast<int>(Send(List, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring ListText(HWND List, int Item, int SubItem) {
  // One remote block holds the item structure followed directly by the room for the text.
  TRemoteBuffer Buffer(List, sizeof(LVITEMW) + TextChars * sizeof(wchar_t));
  LVITEMW Li{};
  Li.iSubItem = SubItem;
  Li.cchTextMax = TextChars;
  // The control follows this pointer in its own process, so it has to be the remote address behind
  // the structure and not one of ours.
  Li.pszText = reinterpret_cast<wchar_t*>(Buffer.Param(sizeof(LVITEMW)));
  Buffer.Write(&Li, sizeof(Li));
  const auto N = static_cast<size_t>(Send(List, LVM_GETITEMTEXTW, static_cast<WPARAM>(Item), Buffer.Param()));
  // The control returns the length without the terminator; at most 4095 of the 4096 characters can
  // be text.
  std::wstring Text(std::min<size_t>(N, TextChars - 1), L'\0');
  Buffer.Read(Text.data(), Text.size() * sizeof(wchar_t), sizeof(LVITEMW));
  return Text;
}

std::vector<std::vector<std::wstring>> ListRows(HWND List, int Columns) {
  std::vector<std::vector<std::wstring>> Rows;
  const int N = ListCount(List);
  for (int I = 0; I < N; ++I) {
    std::vector<std::wstring> Row;
    // Each cell costs its own remote buffer and messages: 3 rows of 4 columns mean 12 calls of
    // ListText.
    for (int C = 0; C < Columns; ++C) Row.push_back(ListText(List, I, C));
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

void ListSelect(HWND List, const std::vector<int>& Items) {
  TRemoteBuffer Buffer(List, sizeof(LVITEMW));
  LVITEMW Li{};
  Li.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  Li.state = 0;
  Buffer.Write(&Li, sizeof(Li));
  // Item -1 addresses all items: with state 0 under this mask, the old selection and focus are
  // cleared first. An empty Items therefore leaves nothing selected.
  Send(List, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), Buffer.Param());
  bool First = true;
  for (int Item : Items) {
    // Only the first item takes the focus. For {1, 3}, item 1 becomes selected and focused, item 3
    // only selected. An index of -1 in Items would select the whole list, so callers should pass
    // only rows they have found.
    Li.state = LVIS_SELECTED | (First ? LVIS_FOCUSED : 0);
    Li.stateMask = Li.state;
    Buffer.Write(&Li, sizeof(Li));
    Send(List, LVM_SETITEMSTATE, static_cast<WPARAM>(Item), Buffer.Param());
    First = false;
  }
}

int ListSelectedCount(HWND List) { return static_cast<int>(Send(List, LVM_GETSELECTEDCOUNT, 0, 0)); }

int ListColumnWidth(HWND List, int Column) {
  return static_cast<int>(Send(List, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Column), 0));
}

std::wstring StatusText(HWND StatusBar) {
  auto Get = [&](WPARAM Part) {
    // The low word is the length; the high word tells how the part is drawn and has to be masked
    // off.
    const auto Length = static_cast<size_t>(LOWORD(Send(StatusBar, SB_GETTEXTLENGTHW, Part, 0)));
    // SB_GETTEXTW takes no buffer size, so the block has to fit the whole text and its terminator.
    TRemoteBuffer Buffer(StatusBar, (Length + 1) * sizeof(wchar_t));
    Send(StatusBar, SB_GETTEXTW, Part, Buffer.Param());
    std::wstring Text(Length, L'\0');
    Buffer.Read(Text.data(), Length * sizeof(wchar_t));
    return Text;
  };
  // In simple mode the bar shows a single text of its own in place of its parts, which is asked
  // for under SB_SIMPLEID.
  if (!Send(StatusBar, SB_ISSIMPLE, 0, 0)) return Get(0);
  // Some versions of the control answer for the simple text only as part 0.
  std::wstring Text = Get(SB_SIMPLEID);
  return Text.empty() ? Get(0) : Text;
}

// --- Message boxes -------------------------------------------------------------------------

TMessageBox WaitMessageBox(DWORD Pid, DWORD TimeoutMs) {
  TMessageBox Box;
  Box.Handle = WaitWindow(Pid, L"VestrelMessageBox", TimeoutMs);
  // On a timeout the caller gets a box with a null Handle and has to check it before using the
  // rest.
  if (!Box.Handle) return Box;
  Box.Caption = TextOf(Box.Handle);
  for (HWND Label : Descendants(Box.Handle, L"Static")) {
    const std::wstring T = TextOf(Label);
    // Labels without text, such as one that holds an icon, are passed over; of several with text,
    // the lowest one wins.
    if (!T.empty()) Box.Text = T;
  }
  // Descendants sorts by position, so the captions of buttons in one row come left to right.
  for (HWND B : Descendants(Box.Handle, L"Button")) Box.Buttons.push_back(TextOf(B));
  return Box;
}

bool Answer(const TMessageBox& Box, const std::wstring& Caption) {
  HWND Button = FindButton(Box.Handle, Caption);
  if (!Button) return false;
  Click(Button);
  // False if the button is missing or the box is still visible after the wait.
  return WaitGone(Box.Handle);
}

// --- The tray --------------------------------------------------------------------------------

std::vector<std::wstring> TrayTips() {
  std::vector<std::wstring> Tips;
  for (HWND Tip : AllTopWindows(TOOLTIPS_CLASSW)) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(Tip, &Pid);
    // Tooltips of the calling process itself are of no interest.
    if (Pid == GetCurrentProcessId()) continue;
    // Only the shell's tray tooltips: one tool each, on the tray window.
    if (Send(Tip, TTM_GETTOOLCOUNT, 0, 0) != 1) continue;
    TRemoteBuffer Buffer(Tip, sizeof(TTTOOLINFOW) + TextChars * sizeof(wchar_t));
    TTTOOLINFOW Info{};
    // The control recognises the structure by its size, so this has to be set before any message.
    Info.cbSize = sizeof(Info);
    Info.lpszText = reinterpret_cast<wchar_t*>(Buffer.Param(sizeof(TTTOOLINFOW)));
    Buffer.Write(&Info, sizeof(Info));
    const wchar_t Empty = 0;
    // Starts the text area as an empty string, so it is readable even if the control writes
    // nothing there.
    Buffer.Write(&Empty, sizeof(Empty), sizeof(TTTOOLINFOW));
    // Index 0 is the only tool, as the count above has shown. The answer fills in the owner window
    // and identifier that TTM_GETTEXTW needs below to name the tool.
    if (!Send(Tip, TTM_ENUMTOOLSW, 0, Buffer.Param())) continue;
    Buffer.Read(&Info, sizeof(Info));
    // The shell keeps the tooltip of an icon that is gone, with an empty
    // rectangle: only shown icons have a place in the tray.
    if (ClassOf(Info.hwnd) != L"Shell_TrayWnd" || IsRectEmpty(&Info.rect)) continue;
    // The text itself: TTM_GETTEXTW copies at most wParam characters.
    Info.lpszText = reinterpret_cast<wchar_t*>(Buffer.Param(sizeof(TTTOOLINFOW)));
    // The structure goes back with its text pointer set again, since the enumeration may have
    // changed it, and the text area is emptied once more.
    Buffer.Write(&Info, sizeof(Info));
    Buffer.Write(&Empty, sizeof(Empty), sizeof(TTTOOLINFOW));
    Send(Tip, TTM_GETTEXTW, TextChars, Buffer.Param());
    std::wstring Text(TextChars, L'\0');
    Buffer.Read(Text.data(), TextChars * sizeof(wchar_t), sizeof(TTTOOLINFOW));
    // The whole area was read, so the text is cut at its first terminator.
    Text.resize(wcsnlen(Text.c_str(), TextChars));
    Tips.push_back(Text);
  }
  return Tips;
}

// --- The registry ------------------------------------------------------------------------------

std::map<std::wstring, std::wstring> RegistryValues(const std::wstring& Key) {
  std::map<std::wstring, std::wstring> Values;
  HKEY H = nullptr;
  // A missing key gives an empty map, not an error.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, KEY_READ, &H) != ERROR_SUCCESS) return Values;
  for (DWORD I = 0;; ++I) {
    wchar_t Name[256];
    DWORD NameLen = 256, Type = 0, Size = 0;
    // The first call asks for the name, type and data size only, so that the buffer can be sized.
    // It also fails after the last value, which ends the loop.
    if (RegEnumValueW(H, I, Name, &NameLen, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) break;
    std::wstring Data(Size / sizeof(wchar_t) + 1, L'\0');
    DWORD DataSize = static_cast<DWORD>(Data.size() * sizeof(wchar_t));
    // The first call replaced the capacity with the length of the name, so it has to be restored
    // before the second call.
    NameLen = 256;
    RegEnumValueW(H, I, Name, &NameLen, nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &DataSize);
    if (Type == REG_SZ) {
      // The stored size is in bytes and usually includes the terminator: "110" takes 8 bytes,
      // which gives 4 characters, and the loop below removes the last one.
      Data.resize(DataSize / sizeof(wchar_t));
      while (!Data.empty() && Data.back() == L'\0') Data.pop_back();
    } else {
      // Other types appear only as a marker, for example "<type 4>" for a REG_DWORD.
      Data = L"<type " + std::to_wstring(Type) + L">";
    }
    Values[std::wstring(Name, NameLen)] = Data;
  }
  RegCloseKey(H);
  return Values;
}

// Removes the key with its values and subkeys. The result is ignored, so a key that does not exist
// is no error.
void DeleteRegistryKey(const std::wstring& Key) { RegDeleteTreeW(HKEY_CURRENT_USER, Key.c_str()); }

void SetRegistryString(const std::wstring& Key, const std::wstring& Name, const std::wstring& Value) {
  HKEY H = nullptr;
  // Opens the key if it exists and creates it otherwise, so a test can set values before the
  // program has stored any.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &H, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create the registry key");
  // A REG_SZ size is in bytes and has to count the terminator: "110" is written as 8 bytes.
  RegSetValueExW(H, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                 static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(H);
}

}  // namespace E2E
