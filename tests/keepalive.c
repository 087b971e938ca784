/* Stays alive for the whole test run so that Wine's desktop and services are
   started once, not once per test process. The session script ends it.
   Asking for the desktop window starts the desktop process now, with this
   process's standard handles (/dev/null): started later by a test, it would
   inherit the test's output pipes and hold them open after the test ends. */
#include <windows.h>

int main(void) {
  GetDesktopWindow();
  for (;;) Sleep(INFINITE);
}
