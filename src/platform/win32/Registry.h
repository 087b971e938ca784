// TRegistry: one key under a root (HKEY_CURRENT_USER unless told), opened or
// created, and its string values.
//
// Values go through the wide-character registry interface: the program's
// byte strings (code page 1251) are converted at the call (Text.h), so every
// byte string without a zero byte comes back unchanged, and a value written
// as bytes by the system's own conversion on a Russian Windows reads the
// same. The data size written is the text's length plus the terminating
// zero. Reading takes the text up to its first zero character, adds a
// missing terminator, and accepts REG_SZ and REG_EXPAND_SZ; an existing
// value of any other type raises ERegistryException with the owner's text
// for it (BadTypeFormat, its "%s" replaced by the value's name).
#pragma once

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ErrorName.h"
#include "platform/win32/Handles.h"

namespace Platform {

class ERegistryException : public std::runtime_error, public TNamedError {
 public:
  using std::runtime_error::runtime_error;
  const char* ClassName() const noexcept override { return "ERegistryException"; }
};

class TRegistry {
 public:
  // BadTypeFormat is the error text for a value of another type; without
  // one the error names the value only.
  explicit TRegistry(HKEY Root = HKEY_CURRENT_USER, std::string BadTypeFormat = "%s")
      : FRoot(Root), FBadTypeFormat(std::move(BadTypeFormat)) {}
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens Path under the root (creating it when CanCreate and it does not
  // exist); false when neither works.
  bool OpenKey(std::string_view Path, bool CanCreate);
  void CloseKey() { FKey.Reset(); }
  bool KeyOpen() const { return static_cast<bool>(FKey); }
  static bool KeyExists(HKEY Root, std::string_view Path);
  // Deletes a key and everything below it.
  static bool DeleteKey(HKEY Root, std::string_view Path);

  bool ValueExists(std::string_view Name) const;
  // The value's text; nullopt when the value does not exist or cannot be
  // read.
  std::optional<std::string> ReadString(std::string_view Name) const;
  // The same without the conversion to code page 1251.
  std::optional<std::wstring> ReadWideString(std::string_view Name) const;
  // False when the system refused.
  bool WriteString(std::string_view Name, std::string_view Value);
  bool WriteWideString(std::string_view Name, std::wstring_view Value);
  bool DeleteValue(std::string_view Name);
  // Names of the key's values, in the system's order.
  std::vector<std::string> ValueNames() const;

 private:
  HKEY FRoot;
  std::string FBadTypeFormat;
  TUniqueKey FKey;
};

}  // namespace Platform
