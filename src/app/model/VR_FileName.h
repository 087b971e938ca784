// VR_FileName: the file name proposed when a message is saved, from its
// subject.
#pragma once

#include <string>
#include <string_view>

// Subject followed by ".txt", with the nine characters that file names may
// not hold (" * / : < > ? \ |) and every control character replaced by
// "_", and a "_" in front of a name the system keeps for a device (CON,
// PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, with any extension).
std::string ProposedFileName(const std::string& Subject);
// The same for a Unicode subject (the automatic character set), the
// subject cut to 200 characters first.
std::u16string ProposedUnicodeFileName(std::u16string_view Subject);
