// Owners of Win32 handles. Each one holds a single handle, frees it with
// itself and cannot be copied, only moved. Window and control wrappers are
// views of an HWND and are not handled here; what they create and must free
// (fonts, icons, brushes, keys, menus) is held by one of these.
//
// Shared handles (LoadIcon/LoadCursor of a system resource, stock objects)
// are never put into an owner: they must not be freed.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <security.h>
#include <wincrypt.h>

#include <utility>

namespace Platform {

template <typename THandleType, typename TTraits>
class TUniqueHandle {
 public:
  TUniqueHandle() = default;
  explicit TUniqueHandle(THandleType Handle) : FHandle(Handle) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& Other) noexcept : FHandle(Other.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  ~TUniqueHandle() { Reset(); }

  THandleType Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != TTraits::Invalid(); }
  THandleType Release() {
    THandleType H = FHandle;
    FHandle = TTraits::Invalid();
    return H;
  }
  void Reset(THandleType Handle = TTraits::Invalid()) {
    if (FHandle != TTraits::Invalid()) TTraits::Free(FHandle);
    FHandle = Handle;
  }

 private:
  THandleType FHandle = TTraits::Invalid();
};

struct TKernelHandleTraits {
  static HANDLE Invalid() { return nullptr; }
  static void Free(HANDLE H) { CloseHandle(H); }
};
// A file from CreateFile, which fails with INVALID_HANDLE_VALUE, not null.
struct TFileTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE H) { CloseHandle(H); }
};
struct TSocketTraits {
  static SOCKET Invalid() { return INVALID_SOCKET; }
  static void Free(SOCKET S) { closesocket(S); }
};
// A window of ours that nothing else destroys (a control's window once its
// object let go of it).
struct TWindowTraits {
  static HWND Invalid() { return nullptr; }
  static void Free(HWND H) { DestroyWindow(H); }
};
// A message-only window: its receiver (GWLP_USERDATA) is detached first, so
// the messages of its destruction never reach an object that is going away.
struct TMessageWindowTraits {
  static HWND Invalid() { return nullptr; }
  static void Free(HWND H) {
    SetWindowLongPtrW(H, GWLP_USERDATA, 0);
    DestroyWindow(H);
  }
};
// A memory device context (CreateCompatibleDC) or a printer's (PrintDlg).
struct TDCTraits {
  static HDC Invalid() { return nullptr; }
  static void Free(HDC H) { DeleteDC(H); }
};
struct TGlobalTraits {
  static HGLOBAL Invalid() { return nullptr; }
  static void Free(HGLOBAL H) { GlobalFree(H); }
};
// A buffer that SSPI allocated (ISC_REQ_ALLOCATE_MEMORY).
struct TContextBufferTraits {
  static void* Invalid() { return nullptr; }
  static void Free(void* H) { FreeContextBuffer(H); }
};
struct TCertificateTraits {
  static PCCERT_CONTEXT Invalid() { return nullptr; }
  static void Free(PCCERT_CONTEXT H) { CertFreeCertificateContext(H); }
};
struct TCertificateChainTraits {
  static PCCERT_CHAIN_CONTEXT Invalid() { return nullptr; }
  static void Free(PCCERT_CHAIN_CONTEXT H) { CertFreeCertificateChain(H); }
};
struct TCertificateStoreTraits {
  static HCERTSTORE Invalid() { return nullptr; }
  static void Free(HCERTSTORE H) { CertCloseStore(H, 0); }
};
struct TKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Free(HKEY H) { RegCloseKey(H); }
};
template <typename TGdi>
struct TGdiTraits {
  static TGdi Invalid() { return nullptr; }
  static void Free(TGdi H) { DeleteObject(H); }
};
struct TIconTraits {
  static HICON Invalid() { return nullptr; }
  static void Free(HICON H) { DestroyIcon(H); }
};
struct TMenuTraits {
  static HMENU Invalid() { return nullptr; }
  static void Free(HMENU H) { DestroyMenu(H); }
};
// A library from LoadLibrary.
struct TModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static void Free(HMODULE H) { FreeLibrary(H); }
};
// An SSPI handle (security context or credentials): a pair of numbers with
// no invalid value, so the owner remembers whether it holds one. A call that
// makes a new handle writes it through Out(); Hold() then says it was made.
template <typename TTraits>
class TUniqueSecHandle {
 public:
  TUniqueSecHandle() = default;
  TUniqueSecHandle(const TUniqueSecHandle&) = delete;
  TUniqueSecHandle& operator=(const TUniqueSecHandle&) = delete;
  ~TUniqueSecHandle() { Reset(); }

  SecHandle* Get() { return &FHandle; }
  explicit operator bool() const { return FHeld; }
  SecHandle* Out() {
    Reset();
    return &FHandle;
  }
  void Hold() { FHeld = true; }
  void Reset() {
    if (FHeld) TTraits::Free(&FHandle);
    FHeld = false;
    FHandle = SecHandle{};
  }

 private:
  SecHandle FHandle{};
  bool FHeld = false;
};
struct TSecurityContextTraits {
  static void Free(CtxtHandle* H) { DeleteSecurityContext(H); }
};
struct TCredentialsTraits {
  static void Free(CredHandle* H) { FreeCredentialsHandle(H); }
};
// A device context from GetDC, given back with ReleaseDC.
struct TWindowDC {
  explicit TWindowDC(HWND Window) : FWindow(Window), FDC(GetDC(Window)) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() {
    if (FDC) ReleaseDC(FWindow, FDC);
  }
  HDC Get() const { return FDC; }

 private:
  HWND FWindow;
  HDC FDC;
};
// Selects an object into a DC and selects the previous one back.
struct TSelectObject {
  TSelectObject(HDC DC, HGDIOBJ Object) : FDC(DC), FOld(SelectObject(DC, Object)) {}
  TSelectObject(const TSelectObject&) = delete;
  TSelectObject& operator=(const TSelectObject&) = delete;
  ~TSelectObject() { SelectObject(FDC, FOld); }

 private:
  HDC FDC;
  HGDIOBJ FOld;
};

using TUniqueKernelHandle = TUniqueHandle<HANDLE, TKernelHandleTraits>;
using TUniqueKey = TUniqueHandle<HKEY, TKeyTraits>;
using TUniqueFont = TUniqueHandle<HFONT, TGdiTraits<HFONT>>;
using TUniqueBrush = TUniqueHandle<HBRUSH, TGdiTraits<HBRUSH>>;
using TUniqueIcon = TUniqueHandle<HICON, TIconTraits>;
using TUniqueMenu = TUniqueHandle<HMENU, TMenuTraits>;
using TUniqueModule = TUniqueHandle<HMODULE, TModuleTraits>;
using TUniqueFile = TUniqueHandle<HANDLE, TFileTraits>;
using TUniqueSocket = TUniqueHandle<SOCKET, TSocketTraits>;
using TUniqueOwnWindow = TUniqueHandle<HWND, TWindowTraits>;
using TUniqueWindow = TUniqueHandle<HWND, TMessageWindowTraits>;
using TUniqueDC = TUniqueHandle<HDC, TDCTraits>;
using TUniqueBitmap = TUniqueHandle<HBITMAP, TGdiTraits<HBITMAP>>;
using TUniqueGlobal = TUniqueHandle<HGLOBAL, TGlobalTraits>;
using TUniqueContextBuffer = TUniqueHandle<void*, TContextBufferTraits>;
using TUniqueCertificate = TUniqueHandle<PCCERT_CONTEXT, TCertificateTraits>;
using TUniqueCertificateChain = TUniqueHandle<PCCERT_CHAIN_CONTEXT, TCertificateChainTraits>;
using TUniqueCertificateStore = TUniqueHandle<HCERTSTORE, TCertificateStoreTraits>;
using TUniqueSecurityContext = TUniqueSecHandle<TSecurityContextTraits>;
using TUniqueCredentials = TUniqueSecHandle<TCredentialsTraits>;

}  // namespace Platform
