// The Dovecot of the end-to-end suite, as the scenarios see it: its port,
// user and password (from the fixture.state that tests/integration/dovecot.py
// writes), and its Maildir, reached through Wine's drive Z: (the Linux root).
// A scenario replaces the whole mailbox before it starts the program, and
// delivers new mail the way a mail server does: written into tmp/, then
// moved into new/.
#pragma once

#include <string>
#include <vector>

namespace E2E {

class TMailbox {
 public:
  // The server whose folder (a Linux path) is in VESTREL_E2E_DOVECOT;
  // throws when there is none.
  TMailbox();

  const std::string& Port() const { return FPort; }
  const std::string& User() const { return FUser; }
  const std::string& Password() const { return FPassword; }

  // Empties the Maildir, then delivers Messages in this order (the server
  // numbers them 1, 2, ... in the order of their file names).
  void Reset(const std::vector<std::string>& Messages);
  // Delivers one more message (it becomes the last).
  void Deliver(const std::string& Message);
  // The message files now in the Maildir (cur/ and new/), as their contents,
  // in message order.
  std::vector<std::string> Messages() const;
  // The lines of the server's log since the last Reset that report the end
  // of a session: "Disconnected: Logged out ... del=D/N" after a QUIT, or
  // "Disconnected: Aborted login ... (auth failed ...)" after a refused
  // login.
  std::vector<std::string> Sessions() const;
  // The lines of the server's log since the last Reset that contain Text
  // (for instance the logins: "Login: user=<...>, ..., TLS, ..." over TLS).
  std::vector<std::string> LogLines(const std::string& Text) const;

 private:
  std::wstring FMaildir;  // Z:\...\Maildir
  std::wstring FLogDir;
  std::string FPort, FUser, FPassword;
  int FNext = 0;
  size_t FLogStart = 0;  // lines of the log before the last Reset
};

// Mail texts for the scenarios, in the code pages they are sent in.
std::string ToCodePage(const std::wstring& Text, unsigned CodePage);
std::string Base64(const std::string& Bytes);
// An RFC 2047 style encoded word ("B" encoding) of Text in CodePage.
std::string EncodedWord(const std::wstring& Text, unsigned CodePage, const char* Charset);

}  // namespace E2E
