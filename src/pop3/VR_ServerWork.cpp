/*
 * Runs one piece of server work between a raised and a lowered busy count. The constructor claims
 * the count and makes the session, OpenAndLogin takes it through connection and login, and Close
 * or the destructor ends it. When the claim fails there is no session, so Started must be checked
 * before the other calls.
 */
#include "pop3/VR_ServerWork.h"

#include <exception>
#include <utility>

#include "platform/StringTable.h"
#include "resources/Strings.h"

TServerWork::TServerWork(std::int32_t& Busy, TReport Report, std::string FailText, TEventLoop& Loop)
    : FBusy(Busy), FReport(std::move(Report)), FFailText(std::move(FailText)) {
  if (FBusy != 0) return;
  ++FBusy;
  FStarted = true;
  // Work begun while another error unwinds starts with, say, 1 here; the destructor then reports a
  // failure only when it sees 2 or more.
  FUncaught = std::uncaught_exceptions();
  try {
    FSession = std::make_unique<TPOP3Session>(Loop);
  } catch (...) {
    FReport(FFailText, -2);
    // No destructor runs for a constructor that throws, so the count has to be lowered here.
    --FBusy;
    throw;
  }
}

TServerWork::~TServerWork() {
  if (!FStarted) return;
  if (FSession) {
    // QUIT however the steps ended; its outcome does not matter here.
    FSession->Close();
    FSession.reset();
    // An error that ends the work leaves the failure in the status, not
    // the working text.
    if (std::uncaught_exceptions() > FUncaught) FReport(FFailText, -2);
  }
  --FBusy;
}

bool TServerWork::OpenAndLogin(const TServerAccount& Account) {
  FReport(Platform::StringTableText(IDS_STATUS_CONNECTING), -1);
  if (!FSession->Open(Account.Host, Account.Port, Account.TimeOut, Account.Security)) {
    switch (FSession->FailureReason()) {
      case frCertificate: FReport(Platform::StringTableText(IDS_FAIL_CERTIFICATE), -2); break;
      case frNoTls: FReport(Platform::StringTableText(IDS_FAIL_NO_TLS), -2); break;
      default: FReport(Platform::StringTableText(IDS_FAIL_CONNECT), -2); break;
    }
    return false;
  }
  FReport(Platform::StringTableText(IDS_STATUS_LOGIN), -1);
  if (!FSession->Login(Account.UserName, Account.Password)) {
    FReport(Platform::StringTableText(IDS_FAIL_LOGIN), -2);
    return false;
  }
  return true;
}

bool TServerWork::Close() {
  const bool Confirmed = FSession->Close();
  FSession.reset();
  return Confirmed;
}
