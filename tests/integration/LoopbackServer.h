// Helpers of the Windows socket tests: a plain blocking Winsock server on
// loopback (support/Loopback.h), run on the test's own thread, and a pump
// that dispatches the thread's messages until a condition holds.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/EventLoop.h"
#include "support/Loopback.h"

namespace TestNet {

// Dispatches messages until Done() holds or TimeoutMs passes; returns Done().
inline bool PumpUntil(Platform::TWin32EventLoop& Loop, const std::function<bool()>& Done,
                      DWORD TimeoutMs = 5000) {
  const DWORD Start = GetTickCount();
  for (;;) {
    Loop.ProcessMessages();
    if (Done()) return true;
    if (GetTickCount() - Start > TimeoutMs) return false;
    Loop.WaitForMessage(20);
  }
}

// Dispatches whatever arrives during Ms milliseconds.
inline void PumpFor(Platform::TWin32EventLoop& Loop, DWORD Ms) {
  PumpUntil(Loop, [] { return false; }, Ms);
}

// Reads exactly Count bytes (fewer when the peer closes or 5 s pass).
inline std::string RecvCount(SOCKET S, std::size_t Count) {
  std::string Out;
  char Buf[65536];
  while (Out.size() < Count) {
    const int N = recv(S, Buf, static_cast<int>(std::min(sizeof(Buf), Count - Out.size())), 0);
    if (N <= 0) break;
    Out.append(Buf, static_cast<std::size_t>(N));
  }
  return Out;
}

// Reads until the peer closes (or 5 s pass without data).
inline std::string RecvToEnd(SOCKET S) {
  std::string Out;
  char Buf[65536];
  for (;;) {
    const int N = recv(S, Buf, sizeof(Buf), 0);
    if (N <= 0) break;
    Out.append(Buf, static_cast<std::size_t>(N));
  }
  return Out;
}

// A host name that no resolver can hold (a label over 63 bytes): the lookup
// fails locally, without asking any name server.
inline std::string UnknownHost() { return std::string(64, 'a') + ".invalid"; }

}  // namespace TestNet
