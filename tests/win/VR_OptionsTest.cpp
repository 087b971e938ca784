// TOptions in the registry and the registry class under it: each test works
// in a fresh key of its own under HKEY_CURRENT_USER, deleted before and
// after.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/EncryptIt.h"
#include "settings/VR_Options.h"

using Platform::ERegistryException;
using Platform::FromWide;
using Platform::TRegistry;
using Platform::ToWide;

namespace {

// Cyrillic test texts are wide literals converted here, so they reach the options in the narrow
// encoding that ToWide undoes.
std::string T(const wchar_t* Text) { return FromWide(Text); }

// Raw, Text and Stored go straight to the Windows API, so what TOptions writes and reads is
// checked against a view that does not pass through TRegistry. Each opens and closes the key by
// itself.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name keeps tests apart, and the process id keeps two runs at the same time apart.
    Key = std::string("Software\\Vestrel\\Test\\") + Info->name() + "-" + std::to_string(GetCurrentProcessId());
    TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }
  // A test's local objects are destroyed before TearDown runs, so the save in a TOptions
  // destructor comes before this deletion and cannot bring the key back.
  void TearDown() override { EXPECT_TRUE(TRegistry::DeleteKey(HKEY_CURRENT_USER, Key)); }

  // Writes raw data of any type, as another program would.
  void Raw(const std::string& Name, DWORD Type, const void* Data, DWORD Size) {
    HKEY H = nullptr;
    // Creates the key if it is missing, so a test can store values before the first TOptions
    // exists. A failed ASSERT returns from this helper only, not from the calling test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(Key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &H,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(H, ToWide(Name).c_str(), 0, Type, static_cast<const BYTE*>(Data), Size),
              ERROR_SUCCESS);
    RegCloseKey(H);
  }
  void Text(const std::string& Name, const std::string& Value) {
    const std::wstring W = ToWide(Value);
    // The size is in bytes and counts the terminator: "110" takes (3 + 1) * 2 = 8 bytes, an empty
    // string 2.
    Raw(Name, REG_SZ, W.c_str(), static_cast<DWORD>((W.size() + 1) * 2));
  }
  // The value as stored: type and the raw UTF-16 data (terminator included).
  std::pair<DWORD, std::wstring> Stored(const std::string& Name) {
    HKEY H = nullptr;
    // A missing key or value gives "-" without a terminator, which differs from a stored text "-"
    // that has one.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(Key).c_str(), 0, KEY_READ, &H) != ERROR_SUCCESS) return {0, L"-"};
    DWORD Type = 0, Size = 0;
    std::wstring Data;
    if (RegQueryValueExW(H, ToWide(Name).c_str(), nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS) {
      Data.resize(Size / 2);
      RegQueryValueExW(H, ToWide(Name).c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Size);
    } else {
      Data = L"-";
    }
    RegCloseKey(H);
    return {Type, Data};
  }
  std::vector<std::string> Names() {
    TRegistry R;
    // Opened without creating, so looking does not change the registry; "-" tells a missing key
    // from one that has no values, which gives an empty list.
    if (!R.OpenKey(Key, false)) return {"-"};
    return R.ValueNames();
  }

  std::string Key;
};

// The names a save writes, sixteen in all. They are compared after sorting, so the list settles
// which values exist and not the order of writing.
const std::vector<std::string> SaveOrder = {"Host",       "Port",        "UserName",  "Password", "Checking",
                                            "CheckInterval", "CheckOnStartup", "TimeOut", "MessageBox",
                                            "MessageBeep", "Visible",     "ShowReader", "MailReader",
                                            "Security", "FastCheck", "Notify"};

}  // namespace

TEST_F(OptionsTest, FirstStartGivesTheDefaultsAndCreatesAnEmptyKey) {
  ASSERT_FALSE(TRegistry::KeyExists(HKEY_CURRENT_USER, Key));
  {
    // The block ends the object's life, so that the destructor's save is done before the values
    // are read.
    TOptions O(Key);
    EXPECT_EQ(O.Host, "");
    EXPECT_EQ(O.Port, "110");
    EXPECT_EQ(O.UserName, "");
    EXPECT_EQ(O.Password, "");
    EXPECT_TRUE(O.Checking);
    EXPECT_EQ(O.CheckInterval, 5);
    EXPECT_TRUE(O.CheckOnStartup);
    EXPECT_EQ(O.TimeOut, 60);
    EXPECT_TRUE(O.MessageBox);
    EXPECT_TRUE(O.MessageBeep);
    EXPECT_FALSE(O.ShowReader);
    EXPECT_EQ(O.MailReader, "");
    EXPECT_TRUE(O.Visible);
    EXPECT_EQ(O.Security, 1);
    EXPECT_FALSE(O.FastCheck);
    EXPECT_TRUE(O.Notify);
    EXPECT_TRUE(TRegistry::KeyExists(HKEY_CURRENT_USER, Key));
    // At this point the key exists but is empty: the constructor creates it and stores no
    // defaults.
    EXPECT_TRUE(Names().empty());
  }
  // The destructor saved all sixteen (the registry lists them sorted).
  auto Saved = Names();
  auto All = SaveOrder;
  // Both sides are put in byte order, where CheckInterval comes before Checking because 'I' is
  // less than 'i', so the registry's own order of names does not matter.
  std::sort(Saved.begin(), Saved.end());
  std::sort(All.begin(), All.end());
  EXPECT_EQ(Saved, All);
  const std::map<std::string, std::wstring> Expected = {
      {"Host", L""},          {"Port", L"110"},          {"UserName", L""},   {"Password", L""},
      {"Checking", L"1"},     {"CheckInterval", L"5"},   {"CheckOnStartup", L"1"}, {"TimeOut", L"60"},
      {"MessageBox", L"1"},   {"MessageBeep", L"1"},     {"Visible", L"1"},   {"ShowReader", L"0"},
      {"MailReader", L""},    {"Security", L"1"},        {"FastCheck", L"0"},  {"Notify", L"1"}};
  for (const auto& [Name, Value] : Expected) {
    // REG_SZ with the terminating zero as part of the data.
    EXPECT_EQ(Stored(Name), std::make_pair(static_cast<DWORD>(REG_SZ), Value + L'\0')) << Name;
  }
}

TEST_F(OptionsTest, IntegerAndBooleanTextsFollowTheReadingRule) {
  // One text is read through three fields. Text that is no number gives each its default, so "abc"
  // yields 5, true and false; a number yields itself and, for booleans, whether it is nonzero, so
  // "2" yields true twice. Leading spaces are accepted, but a leading tab, a trailing space or a
  // minus before "0x" is not. A number out of range gives the default and does not wrap:
  // "$80000000" yields 5.
  struct TCase {
    std::string Text;
    std::int32_t Interval;  // CheckInterval, default 5
    bool Checking;          // default true
    bool ShowReader;        // default false
  } Cases[] = {
      {"abc", 5, true, false},
      {"0x1E", 30, true, true},
      {"$1E", 30, true, true},
      {"0X1e", 30, true, true},
      {"", 5, true, false},
      {"12 ", 5, true, false},
      {"   12", 12, true, true},
      {"\t12", 5, true, false},
      {"0", 0, false, false},
      {"1", 1, true, true},
      {"2", 2, true, true},
      {"yes", 5, true, false},
      {"-7", -7, true, true},
      {"+8", 8, true, true},
      {"-", 5, true, false},
      {"$", 5, true, false},
      {"0x", 5, true, false},
      {"-0x1", 5, true, false},
      {"$7FFFFFFF", 2147483647, true, true},
      {"$80000000", 5, true, false},
      {"2147483647", 2147483647, true, true},
      {"2147483648", 5, true, false},
      {"-2147483648", -2147483647 - 1, true, true},
      {"-2147483649", 5, true, false},
      {"99999999999999999999", 5, true, false},
      {"500", 500, true, true},
      {"0x0", 0, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("text '" + C.Text + "'");
    // The destructor of the previous round has saved its own results under these names, so all
    // three are written anew before each load.
    Text("CheckInterval", C.Text);
    Text("Checking", C.Text);
    Text("ShowReader", C.Text);
    TOptions O(Key);
    EXPECT_EQ(O.CheckInterval, C.Interval);
    EXPECT_EQ(O.Checking, C.Checking);
    EXPECT_EQ(O.ShowReader, C.ShowReader);
  }
}

// Only a missing value takes the default: Port is stored as "" and stays empty instead of becoming
// "110".
TEST_F(OptionsTest, AnExistingEmptyStringWinsOverTheDefault) {
  Text("Port", "");
  Text("Host", T(L"почта.пример"));
  TOptions O(Key);
  EXPECT_EQ(O.Port, "");
  EXPECT_EQ(O.Host, T(L"почта.пример"));
  EXPECT_EQ(O.UserName, "");
}

TEST_F(OptionsTest, PasswordsSurviveSaveAndLoadScrambled) {
  using EncryptIt::Encrypt;
  using EncryptIt::PasswordKey;
  // A password whose scrambled form has a zero byte: the first byte equal to
  // the key's high byte, then one in the middle.
  std::string ZeroFirst(1, static_cast<char>(PasswordKey >> 8));
  ZeroFirst += "rest";
  std::string ZeroMiddle;
  // Looks for a byte that scrambles to zero at index 2, behind a fixed "ab". It starts at 1, as
  // the password itself is to have no zero byte.
  for (int C = 1; C < 256 && ZeroMiddle.empty(); ++C) {
    std::string P = "ab" + std::string(1, static_cast<char>(C)) + "cd";
    if (Encrypt(P, PasswordKey)[2] == '\0') ZeroMiddle = P;
  }
  ASSERT_FALSE(ZeroMiddle.empty());
  ASSERT_EQ(Encrypt(ZeroFirst, PasswordKey)[0], '\0');

  for (const std::string& P : {std::string(), std::string("secret"), T(L"пароль№1"), ZeroFirst, ZeroMiddle}) {
    SCOPED_TRACE(P);
    {
      TOptions O(Key);
      O.Password = P;
      O.Save();
    }
    const std::string Scrambled = Encrypt(P, PasswordKey);
    const std::wstring Data = Stored("Password").second;
    ASSERT_EQ(Data.size(), P.size() + 1);  // same length as the password, plus the terminator
    EXPECT_EQ(Data.back(), L'\0');
    if (Scrambled.find('\0') == std::string::npos) {
      // Stored exactly as the plain scrambled string.
      EXPECT_EQ(Data, ToWide(Scrambled) + L'\0');
    } else {
      // A zero inside the data would end the string early on reading. The first zero must
      // therefore be the terminator, at index P.size(), and U+E000 must appear in the data
      // instead.
      EXPECT_EQ(Data.find(L'\0'), P.size());
      EXPECT_NE(Data.find(L'\xE000'), std::wstring::npos);
    }
    TOptions Back(Key);
    EXPECT_EQ(Back.Password, P);
  }
}

// A scrambled password as another program stored it (the plain scrambled
// bytes through the system's 1251 conversion) reads back the same.
TEST_F(OptionsTest, PasswordStoredAsThePlainScrambledStringReads) {
  const std::string P = T(L"Пароль-x");
  const std::string Scrambled = EncryptIt::Encrypt(P, EncryptIt::PasswordKey);
  ASSERT_EQ(Scrambled.find('\0'), std::string::npos);
  wchar_t W[64] = {};
  // Given an explicit length, the conversion adds no terminator. W is zeroed and at most 63 of its
  // 64 characters are filled, so N + 1 characters include one: 8 bytes give 9 characters, 18 bytes
  // of data.
  const int N = MultiByteToWideChar(1251, 0, Scrambled.data(), static_cast<int>(Scrambled.size()), W, 63);
  Raw("Password", REG_SZ, W, static_cast<DWORD>((N + 1) * 2));
  TOptions O(Key);
  EXPECT_EQ(O.Password, P);
}

TEST_F(OptionsTest, SaveWritesAllFourteenValuesAndLeavesTheOthers) {
  Text("Left", "10");
  Text("Column0", "250");
  const DWORD Five = 5;
  Raw("Other", REG_DWORD, &Five, sizeof(Five));
  TOptions O(Key);
  O.Host = "pop.example.org";
  O.Port = "995";
  O.UserName = T(L"пользователь");
  O.Password = "pw";
  O.Checking = false;
  O.CheckInterval = -15;
  O.CheckOnStartup = false;
  O.TimeOut = 300;
  O.MessageBox = false;
  O.MessageBeep = false;
  O.ShowReader = true;
  O.MailReader = "C:\\Program Files\\Mail\\mail.exe";
  O.Visible = false;
  O.Security = 2;
  O.FastCheck = true;
  O.Notify = false;
  O.Save();
  O.Save();  // nothing changed: written again all the same
  const std::map<std::string, std::wstring> Expected = {
      {"Host", L"pop.example.org"}, {"Port", L"995"}, {"UserName", L"пользователь"},
      {"Checking", L"0"}, {"CheckInterval", L"-15"}, {"CheckOnStartup", L"0"}, {"TimeOut", L"300"},
      {"MessageBox", L"0"}, {"MessageBeep", L"0"}, {"Visible", L"0"}, {"ShowReader", L"1"},
      {"MailReader", L"C:\\Program Files\\Mail\\mail.exe"}, {"Security", L"2"}, {"FastCheck", L"1"}, {"Notify", L"0"}, {"Left", L"10"}, {"Column0", L"250"}};
  for (const auto& [Name, Value] : Expected) EXPECT_EQ(Stored(Name).second, Value + L'\0') << Name;
  // The four bytes of the DWORD 5, lowest first, seen as two wide characters. The length is given
  // because the second one is zero.
  EXPECT_EQ(Stored("Other"), std::make_pair(static_cast<DWORD>(REG_DWORD), std::wstring(L"\x0005\x0000", 2)));
  // Sixteen options plus Left, Column0 and Other.
  EXPECT_EQ(Names().size(), 19u);
  TOptions Back(Key);
  EXPECT_EQ(Back.UserName, O.UserName);
  EXPECT_EQ(Back.CheckInterval, -15);
  EXPECT_FALSE(Back.Visible);
  EXPECT_TRUE(Back.ShowReader);
  EXPECT_EQ(Back.Password, "pw");
  EXPECT_EQ(Back.Security, 2);
  EXPECT_TRUE(Back.FastCheck);
  EXPECT_FALSE(Back.Notify);
}

// "x" and "" are no numbers and give the default 1; 7 and -1 are numbers and are neither clamped
// nor replaced.
TEST_F(OptionsTest, SecurityIsReadByTheIntegerRuleAndKeptAsItIs) {
  // Values the program does not know are kept: the connection treats them
  // as the default.
  const std::pair<const char*, std::int32_t> Cases[] = {{"0", 0}, {"3", 3}, {" 2", 2}, {"$2", 2}, {"x", 1},
                                                         {"", 1}, {"7", 7}, {"-1", -1}};
  for (const auto& [Text, Value] : Cases) {
    // The binding Text hides the helper of the same name, hence this->.
    this->Text("Security", Text);
    TOptions O(Key);
    EXPECT_EQ(O.Security, Value) << Text;
  }
}

TEST_F(OptionsTest, AValueOfAnotherTypeRaisesTheTypeError) {
  const DWORD Five = 5;
  Raw("TimeOut", REG_DWORD, &Five, sizeof(Five));
  try {
    // The constructor throws, so no object comes into being and no destructor saves over the
    // wrongly typed value.
    TOptions O(Key);
    FAIL() << "no error";
  } catch (const ERegistryException& E) {
    EXPECT_EQ(std::string(E.what()), T(L"Неверный тип данных для 'TimeOut'"));
  }
  // The same for a string field and through the registry class itself.
  Text("TimeOut", "45");
  // TimeOut is a string again, so Host is now the only value of a wrong type.
  Raw("Host", REG_BINARY, "ab", 2);
  EXPECT_THROW(TOptions O(Key), ERegistryException);
  TRegistry R;
  ASSERT_TRUE(R.OpenKey(Key, false));
  EXPECT_THROW(R.ReadString("Host"), ERegistryException);
  EXPECT_EQ(R.ReadString("TimeOut"), std::optional<std::string>("45"));
  EXPECT_EQ(R.ReadString("Missing"), std::nullopt);
}

// Every byte string without a zero byte comes back unchanged, 0x98 (which
// the code page leaves undefined) included.
TEST_F(OptionsTest, All255NonZeroBytesComeBackUnchanged) {
  std::string All;
  for (int B = 1; B < 256; ++B) All += static_cast<char>(B);
  {
    TOptions O(Key);
    O.Host = All;
    O.MailReader = std::string(All.rbegin(), All.rend());
    O.Password = All;
    O.Save();
  }
  const std::wstring Stored98 = Stored("Host").second;
  ASSERT_EQ(Stored98.size(), 256u);
  // Byte B stands at index B - 1. The undefined byte 0x98 is kept as U+0098, at index 0x97.
  EXPECT_EQ(Stored98[0x98 - 1], L'\x0098');
  EXPECT_EQ(Stored98[0xC0 - 1], L'А');
  TOptions Back(Key);
  EXPECT_EQ(Back.Host, All);
  EXPECT_EQ(Back.MailReader, std::string(All.rbegin(), All.rend()));
  EXPECT_EQ(Back.Password, All);
}

TEST_F(OptionsTest, RegistryReadsToTheFirstZeroWithOrWithoutTerminator) {
  TRegistry R;
  ASSERT_TRUE(R.OpenKey(Key, true));
  Raw("NoEnd", REG_SZ, L"abc", 6);  // no terminating zero
  Raw("Inner", REG_SZ, L"ab\0cd", 12);
  // Bytes 'a', 0, 'b': one whole character and half of another, which the read drops.
  Raw("Odd", REG_SZ, "a\0b", 3);  // an odd byte count
  Raw("Expand", REG_EXPAND_SZ, L"%TEMP%", 14);
  EXPECT_EQ(R.ReadString("NoEnd"), std::optional<std::string>("abc"));
  EXPECT_EQ(R.ReadString("Inner"), std::optional<std::string>("ab"));
  EXPECT_EQ(R.ReadString("Odd"), std::optional<std::string>("a"));
  EXPECT_EQ(R.ReadString("Expand"), std::optional<std::string>("%TEMP%"));
  EXPECT_TRUE(R.WriteString("Written", "abc"));
  EXPECT_EQ(Stored("Written").second, std::wstring(L"abc\0", 4));
  EXPECT_TRUE(R.DeleteValue("Written"));
  EXPECT_FALSE(R.ValueExists("Written"));
}

// A key that can be neither opened nor created: Load keeps the defaults,
// Save does nothing, and nobody hears of it.
TEST_F(OptionsTest, AKeyThatCannotBeOpenedOrCreatedIsIgnored) {
  // No key name may be longer than 255 characters.
  const std::string Bad = Key + "\\" + std::string(300, 'k');
  TRegistry Probe;
  // Makes sure that the name really is refused, or the rest would prove nothing.
  ASSERT_FALSE(Probe.OpenKey(Bad, true));
  // Stored in the parent key: an empty Host below shows that loading did not fall back on it, and
  // the final check of the names that saving did not either.
  Text("Host", "untouched");
  TOptions O(Bad);
  EXPECT_EQ(O.Host, "");
  EXPECT_EQ(O.Port, "110");
  EXPECT_EQ(O.TimeOut, 60);
  O.Host = "changed";
  O.Save();
  EXPECT_FALSE(TRegistry::KeyExists(HKEY_CURRENT_USER, Bad));
  EXPECT_EQ(Names(), std::vector<std::string>{"Host"});
}
