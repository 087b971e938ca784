// VR_MimeWalk: the MIME structure of a message (RFC 2045, 2046, 2231): its
// parts, nested multiparts included, each with its header block, content
// type and parameters, transfer encoding and body. Works on the bytes as
// the server sent them (lines ending in CR LF; a bare LF is taken too) and
// never raises on the text: what is malformed is read as the nearest
// well-formed structure (a multipart without its boundary is one part, a
// missing closing boundary ends at the end of the text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VR_MimeWalk {

// One parameter of a structured field, its RFC 2231 continuations joined
// and its percent escapes decoded; CharSet is the charset the extended form
// names (empty for the plain form).
struct TMimeParam {
  std::string Name;  // in small letters
  std::string Value;
  std::string CharSet;
};

// The parameters of a field value such as 'text/plain; charset="utf-8"'
// (everything after the first ";"), in the order of their first segment.
std::vector<TMimeParam> ParseParams(std::string_view FieldValue);

// The parameter Name (letter case ignored) of a field value; null if absent.
const TMimeParam* FindParam(const std::vector<TMimeParam>& Params, std::string_view Name);

// A parameter's value as Unicode text: in its RFC 2231 charset, else read
// by the header rules (encoded words, unlabelled text).
std::u16string ParamText(const TMimeParam& Param);

struct TMimePart {
  std::string Header;              // its header block, without the empty line
  std::string Type;                // "text/plain": type and subtype in small letters
  std::vector<TMimeParam> Params;  // of the Content-Type field
  std::string Encoding;            // Content-Transfer-Encoding in small letters, "7bit" if absent
  std::string Disposition;         // "inline", "attachment" or empty, in small letters
  std::u16string FileName;         // Content-Disposition's filename, else Content-Type's name
  std::string Body;                // as it stands, still encoded (empty for a multipart)
  std::vector<TMimePart> Parts;    // a multipart's parts, in order

  bool IsMultipart() const { return Type.rfind("multipart/", 0) == 0; }
  // The charset parameter, empty if none.
  std::string CharSet() const;
  // Body with its transfer encoding undone (base64, quoted-printable; any
  // other encoding as it stands).
  std::string DecodedBody() const;
};

// Multiparts nested deeper than this are read as single parts.
inline constexpr int MaxDepth = 32;

// The structure of a whole message.
TMimePart WalkMessage(std::string_view Text);

// The leaves of the tree (every part that is no multipart), depth first.
std::vector<const TMimePart*> Leaves(const TMimePart& Root);

}  // namespace VR_MimeWalk
