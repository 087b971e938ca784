// TTlsSocket: a TWSocket that can switch its session to TLS, built on the
// system's own TLS (Schannel, through SSPI) and its certificate store.
//
// It wraps the plain socket and passes everything through until StartTls.
// From then on it reads the records from the plain socket, runs the
// handshake, decrypts into a buffer of its own and offers the plain bytes to
// the owner with the same level-triggered OnDataAvailable; SendStr encrypts.
// Records split across receptions, several records in one, renegotiation
// (and the post-handshake messages of TLS 1.3) and the peer's close notify
// are handled here; the owner only ever sees plain bytes. Only TLS 1.2 and
// later are asked for (see TlsCredentialsForm).
//
// The server's certificate is checked by the program, not left to Schannel:
// the chain that the system builds must carry no error at all (untrusted or
// missing root, partial chain, expired, wrong usage), and the SSL policy
// must accept it for the name the user typed. Either failing ends the
// session before the owner could send a byte.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/HeldBytes.h"
#include "platform/WSocket.h"
#include "platform/win32/EventLoop.h"

namespace Platform {

// What a certificate check found: 0 when the chain is trusted and names the
// server, else one of the certificate codes of WSocket.h. TrustStatus and
// PolicyError are the system's own findings.
struct TCertificateVerdict {
  std::uint16_t Error = 0;
  DWORD TrustStatus = 0;
  DWORD PolicyError = 0;
};

// Checks the certificate (with the intermediates in its store) for
// ServerName, a DNS name or a dotted address.
TCertificateVerdict VerifyServerCertificate(PCCERT_CONTEXT Certificate, const std::wstring& ServerName);

// Which form of client credentials the system took (TLS 1.2 and later
// only, either way): SchCredentials, the newer one with TLS 1.0 and 1.1
// disabled, or SchannelCred, the older one with TLS 1.2 enabled; None
// until credentials were acquired.
enum class TTlsCredentialsForm : std::uint8_t { None, SchCredentials, SchannelCred };
TTlsCredentialsForm TlsCredentialsForm();

// Does once, ahead of the first session, what the system's TLS and its
// certificate checks otherwise do in the first session of the process:
// acquires the process's client credentials (which every TTlsSocket shares)
// and makes the chain engine load its certificate stores. Optional: without
// it the first session does the same.
void PrepareTls();

class TTlsSocket final : public TWSocket, private TWindowReceiver {
 public:
  explicit TTlsSocket(std::unique_ptr<TWSocket> Inner);
  ~TTlsSocket() override;

  void DnsLookup(const std::string& HostName) override;
  void CancelDnsLookup() override;
  void Connect() override;
  void SendStr(const std::string& Data) override;
  int Receive(void* Buffer, int Length) override;
  void Close() override;
  void Abort() override;
  TSocketState State() const override { return FInner->State(); }
  void ProcessMessages() override { FInner->ProcessMessages(); }
  bool ProcessMessage() override { return FInner->ProcessMessage(); }
  bool QuitReceived() const override { return FInner->QuitReceived(); }
  std::string ErrorText(int Error) const override { return FInner->ErrorText(Error); }
  void StartTls(const std::string& ServerName) override;
  bool Secure() const override { return FMode == TMode::Secure || FMode == TMode::Renegotiating; }

  // The last certificate check of this socket (for the trace and the tests).
  const TCertificateVerdict& LastVerdict() const { return FVerdict; }

 private:
  enum class TMode : std::uint8_t {
    Plain,          // no TLS: everything passes through
    Handshake,      // StartTls ran, the handshake is under way
    Secure,         // records carry the owner's data
    Renegotiating,  // a handshake inside the session; the owner's sends wait
  };

  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

  void InnerLookupDone(std::uint16_t Error);
  void InnerConnected(std::uint16_t Error);
  void InnerData(std::uint16_t Error);
  void InnerSent(std::uint16_t Error);
  void InnerClosed(std::uint16_t Error);

  // Reads once from the plain socket and works on the records; false when
  // the session ended meanwhile.
  bool ReadRecords(std::uint32_t Session);
  // ReadRecords, then the plain bytes to the owner.
  void ReadAndOffer();
  // The handshake over the records held (Hello: the server asked for a new
  // one and the first call gets no input); false when it failed or the
  // session ended.
  bool Handshake(std::uint32_t Session, bool Hello);
  bool HandshakeDone(std::uint32_t Session);
  // Back to Secure after a renegotiation (done or declined): the owner's
  // held bytes go out.
  bool ResumeAfterRenegotiation(std::uint32_t Session);
  // Decrypts the complete records held into the plain buffer; false when
  // the session ended.
  bool Decrypt(std::uint32_t Session);
  bool OfferPlain(std::uint32_t Session);
  std::string Encrypt(const char* Data, std::size_t Size);
  void SendToken(const SecBuffer& Token);
  // The handshake failed: the session ends at once, quietly, and
  // OnTlsDone(Error) reports it (from the dispatch when Posted).
  void FailHandshake(std::uint16_t Error, bool Posted);
  // A fault inside the secure session: it ends, OnSessionClosed(Error).
  void Break(std::uint16_t Error);
  void SendCloseNotify();
  void ResetTls();
  std::size_t PlainHeld() const { return FPlain.Size(); }
  // The records held but their last Rest bytes are worked on.
  void ConsumeCipher(std::size_t Rest);

  std::unique_ptr<TWSocket> FInner;
  TUniqueWindow FWindow;
  TMode FMode = TMode::Plain;
  std::uint32_t FSession = 1;  // changes whenever TLS state is reset
  std::wstring FServerName;
  CredHandle* FCredentials = nullptr;  // the process's, while TLS runs
  TUniqueSecurityContext FContext;
  SecPkgContext_StreamSizes FSizes{};
  THeldBytes FCipher;  // records received and not yet worked on
  std::size_t CipherHeld() const { return FCipher.Size(); }
  THeldBytes FPlain;  // decrypted bytes for the owner
  std::uint64_t FDelivered = 0;
  std::string FWaitingSend;  // the owner's bytes held during a renegotiation
  bool FPeerEnded = false;   // the peer's close notify arrived
  bool FOfferPosted = false;
  bool FReadDeferred = false;      // a notice of the plain socket left unread
  bool FReadPosted = false;        // WM_TLS_READ is queued
  bool FQuiet = false;             // ending the plain session ourselves, unreported
  bool FOwnerClosing = false;      // inside Close/Abort
  bool FInnerSentWatched = false;  // the inner socket's OnDataSent is ours
  TCertificateVerdict FVerdict;
};

}  // namespace Platform
