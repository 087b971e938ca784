// TTlsSocket: TLS over the plain socket with Schannel (SSPI) and crypt32.
#include "platform/win32/TlsSocket.h"

// SCH_CREDENTIALS and its TLS parameters (they name UNICODE_STRING).
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/Text.h"

namespace Platform {

namespace {

// Messages of the socket's own window; WParam is the TLS session they
// belong to.
constexpr UINT WM_TLS_OFFER = WM_USER + 1;   // offer the plain bytes again
constexpr UINT WM_TLS_DONE = WM_USER + 2;    // OnTlsDone(LParam)
constexpr UINT WM_TLS_BROKEN = WM_USER + 3;  // a send failed: end with LParam
constexpr UINT WM_TLS_READ = WM_USER + 4;    // read the records left in the plain socket

// The plain bytes held before the records of the plain socket are left
// there for the owner to take first.
constexpr std::size_t PlainLimit = 1u << 20;
// Room offered to the plain socket per read: large reads go straight from
// the system into this buffer.
constexpr std::size_t ReadRoom = 512u * 1024u;

constexpr DWORD ContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                               ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

std::uint16_t TrustStatusError(DWORD Status) {
  if (Status & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID)) return WSocketCertDateInvalid;
  if (Status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_CYCLIC))
    return WSocketCertUntrusted;
  return WSocketCertInvalid;
}

std::uint16_t PolicyErrorCode(DWORD Error) {
  switch (Error) {
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH): return WSocketCertNameInvalid;
    case static_cast<DWORD>(CERT_E_EXPIRED): return WSocketCertDateInvalid;
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(CERT_E_UNTRUSTEDTESTROOT): return WSocketCertUntrusted;
    default: return WSocketCertInvalid;
  }
}

// A dotted IPv4 address as its four bytes.
bool ParseAddress(const std::wstring& Name, IN_ADDR& Address) {
  return InetPtonW(AF_INET, Name.c_str(), &Address) == 1;
}

// The certificate names the address in an IP address entry of its subject
// alternative names (a common name is never an address's proof).
bool NamesAddress(PCCERT_CONTEXT Certificate, const IN_ADDR& Address) {
  const CERT_INFO* Info = Certificate->pCertInfo;
  const CERT_EXTENSION* Extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, Info->cExtension, Info->rgExtension);
  if (!Extension) return false;
  CERT_ALT_NAME_INFO* Names = nullptr;
  DWORD Size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, Extension->Value.pbData, Extension->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &Names, &Size))
    return false;
  bool Found = false;
  for (DWORD I = 0; I < Names->cAltEntry && !Found; ++I) {
    const CERT_ALT_NAME_ENTRY& Entry = Names->rgAltEntry[I];
    Found = Entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && Entry.IPAddress.cbData == sizeof(Address) &&
            std::memcmp(Entry.IPAddress.pbData, &Address, sizeof(Address)) == 0;
  }
  LocalFree(Names);
  return Found;
}

// The client's credentials (no certificate of its own, the server's checked
// by the program): one handle for the whole process, as every session asks
// for the same. Acquiring it loads the TLS provider the first time.
//
// TLS 1.2 and later only: TLS 1.0 and 1.1 are deprecated (RFC 8996), and a
// server that offers nothing newer fails the handshake before it could see
// a user name. The newer form of the credentials disables the old versions
// and leaves the system every newer one it has (TLS 1.3 included). A system
// that does not know that form (before Windows 10 1809), or takes it and
// still enables an old version (Wine 8 accepts it and ignores its TLS
// parameters), is given the older form with TLS 1.2 alone, the newest that
// form can ask for.
class TSharedCredentials {
 public:
  TSharedCredentials() = default;
  TSharedCredentials(const TSharedCredentials&) = delete;
  TSharedCredentials& operator=(const TSharedCredentials&) = delete;
  // The handle, acquired on first use; null when the system refuses it (a
  // later call tries again).
  CredHandle* Get() {
    if (FForm != TTlsCredentialsForm::None) return FHandle.Get();
    TLS_PARAMETERS Parameters{};
    Parameters.grbitDisabledProtocols = OldProtocols;
    SCH_CREDENTIALS Current{};
    Current.dwVersion = SCH_CREDENTIALS_VERSION;
    Current.dwFlags = CredentialFlags;
    Current.cTlsParameters = 1;
    Current.pTlsParameters = &Parameters;
    if (Acquire(&Current)) {
      if (!EnablesOldProtocol()) {
        FForm = TTlsCredentialsForm::SchCredentials;
        return FHandle.Get();
      }
      FHandle.Reset();
    }
    SCHANNEL_CRED Older{};
    Older.dwVersion = SCHANNEL_CRED_VERSION;
    Older.dwFlags = CredentialFlags;
    Older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    if (Acquire(&Older)) {
      FForm = TTlsCredentialsForm::SchannelCred;
      return FHandle.Get();
    }
    return nullptr;
  }
  TTlsCredentialsForm Form() const { return FForm; }

 private:
  static constexpr DWORD CredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  static constexpr DWORD OldProtocols =
      SP_PROT_PCT1_CLIENT | SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;

  bool Acquire(void* Credentials) {
    TimeStamp Expiry{};
    if (AcquireCredentialsHandleW(nullptr, const_cast<LPWSTR>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, Credentials,
                                  nullptr, nullptr, FHandle.Out(), &Expiry) != SEC_E_OK)
      return false;
    FHandle.Hold();
    return true;
  }
  // The handle just acquired would still speak a version below TLS 1.2, by
  // the system's own account of it (a system that gives no account honours
  // what it was asked for).
  bool EnablesOldProtocol() {
    SecPkgCred_SupportedProtocols Supported{};
    if (QueryCredentialsAttributesW(FHandle.Get(), SECPKG_ATTR_SUPPORTED_PROTOCOLS, &Supported) != SEC_E_OK)
      return false;
    return (Supported.grbitProtocol & OldProtocols) != 0;
  }

  TUniqueCredentials FHandle;
  TTlsCredentialsForm FForm = TTlsCredentialsForm::None;
};

TSharedCredentials& SharedCredentials() {
  static TSharedCredentials Credentials;
  return Credentials;
}

}  // namespace

TTlsCredentialsForm TlsCredentialsForm() { return SharedCredentials().Form(); }

void PrepareTls() {
  SharedCredentials().Get();
  // The system's chain engine loads its stores with the first chain it
  // builds (under Wine that includes taking over the host's trusted roots):
  // a chain for any trusted root does that here.
  const TUniqueCertificateStore Root(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                   CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, L"ROOT"));
  if (!Root) return;
  if (const TUniqueCertificate Any(CertEnumCertificatesInStore(Root.Get(), nullptr)); Any) {
    CERT_CHAIN_PARA Para{};
    Para.cbSize = sizeof(Para);
    PCCERT_CHAIN_CONTEXT Built = nullptr;
    CertGetCertificateChain(nullptr, Any.Get(), nullptr, nullptr, &Para, 0, nullptr, &Built);
    const TUniqueCertificateChain Chain(Built);
  }
}

TCertificateVerdict VerifyServerCertificate(PCCERT_CONTEXT Certificate, const std::wstring& ServerName) {
  TCertificateVerdict Verdict;
  Verdict.Error = WSocketCertInvalid;
  if (!Certificate || ServerName.empty()) return Verdict;

  LPSTR Usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA Para{};
  Para.cbSize = sizeof(Para);
  Para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  Para.RequestedUsage.Usage.cUsageIdentifier = 1;
  Para.RequestedUsage.Usage.rgpszUsageIdentifier = Usages;
  // The intermediates the server sent are in the certificate's own store.
  PCCERT_CHAIN_CONTEXT Built = nullptr;
  const bool Made =
      CertGetCertificateChain(nullptr, Certificate, nullptr, Certificate->hCertStore, &Para, 0, nullptr, &Built);
  const TUniqueCertificateChain Chain(Built);
  if (!Made || !Chain) return Verdict;
  Verdict.TrustStatus = Chain.Get()->TrustStatus.dwErrorStatus;

  // An address is matched here: the SSL policy of some systems (Wine's)
  // compares only DNS names. The policy then checks all but the name.
  IN_ADDR Address{};
  const bool IsAddress = ParseAddress(ServerName, Address);
  std::wstring Name = ServerName;
  HTTPSPolicyCallbackData Https{};
  Https.cbStruct = sizeof(Https);
  Https.dwAuthType = AUTHTYPE_SERVER;
  Https.pwszServerName = IsAddress ? nullptr : Name.data();
  CERT_CHAIN_POLICY_PARA Policy{};
  Policy.cbSize = sizeof(Policy);
  Policy.pvExtraPolicyPara = &Https;
  CERT_CHAIN_POLICY_STATUS Status{};
  Status.cbSize = sizeof(Status);
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, Chain.Get(), &Policy, &Status)) return Verdict;
  Verdict.PolicyError = Status.dwError;
  if (IsAddress && Verdict.PolicyError == 0 && !NamesAddress(Certificate, Address))
    Verdict.PolicyError = static_cast<DWORD>(CERT_E_CN_NO_MATCH);

  // Both must hold: the policy alone lets some broken chains through (a
  // partial chain passes it on some systems).
  if (Verdict.TrustStatus != CERT_TRUST_NO_ERROR) Verdict.Error = TrustStatusError(Verdict.TrustStatus);
  else if (Verdict.PolicyError != 0) Verdict.Error = PolicyErrorCode(Verdict.PolicyError);
  else Verdict.Error = 0;
  return Verdict;
}

// ---- Construction ----------------------------------------------------------

TTlsSocket::TTlsSocket(std::unique_ptr<TWSocket> Inner)
    : FInner(std::move(Inner)), FWindow(CreateMessageOnlyWindow(*this)) {
  FInner->OnDnsLookupDone = [this](TWSocket*, std::uint16_t E) { InnerLookupDone(E); };
  FInner->OnSessionConnected = [this](TWSocket*, std::uint16_t E) { InnerConnected(E); };
  FInner->OnDataAvailable = [this](TWSocket*, std::uint16_t E) { InnerData(E); };
  FInner->OnSessionClosed = [this](TWSocket*, std::uint16_t E) { InnerClosed(E); };
}

TTlsSocket::~TTlsSocket() {
  FInner->OnDnsLookupDone = nullptr;
  FInner->OnSessionConnected = nullptr;
  FInner->OnDataAvailable = nullptr;
  FInner->OnDataSent = nullptr;
  FInner->OnSessionClosed = nullptr;
  ResetTls();
  FInner.reset();
}

// ---- Passed through --------------------------------------------------------

void TTlsSocket::DnsLookup(const std::string& HostName) { FInner->DnsLookup(HostName); }

void TTlsSocket::CancelDnsLookup() { FInner->CancelDnsLookup(); }

void TTlsSocket::InnerLookupDone(std::uint16_t Error) {
  DnsResult = FInner->DnsResult;
  if (OnDnsLookupDone) OnDnsLookupDone(this, Error);
}

void TTlsSocket::Connect() {
  FInner->Addr = Addr;
  FInner->Port = Port;
  FInner->Proto = Proto;
  FInner->Connect();
  ResetTls();
}

void TTlsSocket::InnerConnected(std::uint16_t Error) {
  if (OnSessionConnected) OnSessionConnected(this, Error);
}

void TTlsSocket::InnerSent(std::uint16_t Error) {
  if (FMode == TMode::Plain || (FMode == TMode::Secure && FWaitingSend.empty())) {
    if (OnDataSent) OnDataSent(this, Error);
  }
}

void TTlsSocket::SendStr(const std::string& Data) {
  // The inner socket announces that its queue went out only when somebody
  // listens here: otherwise each send would cost a posted message and its
  // dispatch for nothing.
  const bool Listening = static_cast<bool>(OnDataSent);
  if (Listening != FInnerSentWatched) {
    FInnerSentWatched = Listening;
    if (Listening) FInner->OnDataSent = [this](TWSocket*, std::uint16_t E) { InnerSent(E); };
    else FInner->OnDataSent = nullptr;
  }
  switch (FMode) {
    case TMode::Plain: FInner->SendStr(Data); return;
    case TMode::Handshake: throw ESocketException("Send: the TLS handshake is not done");
    case TMode::Renegotiating:
      if (FInner->State() != TSocketState::wsConnected) throw ESocketException("Send: socket is not connected");
      FWaitingSend += Data;
      return;
    case TMode::Secure:
      if (Data.empty()) return;
      FInner->SendStr(Encrypt(Data.data(), Data.size()));
      return;
  }
}

int TTlsSocket::Receive(void* Buffer, int Length) {
  if (FMode == TMode::Plain) return FInner->Receive(Buffer, Length);
  if (Length <= 0 || !Secure()) return 0;
  const std::size_t Count = FPlain.Take(Buffer, static_cast<std::size_t>(Length));
  if (Count == 0) return 0;
  FDelivered += Count;
  if (FReadDeferred && PlainHeld() < PlainLimit / 2 && !FReadPosted) {
    // Reading stopped while the owner held back: it goes on from the
    // dispatch, as the system announces nothing until the next read.
    FReadDeferred = false;
    FReadPosted = PostMessageW(FWindow.Get(), WM_TLS_READ, FSession, 0) != 0;
  }
  return static_cast<int>(Count);
}

// ---- Closing ---------------------------------------------------------------

void TTlsSocket::Close() {
  if (FInner->State() == TSocketState::wsClosed) return;
  if (Secure()) SendCloseNotify();
  FOwnerClosing = true;
  FInner->Close();  // reports through InnerClosed
  FOwnerClosing = false;
}

void TTlsSocket::Abort() {
  if (FInner->State() == TSocketState::wsClosed) return;
  FOwnerClosing = true;
  FInner->Abort();
  FOwnerClosing = false;
}

void TTlsSocket::InnerClosed(std::uint16_t Error) {
  if (FQuiet) return;
  const bool Handshaking = FMode == TMode::Handshake && !FOwnerClosing;
  ResetTls();
  if (Handshaking) {
    // The server went away in the middle of the handshake.
    if (OnTlsDone) OnTlsDone(this, Error != 0 ? Error : WSocketTlsFailed);
    return;
  }
  if (OnSessionClosed) OnSessionClosed(this, Error);
}

void TTlsSocket::SendCloseNotify() {
  DWORD Type = SCHANNEL_SHUTDOWN;
  SecBuffer Control{sizeof(Type), SECBUFFER_TOKEN, &Type};
  SecBufferDesc ControlDesc{SECBUFFER_VERSION, 1, &Control};
  if (ApplyControlToken(FContext.Get(), &ControlDesc) != SEC_E_OK) return;
  SecBuffer Out{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc OutDesc{SECBUFFER_VERSION, 1, &Out};
  DWORD Attributes = 0;
  const SECURITY_STATUS Status =
      InitializeSecurityContextW(FCredentials, FContext.Get(), FServerName.data(), ContextFlags, 0, 0, nullptr, 0,
                                 FContext.Get(), &OutDesc, &Attributes, nullptr);
  const TUniqueContextBuffer Token(Out.pvBuffer);
  if (Status == SEC_E_OK || Status == SEC_I_CONTEXT_EXPIRED) SendToken(Out);
}

void TTlsSocket::ResetTls() {
  FContext.Reset();
  FCredentials = nullptr;
  FMode = TMode::Plain;
  if (++FSession == 0) ++FSession;
  FCipher.Clear();
  FPlain.Clear();
  FWaitingSend.clear();
  FPeerEnded = false;
  FOfferPosted = false;
  FReadDeferred = false;
  FReadPosted = false;
}

void TTlsSocket::FailHandshake(std::uint16_t Error, bool Posted) {
  FQuiet = true;
  FInner->Abort();
  FQuiet = false;
  ResetTls();
  if (Posted) PostMessageW(FWindow.Get(), WM_TLS_DONE, FSession, Error);
  else if (OnTlsDone) OnTlsDone(this, Error);
}

void TTlsSocket::Break(std::uint16_t Error) {
  FQuiet = true;
  FInner->Abort();
  FQuiet = false;
  ResetTls();
  if (OnSessionClosed) OnSessionClosed(this, Error);
}

// ---- The handshake ---------------------------------------------------------

void TTlsSocket::StartTls(const std::string& ServerName) {
  if (FInner->State() != TSocketState::wsConnected) throw ESocketException("StartTls: socket is not connected");
  if (FMode != TMode::Plain) throw ESocketException("StartTls: TLS already runs");
  if (ServerName.empty()) throw ESocketException("StartTls: no server name");
  ResetTls();
  FServerName = ToWide(ServerName);
  FMode = TMode::Handshake;
  FCipher.Reserve(0, ReadRoom);

  // Whatever arrived before our first handshake message was sent did not
  // come from a TLS server answering us.
  char Probe[1];
  if (FInner->Receive(Probe, 1) > 0) {
    FailHandshake(WSocketTlsFailed, true);
    return;
  }

  FCredentials = SharedCredentials().Get();
  if (!FCredentials) {
    FailHandshake(WSocketTlsFailed, true);
    return;
  }

  SecBuffer Out{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc OutDesc{SECBUFFER_VERSION, 1, &Out};
  DWORD Attributes = 0;
  const SECURITY_STATUS Status =
      InitializeSecurityContextW(FCredentials, nullptr, FServerName.data(), ContextFlags, 0, 0, nullptr, 0,
                                 FContext.Out(), &OutDesc, &Attributes, nullptr);
  const TUniqueContextBuffer Token(Out.pvBuffer);
  if (Status == SEC_E_OK || Status == SEC_I_CONTINUE_NEEDED) FContext.Hold();
  if (Status != SEC_I_CONTINUE_NEEDED) {
    FailHandshake(WSocketTlsFailed, true);
    return;
  }
  SendToken(Out);
}

void TTlsSocket::SendToken(const SecBuffer& Token) {
  if (Token.cbBuffer == 0 || !Token.pvBuffer) return;
  const std::string Bytes(static_cast<const char*>(Token.pvBuffer), Token.cbBuffer);
  if (FInner->State() == TSocketState::wsConnected) FInner->SendStr(Bytes);
}

void TTlsSocket::ConsumeCipher(std::size_t Rest) { FCipher.Keep(Rest); }

bool TTlsSocket::Handshake(std::uint32_t Session, bool Hello) {
  int Retries = 0;
  bool Again = Hello;  // call the system even with no records held
  while (CipherHeld() > 0 || Again) {
    Again = false;
    // Hello: the server asked for a new handshake and sent nothing for it;
    // the system is called without the records held (they come after the
    // request, and are the server's data until it has our hello).
    const std::size_t Input = Hello ? 0 : CipherHeld();
    SecBuffer In[2] = {{static_cast<ULONG>(Input), SECBUFFER_TOKEN, Input > 0 ? FCipher.Data() : nullptr},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc InDesc{SECBUFFER_VERSION, 2, In};
    SecBuffer Out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc OutDesc{SECBUFFER_VERSION, 1, &Out};
    DWORD Attributes = 0;
    const SECURITY_STATUS Status =
        InitializeSecurityContextW(FCredentials, FContext.Get(), FServerName.data(), ContextFlags, 0, 0, &InDesc, 0,
                                   FContext.Get(), &OutDesc, &Attributes, nullptr);
    const TUniqueContextBuffer Token(Out.pvBuffer);
    if (Status == SEC_E_INCOMPLETE_MESSAGE && !(Out.pvBuffer && Out.cbBuffer > 0)) {
      if (Hello) {
        // The system will not start the new handshake without input from
        // the server, which waits for our hello (Wine's Schannel): the
        // request is declined, as TLS 1.2 allows, and the session goes on
        // with its keys; the records held are its data.
        return ResumeAfterRenegotiation(Session);
      }
      return true;  // the rest of the record is still on its way
    }
    if (Status == SEC_I_INCOMPLETE_CREDENTIALS && ++Retries <= 2) {
      // The server asked for a certificate of ours: the same input again
      // goes on without one.
      Again = true;
      continue;
    }
    if (Status != SEC_E_OK && Status != SEC_I_CONTINUE_NEEDED && Status != SEC_E_INCOMPLETE_MESSAGE) {
      if (FMode == TMode::Handshake) FailHandshake(WSocketTlsFailed, false);
      else Break(WSocketTlsFailed);
      return false;
    }
    if (Input > 0 && Status != SEC_E_INCOMPLETE_MESSAGE)
      ConsumeCipher(In[1].BufferType == SECBUFFER_EXTRA ? In[1].cbBuffer : 0);
    Hello = false;
    SendToken(Out);
    if (FSession != Session) return false;
    if (Status == SEC_E_OK) return HandshakeDone(Session);
    if (Status == SEC_E_INCOMPLETE_MESSAGE) return true;
  }
  return true;
}

bool TTlsSocket::HandshakeDone(std::uint32_t Session) {
  PCCERT_CONTEXT Remote = nullptr;
  if (QueryContextAttributesW(FContext.Get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &Remote) != SEC_E_OK) Remote = nullptr;
  const TUniqueCertificate Owner(Remote);
  FVerdict = VerifyServerCertificate(Remote, FServerName);
  if (FVerdict.Error == 0 && QueryContextAttributesW(FContext.Get(), SECPKG_ATTR_STREAM_SIZES, &FSizes) != SEC_E_OK)
    FVerdict.Error = WSocketTlsFailed;
  if (FVerdict.Error != 0) {
    if (FMode == TMode::Handshake) FailHandshake(FVerdict.Error, false);
    else Break(FVerdict.Error);
    return false;
  }
  if (FMode == TMode::Handshake) {
    FMode = TMode::Secure;
    if (OnTlsDone) OnTlsDone(this, 0);
    return FSession == Session;
  }
  return ResumeAfterRenegotiation(Session);
}

bool TTlsSocket::ResumeAfterRenegotiation(std::uint32_t Session) {
  FMode = TMode::Secure;
  // The owner's bytes held meanwhile go out.
  if (!FWaitingSend.empty()) {
    std::string Waiting;
    Waiting.swap(FWaitingSend);
    FInner->SendStr(Encrypt(Waiting.data(), Waiting.size()));
  }
  return FSession == Session;
}

// ---- Records ---------------------------------------------------------------

std::string TTlsSocket::Encrypt(const char* Data, std::size_t Size) {
  const std::size_t Most = FSizes.cbMaximumMessage > 0 ? FSizes.cbMaximumMessage : 16384;
  std::string Wire;
  Wire.reserve(Size + (Size / Most + 1) * (FSizes.cbHeader + FSizes.cbTrailer));
  std::vector<char> Record(FSizes.cbHeader + Most + FSizes.cbTrailer);
  for (std::size_t Done = 0; Done < Size;) {
    const std::size_t Part = std::min(Most, Size - Done);
    std::memcpy(Record.data() + FSizes.cbHeader, Data + Done, Part);
    SecBuffer Buffers[4] = {{FSizes.cbHeader, SECBUFFER_STREAM_HEADER, Record.data()},
                            {static_cast<ULONG>(Part), SECBUFFER_DATA, Record.data() + FSizes.cbHeader},
                            {FSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, Record.data() + FSizes.cbHeader + Part},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc Desc{SECBUFFER_VERSION, 4, Buffers};
    if (EncryptMessage(FContext.Get(), 0, &Desc, 0) != SEC_E_OK) {
      // Reported like any failed send: as the session breaking, later.
      PostMessageW(FWindow.Get(), WM_TLS_BROKEN, FSession, WSocketTlsFailed);
      return std::string();
    }
    Wire.append(Record.data(), Buffers[0].cbBuffer + Buffers[1].cbBuffer + Buffers[2].cbBuffer);
    Done += Part;
  }
  return Wire;
}

bool TTlsSocket::Decrypt(std::uint32_t Session) {
  while (CipherHeld() > 0 && FMode == TMode::Secure && !FPeerEnded) {
    // One record at a time, cut out by its header (type, version, 16-bit
    // length): the system's decryption may copy all the input it is given.
    const auto* Header = reinterpret_cast<const unsigned char*>(FCipher.Data());
    std::size_t Size = CipherHeld();
    if (Size >= 5) Size = std::min(Size, 5 + (static_cast<std::size_t>(Header[3]) << 8 | Header[4]));
    const std::size_t After = CipherHeld() - Size;
    SecBuffer Buffers[4] = {{static_cast<ULONG>(Size), SECBUFFER_DATA, FCipher.Data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc Desc{SECBUFFER_VERSION, 4, Buffers};
    const SECURITY_STATUS Status = DecryptMessage(FContext.Get(), &Desc, 0, nullptr);
    if (Status == SEC_E_INCOMPLETE_MESSAGE) return true;
    if (Status != SEC_E_OK && Status != SEC_I_RENEGOTIATE && Status != SEC_I_CONTEXT_EXPIRED) {
      Break(WSocketTlsFailed);
      return false;
    }
    const SecBuffer* Data = nullptr;
    const SecBuffer* Extra = nullptr;
    for (const SecBuffer& B : Buffers) {
      if (B.BufferType == SECBUFFER_DATA && !Data) Data = &B;
      if (B.BufferType == SECBUFFER_EXTRA && !Extra) Extra = &B;
    }
    if (Data && Data->cbBuffer > 0) {
      // The plain bytes lie inside the records' buffer: copy them out
      // before the rest moves.
      FPlain.Append(Data->pvBuffer, Data->cbBuffer);
    }
    ConsumeCipher(After + (Extra ? Extra->cbBuffer : 0));
    if (Status == SEC_I_CONTEXT_EXPIRED) {
      FPeerEnded = true;  // the server's close notify
      FCipher.Clear();
      return true;
    }
    if (Status == SEC_I_RENEGOTIATE) {
      // What the system left of the record (TLS 1.3's messages after the
      // handshake) is the new handshake's input; with nothing left (TLS
      // 1.2's hello request) it starts with our hello.
      FMode = TMode::Renegotiating;
      if (!Handshake(Session, !(Extra && Extra->cbBuffer > 0))) return false;
    }
  }
  return true;
}

bool TTlsSocket::ReadRecords(std::uint32_t Session) {
  // One read per notice of the plain socket, as its own reader does: a read
  // makes the system announce what is left, and reading again at once finds
  // only the few records that arrived meanwhile, at the full cost of a call.
  if (FPeerEnded) return true;  // the server's close notify: nothing follows
  if (PlainHeld() >= PlainLimit) {
    FReadDeferred = true;  // until the owner has taken its share (Receive)
    return true;
  }
  FCipher.Reserve(ReadRoom / 2, ReadRoom);
  const int Count = FInner->Receive(FCipher.Room(), static_cast<int>(FCipher.RoomSize()));
  if (FSession != Session) return false;
  if (Count <= 0) return true;
  FCipher.Added(static_cast<std::size_t>(Count));
  if (FMode == TMode::Handshake || FMode == TMode::Renegotiating) {
    if (!Handshake(Session, false)) return false;
  }
  if (FMode == TMode::Secure && !Decrypt(Session)) return false;
  return true;
}

bool TTlsSocket::OfferPlain(std::uint32_t Session) {
  while (PlainHeld() > 0) {
    const std::uint64_t Before = FDelivered;
    if (OnDataAvailable) OnDataAvailable(this, 0);
    if (FSession != Session) return false;
    if (FDelivered == Before) {
      if (!FOfferPosted) FOfferPosted = PostMessageW(FWindow.Get(), WM_TLS_OFFER, FSession, 0) != 0;
      return true;
    }
  }
  return true;
}

void TTlsSocket::InnerData(std::uint16_t Error) {
  if (FMode == TMode::Plain) {
    if (OnDataAvailable) OnDataAvailable(this, Error);
    return;
  }
  ReadAndOffer();
}

void TTlsSocket::ReadAndOffer() {
  const std::uint32_t Session = FSession;
  if (!ReadRecords(Session)) return;
  if (!OfferPlain(Session)) return;
  if (FPeerEnded && PlainHeld() == 0) {
    // The server said it is done: the session ends as a close by the peer.
    FInner->Close();
  }
}

bool TTlsSocket::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  Result = 0;
  switch (Msg) {
    case WM_TLS_OFFER:
      if (WParam != FSession) return true;
      FOfferPosted = false;
      if (Secure() && OfferPlain(FSession) && FPeerEnded && PlainHeld() == 0) FInner->Close();
      return true;
    case WM_TLS_READ:
      if (WParam != FSession) return true;
      FReadPosted = false;
      if (FMode != TMode::Plain) ReadAndOffer();
      return true;
    case WM_TLS_DONE:
      if (WParam == FSession && OnTlsDone) OnTlsDone(this, static_cast<std::uint16_t>(LParam));
      return true;
    case WM_TLS_BROKEN:
      if (WParam == FSession && Secure()) Break(static_cast<std::uint16_t>(LParam));
      return true;
    default: return false;
  }
}

}  // namespace Platform
