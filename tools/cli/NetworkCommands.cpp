// This build has no network commands.
#include "NetworkCommands.h"

int RunNetworkCommand(const std::vector<std::string>& Args) {
  (void)Args;
  return -1;
}
