// The scripted POP3 server (tests/integration/fakepop3.py) for one
// scenario: started from here as a Linux process (Wine starts Linux
// programs given by their Linux path), through a shell that records its
// process id and its port in files of the scenario's own folder. It serves
// one connection, plays its dialogue and writes everything the client sent
// to its transcript. The destructor ends it by its process id if it still
// runs.
#pragma once

#include <string>
#include <vector>

namespace E2E {

class TFakeServer {
 public:
  // Name: the scenario's folder under the suite's build folder; Dialogue:
  // the directives, one a line (see fakepop3.py).
  TFakeServer(const std::string& Name, const std::string& Dialogue);
  ~TFakeServer();
  TFakeServer(const TFakeServer&) = delete;
  TFakeServer& operator=(const TFakeServer&) = delete;

  const std::string& Port() const { return FPort; }
  // True when the server has ended (it ends after its dialogue).
  bool Ended() const;
  bool WaitEnded(unsigned TimeoutMs);
  // The lines the client sent so far ("<eof>" once it closed).
  std::vector<std::string> Transcript() const;

 private:
  std::string FWork;  // Linux path
  std::string FPid, FPort;
};

}  // namespace E2E
