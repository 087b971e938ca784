// VR_POP3: the session through which the main window talks to the mail
// server. One session per piece of work: Open, Login, the requests, Close,
// then it is freed. Every call returns whether it succeeded and never
// raises; each blocking step is limited by the time-out given to Open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "pop3/Pop3Prot.h"

class TPOP3Session {
 public:
  explicit TPOP3Session(TEventLoop& Loop = DefaultEventLoop());
  TPOP3Session(const TPOP3Session&) = delete;
  TPOP3Session& operator=(const TPOP3Session&) = delete;
  // Sends no QUIT: callers call Close first.
  ~TPOP3Session();

  bool Open(const std::string& Host, const std::string& Port, int Timeout);
  // USER, and PASS only when USER was accepted.
  bool Login(const std::string& UserName, const std::string& PassWord);
  // Count (and Size, Text below) receive a value also on failure: what the
  // client last parsed, or the lines of the last TOP/RETR body.
  bool GetMessageCount(int& Count);
  bool GetMessageSize(int MsgNum, int& Size);
  // The header block (TOP n 0) and the whole message (RETR n), each line
  // followed by CR LF.
  bool GetMessageHeader(int MsgNum, std::string& Text);
  bool GetMessageSource(int MsgNum, std::string& Text);
  bool DeleteMessage(int MsgNum);
  // QUIT on a connected session (the server then carries out deletions);
  // nothing after a failed Open.
  bool Close();

  // The client, for its trace.
  TSyncPop3Cli& Client() { return *FClient; }

 private:
  void ClientMessageBegin(TCustomPop3Cli* Sender);
  void ClientMessageLine(TCustomPop3Cli* Sender);
  std::string JoinLines() const;

  std::unique_ptr<TSyncPop3Cli> FClient;
  std::unique_ptr<std::vector<std::string>> FLines;
};
