// The options dialog's time-out texts.
#include <gtest/gtest.h>

#include <string>

#include "settings/VR_TimeoutText.h"
#include "support/Cp1251.h"

using TestText::Cp1251;

// Whole seconds are split into hours, minutes and seconds, and zero parts are left out: 7384 s = 2
// x 3600 + 3 x 60 + 4. Less than one second, or a negative time, gives an empty text.
TEST(OptionsArithmeticTest, DurationToText) {
  const struct {
    int Ms;
    const char* Text;
  } Cases[] = {
      {15000, "15 сек."},
      {30000, "30 сек."},
      {45000, "45 сек."},
      {60000, "1 мин."},
      {75000, "1 мин. 15 сек."},
      {120000, "2 мин."},
      {165000, "2 мин. 45 сек."},
      {300000, "5 мин."},
      {999, ""},
      {0, ""},
      {-15000, ""},
      {3600000, "1 ч."},
      {3605000, "1 ч. 5 сек."},
      {3660000, "1 ч. 1 мин."},
      {7384500, "2 ч. 3 мин. 4 сек."},  // the half second is dropped
  };
  for (const auto& C : Cases) EXPECT_EQ(DurationToText(C.Ms), Cp1251(C.Text)) << C.Ms;
  // Every position of the track bar, in the same pattern.
  for (int P = TimeoutMinPosition; P <= TimeoutMaxPosition; ++P) {
    // Want has no hours, so this holds while each position stays under 3600 seconds.
    const int S = PositionToTimeout(P), Min = S / 60, Sec = S % 60;
    std::string Want;
    if (Min) Want = std::to_string(Min) + Cp1251(" мин.");
    // The space goes in when minutes stand before the seconds.
    if (Sec) Want += (Want.empty() ? "" : " ") + std::to_string(Sec) + Cp1251(" сек.");
    EXPECT_EQ(DurationToText(1000 * S), Want) << P;
  }
}
