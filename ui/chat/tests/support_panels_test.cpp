// The panels of the support chat window with a real session: the customer's program in a child
// process, the tunnel service, the hub and the web API stand-in. The tickets panel with earlier
// tickets of none, one and three hundred, and the old-ticket window opened from it; the contact
// fields and problem types filled from the replies and saved when the agent leaves a field; the
// remote file manager listing the customer's folder through the customer's program and
// downloading a file byte for byte; bad replies (missing fields, wrong types, huge texts) that
// leave the panels as they were.
#include <filesystem>
#include <map>

#include <json/json.h>

#include "chat_dlg_fixture.h"
#include "live_chat_fixture.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/win32/standin/testshell.h"
#include "session/CZTSupportUnit.h"
#include "session/CZTUnit.h"
#include "testing/WebApiServer.h"
#include "testing/hubkit/hub_fixture.h"
#include "ui/chat/CZTChatTransferFactory.h"
#include "ui/chat/CZTChatUsuallyInput.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/chat/CZTSupportChatDlg.h"
#include "ui/webchat/CZTOldTicketDlg.h"
#include "viewer/ui/CZTNoVNCTransFileDlg.h"

namespace {

namespace ts = testing_support;
using dui_testing::UiControl;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using session_test::kCustomer;

const std::string kApi = "/vmt2016/ztapi/";

// The web API's earlier tickets: contact tickets first, then the company's.
std::string TicketsReply(int contactTickets, int companyTickets) {
  static const wchar_t* const kStates[] = {L"新建", L"已开启", L"待回应", L"已解决", L"已关闭"};
  Json::Value root(Json::objectValue);
  auto add = [&](const char* list, int count, int first) {
    root[list] = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
      Json::Value t;
      t["ticketId"] = std::to_string(first + i);
      t["ticketStatus"] = WideToUtf8(WStrToBase64(kStates[i % 5]));
      t["subject"] = WideToUtf8(WStrToBase64(L"打印机无法连接 " + std::to_wstring(first + i)));
      t["updateDT"] = "2026-12-2" + std::to_string(i % 8) + " 09:30:00";
      root[list].append(t);
    }
  };
  add("contacter", contactTickets, 5000);
  add("company", companyTickets, 9000);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return "APIResult;00;" + Json::writeString(writer, root) + ";";
}

class SupportPanelsTest : public chat_test::ChatHubTest {
 protected:
  std::unique_ptr<session_test::WatchedHub> MakeHub() override {
    auto hub = HubTest::MakeHub();
    CZTConfig::GetInstance().SetApiServer(L"");
    m_web = std::make_unique<ts::WebApiServer>(m_app + "/../web");
    EXPECT_TRUE(m_web->Start(Scenario()));
    hub->SetBuiltInApiHost(Utf8ToWide(m_web->host()));
    return hub;
  }
  void SetUp() override {
    ChatHubTest::SetUp();
    if (HasFatalFailure()) return;
    m_uiWindows.SetHub(m_hub.get());
    m_hub->SetTransferFactory(&m_transfers);
    CZTConfig::GetInstance().SetRecvFilePath(L"");
    CZTClient& self = m_hub->GetSelf();
    self.login_name = L"alice";
    self.company_id = L"7001";
    self.client_id = L"f00000001";
    self.m_permissions[CZTSupportChatDlg::kTicketsOnFlag] = true;
    CZTInteractToWeb* web = m_hub->GetVendorWebClient();
    web->SetCallback(m_hub.get());
    web->SetUserName(L"alice");
    ASSERT_TRUE(web->Start());
  }
  void TearDown() override {
    HubTest::TearDown();
    if (m_web) m_web->Stop();
  }
  std::string Scenario() const { return ts::ReplyTableScenario(kApi, m_replies); }
  bool Reply(const std::string& path, const std::string& reply) {
    m_replies[path] = reply;
    return m_web->SetScenario(Scenario());
  }
  // The customer's session window once the web API has made the service session.
  CZTSupportChatDlg* OpenedChat(uint16_t index) {
    CZTSupportChatDlg* chat = nullptr;
    CZTUnit* unit = nullptr;
    if (!Pump([&] {
          unit = m_hub->FindUnit(kCustomer, index);
          chat = unit ? dynamic_cast<CZTSupportChatDlg*>(unit->GetChatDialog()) : nullptr;
          return chat && !static_cast<CZTSupportUnit*>(unit)->GetPeer().chat_id.empty();
        })) {
      return nullptr;
    }
    m_unit = static_cast<CZTSupportUnit*>(unit);
    chat->ShowSidePanel(CZTSupportChatDlg::kSideInfoWidth, 1);
    UiDriver::Pump();
    return chat;
  }
  std::vector<Json::Value> RequestsTo(const std::string& path) const {
    std::vector<Json::Value> found;
    for (const Json::Value& request : m_web->Requests()) {
      if (request["path"].asString() == kApi + path) found.push_back(request);
    }
    return found;
  }
  bool PumpForRequests(const std::string& path, size_t count = 1) {
    return Pump([&] { return RequestsTo(path).size() >= count; });
  }
  // A value of the request's query, percent-decoded; empty when it has none.
  static std::string Query(const Json::Value& request, const std::string& name) {
    const std::string query = "&" + request["query"].asString() + "&";
    const size_t at = query.find("&" + name + "=");
    if (at == std::string::npos) return std::string();
    const size_t start = at + name.size() + 2;
    const std::string raw = query.substr(start, query.find('&', start) - start);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%' && i + 2 < raw.size()) {
        value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += raw[i] == '+' ? ' ' : raw[i];
      }
    }
    return value;
  }
  // The notice box's text, closed after reading; empty when none shows.
  static std::wstring TakeNotice() {
    UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
    if (!box) return std::wstring();
    const std::wstring text = box.Control(L"text_message2").RawText();
    DestroyWindow(box.hwnd());
    UiDriver::Pump();
    return text;
  }
  bool Logged(const std::string& line) {
    return Pump([&] { return Log().find(line) != std::string::npos; });
  }
  std::string Go(const char* name) {
    return NativePath(name);
  }

  std::map<std::string, std::string> m_replies = {
      {"CreateSession_v3_6_1.php", "APIResult;00;S-77;2026-12-27 01:00:00;"},
      {"apiGetTicketRecent.php", "APIResult;00;;"},
      {"TicketCreate.php", "APIResult;01;工单系统繁忙，请稍后;"},
      {"apiTicketReplyOnStart.php", "APIResult;00;"},
      {"getrand_qzx.php", "APIResult;00;PP-SECRET;127.0.0.1;8080;"},
      {"SearchContacter_v2.php", "APIResult;00;王先生;13800000000;WANG-PC;C100;;;010-6543210;wang@example.com;"},
      {"GetProblemTypeInfo_v3_5.php",
       "APIResult;00;types;1:" + WideToUtf8(WStrToBase64(L"打印机")) + ":0;2:" + WideToUtf8(WStrToBase64(L"网络")) +
           ":0;3:" + WideToUtf8(WStrToBase64(L"无线网络")) + ":2;4:" + WideToUtf8(WStrToBase64(L"路由器")) + ":3;"},
  };
  std::unique_ptr<ts::WebApiServer> m_web;
  CZTChatTransferFactory m_transfers;
  CZTSupportUnit* m_unit = nullptr;
};

TEST_F(SupportPanelsTest, TicketsOfNoneOneAndThreeHundredAndTheOldTicketWindow) {
  StartCustomer("open f00000001 7\nwait connected\nwait-file " + Go("go") + "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(7);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  ASSERT_TRUE(ui.Control(L"layout_ticketinfo").Visible()) << "tickets are on for a customer";
  ASSERT_TRUE(ui.Control(L"btn_createticket").Visible());
  EXPECT_FALSE(ui.Control(L"btn_openticket").Visible());

  // No earlier ticket: a new one is asked for at once; the server refuses it with its reason.
  ASSERT_TRUE(ui.Control(L"btn_createticket").Click());
  ASSERT_TRUE(PumpForRequests("apiGetTicketRecent.php")) << Log();
  EXPECT_EQ(Query(RequestsTo("apiGetTicketRecent.php")[0], "SessionID"), "S-77");
  EXPECT_EQ(Query(RequestsTo("apiGetTicketRecent.php")[0], "ClientID"), kCustomer);
  ASSERT_TRUE(PumpForRequests("TicketCreate.php")) << Log();
  ASSERT_TRUE(Pump([] { return static_cast<bool>(UiDriver::FindWindow(L"CZTMessageBoxDlg")); }));
  EXPECT_EQ(TakeNotice(), L"工单系统繁忙，请稍后");
  EXPECT_TRUE(ui.Control(L"btn_createticket").Visible());
  EXPECT_TRUE(ui.Control(L"btn_createticket").Enabled()) << "usable again after the failure";
  EXPECT_FALSE(ui.Control(L"gif_loadticket").Visible());
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTOldTicketDlg"));

  // One earlier ticket: the old-ticket window lists it; a typed number with a letter is refused;
  // closing the window makes the create button usable again.
  ASSERT_TRUE(Reply("apiGetTicketRecent.php", TicketsReply(1, 0)));
  ASSERT_TRUE(ui.Control(L"btn_createticket").Click());
  UiWindow old;
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(old = UiDriver::FindWindow(L"CZTOldTicketDlg")); })) << Log();
  EXPECT_FALSE(ui.Control(L"btn_createticket").Enabled()) << "while the agent chooses";
  EXPECT_EQ(old.Control(L"_contacter_ticket_list").Rows().size(), 1u);
  EXPECT_EQ(old.Control(L"_company_ticket_list").Rows().size(), 0u);
  EXPECT_EQ(old.Control(L"label_title").Text(), L"#5000  打印机无法连接 5000");
  EXPECT_EQ(old.Control(L"label_type").Text(), L"新建");
  EXPECT_EQ(old.Control(L"label_type").get()->GetBkColor(), 0xFFED5565u);
  // Viewing it: a login token is fetched and the ticket's page opens with it.
  std::vector<win32::testshell::ShellCall> opened;
  UiDriver::RecordShellCalls(&opened);
  auto* contacts = old.Control(L"_contacter_ticket_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(contacts, nullptr);
  UiControl first(contacts->GetItemAt(0), old.hwnd());
  ASSERT_TRUE(first.MouseEnter());
  ASSERT_TRUE(UiControl(old.Manager()->FindSubControlByName(contacts->GetItemAt(0), L"btn_view"), old.hwnd()).Click());
  ASSERT_TRUE(Pump([&] { return !opened.empty(); })) << Log();
  UiDriver::RecordShellCalls(nullptr);
  const std::wstring page = opened[0].file + opened[0].parameters;
  EXPECT_NE(page.find(L"/vmt2016/ztapi/AutoLogin.php?UserName=alice&PassPhrase=PP%2DSECRET&url=" +
                      WStrToBase64(L"/vmt2016/agent/ticketView.php?tId=5000")),
            std::wstring::npos)
      << WideToUtf8(page);
  EXPECT_TRUE(old.Exists()) << "viewing keeps the window open";
  ASSERT_TRUE(old.Control(L"btn_this").Click());
  ASSERT_TRUE(old.Control(L"edit_ticketid").Type(L"12a"));
  ASSERT_TRUE(old.Control(L"btn_relation").Click());
  EXPECT_EQ(TakeNotice(), L"工单ID必须是纯数字，请重新输入");
  EXPECT_TRUE(old.Exists());
  ASSERT_TRUE(old.Close());
  ASSERT_TRUE(Pump([&] { return chat->GetOldTicketDlg() == nullptr; }));
  EXPECT_TRUE(ui.Control(L"btn_createticket").Enabled());

  // Three hundred: both lists fill; relating one of them attaches the session to it.
  ASSERT_TRUE(Reply("apiGetTicketRecent.php", TicketsReply(150, 150)));
  ASSERT_TRUE(ui.Control(L"btn_createticket").Click());
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(old = UiDriver::FindWindow(L"CZTOldTicketDlg")); })) << Log();
  EXPECT_EQ(old.Control(L"_contacter_ticket_list").Rows().size(), 150u);
  EXPECT_EQ(old.Control(L"_company_ticket_list").Rows().size(), 150u);
  auto* company = old.Control(L"_company_ticket_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(company, nullptr);
  DuiLib::CControlUI* row = company->GetItemAt(2);
  ASSERT_NE(row, nullptr);
  UiControl rowControl(row, old.hwnd());
  ASSERT_TRUE(rowControl.MouseEnter());
  UiControl relate(old.Manager()->FindSubControlByName(row, L"btn_item_relation"), old.hwnd());
  ASSERT_TRUE(relate.Visible()) << "the row's buttons show while the mouse is over it";
  ASSERT_TRUE(relate.Click());
  ASSERT_TRUE(PumpForRequests("apiTicketReplyOnStart.php")) << WideToUtf8(chat->GetTicketId()) << " " << old.Exists() << Log();
  const Json::Value attach = RequestsTo("apiTicketReplyOnStart.php")[0];
  EXPECT_EQ(Query(attach, "ticketID"), "9002");
  EXPECT_EQ(Query(attach, "Value"), "1");
  ASSERT_TRUE(Pump([&] { return ui.Control(L"btn_openticket").Visible(); })) << Log();
  EXPECT_EQ(ui.Control(L"btn_openticket").Text(), L"当前工单: #9002");
  EXPECT_FALSE(ui.Control(L"btn_createticket").Visible());
  EXPECT_EQ(chat->GetTicketId(), L"9002");
  EXPECT_TRUE(chat->IsTicketAttached());
  ASSERT_TRUE(Pump([] { return !UiDriver::FindWindow(L"CZTOldTicketDlg"); }));

  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// When the session creates tickets itself, every send asks for one until one is attached, even
// with an empty input; the attachment after a creation goes out with flag 0.
TEST_F(SupportPanelsTest, EachSendAsksForATicketUntilOneIsAttached) {
  StartCustomer("open f00000001 12\nwait connected\nwait-file " + Go("go") + "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(12);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  m_hub->GetSelf().m_permissions[CZTSupportChatDlg::kAutoTicketFlag] = true;
  ASSERT_TRUE(ui.Control(L"btn_send").Click());
  ASSERT_TRUE(ui.Control(L"btn_send").Click());
  ASSERT_TRUE(PumpForRequests("TicketCreate.php", 2)) << Log();
  EXPECT_TRUE(RequestsTo("apiGetTicketRecent.php").empty()) << "no question about earlier tickets";
  while (UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg")) {
    DestroyWindow(box.hwnd());
    UiDriver::Pump();
  }
  ASSERT_TRUE(Pump([&] { return ui.Control(L"btn_createticket").Visible(); }));

  ASSERT_TRUE(Reply("TicketCreate.php", "APIResult;00;5102;"));
  ASSERT_TRUE(ui.Control(L"btn_send").Click());
  ASSERT_TRUE(Pump([&] { return ui.Control(L"btn_openticket").Visible(); })) << Log();
  EXPECT_EQ(ui.Control(L"btn_openticket").Text(), L"当前工单: #5102");
  EXPECT_EQ(chat->GetSummary().ticketId, L"5102");
  ASSERT_TRUE(PumpForRequests("apiTicketReplyOnStart.php")) << Log();
  EXPECT_EQ(Query(RequestsTo("apiTicketReplyOnStart.php")[0], "Value"), "0");
  EXPECT_EQ(Query(RequestsTo("apiTicketReplyOnStart.php")[0], "ticketID"), "5102");
  const size_t asked = RequestsTo("TicketCreate.php").size();
  ASSERT_TRUE(ui.Control(L"btn_send").Click());
  UiDriver::Pump();
  EXPECT_EQ(RequestsTo("TicketCreate.php").size(), asked) << "a ticket is attached";

  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// Replies that are short, of the wrong kind or huge leave the ticket panel as it was.
TEST_F(SupportPanelsTest, BadTicketRepliesChangeNothing) {
  StartCustomer("open f00000001 8\nwait connected\nwait-file " + Go("go") + "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(8);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  // A created ticket without its id: logged, nothing shown.
  chat->OnTicketCreated(true, {});
  ASSERT_TRUE(Logged("Create Ticket UI is NULL"));
  EXPECT_FALSE(ui.Control(L"btn_openticket").Visible());
  // A relate answer to the attachment after a creation (flag 0) never reaches the window.
  chat->OnRelateTicketResult(false, {});
  EXPECT_EQ(TakeNotice(), L"关联工单失败，请检查工单ID是否正确");
  EXPECT_TRUE(chat->GetTicketId().empty());

  // Earlier tickets that are no JSON, of the wrong types, or ten megabytes of text: the window
  // opens with what can be read (nothing), and says why in the log.
  const std::vector<std::pair<std::wstring, size_t>> cases = {
      {L"not json at all", 0},
      {L"{\"contacter\":\"x\",\"company\":[1,null,{\"ticketId\":7}]}", 1},
      {L"{\"contacter\":[{}]}", 1},
      {std::wstring(10u * 1024 * 1024, L'x'), 0},
  };
  for (const auto& [reply, rows] : cases) {
    chat->OnOldTicketsResult(true, {reply});
    UiWindow old;
    ASSERT_TRUE(Pump([&] { return static_cast<bool>(old = UiDriver::FindWindow(L"CZTOldTicketDlg")); }));
    EXPECT_EQ(old.Control(L"_contacter_ticket_list").Rows().size() + old.Control(L"_company_ticket_list").Rows().size(),
              rows)
        << WideToUtf8(reply.substr(0, 60));
    if (rows == 1) {
      EXPECT_EQ(old.Control(L"label_title").Text(), L"#  ") << "missing fields stay empty";
    }
    ASSERT_TRUE(old.Close());
    ASSERT_TRUE(Pump([&] { return chat->GetOldTicketDlg() == nullptr; }));
  }
  ASSERT_TRUE(Logged("is no JSON object"));
  EXPECT_TRUE(ui.Control(L"btn_createticket").Visible());
  EXPECT_FALSE(ui.Control(L"btn_openticket").Visible());

  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}


TEST_F(SupportPanelsTest, ContactFieldsAndProblemTypesComeFromTheRepliesAndAreSavedOnLeaving) {
  StartCustomer("open f00000001 9\nwait connected\nwait-file " + Go("go") + "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(9);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  // The contact the web API knows for this customer, and the vendor's problem types.
  ASSERT_TRUE(Pump([&] { return ui.Control(L"edit_contact").Text() == L"王先生"; })) << Log();
  EXPECT_EQ(ui.Control(L"edit_clientphone").Text(), L"13800000000");
  EXPECT_EQ(ui.Control(L"edit_email").Text(), L"wang@example.com");
  EXPECT_EQ(ui.Control(L"edit_computer").Text(), L"WANG-PC");
  ASSERT_TRUE(Pump([&] { return ui.Control(L"combo_problemtype").Rows().size() == 3; })) << Log();
  EXPECT_EQ(ui.Control(L"combo_problemtype").Rows(),
            (std::vector<std::wstring>{L"请选择问题类型", L"打印机", L"网络"}));
  EXPECT_FALSE(ui.Control(L"combo_problemtype2").Enabled()) << "until a first level is chosen";

  // The agent chooses a type and its second level; the third level lists that one's children.
  ASSERT_TRUE(ui.Control(L"btn_serviceinfo").Click());
  ASSERT_TRUE(ui.Control(L"service_info").Visible());
  ASSERT_TRUE(ui.Control(L"combo_problemtype").Select(2));
  EXPECT_TRUE(ui.Control(L"combo_problemtype2").Enabled());
  EXPECT_EQ(ui.Control(L"combo_problemtype2").Rows(), (std::vector<std::wstring>{L"请选择二级分类", L"无线网络"}));
  ASSERT_TRUE(ui.Control(L"combo_problemtype2").Select(1));
  EXPECT_EQ(ui.Control(L"combo_problemtype3").Rows(), (std::vector<std::wstring>{L"请选择三级分类", L"路由器"}));
  // Choosing the prompt changes nothing further.
  ASSERT_TRUE(ui.Control(L"combo_problemtype").Select(0));
  EXPECT_EQ(ui.Control(L"combo_problemtype2").Rows().size(), 2u);
  ASSERT_TRUE(ui.Control(L"combo_problemtype").Select(2));
  ASSERT_TRUE(ui.Control(L"combo_problemtype2").Select(1));

  // Leaving a field unchanged, or changed in case only, sends nothing; a new name is saved and
  // the fields wait for the web API's answer.
  const size_t before = RequestsTo("apiContacterController_v4.php").size();
  ASSERT_TRUE(ui.Control(L"edit_contact").Click());
  ASSERT_TRUE(ui.Control(L"edit_email").Click());
  ui.Control(L"edit_email").get()->SetText(L"WANG@example.com");
  ASSERT_TRUE(ui.Control(L"edit_contact").Click());
  UiDriver::Pump();
  EXPECT_EQ(RequestsTo("apiContacterController_v4.php").size(), before);
  ui.Control(L"edit_contact").get()->SetText(L"王大明");
  ASSERT_TRUE(ui.Control(L"edit_computer").Click());
  ASSERT_TRUE(PumpForRequests("apiContacterController_v4.php", before + 1)) << Log();
  EXPECT_FALSE(Query(RequestsTo("apiContacterController_v4.php").back(), "realName").empty());
  EXPECT_EQ(chat->GetCustomerInfo().contactName, L"王大明");
  EXPECT_EQ(chat->GetSummary().contactPerson, L"王大明");
  ASSERT_TRUE(Pump([&] { return ui.Control(L"edit_contact").Enabled(); })) << "enabled again after the answer";

  // The tab buttons: exactly one marker shows.
  ASSERT_TRUE(ui.Control(L"opt_contact").Click());
  EXPECT_TRUE(ui.Control(L"btn_contact").Visible());
  EXPECT_FALSE(ui.Control(L"btn_chat").Visible());
  ASSERT_TRUE(ui.Control(L"opt_chat").Click());
  EXPECT_TRUE(ui.Control(L"btn_chat").Visible());
  EXPECT_FALSE(ui.Control(L"btn_contact").Visible());

  // The CRM's contact answers: bad ones change nothing; a matching contact fills the record.
  const ZTSupportCustomerInfo known = chat->GetCustomerInfo();
  for (const std::string& bad : {std::string("no json"), std::string("[1,2]"),
                                 std::string("{\"k1\":{\"contactor\":\"x\"}}"),
                                 std::string("{\"k1\":{\"contactor\":[{\"cmobile\":13800000000}]}}"),
                                 std::string(10u * 1024 * 1024, '{')}) {
    chat->OnCrmContactResult(true, bad);
  }
  EXPECT_EQ(chat->GetCustomerInfo().contactName, known.contactName);
  EXPECT_EQ(chat->GetSummary().userCrmId, L"");
  ASSERT_TRUE(Logged("is no JSON object: ignored"));
  chat->OnCrmContactResult(true, "{\"k1\":{\"contactor\":[{\"cmobile\":\"13900000000\",\"cid\":\"x\"},"
                                 "{\"cmobile\":\"13800000000\",\"crealname\":\"W\",\"cremark\":\"PC\",\"cid\":\"c-9\"}],"
                                 "\"company\":{\"companyname\":\"星河\"}}}");
  EXPECT_EQ(chat->GetSummary().userCrmId, L"c-9");

  // The form goes into the session's record when the window goes.
  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

// The main window's contact lists as the window sees them: what it asks, and whether it dropped
// its look-ups; the test answers as the lists would.
struct ContactListsSeen : CZTContactLookups {
  std::vector<ZTLookupRequest> asked;
  std::vector<CZTUserListUIDateChange*> cancelled;
  void LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind,
                       int tag) override {
    ZTLookupRequest request;
    request.tag = tag;
    request.kind = kind;
    request.texts = std::move(texts);
    request.requester = requester;
    asked.push_back(request);
  }
  void CancelLookups(CZTUserListUIDateChange* requester) override { cancelled.push_back(requester); }
  std::vector<std::pair<std::wstring, std::wstring>> companies;
  void UpdateCustomerCompany(const std::wstring& account, const std::wstring& companyName) override {
    companies.emplace_back(account, companyName);
  }
};

// A company of the contact lists with one contact.
struct ListCompany {
  CZTGroup group;
  ListCompany(const std::wstring& id, const std::wstring& name, const std::wstring& crmKey,
              const std::wstring& uniqueId, const std::wstring& computer) {
    group.groupId = id;
    group.groupName = name;
    group.customCompanyId = crmKey;
    auto* contact = new ZTCustomerInfo;
    contact->contactName = L"王先生";
    contact->phone = L"13800000000";
    contact->crmContactId = L"cid-7";
    contact->uniqueIds[uniqueId] = computer;
    group.customers.push_back(contact);
  }
};

TEST_F(SupportPanelsTest, InCrmModeTheContactListsAnswerTheWindowsLookUps) {
  CZTClient& self = m_hub->GetSelf();
  self.m_permissions[14] = true;  // CRM mode
  ASSERT_TRUE(self.IsCrmMode());
  ASSERT_TRUE(Reply("bindingUser_v3_8.php", "APIResult;00;100.00;"));
  // It outlives the case: a window that a failed case leaves open drops its look-ups at tear-down.
  static ContactListsSeen lists;
  lists = ContactListsSeen();
  m_uiWindows.SetContactLookups(&lists);
  StartCustomer("open f00000001 11\nwait connected\nwait-file " + Go("go") + "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(11);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  const std::wstring account = Utf8ToWide(kCustomer);
  CZTUserListUIDateChange* requester = chat;
  // At start: the customer's record, by its account id.
  ASSERT_EQ(lists.asked.size(), 1u);
  EXPECT_EQ(lists.asked[0].kind, 2);
  EXPECT_EQ(lists.asked[0].tag, CZTSupportChatDlg::kLookupCustomer);
  EXPECT_EQ(lists.asked[0].texts, std::vector<std::wstring>{account});
  EXPECT_EQ(lists.asked[0].requester, requester);
  EXPECT_EQ(ui.Control(L"text_company").Text(), L"未建立客户档案");
  // The contact found by the customer's mobile, without a customer id (the session's reply).
  chat->OnContact(1, {L"王先生", L"13800000000", L"WANG-PC", L"", L"", L"", L"", L""});
  ASSERT_EQ(chat->GetCustomerInfo().phone, L"13800000000");

  // The CRM knows the customer's mobile in a company the window has no id for: the contact lists
  // are asked for it, and their answer binds the customer to it on the web API.
  chat->OnCrmContactResult(true, "{\"crm-501\":{\"contactor\":[{\"cmobile\":\"13800000000\",\"crealname\":\"W\","
                                 "\"cremark\":\"PC\",\"cid\":\"cid-7\"}],\"company\":{\"companyname\":\"星河科技\"}}}");
  ASSERT_EQ(lists.asked.size(), 2u);
  EXPECT_EQ(lists.asked[1].kind, 1);
  EXPECT_EQ(lists.asked[1].tag, CZTSupportChatDlg::kLookupBindCompany);
  EXPECT_EQ(lists.asked[1].texts, std::vector<std::wstring>{L"crm-501"});
  // A company without an id binds nothing.
  ListCompany noId(L"", L"星河科技", L"crm-501", account, L"前台");
  chat->OnCompanyFound(&noId.group, CZTSupportChatDlg::kLookupBindCompany);
  chat->OnCompanyFound(nullptr, CZTSupportChatDlg::kLookupBindCompany);
  UiDriver::Pump();
  EXPECT_TRUE(RequestsTo("bindingUser_v3_8.php").empty());
  ListCompany bound(L"C-501", L"星河科技", L"crm-501", L"000000001", L"别的电脑");
  chat->OnCompanyFound(&bound.group, CZTSupportChatDlg::kLookupBindCompany);
  ASSERT_TRUE(PumpForRequests("bindingUser_v3_8.php")) << Log();
  EXPECT_EQ(Query(RequestsTo("bindingUser_v3_8.php")[0], "UserID"), "C-501");
  // The binding's answer shows the company.
  ASSERT_TRUE(Pump([&] { return ui.Control(L"text_company").Text() == L"星河科技"; })) << Log();
  ASSERT_TRUE(PumpForRequests("showTimeInfo_v3_7.php")) << Log();
  EXPECT_EQ(Query(RequestsTo("showTimeInfo_v3_7.php").back(), "companyID"), "C-501");
  EXPECT_EQ(chat->GetCustomerInfo().customerId, L"C-501");
  EXPECT_EQ(chat->GetCustomerInfo().companyName, L"星河科技");
  EXPECT_EQ(chat->GetSummary().companyCrmId, L"crm-501");
  // The main window's contact lists are told the customer's company.
  EXPECT_EQ(lists.companies, (std::vector<std::pair<std::wstring, std::wstring>>{{account, L"星河科技"}}));

  // The customer's record: a company that does not hold this customer changes nothing; the one
  // that does fills the company line, the contact fields and the record.
  ListCompany other(L"C-600", L"别家公司", L"crm-600", L"999999999", L"别的电脑");
  chat->OnCompanyFound(&other.group, CZTSupportChatDlg::kLookupCustomer);
  EXPECT_EQ(ui.Control(L"text_company").Text(), L"星河科技");
  EXPECT_EQ(chat->GetCustomerInfo().customerId, L"C-501");
  ListCompany holding(L"C-700", L"银河商贸", L"crm-700", account, L"前台电脑");
  chat->OnCompanyFound(&holding.group, CZTSupportChatDlg::kLookupCustomer);
  EXPECT_EQ(ui.Control(L"text_company").Text(), L"银河商贸");
  EXPECT_FALSE(ui.Control(L"btn_bind").Visible());
  EXPECT_EQ(ui.Control(L"edit_contact").Text(), L"王先生");
  EXPECT_EQ(ui.Control(L"edit_computer").Text(), L"前台电脑");
  EXPECT_EQ(ui.Control(L"edit_clientphone").Text(), L"13800000000");
  EXPECT_NE(ui.Control(L"label_title").Text().find(L"银河商贸"), std::wstring::npos);
  EXPECT_EQ(chat->GetCustomerInfo().customerId, L"C-700");
  EXPECT_EQ(chat->GetSummary().companyId, L"C-700");
  EXPECT_EQ(chat->GetSummary().companyCrmId, L"crm-700");
  EXPECT_EQ(chat->GetSummary().userCrmId, L"cid-7");
  EXPECT_EQ(chat->GetSummary().computerName, L"前台电脑");
  ASSERT_TRUE(Pump([&] {
    const auto asked = RequestsTo("showTimeInfo_v3_7.php");
    return !asked.empty() && Query(asked.back(), "companyID") == "C-700";
  })) << Log();

  // The window drops its look-ups when it goes.
  EXPECT_TRUE(lists.cancelled.empty());
  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_EQ(lists.cancelled, std::vector<CZTUserListUIDateChange*>{requester});
  m_uiWindows.SetContactLookups(nullptr);
}

TEST_F(SupportPanelsTest, TheFileManagerListsTheCustomersFolderAndDownloadsAFile) {
  const std::string report = std::string(70000, 'r') + "end of report";
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\share\\logs\\"));
  ASSERT_TRUE(ts::WriteFile(NativePath("share/report.txt"), report));
  StartCustomer("open f00000001 10\nwait connected\nanswer-debug\nexpect-transfer 8\nwait-file " + Go("go") +
                "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(10);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("answer-debug") != std::string::npos; }));

  // The console gesture: three drop-downs of the second problem-type combo with bold and
  // underline on and italic off.
  ASSERT_TRUE(Pump([&] { return ui.Control(L"combo_problemtype").Rows().size() == 3; })) << Log();
  ASSERT_TRUE(ui.Control(L"btn_serviceinfo").Click());
  ASSERT_TRUE(ui.Control(L"combo_problemtype").Select(2));
  ASSERT_TRUE(ui.Control(L"opt_font").Click());
  ASSERT_TRUE(ui.Control(L"fontbar").Visible());
  ASSERT_TRUE(ui.Control(L"opt_bold").Select(1));
  ASSERT_TRUE(ui.Control(L"opt_underline").Select(1));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ui.Control(L"combo_problemtype2").Click()) << i;
    if (auto* combo = ui.Control(L"combo_problemtype2").as<DuiLib::CComboUI>(L"Combo")) combo->CloseDropDown();
    UiDriver::Pump();
  }
  UiWindow manager;
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(manager = UiDriver::FindWindow(L"CZTVNCTransFileDlg")); }));
  ASSERT_NE(chat->GetFileManager(), nullptr);
  EXPECT_TRUE(ui.Control(L"btn_send_cmd").Visible());

  // At its start the manager asks for the customer's top level: the drives.
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("debug listdir path=\n") != std::string::npos; }))
      << CustomerOutput();
  ASSERT_TRUE(Pump([&] {
    const std::vector<std::wstring> rows = manager.Control(L"list_remote_file").Rows();
    for (const std::wstring& row : rows) {
      if (row.find(L"C:") != std::wstring::npos) return true;
    }
    return false;
  })) << Log();

  // The customer's folder, by its path, and one of its files downloaded.
  manager.Control(L"edit_remote_path").get()->SetText(L"C:\\app\\share\\");
  ASSERT_TRUE(manager.Control(L"bt_remote_refresh").Click());
  auto* remote = manager.Control(L"list_remote_file").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(remote, nullptr);
  int fileRow = -1;
  ASSERT_TRUE(Pump([&] {
    const std::vector<std::wstring> rows = manager.Control(L"list_remote_file").Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].find(L"report.txt") != std::wstring::npos) fileRow = static_cast<int>(i);
    }
    return fileRow > 0;
  })) << CustomerOutput() << Log();
  const std::vector<std::wstring> rows = manager.Control(L"list_remote_file").Rows();
  bool folderListed = false;
  for (const std::wstring& row : rows) folderListed = folderListed || row.find(L"logs") != std::wstring::npos;
  EXPECT_TRUE(folderListed);
  ASSERT_TRUE(manager.Control(L"list_remote_file").Select(fileRow));
  ASSERT_TRUE(manager.Control(L"bt_download").Click());
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("debug downloadfile file=C:\\app\\share\\report.txt") !=
                                std::string::npos; }))
      << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return chat->GetTransferList() && chat->GetTransferList()->GetCount() == 1; })) << Log();
  ASSERT_TRUE(Pump([&] { return ui.Control(L"btn_acceptsend", 1).Click(); }));
  ASSERT_TRUE(Pump([&] { return ts::ReadFile(NativePath("ReceivedFiles/report.txt")) == report; }))
      << CustomerOutput() << Log();

  // The log switch and the restart are the fixed commands; the input is never sent as a
  // console command.
  ASSERT_TRUE(manager.Control(L"bt_open_log").Click());
  ASSERT_TRUE(manager.Control(L"bt_restart").Click());
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("debug restart") != std::string::npos; })) << CustomerOutput();
  EXPECT_NE(CustomerOutput().find("debug openlog"), std::string::npos);
  chat->GetInput()->SetText(L"format c:");
  ASSERT_TRUE(ui.Control(L"btn_send_cmd").Click());
  ASSERT_TRUE(Logged("a console command from the input is not sent"));
  EXPECT_EQ(std::wstring(chat->GetInput()->GetText()), L"format c:");
  EXPECT_EQ(CustomerOutput().find("format"), std::string::npos);
  // Texts that are none of the file manager's commands never leave the session.
  m_unit->SendDebugCommand(L"cmd:dos_cmd" + std::wstring(1, L'\0') + L"param:del /q *");
  ASSERT_TRUE(Logged("is none of the file manager's: not sent"));

  // A second gesture closes the manager; a late answer finds none and is dropped.
  ASSERT_TRUE(manager.Close());
  ASSERT_TRUE(Pump([&] { return chat->GetFileManager() == nullptr; }));
  EXPECT_FALSE(ui.Control(L"btn_send_cmd").Visible());
  chat->OnFileManagerReply({{L"cmd", L"listdir"}, {L"path", L""}, {L"list", L"C:>-1|"}});
  ASSERT_TRUE(Logged("with no file manager open: dropped"));

  // Closing the chat window with a manager open closes the manager without a call back.
  chat->ToggleFileManager();
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(UiDriver::FindWindow(L"CZTVNCTransFileDlg")); }));
  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  ASSERT_TRUE(Pump([] { return !UiDriver::FindWindow(L"CZTVNCTransFileDlg"); }));
}


// The canned sentences: the defaults made once, the editor's additions and deletions kept in
// config.ini, read again after a restart, and one click on a menu entry sends the sentence.
TEST_F(SupportPanelsTest, CannedSentencesAreEditedKeptAcrossARestartAndSentWithOneClick) {
  CZTChatUsuallyInput& sentences = CZTChatUsuallyInput::Instance();
  sentences.ResetForTest();
  StartCustomer("open f00000001 11\nwait connected\nexpect-chat 请稍等，我看一下\nwait-file " + Go("go") +
                "\ndisconnect\nwait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(11);
  ASSERT_NE(chat, nullptr) << CustomerOutput() << Log();
  UiWindow ui(chat->GetHWND());
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  auto menuEntries = [] {
    std::vector<UiControl> entries;
    UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
    if (!menu) return entries;
    for (DuiLib::CControlUI* c : menu.Manager()->FindSubControlsByClass(menu.Manager()->GetRoot(), L"ZTMenuElementUI"))
      entries.emplace_back(c, menu.hwnd());
    return entries;
  };

  // The first menu makes the default list: three entries shown, four stored.
  ASSERT_TRUE(ui.Control(L"btn_setence").Click());
  ASSERT_EQ(menuEntries().size(), 3u);
  EXPECT_EQ(ini.GetString(L"Sentence", L"count"), L"4");
  EXPECT_EQ(ini.GetString(L"Sentence", L"0"), L"欢迎使用“托尔万”，请问您需要什么帮助？");
  EXPECT_EQ(ini.GetString(L"Sentence", L"1000"), L"您的问题需要远程处理，请点此发起远程请求。");
  DestroyWindow(UiDriver::FindWindow(L"CZTMenuDlg").hwnd());
  UiDriver::Pump();

  // The editor: the built-in sentences are fixed, blanks are refused, the agent's own are added
  // before the web sentence and deleted again.
  ASSERT_TRUE(ui.Control(L"btn_settings").Click());
  UiWindow editor = UiDriver::FindWindow(L"CZTSentenceSetDlg");
  ASSERT_TRUE(editor);
  UiControl list = editor.Control(L"list_sentence");
  ASSERT_EQ(list.Rows().size(), 3u);
  ASSERT_TRUE(list.Select(1));
  EXPECT_FALSE(editor.Control(L"btn_del").Enabled());
  UiControl words = editor.Control(L"RichEdit_words");
  words.get()->SetText(L"   ");
  ASSERT_TRUE(editor.Control(L"btn_add").Click());
  EXPECT_EQ(TakeNotice(), L"添加内容不能为空！");
  for (const wchar_t* text : {L"请稍等，我看一下", L"写错的一句", L"第一行\r第二行"}) {
    words.get()->SetText(text);
    ASSERT_TRUE(editor.Control(L"btn_add").Click());
  }
  ASSERT_EQ(list.Rows().size(), 6u);
  ASSERT_TRUE(list.Select(4));
  EXPECT_TRUE(editor.Control(L"btn_del").Enabled());
  ASSERT_TRUE(editor.Control(L"btn_del").Click());
  EXPECT_EQ(list.Rows().size(), 5u);
  EXPECT_EQ(ini.GetString(L"Sentence", L"count"), L"4") << "nothing is written before the editor closes";
  ASSERT_TRUE(editor.Close());
  ASSERT_TRUE(Pump([&] { return sentences.Editor() == nullptr; }));
  EXPECT_EQ(ini.GetString(L"Sentence", L"count"), L"6");
  EXPECT_EQ(ini.GetString(L"Sentence", L"3"), L"请稍等，我看一下");
  EXPECT_EQ(ini.GetString(L"Sentence", L"4_0"), L"2");
  EXPECT_EQ(ini.GetString(L"Sentence", L"4_2"), L"第二行");
  EXPECT_EQ(ini.GetString(L"Sentence", L"1000"), L"您的问题需要远程处理，请点此发起远程请求。");

  // A new program start reads the same list; web mode shows the web sentence and the agent's own.
  const std::vector<std::wstring> kept = sentences.Sentences();
  sentences.ResetForTest();
  EXPECT_EQ(sentences.Sentences(), kept);
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept[4], L"第一行\r第二行");
  const std::vector<ZTMenuItemInfo> web = sentences.MenuEntries(true);
  ASSERT_EQ(web.size(), 3u);
  EXPECT_EQ(web[0].id, CZTChatUsuallyInput::kWebSentenceId);
  EXPECT_EQ(web[1].text, L"请稍等，我看一下");

  // One click on an entry: the sentence goes to the customer.
  ASSERT_TRUE(ui.Control(L"btn_setence").Click());
  std::vector<UiControl> entries = menuEntries();
  ASSERT_EQ(entries.size(), 5u);
  ASSERT_TRUE(entries[3].Click());
  ASSERT_TRUE(Pump([&] { return CustomerOutput().find("step 4: wait-file") != std::string::npos; }))
      << CustomerOutput();

  ASSERT_TRUE(ts::WriteFile(Go("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

}  // namespace
