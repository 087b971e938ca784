// Pop3Pipe: several POP3 requests in flight on a connection that the
// one-at-a-time client (Pop3Prot) has opened and logged in (RFC 2449
// pipelining). The replies come back in the order of the commands; each is
// matched to the oldest request not yet answered.
//
// TPop3ReplyReader is the pure part: it is fed the received bytes and cuts
// them into the replies it was told to expect. TPop3Pipeline drives it over
// the client's socket: it keeps a bounded number of commands unanswered,
// sends more as replies complete and reads while it sends, so that neither
// side's buffers fill up while the other waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TSyncPop3Cli;

// Size bounds of a reply, its status line and line ends included.
constexpr std::size_t Pop3StatusLimit = 1u << 20;
// A listing (CAPA, UIDL, LIST): 80 bytes a message of STAT's count and 1 MB.
constexpr std::size_t Pop3ListingLimitBase = 1u << 20;
constexpr std::size_t Pop3ListingBytesPerMessage = 80;
// The header block of one message (TOP n 0).
constexpr std::size_t Pop3HeaderLimit = 16u << 20;

// The bound of a listing for a mailbox of Count messages (STAT's count).
std::size_t Pop3ListingLimit(std::int32_t Count);

struct TPop3Reply {
  bool Positive = false;
  std::string Status;  // the status line without its CR LF
  // A positive multi-line reply: each body line (one leading dot removed
  // from a line that began with two) followed by CR LF.
  std::string Text;
};

enum class TPop3ReplyKind : std::uint8_t {
  Single,   // a status line only
  Multi,    // a status line, and the body when positive; bound Limit
  Listing,  // a multi-line listing, bound by ListingLimit when it begins
};

class TPop3ReplyReader {
 public:
  // The next reply to expect, after those already expected.
  void Expect(TPop3ReplyKind Kind, std::size_t Limit = Pop3HeaderLimit);
  // The bound of listings that begin from now on.
  void SetListingLimit(std::size_t Limit) { FListingLimit = Limit; }
  // Cuts Data into lines and replies; OnReply receives each complete reply
  // in order (it may call Expect). Returns false, and takes nothing more,
  // once a reply broke its bound or bytes came that no request waits for.
  bool Feed(const char* Data, std::size_t Size);
  std::function<void(TPop3Reply& Reply)> OnReply;

  std::size_t Awaited() const { return FAwaited.size(); }
  bool Failed() const { return FFailed; }
  // Why Feed failed, for the trace.
  const std::string& Error() const { return FError; }

 private:
  struct TAwaited {
    TPop3ReplyKind Kind;
    std::size_t Limit;
  };
  bool Fail(const char* Why);
  bool Line(std::string_view Text);

  std::deque<TAwaited> FAwaited;
  std::size_t FListingLimit = Pop3ListingLimitBase;
  // The reply being read: its status is in, its body goes on.
  TPop3Reply FReply;
  bool FInBody = false;
  std::size_t FUsed = 0;   // bytes of the reply so far
  std::size_t FLimit = 0;  // its bound
  std::string FPartial;    // the line begun
  bool FFailed = false;
  std::string FError;
};

class TPop3Pipeline {
 public:
  using TDone = std::function<void(TPop3Reply& Reply)>;

  // MaxInFlight 1 sends each command after the reply before it: the
  // dialogue of a server that does not offer pipelining. More commands go
  // out, up to MaxInFlight unanswered, whenever half of them are answered.
  TPop3Pipeline(TSyncPop3Cli& Client, std::size_t MaxInFlight);
  TPop3Pipeline(const TPop3Pipeline&) = delete;
  TPop3Pipeline& operator=(const TPop3Pipeline&) = delete;

  // Queues a command; Done receives its reply in order, and may add
  // further commands.
  void Add(std::string Command, TPop3ReplyKind Kind, std::size_t Limit, TDone Done);
  void SetListingLimit(std::size_t Limit) { FReader.SetListingLimit(Limit); }

  // Sends the queued commands and reads until each has its reply. False
  // when the connection closed or could not send, a reply broke its bound,
  // bytes came unasked, the application is terminating, or no reply was
  // complete within the client's Timeout of the one before (of the start
  // for the first): then the connection is aborted. The client is idle and
  // usable afterwards when it returns true.
  bool Run();

 private:
  struct TRequest {
    std::string Command;
    TPop3ReplyKind Kind;
    std::size_t Limit;
    TDone Done;
  };
  void SendMore();
  void DataAvailable();
  void Display(const std::string& Msg);
  bool Abandon(const std::string& Why);

  TSyncPop3Cli& FClient;
  std::size_t FMaxInFlight;
  TPop3ReplyReader FReader;
  std::deque<TRequest> FQueued;  // not yet sent
  std::deque<TDone> FInFlight;   // sent, reply awaited
  std::size_t FCompleted = 0;    // replies so far
  std::vector<char> FBuffer;     // what one Receive reads
  bool FSendFailed = false;
};
