// TRegistry.
#include "platform/win32/Registry.h"

#include <cstring>
#include <iterator>

#include "platform/win32/Text.h"

namespace Platform {

namespace {

// Only the first "%s" is replaced and nothing else is interpreted, so other percent signs are
// harmless; a format without it comes back as it is.
std::string BadTypeText(const std::string& Format, std::string_view Name) {
  std::string Text = Format;
  const auto At = Text.find("%s");
  if (At != std::string::npos) Text.replace(At, 2, Name);
  return Text;
}

}  // namespace

bool TRegistry::OpenKey(std::string_view Path, bool CanCreate) {
  // The old key goes first, so after a failed open no key is open and the reads and writes below
  // do nothing.
  CloseKey();
  const std::wstring W = ToWide(Path);
  HKEY Key = nullptr;
  LSTATUS Status = RegOpenKeyExW(FRoot, W.c_str(), 0, KEY_READ | KEY_WRITE, &Key);
  if (Status != ERROR_SUCCESS && CanCreate)
    Status = RegCreateKeyExW(FRoot, W.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &Key,
                             nullptr);
  if (Status != ERROR_SUCCESS) return false;
  FKey.Reset(Key);
  return true;
}

bool TRegistry::KeyExists(HKEY Root, std::string_view Path) {
  HKEY Key = nullptr;
  if (RegOpenKeyExW(Root, ToWide(Path).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return false;
  // Holds the handle only to have it closed on return.
  const TUniqueKey Opened(Key);
  return true;
}

bool TRegistry::DeleteKey(HKEY Root, std::string_view Path) {
  const std::wstring W = ToWide(Path);
  RegDeleteTreeW(Root, W.c_str());
  if (KeyExists(Root, Path)) RegDeleteKeyW(Root, W.c_str());
  // The result is what remains, not what the calls returned: a key that never existed counts as
  // deleted.
  return !KeyExists(Root, Path);
}

bool TRegistry::ValueExists(std::string_view Name) const {
  // Asks for neither type nor data, so a value of any type counts.
  return FKey &&
         RegQueryValueExW(FKey.Get(), ToWide(Name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> TRegistry::ReadWideString(std::string_view Name) const {
  if (!FKey) return std::nullopt;
  const std::wstring W = ToWide(Name);
  DWORD Type = 0, Size = 0;
  // The first call fetches only type and size, so that a wrong type is refused before any data is
  // read.
  if (RegQueryValueExW(FKey.Get(), W.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) return std::nullopt;
  if (Type != REG_SZ && Type != REG_EXPAND_SZ) throw ERegistryException(BadTypeText(FBadTypeFormat, Name));
  std::vector<BYTE> Data;
  LSTATUS Status = ERROR_MORE_DATA;
  while (Status == ERROR_MORE_DATA) {  // the value may grow between the calls
    // One character more than asked for. "AB" stored with its zero takes 6 bytes: the buffer gets
    // 8, the call sets Size back to 6, and the three characters are cut at the zero. When the
    // value has grown, Size comes back as the new need for the next round.
    Data.resize(Size + sizeof(wchar_t));
    Size = static_cast<DWORD>(Data.size());
    Status = RegQueryValueExW(FKey.Get(), W.c_str(), nullptr, &Type, Data.data(), &Size);
  }
  if (Status != ERROR_SUCCESS) return std::nullopt;
  // Checked again, since the value may have been replaced by one of another type between the
  // calls.
  if (Type != REG_SZ && Type != REG_EXPAND_SZ) throw ERegistryException(BadTypeText(FBadTypeFormat, Name));
  // An odd last byte is no character; the text ends at its first zero
  // whether or not the value carries a terminator.
  std::wstring Text(Size / sizeof(wchar_t), L'\0');
  std::memcpy(Text.data(), Data.data(), Text.size() * sizeof(wchar_t));
  const auto Zero = Text.find(L'\0');
  if (Zero != std::wstring::npos) Text.resize(Zero);
  return Text;
}

std::optional<std::string> TRegistry::ReadString(std::string_view Name) const {
  auto W = ReadWideString(Name);
  if (!W) return std::nullopt;
  return FromWide(*W);
}

bool TRegistry::WriteWideString(std::string_view Name, std::wstring_view Value) {
  if (!FKey) return false;
  // The copy also guarantees the zero, which a view need not have behind it. "abc" is written as
  // (3 + 1) * 2 = 8 bytes.
  std::wstring Data(Value);  // with its terminating zero, which is part of the data
  return RegSetValueExW(FKey.Get(), ToWide(Name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                        static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool TRegistry::WriteString(std::string_view Name, std::string_view Value) {
  return WriteWideString(Name, ToWide(Value));
}

bool TRegistry::DeleteValue(std::string_view Name) {
  return FKey && RegDeleteValueW(FKey.Get(), ToWide(Name).c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> TRegistry::ValueNames() const {
  std::vector<std::string> Names;
  if (!FKey) return Names;
  for (DWORD I = 0;; ++I) {
    wchar_t Name[16384];
    // Set anew for each call: it goes in as the buffer's capacity and comes back as the name's
    // length. 16384 holds the longest name the registry allows, 16383 characters, and its zero.
    DWORD Length = static_cast<DWORD>(std::size(Name));
    // The end of the list and any other error both end the loop; the names read so far are
    // returned.
    if (RegEnumValueW(FKey.Get(), I, Name, &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    Names.push_back(FromWide(std::wstring_view(Name, Length)));
  }
  return Names;
}

}  // namespace Platform
