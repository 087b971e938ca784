/* Stays alive for the whole test run so that Wine's desktop and services are
   started once, by a process whose standard handles lead nowhere, and not by
   a test whose output pipe they would then hold open. Once the desktop is up
   it creates the marker file named by its argument; the session script waits
   for it before the first test starts, and ends this process at the end. */
#include <windows.h>

int main(int argc, char** argv) {
  HWND Desktop = GetDesktopWindow();
  (void)Desktop;
  if (argc > 1) {
    HANDLE Marker = CreateFileA(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (Marker != INVALID_HANDLE_VALUE) CloseHandle(Marker);
  }
  for (;;) Sleep(INFINITE);
}
