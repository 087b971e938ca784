// The message list's fill and sort against the list view alone: FillList of
// 10,000 messages (KOI8-R chosen, sorted by subject, then by sender) against,
// in the same run,
//   - a bare list view that holds its rows: the same texts set into it and
//     the rows sorted by a precomputed integer key (the system's sort);
//   - a bare owner-data list view: the same texts ready in memory, an index
//     array sorted by the same integer key, the count set; the floor of any
//     list whose rows live with its owner.
// The main window's list is an owner-data one: FillList decodes, converts
// and keeps the rows' texts itself and sorts its own rows. Windows only
// (under Wine).
//   bench_filllist [--messages N] [--rounds R]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
int main() {
  std::puts("bench_filllist: Windows only (run the Windows build under Wine)");
  return 0;
}
#else
#include <windows.h>
#undef MessageBox

#include <algorithm>
#include <array>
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

// A bare form with one list view, the same columns.
class TBareForm : public Platform::TForm {
 public:
  explicit TBareForm(bool OwnerData = false) : List(*this, OwnerData) {
    List.SetAlign(Platform::TAlign::Client);
    for (int W : {250, 250, 120, 65}) List.AddColumn("c", W);
  }
  Platform::TListView List;
};

std::string Word(std::mt19937& R) {
  // Windows-1251 Cyrillic letters and some Latin ones.
  static const char Letters[] = "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3"
                                "\xC0\xC1\xC2\xC3\xC4" "abcdefXYZ";
  std::string W;
  const int N = 3 + static_cast<int>(R() % 8);
  for (int I = 0; I < N; ++I) W += Letters[R() % (sizeof(Letters) - 1)];
  return W;
}

}  // namespace

int main(int argc, char** argv) {
  int Count = 10000, Rounds = 2;
  for (int I = 1; I + 1 < argc; I += 2) {
    if (!std::strcmp(argv[I], "--messages")) Count = std::atoi(argv[I + 1]);
    if (!std::strcmp(argv[I], "--rounds")) Rounds = std::atoi(argv[I + 1]);
  }
  const std::string Key = "Software\\Vestrel\\Bench";
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  {
    Platform::TRegistry R;
    R.OpenKey(Key, true);
    R.WriteString("Host", "127.0.0.1");
    R.WriteString("CheckOnStartup", "0");
    R.WriteString("Visible", "0");
  }
  TestServices::TTestServices Services;
  Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
  auto& App = Platform::Application();
  TVestrelForm& Form = App.CreateForm<TVestrelForm>(Services, Key);
  std::mt19937 Rng(7);
  for (int I = 0; I < Count; ++I) {
    const std::string From = VR_CharSet::ConvertCharSet(Word(Rng) + " " + Word(Rng), 1, 2);
    const std::string Subject = VR_CharSet::ConvertCharSet(Word(Rng) + " " + Word(Rng) + " " + Word(Rng), 1, 2);
    Form.MailBox().Add(I + 1, static_cast<int>(Rng() % 2000000),
                       "From: " + From + " <a@b>\r\nSubject: " + Subject + "\r\nDate: Mon, 0" +
                           std::to_string(1 + I % 9) + " Jun 2026 10:00:00 +0300\r\n\r\n");
  }
  Form.SetSortDirect(1);
  Form.SetSortColumn(1);
  Form.ViewKOIItem->Click();  // first fill: rows made

  // The texts the list shows, and an integer key in the same order.
  std::vector<std::array<std::string, 4>> Texts(static_cast<std::size_t>(Count));
  std::vector<LPARAM> Keys(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I)
    for (int C = 0; C < 4; ++C) Texts[static_cast<std::size_t>(I)][static_cast<std::size_t>(C)] = Form.MailView.ItemText(I, C);
  for (int I = 0; I < Count; ++I) Keys[static_cast<std::size_t>(I)] = static_cast<LPARAM>(Count - I);

  // Empties the window's list (its rows go with an empty mailbox) and gives
  // the messages back.
  auto EmptyList = [&Form] {
    VR_Mail::TMailBox Kept;
    Kept.Swap(Form.MailBox());
    Form.FillList();
    Kept.Swap(Form.MailBox());
  };

  double Best[5] = {1e300, 1e300, 1e300, 1e300, 1e300};
  for (int Round = 0; Round < Rounds; ++Round) {
    // The bare list view: rows, texts, sort by the integer key.
    {
      TBareForm Bare;
      const auto T0 = Clock::now();
      for (int I = 0; I < Count; ++I) {
        const int Row = Bare.List.AddItem();
        for (int C = 0; C < 4; ++C) Bare.List.SetItemText(Row, C, Texts[static_cast<std::size_t>(I)][static_cast<std::size_t>(C)]);
        Bare.List.SetItemData(Row, Keys[static_cast<std::size_t>(I)]);
      }
      Bare.List.CustomSort([](LPARAM A, LPARAM B) { return A < B ? -1 : A > B ? 1 : 0; });
      Best[0] = std::min(Best[0], Ms(Clock::now() - T0));
    }
    // The bare owner-data list view: ready texts, an index array sorted by
    // the key, the count; every row's texts asked for once.
    {
      TBareForm Bare(true);
      std::vector<int> Order;
      Bare.List.OnItemText = [&](int Row, int Column) -> std::string_view {
        return Texts[static_cast<std::size_t>(Order[static_cast<std::size_t>(Row)])][static_cast<std::size_t>(Column)];
      };
      const auto T0 = Clock::now();
      Order.resize(static_cast<std::size_t>(Count));
      for (int I = 0; I < Count; ++I) Order[static_cast<std::size_t>(I)] = I;
      std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
        return Keys[static_cast<std::size_t>(A)] < Keys[static_cast<std::size_t>(B)];
      });
      Bare.List.SetItemCount(Count);
      Best[1] = std::min(Best[1], Ms(Clock::now() - T0));
    }
    // FillList into the empty list, by subject.
    EmptyList();
    auto T0 = Clock::now();
    Form.FillList();
    Best[2] = std::min(Best[2], Ms(Clock::now() - T0));
    // A refill of the same rows.
    T0 = Clock::now();
    Form.FillList();
    Best[3] = std::min(Best[3], Ms(Clock::now() - T0));
    // A sort by another column, then back.
    T0 = Clock::now();
    Form.SetSortColumn(0);
    Best[4] = std::min(Best[4], Ms(Clock::now() - T0));
    Form.SetSortColumn(1);
  }
  std::printf("messages %d, best of %d rounds\n", Count, Rounds);
  std::printf("  list view alone (rows, texts, integer-key sort):       %8.1f ms\n", Best[0]);
  std::printf("  owner-data list view alone (ready texts, key sort):    %8.1f ms\n", Best[1]);
  std::printf("  FillList into the empty list, sort by subject:         %8.1f ms  ratio %.3f, %.1f\n", Best[2],
              Best[2] / Best[0], Best[2] / Best[1]);
  std::printf("  FillList, the same rows again:                         %8.1f ms  ratio %.3f, %.1f\n", Best[3],
              Best[3] / Best[0], Best[3] / Best[1]);
  std::printf("  SetSortColumn (sender):                                %8.1f ms\n", Best[4]);
  const bool Ok = Best[2] <= 2 * Best[0];
  std::printf("  %s: FillList costs %s 2x the list view alone\n", Ok ? "ok" : "SLOW", Ok ? "at most" : "more than");
  App.FreeForm(Form);
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  return Ok ? 0 : 1;
}
#endif
