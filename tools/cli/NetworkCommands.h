// The subcommands of vestrel-cli that talk to a POP3 server. They exist in
// the Windows build only; elsewhere RunNetworkCommand knows none of them.
#pragma once

#include <string>
#include <vector>

// Runs the subcommand Args[0] with its arguments Args[1..] if it is a
// network command and returns the exit code of the program; returns -1 if
// Args[0] is not a network command (Args is never empty). Standard input
// and output are already in binary mode when it is called.
int RunNetworkCommand(const std::vector<std::string>& Args);
