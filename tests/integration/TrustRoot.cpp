// trustroot.exe: puts the tests' own certificate authority into the root
// store of the Wine prefix the tests run in (the machine's "Root" system
// store), so that the system's chain engine trusts what it signed.
//
//   trustroot add CA.der     replaces every earlier test root with this one
//   trustroot remove CA.der  takes every test root out again
// A test root is named "<prefix> <unique word>": the roots of earlier runs
// are the ones whose name starts with the same prefix.
//
// Exit code 0 on success, 1 on failure (the reason on standard error).
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <cwchar>
#include <string>
#include <vector>

#include "support/StartMarker.h"

namespace {

constexpr wchar_t CertificatesKey[] = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";

std::vector<BYTE> ReadFile(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::wstring CommonName(PCCERT_CONTEXT Cert) {
  wchar_t Name[256] = {};
  CertGetNameStringW(Cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, Name, 256);
  return Name;
}

// Removes every root whose name starts with Prefix. A deletion through the
// store does not last under Wine, so the store's registry key of each one
// (named after its SHA-1 thumbprint) is deleted instead.
int RemoveByPrefix(HCERTSTORE Store, const std::wstring& Prefix) {
  std::vector<std::wstring> Keys;
  PCCERT_CONTEXT Cert = nullptr;
  while ((Cert = CertEnumCertificatesInStore(Store, Cert)) != nullptr) {
    if (CommonName(Cert).compare(0, Prefix.size(), Prefix) != 0) continue;
    BYTE Hash[20];
    DWORD Size = sizeof(Hash);
    if (!CertGetCertificateContextProperty(Cert, CERT_SHA1_HASH_PROP_ID, Hash, &Size)) continue;
    std::wstring Key = CertificatesKey;
    for (DWORD I = 0; I < Size; ++I) {
      wchar_t Hex[3];
      swprintf(Hex, 3, L"%02X", Hash[I]);
      Key += Hex;
    }
    Keys.push_back(Key);
  }
  int Removed = 0;
  for (const std::wstring& Key : Keys)
    if (RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str()) == ERROR_SUCCESS) ++Removed;
  return Removed;
}

}  // namespace

int main(int argc, char** argv) {
  TestStart::MarkStarted();
  if (argc != 3 || (std::string(argv[1]) != "add" && std::string(argv[1]) != "remove")) {
    std::fprintf(stderr, "usage: trustroot add|remove CA.der\n");
    return 1;
  }
  const std::vector<BYTE> Der = ReadFile(argv[2]);
  PCCERT_CONTEXT Ca = Der.empty() ? nullptr
                                  : CertCreateCertificateContext(X509_ASN_ENCODING, Der.data(),
                                                                 static_cast<DWORD>(Der.size()));
  if (!Ca) {
    std::fprintf(stderr, "trustroot: %s is not a DER certificate\n", argv[2]);
    return 1;
  }
  HCERTSTORE Root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!Root) {
    std::fprintf(stderr, "trustroot: cannot open the Root store (%lu)\n", GetLastError());
    CertFreeCertificateContext(Ca);
    return 1;
  }
  // Every test root shares the start of its name; earlier ones go first.
  std::wstring Prefix = CommonName(Ca);
  const std::size_t Space = Prefix.rfind(L' ');
  if (Space != std::wstring::npos) Prefix.resize(Space);
  const int Removed = RemoveByPrefix(Root, Prefix);
  int Result = 0;
  if (std::string(argv[1]) == "add") {
    if (!CertAddCertificateContextToStore(Root, Ca, CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      std::fprintf(stderr, "trustroot: cannot add the certificate (%lu)\n", GetLastError());
      Result = 1;
    } else {
      std::printf("trustroot: added (%d earlier removed)\n", Removed);
    }
  } else {
    std::printf("trustroot: %d removed\n", Removed);
  }
  CertCloseStore(Root, 0);
  CertFreeCertificateContext(Ca);
  return Result;
}
