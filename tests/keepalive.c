/* Stays alive for the whole test run so that Wine's desktop and services are
   started once, not once per test process. The session script ends it. */
#include <windows.h>

int main(void) {
  for (;;) Sleep(INFINITE);
}
