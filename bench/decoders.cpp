// Benchmark program for the decoders and the code page conversion.
//   bench_decoders gen base64|koi8|qp FILE   writes 20 MB of test text
//   bench_decoders run base64|koi8 FILE      decodes/converts FILE to stdout
//   bench_decoders time base64|koi8|qp FILE RUNS
//                                            prints the median seconds of one
//                                            decode in memory (no I/O)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mail/Mime.h"
#include "mail/VR_CharSet.h"

namespace {

constexpr std::size_t TargetSize = 20u << 20;

std::string ReadFile(const char* Path) {
  std::FILE* F = std::fopen(Path, "rb");
  if (!F || std::fseek(F, 0, SEEK_END) != 0) {
    std::perror(Path);
    std::exit(2);
  }
  const long Size = std::ftell(F);
  std::rewind(F);
  std::string S(static_cast<std::size_t>(Size > 0 ? Size : 0), '\0');
  if (std::fread(S.data(), 1, S.size(), F) != S.size()) {
    std::perror(Path);
    std::exit(2);
  }
  std::fclose(F);
  return S;
}

void WriteFile(const char* Path, const std::string& S) {
  std::FILE* F = std::fopen(Path, "wb");
  if (!F || std::fwrite(S.data(), 1, S.size(), F) != S.size() || std::fclose(F) != 0) {
    std::perror(Path);
    std::exit(2);
  }
}

void WriteOut(const std::string& S) {
  if (std::fwrite(S.data(), 1, S.size(), stdout) != S.size()) std::exit(2);
}

// Random bytes as Base64 in lines of 76 characters ending in CR LF.
std::string MakeBase64() {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 Rng(1);
  std::string S;
  S.reserve(TargetSize + 80);
  while (S.size() < TargetSize) {
    for (int I = 0; I < 76; ++I) S += Alphabet[Rng() % 64];
    S += "\r\n";
  }
  return S;
}

// Russian-looking text in KOI8-R: words of Cyrillic letters (and now and
// then Ё), spaces, punctuation, lines ending in CR LF.
std::string MakeKoi8() {
  std::minstd_rand Rng(2);
  std::string S;
  S.reserve(TargetSize + 100);
  std::size_t Line = 0;
  while (S.size() < TargetSize) {
    const auto Len = static_cast<unsigned>(2 + Rng() % 9);
    for (unsigned I = 0; I < Len; ++I) {
      const auto R = static_cast<unsigned>(Rng() % 100);
      S += R == 0 ? '\xB3' : static_cast<char>(VR_CharSet::CharSetTable[2][(I == 0 && R < 10) ? R : 32 + Rng() % 32]);
    }
    const auto P = static_cast<unsigned>(Rng() % 10);
    S += P == 0 ? ", " : P == 1 ? ". " : " ";
    Line += Len + 1;
    if (Line > 70) {
      S += "\r\n";
      Line = 0;
    }
  }
  return S;
}

// Windows-1251 text quoted-printable encoded as a mail program would send
// it: every letter as "=XX", lines of at most 76 characters with soft breaks.
std::string MakeQP() {
  const std::string Plain = VR_CharSet::ConvertCharSet(MakeKoi8(), 2, 1);
  static const char Hex[] = "0123456789ABCDEF";
  std::string S;
  S.reserve(TargetSize + 100);
  std::size_t Col = 0;
  for (std::size_t I = 0; I < Plain.size() && S.size() < TargetSize; ++I) {
    const auto C = static_cast<unsigned char>(Plain[I]);
    if (C == '\r' || C == '\n') {
      S += static_cast<char>(C);
      Col = 0;
      continue;
    }
    const bool Escape = C >= 128 || C == '=';
    const std::size_t W = Escape ? 3 : 1;
    if (Col + W > 75) {
      S += "=\r\n";
      Col = 0;
    }
    if (Escape) {
      S += '=';
      S += Hex[C >> 4];
      S += Hex[C & 15];
    } else {
      S += static_cast<char>(C);
    }
    Col += W;
  }
  return S;
}

std::string Base64Decode(const std::string& In) {
  std::string Out(In.size() / 4 * 3, '\0');
  Out.resize(Mime::DecodeBase64(In, Out));
  return Out;
}

std::string Run(const std::string& Kind, const std::string& In) {
  if (Kind == "base64") return Base64Decode(In);
  if (Kind == "koi8") return VR_CharSet::ConvertCharSet(In, 2, 1);
  if (Kind == "qp") return Mime::DecodeQuotedPrintable(In);
  std::fprintf(stderr, "unknown kind %s\n", Kind.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_decoders gen|run|time base64|koi8|qp FILE [RUNS]\n");
    return 2;
  }
  const std::string Mode = argv[1], Kind = argv[2];
  if (Mode == "gen") {
    WriteFile(argv[3], Kind == "base64" ? MakeBase64() : Kind == "koi8" ? MakeKoi8() : MakeQP());
    return 0;
  }
  const std::string In = ReadFile(argv[3]);
  if (Mode == "run") {
    WriteOut(Run(Kind, In));
    return 0;
  }
  const int Runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
  std::vector<double> Seconds;
  std::size_t Check = 0;
  for (int I = 0; I < Runs; ++I) {
    const auto T0 = std::chrono::steady_clock::now();
    const std::string Out = Run(Kind, In);
    const auto T1 = std::chrono::steady_clock::now();
    Check += Out.size();
    Seconds.push_back(std::chrono::duration<double>(T1 - T0).count());
  }
  std::sort(Seconds.begin(), Seconds.end());
  std::printf("%.6f\n", Seconds[Seconds.size() / 2]);
  return Check == 0 && !In.empty() ? 1 : 0;
}
