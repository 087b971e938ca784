// TOptions: Load and Save.
#include "settings/VR_Options.h"

#include <optional>

#include "platform/win32/Registry.h"
#include "platform/win32/SystemServices.h"
#include "platform/win32/Text.h"
#include "resources/VR_Strings.h"
#include "settings/EncryptIt.h"
#include "settings/VR_MsgBox.h"

namespace {

// Stands for a zero byte of the scrambled password (see VR_Options.h).
constexpr wchar_t ZeroByteMark = L'\xE000';

// Reads single values for Load. Each read checks KeyOpen first, which is how a key that failed to
// open turns into defaults. It keeps only a reference, so the registry object must outlive it.
class TReader {
 public:
  explicit TReader(const Platform::TRegistry& Registry) : FRegistry(Registry) {}
  std::string String(std::string_view Name, std::string_view Default) const {
    auto Text = FRegistry.KeyOpen() ? FRegistry.ReadString(Name) : std::nullopt;
    return Text ? *Text : std::string(Default);
  }
  std::int32_t Integer(std::string_view Name, std::int32_t Default) const {
    return ReadIntegerValue(FRegistry, Name, Default);
  }
  bool Boolean(std::string_view Name, bool Default) const { return Integer(Name, Default ? 1 : 0) != 0; }
  // Undoes PasswordText: one byte per stored character, so the length is kept. It reads wide text
  // because the mark has no byte in the code page and would be lost in a byte string.
  std::string Password(std::string_view Name) const {
    auto Wide = FRegistry.KeyOpen() ? FRegistry.ReadWideString(Name) : std::nullopt;
    if (!Wide) return {};
    std::string Bytes(Wide->size(), '\0');
    for (std::size_t I = 0; I < Wide->size(); ++I) {
      // Stays '?' for a character that WideToByte gives no byte for.
      unsigned char B = '?';
      if ((*Wide)[I] == ZeroByteMark) B = 0;
      else Platform::WideToByte((*Wide)[I], B);
      Bytes[I] = static_cast<char>(B);
    }
    return Bytes;
  }

 private:
  const Platform::TRegistry& FRegistry;
};

// The marks go in after the conversion, since a byte string could not carry them. The bytes 41 00
// 42 become "A", U+E000, "B".
std::wstring PasswordText(std::string_view Scrambled) {
  std::wstring Wide = Platform::ToWide(Scrambled);
  for (wchar_t& C : Wide)
    if (C == L'\0') C = ZeroByteMark;
  return Wide;
}

}  // namespace

std::int32_t ReadIntegerValue(const Platform::TRegistry& Registry, std::string_view Name, std::int32_t Default) {
  const auto Text = Registry.KeyOpen() ? Registry.ReadString(Name) : std::nullopt;
  // On a failed parse Default itself is returned, so it does not matter what TryStrToInt leaves in
  // Value.
  std::int32_t Value = Default;
  if (Text && TryStrToInt(*Text, Value)) return Value;
  return Default;
}

namespace {

// The system's services, for settings made without any.
Platform::TSystemServices& SystemOwnServices() {
  // Built on first use and kept until the program ends, so the reference a TOptions holds stays
  // valid. As it is finished before that TOptions is, it also outlives a static one.
  static Platform::TWin32Services Services(ExecuteMessageBox);
  return Services;
}

}  // namespace

TOptions::TOptions(std::string KeyPath) : TOptions(std::move(KeyPath), SystemOwnServices()) {}

TOptions::TOptions(std::string KeyPath, Platform::TSystemServices& Services)
    : FKeyPath(std::move(KeyPath)), FServices(Services) {
  // When a value of the wrong type raises here, the object was never constructed: its destructor
  // does not run, and Save does not overwrite the key.
  Load();
}

TOptions::~TOptions() {
  // An exception leaving a destructor would end the program through std::terminate.
  try {
    Save();
  } catch (...) {
  }
}

void TOptions::Load() {
  Platform::TRegistry Registry(HKEY_CURRENT_USER, LoadResString(IDS_REG_BAD_TYPE));
  Registry.OpenKey(FKeyPath, true);  // when it fails, every value reads as missing
  // The defaults below repeat the field initialisers in the header, so change both together. The
  // fields are assigned one by one: an exception midway leaves the earlier ones new and the later
  // ones as they were.
  const TReader Read(Registry);
  Host = Read.String("Host", "");
  Port = Read.String("Port", "110");
  UserName = Read.String("UserName", "");
  Password = EncryptIt::Decrypt(Read.Password("Password"), EncryptIt::PasswordKey);
  Checking = Read.Boolean("Checking", true);
  CheckInterval = Read.Integer("CheckInterval", 5);
  CheckOnStartup = Read.Boolean("CheckOnStartup", true);
  TimeOut = Read.Integer("TimeOut", 60);
  MessageBox = Read.Boolean("MessageBox", true);
  MessageBeep = Read.Boolean("MessageBeep", true);
  ShowReader = Read.Boolean("ShowReader", false);
  MailReader = Read.String("MailReader", "");
  Visible = Read.Boolean("Visible", true);
  Security = Read.Integer("Security", 1);
  FastCheck = Read.Boolean("FastCheck", false);
  Notify = Read.Boolean("Notify", true);
}

void TOptions::Save() {
  Platform::TRegistry Registry;
  if (!Registry.OpenKey(FKeyPath, true)) return;
  // Written as digits because Boolean reads the text back through Integer; a word such as "true"
  // would read as the default.
  auto Bool = [](bool B) { return std::string(B ? "1" : "0"); };
  Registry.WriteString("Host", Host);
  Registry.WriteString("Port", Port);
  Registry.WriteString("UserName", UserName);
  // The reverse order of Load: scramble first, then mark the zero bytes that scrambling may
  // produce.
  Registry.WriteWideString("Password", PasswordText(EncryptIt::Encrypt(Password, EncryptIt::PasswordKey)));
  Registry.WriteString("Checking", Bool(Checking));
  Registry.WriteString("CheckInterval", std::to_string(CheckInterval));
  Registry.WriteString("CheckOnStartup", Bool(CheckOnStartup));
  Registry.WriteString("TimeOut", std::to_string(TimeOut));
  Registry.WriteString("MessageBox", Bool(MessageBox));
  Registry.WriteString("MessageBeep", Bool(MessageBeep));
  Registry.WriteString("Visible", Bool(Visible));
  Registry.WriteString("ShowReader", Bool(ShowReader));
  Registry.WriteString("MailReader", MailReader);
  Registry.WriteString("Security", std::to_string(Security));
  Registry.WriteString("FastCheck", Bool(FastCheck));
  Registry.WriteString("Notify", Bool(Notify));
}
