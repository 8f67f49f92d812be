// The support chat window's side pages in a real session: the smart-query window hosted in its
// placeholder beside the chat and sized with the window, its waiting page until the page reports,
// the side tabs and the smart query button, three Ctrl presses and the context-menu search; the
// CRM page window with its address built from the agent's CRM settings, toggled from its button
// and remembered for later windows, and an empty CRM address refused.
#include "chat_dlg_fixture.h"
#include "live_chat_fixture.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "session/CZTClient.h"
#include "session/CZTUnit.h"
#include "testing/hubkit/hub_fixture.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/chat/CZTSupportChatDlg.h"
#include "ui/webchat/CZTCrmExternalDlg.h"
#include "ui/webchat/CZTCustomInfoUI.h"
#include "ui/webchat/CZTSmartQueryDlg.h"

namespace {

using dui_testing::UiDriver;
using dui_testing::UiWindow;
using session_test::kCustomer;

class SupportSidePagesTest : public chat_test::ChatHubTest {
 protected:
  CZTSupportChatDlg* OpenedChat(uint16_t index) {
    CZTSupportChatDlg* chat = nullptr;
    Pump([&] {
      CZTUnit* unit = m_hub->FindUnit(kCustomer, index);
      chat = unit ? dynamic_cast<CZTSupportChatDlg*>(unit->GetChatDialog()) : nullptr;
      return chat != nullptr;
    });
    return chat;
  }
  static int Page(UiWindow& ui) { return ui.Control(L"switch").CurSel(); }
  static void PressCtrl(HWND window, int times) {
    // Delivered one after the other: no timer runs between them.
    for (int i = 0; i < times; ++i) UiDriver::Deliver(window, WM_KEYDOWN, VK_CONTROL, 0x001D0001);
  }
};

TEST_F(SupportSidePagesTest, TheSmartQueryPageLivesInItsPlaceholderAndFollowsTheTabsTheButtonAndCtrl) {
  m_uiWindows.SetHub(m_hub.get());
  StartCustomer("open f00000001 12\nwait connected\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(12);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  CZTSmartQueryDlg* smart = chat->GetSmartQueryDlg();
  ASSERT_TRUE(smart && IsWindow(smart->GetHWND()));
  EXPECT_TRUE(ui.Control(L"btn_smartquery").Visible());
  EXPECT_FALSE(chat->GetCrmExternalDlg()) << "the external CRM is off";
  EXPECT_FALSE(ui.Control(L"btn_external").Visible());
  // The page window is a child of the placeholder, which sits on page 4 of the side tab.
  HWND placeholder = GetParent(smart->GetHWND());
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(GetParent(placeholder), chat->GetHWND());
  EXPECT_EQ(GetWindowLongPtrW(smart->GetHWND(), GWL_STYLE) & WS_CHILD, WS_CHILD);
  EXPECT_EQ(Page(ui), 1) << "the customer's page at start";
  EXPECT_TRUE(ui.Control(L"querylayout").Visible());
  EXPECT_FALSE(IsWindowVisible(placeholder));

  // The window is resized: the page window follows at the side panel's width.
  SetWindowPos(chat->GetHWND(), nullptr, 0, 0, 900, 645, SWP_NOMOVE | SWP_NOZORDER);
  UiDriver::Pump();
  RECT page{};
  GetWindowRect(smart->GetHWND(), &page);
  EXPECT_EQ(page.right - page.left, CZTSupportChatDlg::kSideInfoWidth);
  EXPECT_EQ(page.bottom - page.top, 645 - 145);

  // Before the page reports: the waiting page, and neither Ctrl nor the context menu searches.
  ASSERT_TRUE(ui.Control(L"opt_smartquery").Click());
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kSmartWaitPage);
  ASSERT_TRUE(ui.Control(L"opt_chatinfo").Click());
  EXPECT_EQ(Page(ui), 1);
  PressCtrl(chat->GetHWND(), 3);
  EXPECT_EQ(Page(ui), 1);
  chat->OnSmartSearchSelection();
  EXPECT_EQ(Page(ui), 1);
  EXPECT_FALSE(ui.Control(L"layout_ticketinfo").Visible());

  // The page reported while its tab was chosen: the page shows, and the placeholder with it.
  ASSERT_TRUE(ui.Control(L"opt_smartquery").Click());
  chat->OnSmartQueryLoadState(1);
  EXPECT_EQ(chat->GetSmartQueryCount(), 1);
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kSmartPage);
  UiDriver::Pump();
  EXPECT_TRUE(IsWindowVisible(placeholder));
  // The button toggles between the query and the customer's page.
  ASSERT_TRUE(ui.Control(L"btn_smartquery").Click());
  EXPECT_EQ(Page(ui), 1);
  EXPECT_TRUE(ui.Control(L"opt_chatinfo").Selected());
  UiDriver::Pump();
  EXPECT_FALSE(IsWindowVisible(placeholder));
  ASSERT_TRUE(ui.Control(L"btn_smartquery").Click());
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kSmartPage);
  ASSERT_TRUE(ui.Control(L"opt_chatinfo").Click());
  // Twice Ctrl is nothing; the third press searches.
  PressCtrl(chat->GetHWND(), 2);
  EXPECT_EQ(Page(ui), 1);
  PressCtrl(chat->GetHWND(), 1);
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kSmartPage);
  EXPECT_TRUE(ui.Control(L"opt_smartquery").Selected());
  ASSERT_TRUE(ui.Control(L"opt_chatinfo").Click());
  chat->OnSmartSearchSelection();
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kSmartPage);

  // The window goes: so do the page windows it hosts.
  HWND smartWindow = smart->GetHWND();
  chat->Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return !IsWindow(smartWindow); }));
}

TEST_F(SupportSidePagesTest, TheCrmPageLoadsItsAddressTogglesFromItsButtonAndIsRememberedForLaterWindows) {
  m_uiWindows.SetHub(m_hub.get());
  CZTClient& self = m_hub->GetSelf();
  self.login_name = L"alice&co";
  self.m_externalCrm = true;
  self.m_crmTexts[1] = L"http://crm.example.test/view?from=agentdesk";
  self.m_crmTexts[2] = L"AUTH-SECRET";
  self.m_crmTexts[3] = L"480";
  CZTConfig::GetInstance().SetDefaultShowCRM(L"");
  StartCustomer("open f00000001 13\nwait connected\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(13);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  CZTCrmExternalDlg* crm = chat->GetCrmExternalDlg();
  ASSERT_TRUE(crm && IsWindow(crm->GetHWND()));
  // Wide enough for the chat beside the CRM page.
  SetWindowPos(chat->GetHWND(), nullptr, 0, 0, 1200, 700, SWP_NOMOVE | SWP_NOZORDER);
  UiDriver::Pump();
  RECT page{};
  GetWindowRect(crm->GetHWND(), &page);
  EXPECT_EQ(page.right - page.left, 480);
  EXPECT_EQ(page.bottom - page.top, 700 - 145);
  EXPECT_TRUE(ui.Control(L"btn_external").Visible());
  EXPECT_EQ(Page(ui), 1) << "the panel opens at start only when the setting says so";

  ASSERT_TRUE(ui.Control(L"btn_external").Click());
  EXPECT_EQ(CZTConfig::GetInstance().GetDefaultShowCRM(), L"1");
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kCrmPage);
  EXPECT_EQ(ui.Control(L"r_vlayout").get()->GetFixedWidth(), 480);
  EXPECT_EQ(ui.Control(L"btn_external").Image(), L"crm_external_down_nor.png");
  const std::string log = Log();
  EXPECT_NE(log.find("load crm window url: http://crm.example.test/view?from=agentdesk&type=clientId&userId=" +
                     std::string(kCustomer)),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("AUTH-SECRET"), std::string::npos) << "the authorisation code stays out of the log";
  EXPECT_FALSE(ui.Control(L"querylayout").Visible());

  // Closed again: the customer's page, and the setting back as it was.
  ASSERT_TRUE(ui.Control(L"btn_external").Click());
  EXPECT_EQ(CZTConfig::GetInstance().GetDefaultShowCRM(), L"0");
  EXPECT_EQ(Page(ui), 1);
  EXPECT_EQ(ui.Control(L"btn_external").Image(), L"crm_external_up_nor.png");

  // Without an address the panel does not open.
  self.m_crmTexts[1].clear();
  ASSERT_TRUE(ui.Control(L"btn_external").Click());
  UiWindow box;
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(box = UiDriver::FindWindow(L"CZTMessageBoxDlg")); }));
  EXPECT_NE(box.Control(L"text_message2").Text().find(L"当前CRM页面地址为空"), std::wstring::npos);
  EXPECT_EQ(Page(ui), 1);
  box.Close();
  chat->Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// A later window opens with the panel when the setting says so.
TEST_F(SupportSidePagesTest, TheRememberedSettingOpensTheCrmPageAtStart) {
  m_uiWindows.SetHub(m_hub.get());
  CZTClient& self = m_hub->GetSelf();
  self.m_externalCrm = true;
  self.m_crmTexts[1] = L"http://crm.example.test/view";
  self.m_crmTexts[3] = L"400";
  CZTConfig::GetInstance().SetDefaultShowCRM(L"1");
  StartCustomer("open f00000001 14\nwait connected\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(14);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  EXPECT_EQ(Page(ui), CZTSupportChatDlg::kCrmPage);
  EXPECT_NE(Log().find("load crm window url: http://crm.example.test/view?type=clientId&userId="), std::string::npos);
  CZTConfig::GetInstance().SetDefaultShowCRM(L"");
  chat->Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// One vendor's chat windows show the customer information page on the side tab, for the contact
// the session brought; a colleague's chat gets no page windows.
TEST_F(SupportSidePagesTest, TheCustomerInformationPageOfOneVendorIsTheSideTabsPageSeven) {
  m_uiWindows.SetHub(m_hub.get());
  CZTConfig::GetInstance().SetVendorId(L"kqmrt");
  StartCustomer("open f00000001 15\nwait connected\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(15);
  CZTConfig::GetInstance().SetVendorId(L"");
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  EXPECT_EQ(Page(ui), 7);
  auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(ui.Control(L"switch").get()->GetInterface(L"TabLayout"));
  ASSERT_NE(tabs, nullptr);
  auto* panel = dynamic_cast<CZTCustomInfoUI*>(tabs->GetItemAt(7));
  ASSERT_NE(panel, nullptr) << Log();
  EXPECT_NE(panel->PageAddress().find(CZTCustomInfoUI::kContentPath), std::wstring::npos);
  chat->Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

}  // namespace
