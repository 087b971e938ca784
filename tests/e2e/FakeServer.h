// The scripted POP3 server (tests/integration/fakepop3.py) for one
// scenario, in its folder under the suite's build folder: a Linux process
// started from here (support/LinuxSide.h). It serves one connection, plays
// its dialogue and writes everything the client sent to its transcript.
// The destructor ends it by its process id if it still runs.
#pragma once

#include <string>

#include "support/LinuxSide.h"

namespace E2E {

class TFakeServer : public TestLinux::TFakePop3 {
 public:
  // Name: the scenario's folder under the suite's build folder; Dialogue:
  // the directives, one a line (see fakepop3.py).
  TFakeServer(const std::string& Name, const std::string& Dialogue);
};

}  // namespace E2E
