#include "pop3/VR_POP3.h"

TPOP3Session::TPOP3Session(TEventLoop& Loop) {
  FClient = std::make_unique<TSyncPop3Cli>(Loop);
  FClient->OnMessageBegin = [this](TCustomPop3Cli* Sender) { ClientMessageBegin(Sender); };
  FClient->OnMessageLine = [this](TCustomPop3Cli* Sender) { ClientMessageLine(Sender); };
  FLines = std::make_unique<std::vector<std::string>>();
}

TPOP3Session::~TPOP3Session() {
  FLines.reset();
  FClient.reset();
}

void TPOP3Session::ClientMessageBegin(TCustomPop3Cli*) { FLines->clear(); }

void TPOP3Session::ClientMessageLine(TCustomPop3Cli*) { FLines->push_back(FClient->LastResponse()); }

std::string TPOP3Session::JoinLines() const {
  std::size_t Size = 0;
  for (const auto& Line : *FLines) Size += Line.size() + 2;
  std::string Text;
  Text.reserve(Size);
  for (const auto& Line : *FLines) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

bool TPOP3Session::Open(const std::string& Host, const std::string& Port, int Timeout) {
  try {
    FClient->SetHost(Host);
    FClient->SetPort(Port);
    FClient->SetTimeout(Timeout);
    return FClient->ConnectSync();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Login(const std::string& UserName, const std::string& PassWord) {
  try {
    FClient->SetUserName(UserName);
    FClient->SetPassWord(PassWord);
    if (!FClient->UserSync()) return false;
    return FClient->PassSync();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageCount(int& Count) {
  try {
    const bool Result = FClient->StatSync();
    Count = FClient->MsgCount();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageSize(int MsgNum, int& Size) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->ListSync();
    Size = FClient->MsgSize();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageHeader(int MsgNum, std::string& Text) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->TopSync();
    Text = JoinLines();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageSource(int MsgNum, std::string& Text) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->RetrSync();
    Text = JoinLines();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::DeleteMessage(int MsgNum) {
  try {
    FClient->SetMsgNum(MsgNum);
    return FClient->DeleSync();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Close() {
  try {
    return FClient->QuitSync();
  } catch (...) {
    return false;
  }
}
