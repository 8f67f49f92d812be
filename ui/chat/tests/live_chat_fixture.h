// The hub against the tunnel service with the customer's program in a child process, and the
// session's real chat windows: the program folder gets the packed skin and the plain language.
// The customer runs the chat script StartCustomer hands it (child mode "customer", defined once
// for the test program in live_customer.cpp).
#pragma once

#include <filesystem>

#include "dui/UIResource.h"
#include "foundation/CZTLanguage.h"
#include "testing/hubkit/hub_fixture.h"
#include "testing/support.h"
#include "ui/chat/CZTSessionWindowsUI.h"

namespace chat_test {

class ChatHubTest : public session_test::HubTest {
 protected:
  CZTSessionWindows& SessionWindows() override { return m_uiWindows; }
  void SetUp() override {
    HubTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(m_app + "/skin");
    ASSERT_TRUE(testing_support::InstallPrograms(m_app, {"skin/skin.zip"}));
    DuiLib::CResourceStore::Instance().Reset();
    CZTLanguage::GetInstance().LoadLanguage(L"None");
  }

  CZTSessionWindowsUI m_uiWindows;
};

}  // namespace chat_test
