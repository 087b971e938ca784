// VR_Options: TOptions, the program's one settings object, and its storage
// in the per-user registry.
//
// Every setting is a public field, read and written directly by the main
// window and the options dialog. The constructor loads them (Load) and the
// destructor stores them (Save). They live as string values in one key under
// HKEY_CURRENT_USER ("Software\Vestrel\1.0" unless another key is given,
// which the tests do): integers as decimal text, Booleans as "1" and "0", the
// password scrambled by EncryptIt with PasswordKey.
//
// Reading, the same for every value: a missing value gives the field's
// default; an existing string value gives its text, also an empty one; an
// integer (or Boolean) is the text read by TryStrToInt, else the default;
// a Boolean is true when that integer is not 0. A value of another registry
// type raises Platform::ERegistryException ("Неверный тип данных для '%s'").
// A key that can be neither opened nor created leaves every field at its
// default on Load and makes Save do nothing, without an error.
//
// The password's scrambled form is stored as it is; only a zero byte in it
// (which a string value cannot hold) is stored as the character U+E000, a
// private-use character that no byte of code page 1251 converts to, and read
// back as the zero byte. Every other password is stored exactly as the plain
// scrambled string.
#pragma once

// <windows.h> defines MessageBox as a macro, which would rename the field of
// that name in some files and not in others: it is included here once and
// the macro dropped (the program calls MessageBoxW by its own name).
#include <windows.h>
#undef MessageBox

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/VR_IntText.h"

namespace Platform {
class TRegistry;
class TSystemServices;
}  // namespace Platform
class TOptionsForm;

// An integer value of the open key by that rule: a missing value, a key
// that is not open or a text that is no integer gives Default; a value of
// another type raises the registry's type error. The window's own values
// (place, columns) are read the same way.
std::int32_t ReadIntegerValue(const Platform::TRegistry& Registry, std::string_view Name, std::int32_t Default);

class TOptions {
 public:
  static constexpr const char* DefaultKeyPath = "Software\\Vestrel\\1.0";

  // Loads every setting from the key. Services: what the options dialog
  // shows besides itself (its input errors, the reader's file-open dialog);
  // without them the system's own.
  explicit TOptions(std::string KeyPath = DefaultKeyPath);
  TOptions(std::string KeyPath, Platform::TSystemServices& Services);
  TOptions(const TOptions&) = delete;
  TOptions& operator=(const TOptions&) = delete;
  // Saves every setting (errors are dropped: a destructor reports nothing).
  virtual ~TOptions();

  std::string Host;
  std::string Port = "110";
  std::string UserName;
  std::string Password;  // plain text in memory
  bool Checking = true;
  std::int32_t CheckInterval = 5;  // minutes
  bool CheckOnStartup = true;
  std::int32_t TimeOut = 60;  // seconds
  bool MessageBox = true;
  bool MessageBeep = true;
  bool ShowReader = false;
  std::string MailReader;
  bool Visible = true;
  // When the connection uses TLS (TPOP3Security): 0 never, 1 POP3 over TLS
  // on port 995 and the plain dialogue on any other, 2 STLS required, 3
  // POP3 over TLS on any port.
  std::int32_t Security = 1;
  // "FastCheck": the check asks for the unique ids (UIDL) and fetches only
  // the header blocks it does not know, its commands pipelined when the
  // server offers it; the message commands compare the ids.
  bool FastCheck = false;
  // "Notify": new mail also shows the tray's notification with the sender
  // and subject of the newest new message.
  bool Notify = true;

  // Replaces every field with the value read from the registry.
  void Load();
  // Writes all sixteen values (the thirteen of the first version, then
  // "Security", "FastCheck" and "Notify"), changed or not; other values of
  // the key are left alone.
  void Save();
  // Opens the options dialog on this object, or brings the open one to the
  // front (then false); true when the user confirmed with OK, the fields
  // then hold the new settings and Save has run. Defined with the options
  // dialog (VR_OptionsForm.cpp).
  bool Execute();
  // The dialog Execute opened, while it is open; else nullptr.
  TOptionsForm* OptionsForm() const { return FOptionsForm; }

  const std::string& KeyPath() const { return FKeyPath; }

 private:
  std::string FKeyPath;
  Platform::TSystemServices& FServices;
  TOptionsForm* FOptionsForm = nullptr;
};

// The options dialog, TOptionsForm, is part of this unit.
#include "settings/VR_OptionsForm.h"
