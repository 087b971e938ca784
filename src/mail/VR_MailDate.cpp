// VR_MailDate: tokens of a date, their checks and the count of days.
#include "mail/VR_MailDate.h"

#include <array>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"

namespace VR_MailDate {

namespace {

using Platform::AsciiLower;
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsAlpha(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// The limit of nine digits keeps every later std::stoi inside the range of int, so it cannot
// throw. An empty string is refused here too.
bool AllDigits(const std::string& S) {
  if (S.empty() || S.size() > 9) return false;
  for (const char C : S)
    if (!IsDigit(C)) return false;
  return true;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t Y, unsigned M, unsigned D) {
  // The year is counted from March, which puts the leap day at its end: January and February
  // belong to the year before.
  Y -= M <= 2;
  // Division truncates toward zero, so a negative Y is shifted by 399 to round down: January of
  // year 0 gives Y = -1 and Era = -1, which leaves Yoe at 399.
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const auto Yoe = static_cast<unsigned>(Y - Era * 400);
  // Day of the year from 1 March = 0. For 1 January the month term is (153 * 10 + 2) / 5 = 306.
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  // 1970-01-01 runs as Y 1969, Era 4, Yoe 369, Doe 135080: 4 * 146097 + 135080 - 719468 = 0.
  return Era * 146097 + static_cast<std::int64_t>(Doe) - 719468;
}

// M must be 1..12, since it indexes the table; ParseMailDate rejects an unknown month before it
// calls this.
unsigned DaysInMonth(std::int64_t Y, unsigned M) {
  static constexpr std::array<unsigned, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  return M == 2 && Leap ? 29 : Days[M - 1];
}

// The offset of a zone in minutes; false for something that is no zone.
bool ZoneOffset(const std::string& Z, int& Minutes) {
  if (Z.size() == 5 && (Z[0] == '+' || Z[0] == '-') && AllDigits(Z.substr(1))) {
    const int H = std::stoi(Z.substr(1, 2)), M = std::stoi(Z.substr(3, 2));
    if (M > 59) return false;
    // The sign covers hours and minutes alike: "-0330" gives -210.
    Minutes = (Z[0] == '-' ? -1 : 1) * (H * 60 + M);
    return true;
  }
  std::string L;
  for (const char C : Z) L += AsciiLower(C);
  static const struct {
    const char* Name;
    int Hours;
  } Names[] = {{"ut", 0},   {"gmt", 0},  {"utc", 0},  {"z", 0},    {"est", -5}, {"edt", -4},
               {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
  for (const auto& N : Names)
    if (L == N.Name) {
      Minutes = N.Hours * 60;
      return true;
    }
  // Military zones carry no reliable meaning: read as -0000.
  if (L.size() == 1 && IsAlpha(L[0]) && L[0] != 'j') {
    Minutes = 0;
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::int64_t> ParseMailDate(std::string_view Text) {
  // Comments go, white space around ":" goes; then tokens split at white
  // space and commas.
  std::string S;
  S.reserve(Text.size());
  int Depth = 0;
  for (const char C : Text) {
    // Comments nest, and one left open swallows the rest of the text. A ")" with nothing open is
    // kept as text.
    if (C == '(') ++Depth;
    else if (C == ')' && Depth > 0) --Depth;
    else if (Depth == 0) S += C;
  }
  // Each token joins the one before when either has the colon between
  // them ("10", ":", "00" and "10:" "00" make one time token).
  std::vector<std::string> U;
  U.reserve(8);
  std::string Cur;
  // One step past the end reads as a space, so the last token is flushed as well.
  for (std::size_t I = 0; I <= S.size(); ++I) {
    const char C = I < S.size() ? S[I] : ' ';
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == ',') {
      if (Cur.empty()) continue;
      if (!U.empty() && (Cur.front() == ':' || U.back().back() == ':')) U.back() += Cur;
      else U.push_back(Cur);
      Cur.clear();
    } else {
      Cur += C;
    }
  }
  std::size_t I = 0;
  // The day name is optional, and only its first three letters count. It is not compared with the
  // date.
  if (I < U.size() && IsAlpha(U[I][0]) && U[I].size() >= 3) {
    static const char* DayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    std::string L;
    for (std::size_t K = 0; K < 3; ++K) L += AsciiLower(U[I][K]);
    bool Day = false;
    for (const char* D : DayNames) Day = Day || L == D;
    if (!Day) return std::nullopt;
    ++I;
  }
  if (I + 3 > U.size()) return std::nullopt;
  const std::string& DayText = U[I];
  const std::string& MonthText = U[I + 1];
  const std::string& YearText = U[I + 2];
  if (!AllDigits(DayText) || DayText.size() > 2 || !AllDigits(YearText) || YearText.size() < 2 || YearText.size() > 4 ||
      MonthText.size() < 3)
    return std::nullopt;
  static const char* Months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string M3;
  for (std::size_t K = 0; K < 3; ++K) M3 += AsciiLower(MonthText[K]);
  unsigned Month = 0;
  for (unsigned K = 0; K < 12; ++K)
    if (M3 == Months[K]) Month = K + 1;
  if (Month == 0 || MonthText.size() != 3) return std::nullopt;
  std::int64_t Year = std::stoi(YearText);
  // The number of digits decides, not the value: "49" is 2049, "50" is 1950, "103" is 2003, while
  // "0099" stays 99.
  if (YearText.size() == 2) Year += Year < 50 ? 2000 : 1900;
  else if (YearText.size() == 3) Year += 1900;
  const auto Day = static_cast<unsigned>(std::stoi(DayText));
  if (Day < 1 || Day > DaysInMonth(Year, Month)) return std::nullopt;
  I += 3;
  if (I >= U.size()) return std::nullopt;
  // hh:mm or hh:mm:ss
  const std::string& Time = U[I++];
  int Fields[3] = {0, 0, 0};
  std::size_t Count = 0, From = 0;
  for (;;) {
    const std::size_t Colon = Time.find(':', From);
    const std::string Part = Time.substr(From, Colon == std::string::npos ? std::string::npos : Colon - From);
    // The count is tested before the store below, so a fourth part cannot write past Fields. A
    // trailing colon leaves an empty part, which AllDigits refuses.
    if (Count == 3 || !AllDigits(Part) || Part.size() > 2) return std::nullopt;
    Fields[Count++] = std::stoi(Part);
    if (Colon == std::string::npos) break;
    From = Colon + 1;
  }
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (Count < 2 || Fields[0] > 23 || Fields[1] > 59 || Fields[2] > 60) return std::nullopt;
  // A missing zone reads as -0000, as an unknown one would.
  int Offset = 0;
  if (I < U.size() && !ZoneOffset(U[I], Offset)) return std::nullopt;
  // The offset is subtracted to reach UTC: "1 Jan 1970 03:00 +0300" gives 10800 - 180 * 60 = 0.
  return DaysFromCivil(Year, Month, Day) * 86400 + std::int64_t{Fields[0]} * 3600 + std::int64_t{Fields[1]} * 60 +
         Fields[2] - static_cast<std::int64_t>(Offset) * 60;
}

}  // namespace VR_MailDate
