// Pop3Reply: what the POP3 client reads out of the server's reply lines:
// whether a reply is positive, the numbers of a status or listing line, the
// unique id of a UIDL line, and the capabilities CAPA listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A reply is positive when its first byte is "+".
bool Pop3PositiveReply(const std::string& Line);
// The two numbers of a reply or listing line ("+OK 2 900", "3 120"): a line
// with a single number gives 0 and 0; numbers wrap like 32-bit two's
// complement.
void Pop3ExtractNumbers(const std::string& Line, std::int32_t& First, std::int32_t& Second);
// The number and the unique id (the run of printable bytes after the
// number) of a UIDL line ("3 abc" or "+OK 3 abc").
void Pop3ExtractUidl(const std::string& Line, std::int32_t& Number, std::string& Uidl);
// The bytes of code 0 to 32 at either end removed: how a line of CAPA's
// listing is kept (and how the client trims the user name and password it
// sends).
std::string Pop3Trim(const std::string& Line);
// Whether one of the listed capability lines names Name: its first word,
// with the ASCII letters' case ignored.
bool Pop3CapabilityListed(const std::vector<std::string>& Capabilities, const std::string& Name);
