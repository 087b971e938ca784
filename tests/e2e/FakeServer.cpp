// The scripted POP3 server of one scenario (see FakeServer.h).
#include "e2e/FakeServer.h"

namespace E2E {

namespace {

TestLinux::TFakePop3::TStart Start(const std::string& Name, const std::string& Dialogue) {
  TestLinux::TFakePop3::TStart S;
  S.Work = std::string(VESTREL_E2E_WORK) + "/fake-" + Name;
  S.Dialogue = Dialogue;
  S.Python = VESTREL_E2E_PYTHON;
  S.Source = VESTREL_E2E_SOURCE;
  S.LimitSeconds = 60;
  return S;
}

}  // namespace

TFakeServer::TFakeServer(const std::string& Name, const std::string& Dialogue)
    : TestLinux::TFakePop3(Start(Name, Dialogue)) {}

}  // namespace E2E
