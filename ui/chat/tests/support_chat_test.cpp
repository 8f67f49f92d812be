// The support chat window of a session with the customer's program in a child process, through
// the tunnel service and the hub: each service button to the message the customer sees and the
// window's state after the customer's answer; a charge with the customer's answers, the web API's
// deduction and the remaining balance the customer is told; and bad input from the customer (a
// charge answered twice, an answer with a malformed amount, a customer who goes mid-payment).

#include "chat_dlg_fixture.h"
#include "live_chat_fixture.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTNotifyDatabase.h"
#include "session/CZTUnit.h"
#include "transport/ZTOperateInfo.h"
#include "testing/hubkit/hub_fixture.h"
#include "ui/chat/CZTSessionWindowsUI.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"
#include "ui/chat/CZTSupportChatDlg.h"
#include "ui/webchat/money_text.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"

namespace {

namespace ts = testing_support;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using session_test::kCustomer;

class SupportChatLiveTest : public chat_test::ChatHubTest {
 protected:
  void SetUp() override {
    ChatHubTest::SetUp();
    if (HasFatalFailure()) return;
    m_free.id = L"1";
    m_free.name = L"远程协助";
    m_free.priceText = L"0";
    m_paid.id = L"2";
    m_paid.name = L"上门服务";
    m_paid.priceText = L"12.50";
    m_paid.price = 12.5f;
    m_types = {m_free, m_paid};
  }
  CZTSupportChatDlg* ChatOf(uint16_t index, const std::string& peer = kCustomer) {
    CZTUnit* unit = m_hub->FindUnit(peer, index);
    return unit ? dynamic_cast<CZTSupportChatDlg*>(unit->GetChatDialog()) : nullptr;
  }
  // The window of the customer's session once it is open, with the session's service types.
  CZTSupportChatDlg* OpenedChat(uint16_t index, const std::string& peer = kCustomer) {
    CZTSupportChatDlg* chat = nullptr;
    if (!Pump([&] { return (chat = ChatOf(index, peer)) != nullptr; })) return nullptr;
    chat->SetServiceTypes(&m_types);
    chat->SelectFreeServiceType();
    return chat;
  }
  bool Enabled(UiWindow& ui, const wchar_t* name) { return ui.Control(name).Enabled(); }
  bool CustomerReached(const std::string& step) {
    return Pump([&] { return CustomerOutput().find(step) != std::string::npos; });
  }
  bool Logged(const std::string& line) {
    return Pump([&] { return Log().find(line) != std::string::npos; });
  }

  ZTServiceChargeInfo m_free;
  ZTServiceChargeInfo m_paid;
  std::vector<ZTServiceChargeInfo> m_types;
};

TEST_F(SupportChatLiveTest, ServiceButtonsReachTheCustomerAndTheAnswersSetTheButtons) {
  m_uiWindows.SetHub(m_hub.get());
  // The customer refuses the first service and the first end only once the test saw the window
  // wait for the answer.
  const std::string refuse = NativePath("refuse");
  const std::string refuseEnd = NativePath("refuse-end");
  StartCustomer("open f00000001 7\n"
                "wait connected\n"
                "expect-item free_service? type 1\n"
                "wait-file " + refuse + "\n"
                "send-raw header:refuse_free_service|id:1|name:远程协助\n"
                "answer-service accept\n"
                "wait free_service? 2\n"
                "wait-remote-open\n"
                "wait-remote-gone\n"
                "wait-remote-open\n"
                "wait-remote-gone\n"
                "wait end_service?\n"
                "wait-file " + refuseEnd + "\n"
                "send-raw header:refuse_end_service\n"
                "answer-end accept\n"
                "wait end_service? 2\n"
                "wait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(7);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  EXPECT_FALSE(Enabled(ui, L"btn_finishservice")) << "a customer without service password starts closed";
  EXPECT_FALSE(Enabled(ui, L"btn_sendservetype")) << "until the service session exists";
  // What the session does once the web API made the service session (no web API runs here).
  chat->SetStartTime(L"2026-12-27 10:00:00");
  chat->EnableServiceTypeButton();
  ASSERT_TRUE(Enabled(ui, L"btn_sendservetype"));

  // The free service, refused: the window goes back to the closed state.
  ASSERT_TRUE(ui.Control(L"btn_sendservetype").Click());
  EXPECT_TRUE(Enabled(ui, L"btn_finishservice"));
  EXPECT_FALSE(Enabled(ui, L"btn_sendservetype"));
  ASSERT_TRUE(ts::WriteFile(refuse, "1"));
  ASSERT_TRUE(Pump([&] { return Enabled(ui, L"btn_sendservetype"); })) << CustomerOutput();
  EXPECT_FALSE(Enabled(ui, L"btn_finishservice"));

  // Accepted: the session opens the remote view; the window follows it.
  ASSERT_TRUE(CustomerReached("wait free_service? 2"));
  ASSERT_TRUE(ui.Control(L"btn_sendservetype").Click());
  ASSERT_TRUE(Pump([&] { return chat->IsRemoteRunning(); })) << CustomerOutput() << Log();
  EXPECT_TRUE(ui.Control(L"btn_switch_remote_window").Visible());
  EXPECT_FALSE(Enabled(ui, L"btn_remote"));
  EXPECT_TRUE(chat->GetSummary().remote);
  // Each remote view stays until the customer saw it open: a short one could pass unseen.
  ASSERT_TRUE(CustomerReached("step 9: wait-remote-gone")) << CustomerOutput();

  // Stopped from the window, and started again from its button once the pause has passed.
  ASSERT_TRUE(ui.Control(L"btn_disremote").Click());
  ASSERT_TRUE(Pump([&] { return !chat->IsRemoteRunning(); })) << CustomerOutput();
  EXPECT_FALSE(ui.Control(L"btn_switch_remote_window").Visible());
  EXPECT_NE(std::wstring(chat->GetDisplay()->GetText()).find(L"远程断开"), std::wstring::npos);
  ASSERT_TRUE(Enabled(ui, L"btn_remote"));
  m_clock.Advance(CZTUnit::kVncReopenPauseMs);
  ASSERT_TRUE(ui.Control(L"btn_remote").Click());
  ASSERT_TRUE(Pump([&] { return chat->IsRemoteRunning(); })) << CustomerOutput() << Log();
  ASSERT_TRUE(CustomerReached("step 11: wait-remote-gone")) << CustomerOutput();
  ASSERT_TRUE(ui.Control(L"btn_disremote").Click());
  ASSERT_TRUE(Pump([&] { return !chat->IsRemoteRunning(); })) << CustomerOutput();

  // The end of the service: refused (the service goes on), then accepted (the session ends).
  ASSERT_TRUE(ui.Control(L"btn_finishservice").Click());
  EXPECT_FALSE(Enabled(ui, L"btn_finishservice")) << "one end request at a time";
  ASSERT_TRUE(ts::WriteFile(refuseEnd, "1"));
  ASSERT_TRUE(Pump([&] { return Enabled(ui, L"btn_finishservice"); })) << CustomerOutput();
  ASSERT_TRUE(CustomerReached("wait end_service? 2")) << CustomerOutput() << Log();
  ASSERT_TRUE(ui.Control(L"btn_finishservice").Click());
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTChatDlg")) << "the session's end closes its window";
}

TEST_F(SupportChatLiveTest, AChargeWithTheCustomersAnswersTwiceMalformedAndCutOffMidPayment) {
  m_uiWindows.SetHub(m_hub.get());
  StartCustomer("open f00000001 8\n"
                "wait connected\n"
                "answer-pay ok - twice\n"
                "answer-service fail\n"
                "expect-item ask_pay? price 12.50\n"
                "expect-item pay_service? remain_service_charge 87.50\n"
                "expect-item pay_service? bDeuctFeeSuccess 1\n"
                "answer-pay ok 1e999\n"
                "wait ask_pay? 2\n"
                "disconnect\n"
                "wait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(8);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  // The company's balance, as the web API tells it.
  chat->OnServiceInfoResult(true,
                            {WStrToBase64(L"C1"), WStrToBase64(L"2026-01-01"), WStrToBase64(L"2099-12-31"),
                             WStrToBase64(L"100"), WStrToBase64(L"星河公司")},
                            1);
  EXPECT_EQ(ui.Control(L"text_company").Text(), L"星河公司");
  EXPECT_FALSE(ui.Control(L"btn_bind").Visible());
  EXPECT_EQ(ui.Control(L"text_servicecharge").Text(), L"100元");

  // The charge window's choice: the customer is asked to pay and answers twice; the second
  // answer is no answer to anything.
  chat->OnServiceTypeChosen(&m_types[1]);
  EXPECT_EQ(chat->GetPendingServiceType(), &m_types[1]);
  EXPECT_TRUE(Enabled(ui, L"btn_finishservice"));
  ASSERT_TRUE(Logged("reply_pay_ok answers nothing the agent asked")) << CustomerOutput();
  // The web API deducted the price: the customer is told the paid service and what is left.
  chat->OnDeductFeeResult(true, {});
  EXPECT_EQ(m_types[1].remainServiceCharge, L"87.50");
  EXPECT_TRUE(m_types[1].deductSuccess);
  ASSERT_TRUE(CustomerReached("wait ask_pay? 2")) << CustomerOutput();

  // The second charge is answered with a figure that is no amount: the agent's price stands.
  chat->OnServiceTypeChosen(&m_types[1]);
  ASSERT_TRUE(Logged("names the price \"1e999\"")) << CustomerOutput();
  // The customer goes while the deduction is on its way; its late reply finds no session.
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTChatDlg"));
}

// The web API's replies as the session hands them to the window: what they fill, and replies
// that are short, failed or carry amounts that are none, which change nothing.
TEST_F(SupportChatLiveTest, RepliesFillTheWindowAndBadOnesChangeNothing) {
  m_uiWindows.SetHub(m_hub.get());
  StartCustomer("open f00000001 9\n"
                "wait connected\n"
                "wait-file " + NativePath("go") + "\n"
                "disconnect\n"
                "wait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(9);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  auto b64 = [](std::initializer_list<const wchar_t*> texts) {
    ZTWebItems items;
    for (const wchar_t* text : texts) items.push_back(WStrToBase64(text));
    return items;
  };

  // An unbound customer, asked from the button: three items fill the panel, which shows.
  chat->OnServiceInfoResult(true, b64({L"C7", L"2026-01-01", L"2026-12-26"}), 0);
  EXPECT_EQ(ui.Control(L"text_company").Text(), L"未建立客户档案");
  EXPECT_TRUE(ui.Control(L"btn_bind").Visible());
  EXPECT_TRUE(ui.Control(L"company_info").Visible());
  // In CRM mode the bind button opens the CRM bind window, one at a time; its choice is the
  // customer's CRM company.
  m_hub->GetSelf().m_permissions[14] = true;
  ASSERT_TRUE(ui.Control(L"btn_bind").Click());
  CZTCrmBindUserDlg* bind = chat->GetCrmBindDlg();
  ASSERT_TRUE(bind && IsWindow(bind->GetHWND()));
  ASSERT_TRUE(ui.Control(L"btn_bind").Click());
  EXPECT_EQ(chat->GetCrmBindDlg(), bind);
  bind->OnSearchCompany(L"17", L"Acme%20CRM");
  ASSERT_TRUE(Pump([&] { return !chat->GetCrmBindDlg(); }));
  EXPECT_EQ(chat->GetCustomerInfo().companyName, L"Acme CRM");
  m_hub->GetSelf().m_permissions[14] = false;
  // Outside CRM mode it opens the company search, which lists the companies of the reply.
  ASSERT_TRUE(ui.Control(L"btn_bind").Click());
  CZTSearchCompanyDlg* search = chat->GetSearchCompanyDlg();
  ASSERT_TRUE(search && IsWindow(search->GetHWND()));
  chat->OnSearchCompanyResult(true, {WStrToBase64(L"C7") + L":" + WStrToBase64(L"星河公司")});
  UiWindow searchUi(search->GetHWND());
  EXPECT_EQ(searchUi.Control(L"_company_list").Rows(), (std::vector<std::wstring>{L"星河公司"}));
  ASSERT_TRUE(searchUi.Control(L"btn_cancel").Click());
  ASSERT_TRUE(Pump([&] { return !chat->GetSearchCompanyDlg(); }));
  EXPECT_EQ(ui.Control(L"text_servicedue").Text(), L"2026-12-26");
  EXPECT_EQ(ui.Control(L"text_servicecharge").Text(), L"元");
  EXPECT_EQ(chat->GetCustomerInfo().customerId, L"C7");
  // The end dates that have passed and those that have not (today is the clock's).
  SYSTEMTIME today{};
  GetLocalTime(&today);
  wchar_t now[16];
  std::swprintf(now, 16, L"%04d-%02d-%02d", today.wYear, today.wMonth, today.wDay);
  for (const auto& [end, expired] : std::vector<std::pair<std::wstring, bool>>{
           {L"", false}, {L"0000-00-00", false}, {now, false}, {L"2000-01-01", true}, {L"2999-01-01", false}}) {
    chat->OnServiceInfoResult(true, {WStrToBase64(L"C7"), L"", WStrToBase64(end)}, 1);
    EXPECT_EQ(chat->IsServiceExpired(), expired) << WideToUtf8(end);
  }
  // Failed or empty replies, and a balance that is no amount, keep what is there.
  chat->OnServiceInfoResult(true, b64({L"C8", L"", L"2099-01-01", L"100", L"星河公司"}), 1);
  chat->OnServiceInfoResult(false, b64({L"C9", L"", L"", L"5", L"别的公司"}), 1);
  chat->OnServiceInfoResult(true, {}, 1);
  chat->OnServiceInfoResult(true, b64({L"C8", L"", L"2099-01-01", L"-5", L"星河公司"}), 1);
  EXPECT_EQ(chat->GetCustomerInfo().customerId, L"C8");
  EXPECT_EQ(chat->GetCustomerInfo().balance, L"100");
  EXPECT_FALSE(ui.Control(L"btn_bind").Visible());
  EXPECT_EQ(ui.Control(L"text_company").Text(), L"星河公司");

  // Deposits and charges against the balance: exact in cents, malformed amounts refused.
  chat->AddServiceCharge(L"0.10");
  chat->AddServiceCharge(L"0.20");
  EXPECT_EQ(chat->GetCustomerInfo().balance, L"100.30");
  chat->AddServiceCharge(L"-50");
  chat->AddServiceCharge(L"1e9");
  chat->SetRemainServiceCharge(L"NaN");
  EXPECT_EQ(chat->GetCustomerInfo().balance, L"100.30");
  ASSERT_TRUE(ui.Control(L"text_servicecharge").Text() == L"100元");
  chat->OnServiceChargeResult(true, b64({L"1", L"12.50"}));
  EXPECT_EQ(ui.Control(L"text_servicecharge").Text(), L"87.50元");
  chat->OnServiceChargeResult(true, b64({L"1", L"abc"}));
  chat->OnServiceChargeResult(true, b64({L"2", L"1"}));
  chat->OnServiceChargeResult(false, b64({L"1", L"1"}));
  EXPECT_EQ(ui.Control(L"text_servicecharge").Text(), L"87.50元");
  chat->OnServiceChargeResult(true, b64({L"0", L"2"}));
  EXPECT_EQ(ui.Control(L"text_servicecount").Text(), L"-2次");

  // A deduction of the whole balance leaves 0.00; failed ones tell why and send the failure.
  m_types[1].remainServiceCharge = L"old";
  chat->OnServiceTypeChosen(&m_types[1]);
  chat->SetRemainServiceCharge(L"12.50");
  chat->OnDeductFeeResult(true, {});
  EXPECT_EQ(m_types[1].remainServiceCharge, L"0.00");
  chat->OnDeductFeeResult(false, {L"扣费失败"});
  EXPECT_EQ(m_types[1].errorType, 0);
  EXPECT_FALSE(m_types[1].deductSuccess);
  chat->OnDeductFeeResult(false, {L"余额不足"});
  EXPECT_EQ(m_types[1].errorType, 1);
  EXPECT_NE(std::wstring(chat->GetDisplay()->GetText()).find(L"余额不足"), std::wstring::npos)
      << "the server's message as a plain status line";

  // The company-detail page on the vendor's default server at port 80 opens on the web API host;
  // the page goes to the company-detail window, and the log never shows the token.
  const auto closePageWindow = [&] {
    UiWindow page = UiDriver::FindWindow(L"CZTCompanyDetailDlg");
    if (!page || chat->GetCompanyDetailDlg()->GetHWND() != page.hwnd()) return false;
    SendMessageW(page.hwnd(), WM_CLOSE, 0, 0);
    UiDriver::Pump();
    return !UiDriver::FindWindow(L"CZTCompanyDetailDlg") && !chat->GetCompanyDetailDlg();
  };
  CZTConfig::GetInstance().SetApiServer(L"api.example.test");
  chat->OnTokenResult(true, CZTSupportChatDlg::kTokenCompanyDetail, {L"secret-token", CZTConfig::kDefaultWebApiHost, L"80"});
  ASSERT_TRUE(closePageWindow());
  chat->OnTokenResult(true, CZTSupportChatDlg::kTokenCompanyDetail, {L"secret-token", L"pages.example.test", L"8080"});
  ASSERT_TRUE(closePageWindow());
  chat->OnTokenResult(true, CZTSupportChatDlg::kTokenCompanyDetail, {L"secret-token", L"pages.example.test"});
  EXPECT_FALSE(closePageWindow()) << "a reply without its port opens no page";
  ASSERT_TRUE(Logged("api.example.test:80/vmt2016/ztapi/showUserInfo_v3_6.php?UserName=")) << Log();
  ASSERT_TRUE(Logged("pages.example.test:8080/vmt2016/ztapi/showUserInfo_v3_6.php"));
  EXPECT_EQ(Log().find("secret-token"), std::string::npos);
  // The service records have a window of their own.
  chat->OnTokenResult(true, CZTSupportChatDlg::kTokenServiceRecord, {L"secret-token", L"pages.example.test", L"8080"});
  UiWindow records = UiDriver::FindWindow(L"CZTServiceRecordDlg");
  ASSERT_TRUE(records);
  SendMessageW(records.hwnd(), WM_CLOSE, 0, 0);
  UiDriver::Pump();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTServiceRecordDlg"));

  // The extension library's values: the window's own first, then the session's.
  wchar_t* value = nullptr;
  int length = 0;
  chat->GetValue(L"user_unique_id", &value, &length);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::wstring(value, static_cast<size_t>(length)), L"123456789");
  chat->FreeValue(&value);
  chat->SetValue(L"user_unique_id", L"own");
  chat->GetValue(L"user_unique_id", &value, &length);
  EXPECT_EQ(std::wstring(value, static_cast<size_t>(length)), L"own");
  chat->FreeValue(&value);

  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

// The chat with a colleague carries the hand-over questions: the colleague's request is put to
// the agent, whose refusal goes back; the colleague's answers and the end of a hand-over are
// status lines; a confirmed hand-over closes the session after the close delay.
TEST_F(SupportChatLiveTest, HandOverQuestionsAnswersAndTheCloseTimer) {
  m_uiWindows.SetHub(m_hub.get());
  const std::string colleague = "f00000002";
  StartCustomer("open f00000001 10\n"
                "wait connected\n"
                "expect-item reply_switch_support accept 0\n"
                "wait-closed\n",
                colleague);
  CZTSupportChatDlg* chat = OpenedChat(10, colleague);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  ZTOperateInfo request;
  request.operate_type = 1;
  request.user_unique_id = L"555";
  request.user_title = L"客户乙";

  chat->OnAskContinueService(Utf8ToWide(colleague), L"客户乙", request, L"");
  UiWindow question = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(question.Exists());
  EXPECT_NE(question.Control(L"text_message1").Text().find(L"请求您协助他远程解决问题"), std::wstring::npos);
  ASSERT_TRUE(question.Control(L"btn_cancel").Click());
  ASSERT_TRUE(CustomerReached("step 4: wait-closed")) << CustomerOutput();

  chat->OnContinueServiceReply(false, Utf8ToWide(colleague), L"小李", request);
  EXPECT_NE(std::wstring(chat->GetDisplay()->GetText()).find(L"客服 小李 不同意为客户 客户乙 继续服务"),
            std::wstring::npos);
  EXPECT_TRUE(Enabled(ui, L"btn_switch"));
  chat->OnContinueServiceReply(true, Utf8ToWide(colleague), L"小李", request);
  EXPECT_FALSE(Enabled(ui, L"btn_switch"));
  chat->OnSwitchSupportOk();
  EXPECT_NE(std::wstring(chat->GetDisplay()->GetText()).find(L"转接成功！"), std::wstring::npos);

  // The customer went to the colleague: the window closes the session itself.
  chat->StartHandOverCloseTimer();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// Amounts from the web API and the customer's program.
TEST(SupportChatMoneyTest, AmountsAreReadStrictlyInCents) {
  struct Case {
    const wchar_t* text;
    bool ok;
    long long cents;
  };
  const Case cases[] = {
      {L"", true, 0},           {L"12", true, 1200},    {L"12.5", true, 1250},  {L"12.50", true, 1250},
      {L"0.01", true, 1},       {L"-2", false, 0},      {L"1.234", false, 0},   {L" 12", false, 0},
      {L"12.", false, 0},       {L".5", false, 0},      {L"1e3", false, 0},     {L"12元", false, 0},
      {L"1000000000000", true, 100000000000000LL},      {L"1000000000000.01", false, 0},
      {L"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    long long cents = -7;
    EXPECT_EQ(money_text::ParseCents(c.text, cents), c.ok) << WideToUtf8(c.text);
    EXPECT_EQ(cents, c.ok ? c.cents : -7) << "a refused amount leaves the figure as it was";
  }
  EXPECT_EQ(money_text::FormatCents(8750), L"87.50");
  EXPECT_EQ(money_text::FormatCents(-250), L"-2.50");
  EXPECT_EQ(money_text::FormatCents(5), L"0.05");
}

// The dialogs of the charge buttons in the running session: the overdue tip of an ended service
// period, whose "go on" sends the free service; the charge window from the pay button, with the
// window's own copy of the types, a deposit the customer pays into the balance it shows, and a
// deduction that asks the customer to pay.
TEST_F(SupportChatLiveTest, TheOverdueTipAndTheChargeWindowFromTheirButtonsReachTheCustomer) {
  m_uiWindows.SetHub(m_hub.get());
  // The customer stays until the test has read the chat window after its last click (a click
  // pumps the window's messages, and the customer's leaving ends the window).
  StartCustomer("open f00000001 11\n"
                "wait connected\n"
                "answer-deposit ok\n"
                "expect-item free_service? type 1\n"
                "expect-item pay_deposit? sum 20.00\n"
                "expect-item ask_pay? price 12.50\n"
                "wait-file " + NativePath("charge-read") + "\n"
                "disconnect\n"
                "wait-closed\n");
  CZTSupportChatDlg* chat = OpenedChat(11);
  ASSERT_NE(chat, nullptr) << CustomerOutput();
  UiWindow ui(chat->GetHWND());
  chat->OnServiceInfoResult(true,
                            {WStrToBase64(L"C1"), WStrToBase64(L"2020-01-01"), WStrToBase64(L"2020-12-31"),
                             WStrToBase64(L"100"), WStrToBase64(L"星河公司")},
                            1);
  chat->SetStartTime(L"2026-12-27 10:00:00");
  chat->EnableServiceTypeButton();
  ASSERT_TRUE(chat->IsServiceExpired());

  // The service period has ended and the agent may not take payment online: the tip.
  m_hub->GetSelf().m_onlinePayment = false;
  ASSERT_TRUE(ui.Control(L"btn_sendservetype").Click());
  UiWindow tip;
  ASSERT_TRUE(Pump([&] { return static_cast<bool>(tip = UiDriver::FindWindow(L"CZTOverdueTipDlg")); }));
  ASSERT_TRUE(tip.Control(L"btn_continue").Click());
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTOverdueTipDlg"));
  ASSERT_TRUE(CustomerReached("step 5: expect-item pay_deposit?")) << CustomerOutput();

  // The pay button: the charge window lists the window's own copy of the session's types.
  ASSERT_TRUE(ui.Control(L"btn_pay").Click());
  CZTSelectServiceTypeDlg* charge = chat->GetChargeWindow();
  ASSERT_TRUE(charge && IsWindow(charge->GetHWND()));
  ASSERT_TRUE(ui.Control(L"btn_pay").Click());
  EXPECT_EQ(chat->GetChargeWindow(), charge) << "one charge window at a time";
  UiWindow window(charge->GetHWND());
  EXPECT_EQ(window.Control(L"combo_servicelist").Rows(), (std::vector<std::wstring>{L"远程协助", L"上门服务"}));
  EXPECT_EQ(window.Control(L"edit_servicecharge").Text(), L"100.00 元");
  EXPECT_EQ(window.Control(L"edit_company").Text(), L"星河公司");

  // A deposit: asked of the customer, paid, added to the balance the window shows.
  ASSERT_TRUE(window.Control(L"btn_getcharge").Click());
  ASSERT_TRUE(window.Control(L"edit_money").Type(L"20"));
  ASSERT_TRUE(window.Control(L"btn_deposit_ok").Click());
  ASSERT_TRUE(Pump([&] { return chat->GetCustomerInfo().balance == L"120.00"; })) << CustomerOutput() << Log();
  EXPECT_EQ(window.Control(L"edit_servicecharge").Text(), L"120.00 元");

  // Deducted from the balance: the customer is asked to pay the price; the window goes.
  ASSERT_TRUE(window.Control(L"combo_servicelist").Select(1));
  ASSERT_TRUE(window.Control(L"option_deductfee").Click());
  ASSERT_TRUE(window.Control(L"btn_ok").Click());
  ASSERT_EQ(chat->GetPendingServiceType(), &chat->GetChargeTypes()[1]);
  EXPECT_EQ(chat->GetPendingServiceType()->remainServiceCharge, L"120.00");
  EXPECT_TRUE(m_types[1].remainServiceCharge.empty()) << "the session's list is not written into";
  ASSERT_TRUE(Pump([&] { return !window.Exists(); }));
  ASSERT_TRUE(ts::WriteFile(NativePath("charge-read"), "1"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
}

}  // namespace
