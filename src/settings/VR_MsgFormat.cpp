/*
 * Expands a printf-like template in one left-to-right pass, where a specifier that gets filled
 * takes the next argument from the list and moves the cursor on. The argument's own type decides
 * how it is written, so the letter matters only for integers.
 */
#include "settings/VR_MsgFormat.h"

#include <algorithm>
#include <cstddef>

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
    // Capping at every digit keeps the product from overflowing and bounds the padding: "%99999d"
    // pads to 1000.
    std::size_t Width = 0;
    for (; J < Format.size() && Format[J] >= '0' && Format[J] <= '9'; ++J)
      Width = std::min<std::size_t>(Width * 10 + (Format[J] - '0'), 1000);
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
      // Without the mask -1 would give sixteen F digits instead of eight.
      if (A.Signed && A.Value < 0) V &= 0xFFFFFFFFull;  // as the 32-bit value
      // Tests after the first digit, so that 0 gives "0" and not an empty item.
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
      // "-" wins over "0", and zeros go behind a minus sign: -5 under "%04d" gives "-005". Texts
      // are padded with blanks only.
      const std::size_t Pad = Width - Item.size();
      if (Left) Item.append(Pad, ' ');
      else if (Zero && !A.IsText && Kind != 's') Item.insert(Item[0] == '-' ? 1 : 0, Pad, '0');
      else Item.insert(0, Pad, ' ');
    }
    Out += Item;
    I = J;
  }
  return Out;
}
