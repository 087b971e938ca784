// TWSocket on Winsock 2: a non-blocking TCP socket whose notifications
// arrive as window messages (WSAAsyncSelect) at a message-only window of its
// own, so that everything runs on the thread that created it.
//
// Received bytes are read from the system in large chunks into one buffer of
// the socket's own and handed to the owner in the sizes it asks for: each
// byte is copied once from the system and once to the owner.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/HeldBytes.h"
#include "platform/WSocket.h"
#include "platform/win32/EventLoop.h"

namespace Platform {

class TWSocketWin32 final : public TWSocket, private TWindowReceiver {
 public:
  explicit TWSocketWin32(TWin32EventLoop& Loop);
  ~TWSocketWin32() override;

  void DnsLookup(const std::string& HostName) override;
  void CancelDnsLookup() override;
  void Connect() override;
  void SendStr(const std::string& Data) override;
  int Receive(void* Buffer, int Length) override;
  void Close() override;
  void Abort() override;
  TSocketState State() const override { return FState; }
  void ProcessMessages() override;
  bool ProcessMessage() override;
  bool QuitReceived() const override { return FQuitReceived; }

  // Called by the loop when the lookup this socket started has completed.
  void LookupDone(TLookupRecord& Record, int Error);

  // Bytes read from the system at a time (and the most held unread in
  // normal operation).
  static constexpr std::size_t ChunkSize = 256 * 1024;

 private:
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
  void SocketEvent(WORD Event, int Error);
  void ConnectDone(int Error);
  void DataEvent();
  void PeerClosed(int Error);
  void FlushSendQueue();
  // Hands the queue to the network as far as it takes it; true when all of
  // it went out.
  bool TrySend();
  // Fires OnDataAvailable while held bytes remain and the owner keeps
  // reading them; false when the session ended meanwhile.
  bool OfferHeldData(std::uint32_t Session);
  // Reads what the system holds into the buffer; returns the count, 0 at the
  // end of the stream, -1 when nothing is there (or on an error, in Error).
  int ReadChunk(int& Error);
  // Ends the session: the handle is closed (with RST when Hard), pending
  // notifications are dropped, then OnSessionClosed(Error) fires if asked.
  void EndSession(bool Hard, bool Report, int Error);
  std::size_t Held() const { return FReceived.Size(); }

  TWin32EventLoop& FLoop;
  TUniqueWindow FWindow;
  TUniqueSocket FSocket;
  TSocketState FState = TSocketState::wsClosed;
  std::uint32_t FSession = 0;        // counts sessions; stale work compares it
  TLookupRecord* FLookup = nullptr;  // the system's lookup, while it runs
  std::uint32_t FLookupId = 0;       // the running lookup (0: none)
  std::uint32_t FLookupCounter = 0;
  std::uint64_t FDelivered = 0;  // bytes handed to the owner so far
  THeldBytes FReceived;          // read from the system, not yet taken
  bool FPeerEnded = false;       // the system reported the end of the stream
  bool FOfferPosted = false;     // a retry of OnDataAvailable is queued
  std::string FSendQueue;        // what the network has not taken yet
  std::size_t FSendStart = 0;
  bool FQuitReceived = false;
};

}  // namespace Platform
