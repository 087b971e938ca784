// Mime: the transfer decoders of mail text (quoted-printable, Base64, one
// uuencoded line) and the decoding of encoded words in header values.
// All texts are byte strings; decoded results may hold any byte, zero
// included. Every function makes one pass over its input.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ErrorName.h"

namespace Mime {

// The uuencode alphabet: the backquote, then "!" (33) .. "_" (95) in code
// order. A character's value is its index here.
inline constexpr std::string_view UUAlphabet = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

// The text of the uudecoder's format error.
inline constexpr const char* UUFormatErrorText = "UUCODE: Message format error";

// Raised by UUDecodeChar and UUDecodeLine (and so by DecodeHeader for a bad
// "U" word) for a character outside the alphabet or a short full line.
class UUDecodeException : public std::runtime_error, public Platform::TNamedError {
 public:
  UUDecodeException() : std::runtime_error(UUFormatErrorText) {}
  const char* ClassName() const noexcept override { return "UUDecodeException"; }
};

// Bytes a uuencoded line decodes into; UUDecodeLine's buffer holds this many.
inline constexpr std::size_t UULineBytes = 45;

// Decodes "=XX" (capital hexadecimal only) and soft line breaks. Never fails.
std::string DecodeQuotedPrintable(std::string_view Text);

// Decodes Base64 into Buffer and returns the number of bytes written. Bytes
// outside the alphabet are skipped, decoding goes on after a pad, values
// that do not fill a group of four are ignored. Buffer must hold at least
// Text.size() / 4 * 3 bytes (as many bytes as Text has is always enough);
// a smaller one raises std::length_error before anything is written.
std::size_t DecodeBase64(std::string_view Text, std::span<char> Buffer);

// The value 0..63 of a uuencoded character; a space counts as 0.
// Raises UUDecodeException for any other character outside UUAlphabet.
int UUDecodeChar(char C);

// Decodes one uuencoded line (without its line end) into the first 45 bytes
// of Buffer and returns the line's count n (0..63); the caller takes the
// first min(n, 45) bytes. An empty line returns 0 and writes nothing.
// Buffer must hold at least UULineBytes bytes (std::length_error otherwise).
// Raises UUDecodeException.
int UUDecodeLine(std::string_view Line, std::span<char> Buffer);

// The value with its encoded words ("=?charset?B|Q|U?text?=") decoded; the
// charset name is ignored. Raises UUDecodeException for a malformed "U" word.
std::string DecodeHeader(std::string_view Value);

// The text without leading and trailing spaces (byte 32 only).
std::string TrimSpaces(std::string_view Text);

}  // namespace Mime
