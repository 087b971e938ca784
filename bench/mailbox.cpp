// Mailbox benchmark: build a mailbox of 10,000 messages with realistic
// header blocks (1-2 KB), then look up the 10,000 Message-IDs of the next
// check's listing in it (9,000 still on the server, 1,000 new). Our indexed
// TMailBox against the search that decodes each message's Message-ID afresh
// from position 0, in the same run.
//
// The search from position 0 takes about a minute over all 10,000 lookups,
// so by default it runs on every 50th lookup (both kinds in proportion) and
// its time is scaled to all of them; --linear-every 1 runs it on all.
// Every lookup the linear search makes is checked against the index.
//
//   bench_mailbox [--linear-every N] [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mail/VR_Mail.h"
#include "platform/TextCompare.h"

namespace {

constexpr int Messages = 10000;
constexpr int Gone = 1000;   // deleted from the front since the last check
constexpr int Fresh = 1000;  // arrived since
constexpr double Target = 0.02;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

std::string MessageId(int I) {
  char Buffer[96];
  std::snprintf(Buffer, sizeof Buffer, "<20261222%06d.%08X.%d@mail%d.example.org>", I,
                static_cast<unsigned>(I) * 2654435761u, I % 97, I % 7);
  return Buffer;
}

std::string Base64Noise(std::mt19937& Rng, std::size_t N) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uniform_int_distribution<int> Pick(0, 63);
  std::string S(N, 'A');
  for (char& C : S) C = Alphabet[Pick(Rng)];
  return S;
}

// A header block as TOP n 0 delivers it: the trace lines first, then the
// signature, the author's fields, the Message-ID and the MIME fields; the
// empty line at the end. Its length lies in 1024..2048.
std::string HeaderBlockOf(int I, std::mt19937& Rng) {
  std::uniform_int_distribution<int> Length(1024, 2048), Byte(1, 254), Minute(0, 59);
  const std::size_t Want = static_cast<std::size_t>(Length(Rng));
  char Line[512];
  std::string Tail;
  std::snprintf(Line, sizeof Line, "From: =?koi8-r?B?%s?= <user%d@example.org>\r\n",
                Base64Noise(Rng, 16).c_str(), I % 500);
  Tail += Line;
  Tail += "To: me@example.ru\r\n";
  std::snprintf(Line, sizeof Line, "Subject: =?windows-1251?B?%s?=\r\n", Base64Noise(Rng, 24 + I % 30).c_str());
  Tail += Line;
  std::snprintf(Line, sizeof Line, "Date: Mon, 22 Dec 2026 %02d:%02d:%02d +0300\r\n", I % 24, Minute(Rng), Minute(Rng));
  Tail += Line;
  Tail += "Message-ID: " + MessageId(I) + "\r\n";
  Tail += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"koi8-r\"\r\n"
          "Content-Transfer-Encoding: 8bit\r\nX-Mailer: The Bat! (v3.5) Professional\r\n\r\n";

  std::string Head = "Return-Path: <user" + std::to_string(I % 500) + "@example.org>\r\n";
  std::string Signature = "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=mail;\r\n"
                          "\th=from:to:subject:date:message-id; bh=" + Base64Noise(Rng, 44) + ";\r\n"
                          "\tb=" + Base64Noise(Rng, 64) + "\r\n\t " + Base64Noise(Rng, 64) + "\r\n";
  // Trace lines while they fit, then one filler field to the exact length.
  for (int Hop = 0;; ++Hop) {
    std::snprintf(Line, sizeof Line,
                  "Received: from mx%d.example.net (mx%d.example.net [192.0.2.%d])\r\n"
                  "\tby relay%d.example.ru (Postfix) with ESMTPS id 4F3A%06X\r\n"
                  "\tfor <me@example.ru>; Mon, 22 Dec 2026 12:%02d:%02d +0300 (MSK)\r\n",
                  Hop, Hop, Byte(Rng), Hop, static_cast<unsigned>(Rng() & 0xFFFFFF), Minute(Rng), Minute(Rng));
    if (Head.size() + std::strlen(Line) + Signature.size() + Tail.size() > Want) break;
    Head += Line;
  }
  const std::size_t Have = Head.size() + Signature.size() + Tail.size();
  if (Have + 16 <= Want) Head += "X-Trace: " + Base64Noise(Rng, Want - Have - 11) + "\r\n";
  std::string Block = Head + Signature + Tail;
  return Block;
}

// The mailbox as plain data, for the search from position 0.
struct TPlainMessage {
  int Number, Size;
  std::string Text;
  bool Retrieved;
};

int LinearIndexOfMessageID(const std::vector<TPlainMessage>& Box, const std::string& Id) {
  for (std::size_t I = 0; I < Box.size(); ++I)
    if (Platform::SameTextIgnoreCase(VR_Mail::HeaderValue(Box[I].Text, "Message-ID:"), Id)) return static_cast<int>(I);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int LinearEvery = 50, Repeat = 5;
  for (int A = 1; A + 1 < argc; A += 2) {
    if (std::strcmp(argv[A], "--linear-every") == 0) LinearEvery = std::max(1, std::atoi(argv[A + 1]));
    else if (std::strcmp(argv[A], "--repeat") == 0) Repeat = std::max(1, std::atoi(argv[A + 1]));
  }

  std::mt19937 Rng(1999);
  std::vector<std::string> Texts;
  std::size_t Bytes = 0, Shortest = SIZE_MAX, Longest = 0;
  for (int I = 0; I < Messages; ++I) {
    Texts.push_back(HeaderBlockOf(I, Rng));
    Bytes += Texts.back().size();
    Shortest = std::min(Shortest, Texts.back().size());
    Longest = std::max(Longest, Texts.back().size());
  }
  // The next listing: the first Gone messages deleted, Fresh new ones.
  std::vector<std::string> Lookups;
  for (int I = Gone; I < Messages + Fresh; ++I) Lookups.push_back(MessageId(I));

  // Ours: build and look up, best of Repeat runs.
  double BestBuild = 1e300, BestLookup = 1e300;
  std::vector<int> Found(Lookups.size());
  for (int R = 0; R < Repeat; ++R) {
    const auto T0 = Clock::now();
    VR_Mail::TMailBox Box;
    for (int I = 0; I < Messages; ++I) Box.Add(I + 1, static_cast<int>(Texts[I].size()) + 5000, Texts[I]);
    const auto T1 = Clock::now();
    for (std::size_t Q = 0; Q < Lookups.size(); ++Q) Found[Q] = Box.IndexOfMessageID(Lookups[Q]);
    const auto T2 = Clock::now();
    BestBuild = std::min(BestBuild, Ms(T1 - T0));
    BestLookup = std::min(BestLookup, Ms(T2 - T1));
  }
  for (std::size_t Q = 0; Q < Lookups.size(); ++Q) {
    const int Expected = Q < static_cast<std::size_t>(Messages - Gone) ? static_cast<int>(Q) + Gone : -1;
    if (Found[Q] != Expected) {
      std::fprintf(stderr, "lookup %zu: index %d, expected %d\n", Q, Found[Q], Expected);
      return 1;
    }
  }

  // The search from position 0 over a plain list of the same messages.
  const auto L0 = Clock::now();
  std::vector<TPlainMessage> Plain;
  for (int I = 0; I < Messages; ++I) Plain.push_back({I + 1, static_cast<int>(Texts[I].size()) + 5000, Texts[I], false});
  const auto L1 = Clock::now();
  std::size_t Sampled = 0;
  for (std::size_t Q = 0; Q < Lookups.size(); Q += static_cast<std::size_t>(LinearEvery), ++Sampled) {
    const int P = LinearIndexOfMessageID(Plain, Lookups[Q]);
    if (P != Found[Q]) {
      std::fprintf(stderr, "lookup %zu: linear %d, index %d\n", Q, P, Found[Q]);
      return 1;
    }
  }
  const auto L2 = Clock::now();
  const double LinearBuild = Ms(L1 - L0), LinearSampled = Ms(L2 - L1);
  const double LinearLookup = LinearSampled * static_cast<double>(Lookups.size()) / static_cast<double>(Sampled);

  const double Ours = BestBuild + BestLookup, Theirs = LinearBuild + LinearLookup;
  const double Ratio = Ours / Theirs;
  std::printf("mailbox: %d messages, header blocks %zu..%zu bytes (mean %zu), %zu lookups (%d present, %d new)\n",
              Messages, Shortest, Longest, Bytes / Messages, Lookups.size(), Messages - Gone, Fresh);
  std::printf("  indexed TMailBox: build %.1f ms + lookups %.1f ms = %.1f ms (best of %d)\n", BestBuild, BestLookup,
              Ours, Repeat);
  std::printf("  linear search:    build %.1f ms + lookups %.1f ms = %.1f ms (lookups timed on %zu of %zu: %.1f ms)\n",
              LinearBuild, LinearLookup, Theirs, Sampled, Lookups.size(), LinearSampled);
  std::printf("  ratio %.5f (target <= %.2f): %s\n", Ratio, Target, Ratio <= Target ? "met" : "MISSED");
  return Ratio <= Target ? 0 : 1;
}
