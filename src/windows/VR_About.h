// VR_About: the About box and the reader of a file's version data.
#pragma once

#include <string>

namespace VR_About {

// The string value of Key in the version data of FileName, or Default when
// the file has no version data or no listed translation has a non-empty
// value for the key. The translations are tried in the order of the file's
// translation table. Texts are in code page 1251; the wide overload takes
// the file name as the system gives it.
std::string GetVersionValue(const std::string& FileName, const std::string& Key,
                            const std::string& Default);
std::string GetVersionValue(const std::wstring& FileName, const std::string& Key,
                            const std::string& Default);

}  // namespace VR_About
