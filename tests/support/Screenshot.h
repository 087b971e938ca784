// What a screenshot test does for scripts/screenshots.sh: it shows one
// window, writes the window's crop geometry ("WxH+X+Y") to the file named by
// VESTREL_SHOT_READY once it is painted, and keeps it up until the file
// named by VESTREL_SHOT_DONE exists (a minute at most).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace TestShot {

// Whether the script has given both file names.
inline bool Requested() { return std::getenv("VESTREL_SHOT_READY") && std::getenv("VESTREL_SHOT_DONE"); }

// The geometry, through a file of its own first so that the script never
// reads half of it.
inline void WriteGeometry(const RECT& R) {
  const char* Ready = std::getenv("VESTREL_SHOT_READY");
  if (!Ready) return;
  const std::string Tmp = std::string(Ready) + ".tmp";
  if (FILE* F = std::fopen(Tmp.c_str(), "w")) {
    std::fprintf(F, "%ldx%ld+%ld+%ld\n", R.right - R.left, R.bottom - R.top, R.left, R.top);
    std::fclose(F);
    std::rename(Tmp.c_str(), Ready);
  }
}

// Paints the window now and writes its geometry.
inline void Report(HWND Window) {
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT R;
  GetWindowRect(Window, &R);
  WriteGeometry(R);
}

// The picture is taken (or nobody waits for one).
inline bool Done() {
  const char* D = std::getenv("VESTREL_SHOT_DONE");
  return !D || GetFileAttributesA(D) != INVALID_FILE_ATTRIBUTES;
}

// Ticks of a 25 ms timer while the window is up: the tenth, when
// everything has been painted, reports the window; Step is true once the
// window may go.
struct TTicks {
  int Count = 0;
  bool Step(HWND Window) {
    if (++Count == 10) Report(Window);
    if (Count <= 10) return false;
    return Done() || Count > 10 + 60000 / 25;
  }
};

}  // namespace TestShot
