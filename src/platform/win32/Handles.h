// Owners of Win32 handles. Each one holds a single handle, frees it with
// itself and cannot be copied, only moved. Window and control wrappers are
// views of an HWND and are not handled here; what they create and must free
// (fonts, icons, brushes, keys, menus) is held by one of these.
//
// Shared handles (LoadIcon/LoadCursor of a system resource, stock objects)
// are never put into an owner: they must not be freed.
#pragma once

#include <windows.h>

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

}  // namespace Platform
