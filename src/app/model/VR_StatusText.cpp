#include "app/model/VR_StatusText.h"

#include <algorithm>
#include <cstddef>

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

std::string StatusIconName(int Code) {
  if (Code == -2) return "MBOX0E";
  if (Code == -1) return "MBOX0W";
  if (Code > 9) return "MBOX99";
  return "MBOX" + std::to_string(Code);
}

std::string FormatSizeText(std::int64_t Size, std::string_view Separator) {
  return FormatSizeText(Size, Separator, Platform::StringTableText(IDS_BYTES));
}

std::string FormatSizeText(std::int64_t Size, std::string_view Separator, std::string_view Unit) {
  const bool Negative = Size < 0;
  std::uint64_t Value = Negative ? 0 - static_cast<std::uint64_t>(Size) : static_cast<std::uint64_t>(Size);
  const std::string Digits = std::to_string(Value);
  std::string Text;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) Text += Separator;
    Text += Digits[I];
  }
  return (Negative ? "-" : "") + Text + " " + std::string(Unit);
}

std::string SizeText(std::int64_t Size) { return FormatSizeText(Size, Platform::ThousandSeparator()); }

std::string DurationToText(int Milliseconds) {
  const int H = Milliseconds / 3600000;
  const int M = Milliseconds % 3600000 / 60000;
  const int S = Milliseconds % 60000 / 1000;
  std::string Text;
  if (S > 0) Prepend(Text, S, IDS_OPT_SECONDS);
  if (M > 0) Prepend(Text, M, IDS_OPT_MINUTES);
  if (H > 0) Prepend(Text, H, IDS_OPT_HOURS);
  return Text;
}

int TimeoutToPosition(int TimeOut) {
  return std::clamp(TimeOut / TimeoutStep, TimeoutMinPosition, TimeoutMaxPosition);
}

int PositionToTimeout(int Position) { return TimeoutStep * Position; }

std::string FormatMessageText(const std::string& Format, const std::vector<TFormatArg>& Args) {
  std::string Out;
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Format.size(); ++I) {
    const char C = Format[I];
    if (C != '%') {
      Out += C;
      continue;
    }
    std::size_t J = I + 1;
    if (J < Format.size() && Format[J] == '%') {
      Out += '%';
      I = J;
      continue;
    }
    bool Left = false, Zero = false;
    for (; J < Format.size() && (Format[J] == '-' || Format[J] == '0'); ++J) (Format[J] == '-' ? Left : Zero) = true;
    std::size_t Width = 0;
    for (; J < Format.size() && Format[J] >= '0' && Format[J] <= '9'; ++J) Width = std::min<std::size_t>(Width * 10 + (Format[J] - '0'), 1000);
    const char Kind = J < Format.size() ? Format[J] : '\0';
    if ((Kind != 's' && Kind != 'd' && Kind != 'u' && Kind != 'x') || Next >= Args.size()) {
      Out += C;  // not a specifier we fill: keep it as it stands
      continue;
    }
    const TFormatArg& A = Args[Next++];
    std::string Item;
    if (A.IsText) {
      Item = A.Text;
    } else if (Kind == 'x') {
      static const char Hex[] = "0123456789ABCDEF";
      unsigned long long V = static_cast<unsigned long long>(A.Value);
      if (A.Signed && A.Value < 0) V &= 0xFFFFFFFFull;  // as the 32-bit value
      do {
        Item.insert(Item.begin(), Hex[V % 16]);
        V /= 16;
      } while (V);
    } else if (Kind == 'u' && A.Signed && A.Value < 0) {
      Item = std::to_string(static_cast<std::uint32_t>(A.Value));
    } else {
      Item = A.Signed ? std::to_string(A.Value) : std::to_string(static_cast<std::uint64_t>(A.Value));
    }
    if (Item.size() < Width) {
      const std::size_t Pad = Width - Item.size();
      if (Left)
        Item.append(Pad, ' ');
      else if (Zero && !A.IsText && Kind != 's')
        Item.insert(Item[0] == '-' ? 1 : 0, Pad, '0');
      else
        Item.insert(0, Pad, ' ');
    }
    Out += Item;
    I = J;
  }
  return Out;
}
