// VR_HeaderText: header values as the sender meant them, in Unicode, for the
// automatic character set. Encoded words are decoded and converted from the
// charset each one names, the way mail programs read RFC 2047: white space
// between two adjacent encoded words is dropped, a folded field is unfolded
// (a word cut by a fold still decodes), and the bytes of adjacent words of
// one charset are converted together, so that a character split between two
// words reads whole. Raw 8-bit text goes by the unlabelled text rule
// (VR_Detect), once for all the raw parts of a value.
//
// Nothing here raises on the text: a word that cannot be decoded (an unknown
// encoding letter, a malformed "U" word, a space inside it) stays as its own
// raw text, and invalid bytes inside a decoded word read as U+FFFD. Control
// characters and bidirectional overrides are neutralised
// (VR_Unicode::Neutralised).
#pragma once

#include <string>
#include <string_view>

namespace VR_HeaderText {

// The value of a header field (everything after its colon, continuation
// lines with their CR LF included) as Unicode text, unfolded, without the
// white space around it.
std::u16string DecodeHeaderText(std::string_view Raw);

// The raw value of the first field called Name (with its colon, letter case
// of the ASCII letters ignored) in the header block of Text, continuation
// lines included; bytes 0..32 around it are dropped. Empty if there is none.
std::string RawHeaderField(std::string_view Text, std::string_view Name);

// DecodeHeaderText of RawHeaderField.
std::u16string HeaderText(std::string_view Text, std::string_view Name);

// The header block of Text, each field on one line: its name as written, a
// colon, a space and its decoded value; lines separated by CR LF.
std::u16string DecodedHeaderBlock(std::string_view Text);

}  // namespace VR_HeaderText
