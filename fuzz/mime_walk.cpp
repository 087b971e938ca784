// The MIME walk on any text: no error, every part's body lies inside the
// text, the tree is no deeper than the limit, and decoding a body is safe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/VR_MimeWalk.h"

namespace {

void Check(const VR_MimeWalk::TMimePart& P, std::size_t TextSize, int Depth) {
  if (Depth > VR_MimeWalk::MaxDepth + 1 || P.Body.size() > TextSize || P.Header.size() > TextSize) std::abort();
  if (P.DecodedBody().size() > P.Body.size()) std::abort();
  for (const auto& C : P.Parts) Check(C, TextSize, Depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  Check(VR_MimeWalk::WalkMessage(In), Size, 0);
  (void)VR_MimeWalk::ParseParams(In);
  return 0;
}
