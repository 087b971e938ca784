/*
 * Words a duration in milliseconds with units from the string table, and converts a time-out in
 * seconds to a track bar position and back.
 */
#include "settings/VR_TimeoutText.h"

#include <algorithm>

#include "platform/StringTable.h"
#include "resources/Strings.h"

namespace {

// Puts "<Value> <Unit>" in front of Text, with a space between when Text
// is not empty.
void Prepend(std::string& Text, int Value, unsigned UnitId) {
  std::string Part = std::to_string(Value) + " " + Platform::StringTableText(UnitId);
  Text = Text.empty() ? Part : Part + " " + Text;
}

}  // namespace

std::string DurationToText(int Milliseconds) {
  const int H = Milliseconds / 3600000;
  const int M = Milliseconds % 3600000 / 60000;
  const int S = Milliseconds % 60000 / 1000;
  std::string Text;
  // Smallest unit first, since each call writes in front: 3725000 gives 5, 2, then 1.
  if (S > 0) Prepend(Text, S, IDS_OPT_SECONDS);
  if (M > 0) Prepend(Text, M, IDS_OPT_MINUTES);
  if (H > 0) Prepend(Text, H, IDS_OPT_HOURS);
  return Text;
}

// Division drops the remainder, so 50 gives 3, which reads back as 45.
int TimeoutToPosition(int TimeOut) { return std::clamp(TimeOut / TimeoutStep, TimeoutMinPosition, TimeoutMaxPosition); }

int PositionToTimeout(int Position) { return TimeoutStep * Position; }
