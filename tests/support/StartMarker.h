// The first thing the main of a test program does: it tells the Wine
// runner (cmake/wine-run.sh) that the program started. Now and then Wine
// ends a process before the program in it runs; the runner retries only a
// program that failed without this mark, so that every failure of a test
// that did run counts. The runner names the file in VESTREL_STARTED; it is
// unset elsewhere, and then nothing is written.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace TestStart {

inline void MarkStarted() {
  const char* Path = std::getenv("VESTREL_STARTED");
  if (!Path || !*Path) return;
  if (std::FILE* File = std::fopen(Path, "wb")) {
    std::fputs("started\n", File);
    std::fclose(File);
  }
}

}  // namespace TestStart
