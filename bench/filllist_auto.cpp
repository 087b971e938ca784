// The message list with the automatic character set: FillList and its sort
// of 10,000 messages of today's kinds (UTF-8 B and Q words, KOI8-R words,
// raw Windows-1251 and raw UTF-8 subjects, RFC 5322 dates) with "&Автоматически"
// against the same fill with "Кириллица (Win1251)" in the same run, sorted by
// subject, by sender and by date. Medians of the rounds; the target is at
// most 2x. Windows only (under Wine).
//   bench_filllist_auto [--messages N] [--rounds R]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
// Off Windows the program only says so and returns 0, so a script that runs every benchmark does
// not count it as failed.
int main() {
  std::puts("bench_filllist_auto: Windows only (run the Windows build under Wine)");
  return 0;
}
#else
#include <windows.h>
#undef MessageBox

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "mail/VR_CharSet.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "support/TestServices.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// Takes its own copy, so the sort leaves the caller's rounds in order. An even count averages the
// two middle values: 1, 2, 4, 9 gives 3. No values give 0.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

// A Russian word in Windows-1251 (small letters), 3..10 letters.
std::string Word(std::mt19937& R) {
  std::string W;
  const int N = 3 + static_cast<int>(R() % 8);
  // In Windows-1251 the 32 bytes 0xE0..0xFF are the small letters without a gap; ё lies outside
  // them at 0xB8 and does not occur.
  for (int I = 0; I < N; ++I) W += static_cast<char>(0xE0 + R() % 32);
  return W;
}

std::string Hex(const std::string& Bytes) {
  std::string Out;
  // Room for "=XX" and the closing null. The cast to unsigned char below keeps a byte such as 0xD0
  // from turning negative, so it prints as "=D0".
  char H[4];
  for (const char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 128 && B != '=' && B != '?' && B != '_' && B != ' ') {
      Out += C;
    } else {
      std::snprintf(H, sizeof H, "=%02X", B);
      Out += H;
    }
  }
  return Out;
}

std::string Base64(const std::string& Data) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  // Three bytes make four characters. A short tail is filled with zero bits and marked with "=":
  // the single byte 0x41 gives V = 0x410000, sextets 16 and 16, and so "QQ==".
  for (std::size_t I = 0; I < Data.size(); I += 3) {
    unsigned V = static_cast<unsigned char>(Data[I]) << 16;
    if (I + 1 < Data.size()) V |= static_cast<unsigned char>(Data[I + 1]) << 8;
    if (I + 2 < Data.size()) V |= static_cast<unsigned char>(Data[I + 2]);
    Out += A[(V >> 18) & 63];
    Out += A[(V >> 12) & 63];
    Out += I + 1 < Data.size() ? A[(V >> 6) & 63] : '=';
    Out += I + 2 < Data.size() ? A[V & 63] : '=';
  }
  return Out;
}

// Windows-1251 small letters as UTF-8.
std::string Utf8(const std::string& Cp1251) {
  std::string Out;
  for (const char C : Cp1251) {
    const unsigned U = 0x430 + (static_cast<unsigned char>(C) - 0xE0);
    Out += static_cast<char>(0xC0 | (U >> 6));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  }
  return Out;
}

}  // namespace

int main(int argc, char** argv) {
  int Count = 10000, Rounds = 5;
  // Options are read in pairs: an unknown one is skipped with its value, and a last option without
  // a value is ignored.
  for (int I = 1; I + 1 < argc; I += 2) {
    if (!std::strcmp(argv[I], "--messages")) Count = std::atoi(argv[I + 1]);
    if (!std::strcmp(argv[I], "--rounds")) Rounds = std::atoi(argv[I + 1]);
  }
  const std::string Key = "Software\\Vestrel\\BenchAuto";
  // Settings left by a run that broke off must not reach this one. The values below have to be in
  // the key before the form is created with it.
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  {
    Platform::TRegistry R;
    R.OpenKey(Key, true);
    R.WriteString("Host", "127.0.0.1");
    R.WriteString("CheckOnStartup", "0");
    R.WriteString("Visible", "0");
  }
  TestServices::TTestServices Services;
  // Answers for the tray without calling the shell, so icon updates add no shell time to the
  // figures.
  Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
  auto& App = Platform::Application();
  TVestrelForm& Form = App.CreateForm<TVestrelForm>(Services, Key);
  // A fixed seed repeats the same words and sizes on each run of a build, so its timings can be
  // compared.
  std::mt19937 Rng(11);
  static const char* Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int I = 0; I < Count; ++I) {
    const std::string Name = Word(Rng) + " " + Word(Rng), Topic = Word(Rng) + " " + Word(Rng) + " " + Word(Rng);
    std::string From, Subject;
    // The four kinds take turns, so each makes up a quarter of the mailbox and lies spread through
    // it.
    switch (I % 4) {
      case 0:
        From = "=?utf-8?B?" + Base64(Utf8(Name)) + "?= <a@b>";
        Subject = "=?UTF-8?Q?" + Hex(Utf8(Topic)) + "?=";
        break;
      case 1:
        From = "=?koi8-r?Q?" + Hex(VR_CharSet::ConvertCharSet(Name, 1, 2)) + "?= <a@b>";
        Subject = "=?koi8-r?B?" + Base64(VR_CharSet::ConvertCharSet(Topic, 1, 2)) + "?=";
        break;
      case 2:
        From = "a" + std::to_string(I) + "@b";
        Subject = Topic;  // raw Windows-1251
        break;
      default:
        From = "\"" + Utf8(Name) + "\" <a@b>";
        Subject = "Re: " + Utf8(Topic);  // raw UTF-8
        break;
    }
    // Hours run 10..21 and minutes 10..59, so neither needs padding. The weekday fits the date
    // because 1 June 2026 is a Monday and 28 is a multiple of 7: I = 100 gives "Wed, 17 Jun 2026
    // 14:10:00 +0300".
    const std::string Date = std::string(Days[I % 7]) + ", " + std::to_string(1 + I % 28) + " Jun 2026 " +
                             std::to_string(10 + I % 12) + ":" + std::to_string(10 + I % 50) + ":00 +0300";
    Form.MailBox().Add(I + 1, static_cast<int>(Rng() % 2000000),
                       "Received: from x\r\nFrom: " + From + "\r\nSubject: " + Subject + "\r\nDate: " + Date +
                           "\r\nMessage-ID: <" + std::to_string(I) + "@x>\r\n\r\n");
  }
  Form.SetSortDirect(1);
  Form.SetSortColumn(1);
  std::vector<double> Times[2][3];  // [mode 1, mode 3][subject, sender, date]
  for (int Round = 0; Round < Rounds; ++Round) {
    // Both character sets are timed in each round, so a slow spell of the machine weighs on both
    // sides of the ratio.
    for (int Mode = 0; Mode < 2; ++Mode) {
      Form.SetCharSet(Mode == 0 ? VR_CharSet::CharSetWin1251 : VR_CharSet::CharSetAuto);
      for (int Column = 0; Column < 3; ++Column) {
        // Maps the order of the report to the list's columns: subject is column 1, sender 0, date
        // 2. This and SetCharSet stay outside the timed span, whatever work they do themselves.
        Form.SetSortColumn(Column == 0 ? 1 : Column == 1 ? 0 : 2);
        const auto T0 = Clock::now();
        Form.FillList();
        Times[Mode][Column].push_back(Ms(Clock::now() - T0));
      }
    }
  }
  std::printf("messages %d, medians of %d rounds: FillList and its sort\n", Count, Rounds);
  static const char* Names[] = {"by subject", "by sender", "by date"};
  bool Ok = true;
  for (int Column = 0; Column < 3; ++Column) {
    const double M1 = Median(Times[0][Column]), M3 = Median(Times[1][Column]);
    std::printf("  %-10s  Win1251 %8.1f ms  automatic %8.1f ms  ratio %.2f\n", Names[Column], M1, M3, M3 / M1);
    // One order over the limit fails the whole run: 40 ms against 85 ms is a ratio of 2.13, which
    // prints SLOW and returns 1.
    Ok = Ok && M3 <= 2 * M1;
  }
  std::printf("  %s: the automatic character set costs %s 2x Win1251\n", Ok ? "ok" : "SLOW",
              Ok ? "at most" : "more than");
  // The form goes before its key, since a form still alive could write to the key again.
  App.FreeForm(Form);
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  return Ok ? 0 : 1;
}
#endif
