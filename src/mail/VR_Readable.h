// VR_Readable: the readable text of a message for the automatic character
// set: its header block with the values decoded and unfolded, an empty
// line, and the text of the message: a single part decoded by its own
// transfer encoding and charset; a multipart's first text/plain part, else
// its first text/html part as plain text, followed by a list of the other
// parts (name, type, size). Lines end in CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mail/VR_MimeWalk.h"

namespace VR_Readable {

// The whole automatic view of a message text.
std::u16string ReadableMessage(std::string_view Text);

// A part's decoded body in its charset (the unlabelled text rule when it
// names none or one the program does not know), lines ending in CR LF,
// control characters but tab and form feed shown as U+FFFD.
std::u16string PartText(const VR_MimeWalk::TMimePart& Part);

// HTML as plain text: tags removed (script and style with their content),
// character references resolved, white space collapsed, blocks and <br> as
// line breaks.
std::u16string HtmlToText(std::u16string_view Html);

// Bytes read line by line by the unlabelled text rule (each line judged on
// its own), CR LF kept.
std::u16string UnlabelledLines(std::string_view Bytes);

// One line of the list of other parts: "name, type, size байт" (the name
// left out when a part has none).
std::u16string PartLine(const VR_MimeWalk::TMimePart& Part, std::size_t DecodedSize);

}  // namespace VR_Readable
