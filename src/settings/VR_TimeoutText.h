// VR_TimeoutText: the options dialog's time-out, as its track bar stands
// and as its label reads. Texts are Windows-1251 byte strings; the units
// come from the string table (platform/StringTable.h).
#pragma once

#include <string>

// "1 ч. 2 мин. 5 сек." style text of a duration: hours, minutes and whole
// seconds, each left out when it is 0; an empty text under one second.
// A Windows-1251 byte string.
std::string DurationToText(int Milliseconds);

// The time-out track bar: position p (1..20) stands for 15 * p seconds.
inline constexpr int TimeoutMinPosition = 1, TimeoutMaxPosition = 20, TimeoutStep = 15;
// The position that shows a stored time-out: TimeOut div 15 within 1..20.
int TimeoutToPosition(int TimeOut);
int PositionToTimeout(int Position);
