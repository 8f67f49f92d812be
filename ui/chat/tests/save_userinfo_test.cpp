// The after-service window through a real session: the customer's program in a child process,
// the tunnel service, the hub and the web API stand-in. The agent closes the support chat window,
// the window opens with the session's record, refuses to save without the preset mobile, and saves
// what was typed: the web request carries every field. A bound company that cannot change, and
// tickets with the web API's replies, good and bad.
#include <map>
#include <sstream>
#include <tuple>

#include <json/json.h>

#include "chat_dlg_fixture.h"
#include "live_chat_fixture.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/encoding_helpers.h"
#include "webapi/CZTInteractToWeb.h"
#include "session/CZTSupportUnit.h"
#include "session/CZTUnit.h"
#include "testing/WebApiServer.h"
#include "testing/hubkit/hub_fixture.h"
#include "ui/chat/CZTChatWindowsUI.h"
#include "ui/chat/CZTSaveUserInfoDlg.h"
#include "ui/chat/CZTSessionWindowsUI.h"

namespace {

namespace ts = testing_support;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using session_test::kCustomer;

const std::string kApi = "/vmt2016/ztapi/";

class SaveUserInfoLiveTest : public chat_test::ChatHubTest {
 protected:
  std::unique_ptr<session_test::WatchedHub> MakeHub() override {
    auto hub = HubTest::MakeHub();
    CZTConfig::GetInstance().SetApiServer(L"");
    m_web = std::make_unique<ts::WebApiServer>(m_app + "/../web");
    EXPECT_TRUE(m_web->Start(ts::ReplyTableScenario(kApi, m_replies)));
    hub->SetBuiltInApiHost(Utf8ToWide(m_web->host()));
    hub->SetSupportDialogs(&m_dialogs);
    return hub;
  }
  void SetUp() override {
    ChatHubTest::SetUp();
    if (HasFatalFailure()) return;
    m_uiWindows.SetHub(m_hub.get());
    CZTClient& self = m_hub->GetSelf();
    self.login_name = L"alice";
    self.company_id = L"7001";
    self.client_id = L"f00000001";
    self.m_companyHostPrefix = L"acme";
    self.m_permissions[2] = true;   // after-service form
    self.m_permissions[15] = true;  // tickets
    self.m_permissions[18] = true;  // tickets made directly
    CZTInteractToWeb* web = m_hub->GetVendorWebClient();
    web->SetCallback(m_hub.get());
    web->SetUserName(L"alice");
    ASSERT_TRUE(web->Start());
  }
  void TearDown() override {
    HubTest::TearDown();
    if (m_web) m_web->Stop();
  }
  // The customer's session with its record, and the after-service window once the agent has
  // closed the chat window.
  // A later session of the same test takes another index: the last one's is still closing.
  UiWindow AfterService(const std::wstring& mobile, const std::wstring& companyId = L"", uint16_t index = 7) {
    StartCustomer("open f00000001 " + std::to_string(index) + "\nwait connected\nwait-closed\n");
    CZTUnit* unit = nullptr;
    if (!Pump([&] { return (unit = m_hub->FindUnit(kCustomer, index)) && unit->GetChatDialog(); })) return UiWindow();
    m_unit = static_cast<CZTSupportUnit*>(unit);
    ZTConnectUserInfo& info = m_unit->ConnectUserInfo();
    info.contactPerson = L"Ann Lee";
    info.contactPhone = mobile;
    info.computerName = L"ANN-PC";
    info.companyName = L"Acme";
    info.companyId = companyId;
    m_unit->GetPeer().company_name = L"Acme Ltd";
    info.problemDesc = L"printer offline";
    unit->GetChatDialog()->Close();
    UiWindow window;
    Pump([&] { return static_cast<bool>(window = UiDriver::FindWindow(L"CZTSaveUserInfoDlg")); });
    return window;
  }
  std::vector<Json::Value> RequestsTo(const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : m_web->Requests()) {
      if (request["path"].asString() == kApi + path) found.push_back(request);
    }
    return found;
  }
  bool PumpForRequest(const std::string& path) {
    return Pump([&] { return !RequestsTo(path).empty(); });
  }
  static std::string Field(const Json::Value& body, const char* name) {
    return Base64DecodeString(body[name].asString());
  }

  std::map<std::string, std::string> m_replies = {
      {"CreateSession_v3_6_1.php", "APIResult;00;S-77;2026-12-27 01:00:00;"},
      {"TicketCreate.php", "APIResult;00;T-9;"},
  };
  CZTChatWindowsUI m_dialogs;
  std::unique_ptr<ts::WebApiServer> m_web;
  CZTSupportUnit* m_unit = nullptr;
};

TEST_F(SaveUserInfoLiveTest, TheWindowShowsTheRecordRefusesAnEmptyMobileAndSavesEveryField) {
  UiWindow ui = AfterService(L"13800000000");
  ASSERT_TRUE(ui) << Log();
  EXPECT_TRUE(ui.Visible());
  EXPECT_EQ(ui.Control(L"label_title").Text(), L"结束服务(" + Utf8ToWide(kCustomer) + L")");
  EXPECT_EQ(ui.Control(L"edit_contactperson").Text(), L"Ann Lee");
  EXPECT_EQ(ui.Control(L"edit_phone").Text(), L"13800000000");
  EXPECT_EQ(ui.Control(L"edit_computer").Text(), L"ANN-PC");
  EXPECT_EQ(ui.Control(L"edit_problem").Text(), L"printer offline");
  EXPECT_EQ(ui.Control(L"label_companyname").Text(), L"建立客户档案") << "no company id yet";
  EXPECT_TRUE(ui.Control(L"layout_ticket").Visible());
  EXPECT_FALSE(ui.Control(L"ver_knowledge").Visible());

  // The preset mobile removed: refused with a message, the window stays.
  ui.Control(L"edit_phone").get()->SetText(L"");
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Control(L"text_message2").Text().find(L"手机号不能为空"), std::wstring::npos);
  box.Close();
  EXPECT_TRUE(ui.Exists());

  // Typed in: both texts show the knowledge choice; saved, every field reaches the web API.
  ASSERT_TRUE(ui.Control(L"edit_phone").Type(L"13900000001"));
  ui.Control(L"edit_fixnumber").get()->SetText(L"010-8888");
  ui.Control(L"edit_email").get()->SetText(L"ann@acme.test");
  ASSERT_TRUE(ui.Control(L"edit_solution").Type(L"driver reinstalled"));
  ASSERT_TRUE(ui.Control(L"ver_knowledge").Visible());
  ASSERT_TRUE(ui.Control(L"opt_create_knowledge").Click());
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  ASSERT_TRUE(PumpForRequest("UpdateClientInfo_v1_3.php")) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTSaveUserInfoDlg")) << "saving closes the window";
  const auto saved = RequestsTo("UpdateClientInfo_v1_3.php");
  ASSERT_EQ(saved.size(), 1u);
  Json::Value body;
  std::istringstream in(saved[0]["body"].asString());
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr)) << saved[0]["body"];
  EXPECT_EQ(Field(body, "Contactor"), "Ann Lee");
  EXPECT_EQ(Field(body, "Phone"), "13900000001");
  EXPECT_EQ(Field(body, "TelePhone"), "010-8888");
  EXPECT_EQ(Field(body, "email"), "ann@acme.test");
  EXPECT_EQ(Field(body, "ComputerName"), "ANN-PC");
  EXPECT_EQ(Field(body, "problemDesc"), "printer offline");
  EXPECT_EQ(Field(body, "ProblemSolution"), "driver reinstalled");
  EXPECT_EQ(Field(body, "Knowledge"), "1");
  // The window is gone and with it the unit: the customer's stream ends.
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

TEST_F(SaveUserInfoLiveTest, WithoutAMobileAnEmptyPhoneIsSaved) {
  UiWindow ui = AfterService(L"");
  ASSERT_TRUE(ui) << Log();
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  ASSERT_TRUE(PumpForRequest("UpdateClientInfo_v1_3.php")) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTSaveUserInfoDlg"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

TEST_F(SaveUserInfoLiveTest, TheCancelButtonSavesNothingAndEndsTheSession) {
  UiWindow ui = AfterService(L"13800000000");
  ASSERT_TRUE(ui) << Log();
  ASSERT_TRUE(ui.Control(L"btn_cancel").Click());
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTSaveUserInfoDlg"));
  EXPECT_TRUE(RequestsTo("UpdateClientInfo_v1_3.php").empty());
}

TEST_F(SaveUserInfoLiveTest, ABoundCompanyIsShownAndCannotBeChanged) {
  UiWindow ui = AfterService(L"", L"c-1");
  ASSERT_TRUE(ui) << Log();
  EXPECT_EQ(ui.Control(L"label_companyname").Text(), L"Acme Ltd");
  EXPECT_EQ(ui.Control(L"label_companyname").ToolTip(), L"Acme Ltd");
  ASSERT_TRUE(ui.Control(L"label_companyname").Click());
  UiWindow box;
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(box = UiDriver::FindWindow(L"CZTMessageBoxDlg")); })) << Log();
  EXPECT_NE(box.Control(L"text_message2").Text().find(L"公司已经绑定，不能修改"), std::wstring::npos);
  box.Close();
  // Saved, the record keeps the bound company.
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  ASSERT_TRUE(PumpForRequest("UpdateClientInfo_v1_3.php")) << Log();
  Json::Value body;
  std::istringstream in(RequestsTo("UpdateClientInfo_v1_3.php")[0]["body"].asString());
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr));
  EXPECT_EQ(Field(body, "CompanyID"), "c-1");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

// In CRM mode the company label opens the CRM bind dialog over the window; the company chosen
// in the CRM page is shown and kept as the record's CRM company, a new one goes to the web API.
TEST_F(SaveUserInfoLiveTest, InCrmModeTheCompanyLabelOpensTheCrmBindDialog) {
  m_hub->GetSelf().m_permissions[14] = true;
  m_hub->GetSelf().m_permissions[5] = false;  // binding allowed
  m_hub->GetSelf().m_crmTexts[CZTCrmBindUserDlg::kPageAddressText] = L"http://127.0.0.1:9/crm/bindcontact.php";
  UiWindow ui = AfterService(L"13800000000");
  ASSERT_TRUE(ui) << Log();
  auto* window = dynamic_cast<CZTSaveUserInfoDlg*>(m_unit->GetSaveUserInfoDialog());
  ASSERT_TRUE(window);
  ASSERT_TRUE(ui.Control(L"label_companyname").Click());
  ASSERT_TRUE(Pump([&] { return window->GetCrmBindDlg() && IsWindow(window->GetCrmBindDlg()->GetHWND()); })) << Log();
  CZTCrmBindUserDlg* dialog = window->GetCrmBindDlg();
  EXPECT_EQ(GetParent(dialog->GetHWND()), ui.hwnd());
  EXPECT_TRUE(IsWindowVisible(dialog->GetHWND()));
  // A second click shows the same dialog.
  ASSERT_TRUE(ui.Control(L"label_companyname").Click());
  EXPECT_EQ(window->GetCrmBindDlg(), dialog);
  dialog->OnCreateCompany(L"New Co");
  ASSERT_TRUE(PumpForRequest("addUserCompanyName_v4_1.php")) << Log();
  EXPECT_NE(RequestsTo("addUserCompanyName_v4_1.php")[0]["query"].asString().find("companyName=New"), std::string::npos);
  dialog->OnSearchCompany(L"17", L"Acme%20CRM");
  ASSERT_TRUE(Pump([&] { return !window->GetCrmBindDlg(); }));
  EXPECT_EQ(ui.Control(L"label_companyname").Text(), L"Acme CRM");
  EXPECT_EQ(m_unit->ConnectUserInfo().companyCrmId, L"17");
  EXPECT_TRUE(m_unit->ConnectUserInfo().companyId.empty());
}

TEST_F(SaveUserInfoLiveTest, TheHubShutDownWithTheWindowOpenTakesItWithoutASave) {
  UiWindow ui = AfterService(L"13800000000");
  ASSERT_TRUE(ui) << Log();
  m_hub->Shutdown();
  m_hub.reset();
  UiDriver::Pump();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTSaveUserInfoDlg"));
  EXPECT_TRUE(RequestsTo("UpdateClientInfo_v1_3.php").empty());
}

// A ticket from the window: made (the window shows it and the record keeps it), refused with the
// server's text, or answered with bytes that are no reply.
class SaveUserInfoTicketTest : public SaveUserInfoLiveTest,
                               public ::testing::WithParamInterface<std::tuple<const char*, bool, const wchar_t*>> {
 protected:
  std::unique_ptr<session_test::WatchedHub> MakeHub() override {
    m_replies["TicketCreate.php"] = std::get<0>(GetParam());
    return SaveUserInfoLiveTest::MakeHub();
  }
};

TEST_P(SaveUserInfoTicketTest, ATicketIsMadeOrItsFailureShown) {
  const auto& [reply, made, text] = GetParam();
  (void)reply;
  UiWindow ui = AfterService(L"");
  ASSERT_TRUE(ui) << Log();
  // The button hides while its request runs; the reply may already be handled when the click
  // returns, so what is checked is the state the reply leaves.
  ASSERT_TRUE(ui.Control(L"btn_createticket").Click());
  if (made) {
    ASSERT_TRUE(Pump([&] { return ui.Control(L"btn_openticket").Visible(); })) << Log();
    EXPECT_EQ(ui.Control(L"btn_openticket").Text(), text);
    EXPECT_EQ(m_unit->ConnectUserInfo().ticketId, L"T-9");
  } else {
    UiWindow box;
    ASSERT_TRUE(Pump([&] { return static_cast<bool>(box = UiDriver::FindWindow(L"CZTMessageBoxDlg")); })) << Log();
    EXPECT_NE(box.Control(L"text_message2").Text().find(text), std::wstring::npos)
        << WideToUtf8(box.Control(L"text_message2").Text());
    EXPECT_TRUE(ui.Control(L"btn_createticket").Visible()) << "restored for another try";
    EXPECT_FALSE(ui.Control(L"gif_loadticket").Visible());
    EXPECT_TRUE(m_unit->ConnectUserInfo().ticketId.empty());
    box.Close();
  }
  ui.Close();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

INSTANTIATE_TEST_SUITE_P(Replies, SaveUserInfoTicketTest,
                         ::testing::Values(std::make_tuple("APIResult;00;T-9;", true, L"当前工单: #T-9"),
                                           std::make_tuple("APIResult;01;no quota;", false, L"no quota"),
                                           std::make_tuple("garbage", false, L"创建工单失败")));

}  // namespace
