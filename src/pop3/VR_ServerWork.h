// VR_ServerWork: one piece of the main window's work with the mail server
// (a check, a fetch, a deletion), in the pattern each of them follows. It
// starts only when no other runs, the owner's busy count being 0, and holds
// the count while it lasts; it has a session of its own; Open and Login
// report their steps; and the session ends with QUIT however the work ends:
// after its steps, after a failure, or when an error escapes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "pop3/VR_POP3.h"

// Where the server is and who logs in, as the settings give them.
struct TServerAccount {
  std::string Host;
  std::string Port;
  int TimeOut = 0;  // seconds, for each blocking step
  int Security = secPort995;
  std::string UserName;
  std::string Password;
};

class TServerWork {
 public:
  // A step reported: its status text (Windows-1251) and code (-1 working,
  // -2 failed, 0 or more the message count).
  using TReport = std::function<void(const std::string& Text, int Code)>;

  // Starts the work when Busy is 0, raising it, and makes its session;
  // otherwise nothing starts and Started() is false. FailText is the status
  // that an error escaping while the session is open leaves behind.
  TServerWork(std::int32_t& Busy, TReport Report, std::string FailText, TEventLoop& Loop = DefaultEventLoop());
  TServerWork(const TServerWork&) = delete;
  TServerWork& operator=(const TServerWork&) = delete;
  // QUIT when the session is still open (its outcome ignored), then the
  // failure text when an error is on its way out, then the busy count
  // drops again.
  ~TServerWork();

  bool Started() const { return FStarted; }
  // The work's session, until Close.
  TPOP3Session& Session() { return *FSession; }

  // Open, then Login, each step reported as working; a failure leaves its
  // text with code -2: a refused certificate and a server without the
  // required STLS have texts of their own, any other failed Open is no
  // connection.
  bool OpenAndLogin(const TServerAccount& Account);

  // QUIT now, and the session is freed; whether the server confirmed it.
  // What follows is no longer the session's: an error after it leaves the
  // status alone. The busy count stays raised until the work ends.
  bool Close();

 private:
  std::int32_t& FBusy;
  TReport FReport;
  std::string FFailText;
  std::unique_ptr<TPOP3Session> FSession;
  bool FStarted = false;
  // Errors already on their way out when the work began.
  int FUncaught = 0;
};
