// TWSocket: the asynchronous TCP socket that the POP3 client talks through.
//
// This header is the whole contract between the portable client and the
// socket. The Win32 implementation (Winsock with window-message
// notifications) lives in platform/win32; the tests use a scripted double.
// A socket is created by TEventLoop::CreateSocket() and belongs to the thread
// of that loop: every call is made on that thread, and every event is fired
// on it, either inside the call that causes it (where said below) or later
// from the loop's message dispatch (TEventLoop::ProcessMessages, or this
// socket's own ProcessMessages).
//
// Events are plain std::function members set by the owner. An event that is
// empty is simply not fired. Handlers may call back into the socket (Receive,
// Close, Abort, SendStr...) and may dispatch messages themselves, so the
// implementation must be re-entrant: it fires no event while its own state
// is half updated, and it tolerates the handler closing the socket.
//
// Error codes are Winsock's (16-bit values are enough):
//   0      success
//   10004  WSAEINTR: the lookup was cancelled (CancelDnsLookup); also used
//          for "closed by our own Abort/Close while connecting"
//   10053  WSAECONNABORTED, 10054 WSAECONNRESET: the session broke
//   10060  WSAETIMEDOUT: the connect timed out
//   10061  WSAECONNREFUSED: nobody listens on that port
//   11001  WSAHOST_NOT_FOUND, 11002 WSATRY_AGAIN, 11004 WSANO_DATA: lookup
//   12037, 12038, 12045, 12055  the server's certificate was refused (see
//          IsCertificateError); 12157 the TLS handshake failed (codes as the
//          system's internet layer numbers the same failures)
// WSocketErrorDesc() below gives the text for a code.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ErrorName.h"

class TWSocket;

// Sender and error code of a socket event.
using TWSocketEvent = std::function<void(TWSocket* Sender, std::uint16_t Error)>;

// Raised by socket calls that cannot even start (empty host name, a port or
// protocol that cannot be converted, a call in the wrong state).
class ESocketException : public std::runtime_error, public Platform::TNamedError {
 public:
  explicit ESocketException(const std::string& Msg) : std::runtime_error(Msg) {}
  const char* ClassName() const noexcept override { return "ESocketException"; }
};

enum class TSocketState : std::uint8_t {
  wsClosed,      // no session: never connected, connect failed, or closed
  wsConnecting,  // Connect() started, OnSessionConnected not yet fired
  wsConnected,   // the session is open
};

// Completion codes of StartTls besides the socket's own.
constexpr std::uint16_t WSocketCertDateInvalid = 12037;  // expired or not yet valid
constexpr std::uint16_t WSocketCertNameInvalid = 12038;  // names another host
constexpr std::uint16_t WSocketCertUntrusted = 12045;    // no trusted root, partial or self-signed chain
constexpr std::uint16_t WSocketCertInvalid = 12055;      // any other fault of the chain
constexpr std::uint16_t WSocketTlsFailed = 12157;        // the handshake or a record failed

// True for the codes that say the server's certificate was refused.
constexpr bool IsCertificateError(int Error) {
  return Error == WSocketCertDateInvalid || Error == WSocketCertNameInvalid || Error == WSocketCertUntrusted ||
         Error == WSocketCertInvalid;
}

// A short English phrase for a Winsock error code, e.g. "Connection refused"
// for 10061; "Unknown error" for a code it does not know. Portable.
std::string WSocketErrorDesc(int Error);

class TWSocket {
 public:
  TWSocket() = default;
  TWSocket(const TWSocket&) = delete;
  TWSocket& operator=(const TWSocket&) = delete;

  // Destruction ends an open session (like Abort) and cancels a running
  // lookup, but fires NO event: the owner may be half destroyed. Pending
  // notifications of this socket are dropped.
  virtual ~TWSocket() = default;

  // Where Connect() goes. The owner changes them only while the socket is
  // closed. Addr is a dotted IPv4 address (normally DnsResult), Port a
  // decimal port number or a service name ("pop3" is 110, "pop3s" 995),
  // Proto "tcp".
  std::string Addr;
  std::string Port;
  std::string Proto = "tcp";

  // The dotted IPv4 address found by the last successful DnsLookup; set
  // before OnDnsLookupDone fires with error 0.
  std::string DnsResult;

  // Starts looking up HostName; the result is reported once by
  // OnDnsLookupDone(Error): 0 with DnsResult set, or the lookup's error code.
  // - A dotted numeric address is not looked up: OnDnsLookupDone(0) fires
  //   inside this call, before it returns.
  // - Otherwise the lookup runs asynchronously and OnDnsLookupDone fires
  //   later, from the message dispatch, never inside this call.
  // - An empty HostName raises ESocketException; no event fires.
  // At most one lookup runs at a time; starting another while one runs
  // raises ESocketException.
  virtual void DnsLookup(const std::string& HostName) = 0;

  // Cancels a running lookup: OnDnsLookupDone(10004) fires inside this call,
  // before it returns, and the lookup's real result is never reported. Does
  // nothing (fires nothing) when no lookup runs.
  virtual void CancelDnsLookup() = 0;

  // Starts connecting to Addr:Port with Proto. Raises ESocketException when
  // Port or Proto cannot be converted, Addr is not a dotted address, or the
  // socket is not closed; no event fires then. Otherwise the state becomes
  // wsConnecting and OnSessionConnected(Error) fires exactly once, later,
  // from the message dispatch (never inside this call):
  // - Error 0: the session is open (wsConnected); data events may follow.
  // - Error other than 0 (10061, 10060...): the connect failed, the state is
  //   wsClosed again, and no session was opened: OnSessionClosed does NOT
  //   follow, and a later Close() or Abort() reports nothing.
  virtual void Connect() = 0;

  // Queues Data for sending and sends what it can at once; the rest goes out
  // as the network accepts it, in order. Raises ESocketException when no
  // session is open. A send failure is reported as the session closing
  // (OnSessionClosed with the error), never by an exception.
  virtual void SendStr(const std::string& Data) = 0;

  // Copies at most Length received bytes into Buffer and returns the count;
  // 0 or less when nothing was read (no data, or no session). Bytes are
  // handed over exactly as received, NUL bytes included.
  virtual int Receive(void* Buffer, int Length) = 0;

  // Graceful close and immediate abort. When a session is open (wsConnected
  // or wsConnecting) both end it and fire OnSessionClosed before they
  // return: with 0, or with 10004 when the session was still connecting.
  // A session's close is reported at most once, however it ends (Close,
  // Abort, the peer, an error); calling either again, or on a closed socket,
  // fires nothing. After they return the state is wsClosed and no further
  // event of that session fires (OnDataAvailable included).
  virtual void Close() = 0;
  virtual void Abort() = 0;

  virtual TSocketState State() const = 0;

  // The socket's own message pump (the blocking POP3 operations use it when
  // asked to be multi-threaded): dispatches every message pending in the
  // calling thread's queue; a quit message is not dispatched but noted
  // (QuitReceived).
  virtual void ProcessMessages() = 0;
  // The same for the first pending message alone: true when there was one
  // (a quit message is noted, not dispatched). By default ProcessMessages,
  // then false.
  virtual bool ProcessMessage() {
    ProcessMessages();
    return false;
  }
  virtual bool QuitReceived() const { return false; }

  // The text for an error code of this socket; WSocketErrorDesc by default.
  virtual std::string ErrorText(int Error) const { return WSocketErrorDesc(Error); }

  // Starts TLS on the open session (wsConnected), as its client, for the
  // server named ServerName (the host name or dotted address the user gave;
  // the certificate must name it). From here on the bytes on the wire are
  // TLS records: Receive hands over decrypted bytes and SendStr encrypts.
  // Raises ESocketException when no session is open, TLS already runs, or the
  // socket cannot do TLS (the default). Bytes that this socket already
  // received and nobody read make it fail (they arrived before the
  // handshake). OnTlsDone(Error) fires exactly once, later, from the
  // dispatch:
  // - 0: the handshake completed and the server's certificate chain is
  //   trusted and names ServerName; Secure() is true.
  // - otherwise (a certificate code, WSocketTlsFailed, or the socket's code
  //   when the session broke): the session has ended before anything of the
  //   owner was sent, the state is wsClosed, and OnSessionClosed does NOT
  //   follow.
  // Close and Abort during the handshake end the session as usual
  // (OnSessionClosed inside them), and OnTlsDone never fires.
  virtual void StartTls(const std::string& ServerName) {
    (void)ServerName;
    throw ESocketException("TLS is not available");
  }
  // TLS protects the session (StartTls completed with 0); false again once
  // the session ends.
  virtual bool Secure() const { return false; }

  // Fired once per DnsLookup (see there) and by CancelDnsLookup.
  TWSocketEvent OnDnsLookupDone;
  // Fired once per Connect() (see there).
  TWSocketEvent OnSessionConnected;
  // Fired from the message dispatch while received bytes wait to be read
  // (Error normally 0). Level-triggered: if the handler leaves bytes unread,
  // the event fires again later, from the dispatch, until they are read or
  // the session ends. The implementation may fire it several times in a row
  // from one notification as long as each handler read something. When the
  // peer closes, the bytes it sent before are offered first; only after
  // them (or when the owner stops reading them) OnSessionClosed fires.
  TWSocketEvent OnDataAvailable;
  // Fired once when queued data has all been handed to the network, for the
  // data of a SendStr made while a handler was set (set it before sending).
  TWSocketEvent OnDataSent;
  // Fired once per StartTls (see there).
  TWSocketEvent OnTlsDone;
  // Fired once per session when it ends: inside Close()/Abort() (see there),
  // or from the dispatch when the peer closes (Error 0) or the session
  // breaks (Error 10053, 10054...). Not fired by the destructor.
  TWSocketEvent OnSessionClosed;
};
