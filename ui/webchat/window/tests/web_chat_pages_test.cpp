// The web chat window's side pages with the real browser host under Xvfb and the vendor's pages
// from webapisvc, whose own script answers: the browsing trail signed in through the auto-login
// page and dropped down over the chat, the smart query beside it loaded with a fresh page token
// and its answer sent to the visitor (also from three Ctrl presses over selected text), and the
// customer's CRM page with the visitor's texts encoded into its address and its code kept out of
// the log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dui_testing/UiDriver.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "im/ZTChatSessionItem.h"
#include "platform/base/utf.h"
#include "session/CZTClient.h"
#include "testing/WebApiServer.h"
#include "testing/app_folder.h"
#include "testing/pagekit/page_host.h"
#include "testing/support.h"
#include "ui/shell/CCEFControlUI.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"
#include "ui/webchat/window/tests/web_chat_owner.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using dui_testing::UiWindow;
using foundation_test::AppFile;

using webchat_test::PumpUntil;

std::string LogText() { return foundation_test::LogFolderText(); }

using webchat_window_test::RecordingOwner;

struct Shared {
  testing_support::WebApiServer web{AppFile("web")};
};

class WebChatPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_shared = new Shared;
    ASSERT_TRUE(webchat_test::StartPageDisplay()) << "Xvfb did not start";
    ASSERT_TRUE(s_shared->web.Start(R"({"routes":[{"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;R1;"}]})"));
    ASSERT_TRUE(webchat_test::InstallPageProgram(""));
    CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
    ASSERT_TRUE(wrapper);
    wrapper->SetCredentials(L"agent7", L"key-of-agent7");
  }
  static void TearDownTestSuite() {
    // The browser host stays for the next suite of the program (page_host.h).
    delete s_shared;
    s_shared = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_shared && CZTCEFWrapper::Instance());
    const std::string port = std::to_string(s_shared->web.port());
    ASSERT_TRUE(testing_support::WriteFile(AppFile("config.ini"),
                                           "[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=" + port +
                                               "\r\nWebHost=127.0.0.1:" + port + "\r\nmerge_chatdlg=0\r\n"));
    SetModuleFolderForTest(L"C:\\app\\");
    CZTConfig::GetInstance().Load();
    UiDriver::UseRealClock();
    ASSERT_TRUE(PumpUntil([] { return IsWindow(CZTCEFWrapper::Instance()->GetHostWindow()); }));
    m_agent.login_name = L"agent7";
    m_agent.company_id = L"acme";
    m_agent.client_id = L"77";
    m_entry.user = L"visitor42";
    m_entry.displayName = L"访客42";
  }
  void TearDown() override {
    if (m_window && m_owner.finals == 0 && IsWindow(m_window->GetHWND())) {
      m_window->Close(1);
      PumpUntil([this] { return m_owner.finals > 0; }, 20s);
    }
    UiDriver::Pump();
    UiDriver::RecordShellCalls(nullptr);
  }

  UiWindow Open() {
    m_window = new CZTSupportChatWithWebDlg(&m_agent, nullptr, L"", &m_entry, &m_owner);
    EXPECT_TRUE(m_window->CreateChatWindow(L"visitor"));
    m_window->Show(true, false);
    UiDriver::Pump();
    return UiWindow(m_window->GetHWND());
  }
  static std::wstring Url(const std::string& path) { return utf::WideFromUtf8(s_shared->web.url(path)); }
  static std::vector<Json::Value> RequestsOf(const std::string& path) {
    std::vector<Json::Value> found;
    for (const auto& request : s_shared->web.Requests()) {
      if (request["path"].asString() == path) found.push_back(request);
    }
    return found;
  }
  int Page(UiWindow& ui) { return ui.Control(L"switch").CurSel(); }

  CZTClient m_agent;
  ZTChatWindowEntry m_entry;
  RecordingOwner m_owner;
  CZTSupportChatWithWebDlg* m_window = nullptr;
  static Shared* s_shared;
};
Shared* WebChatPagesTest::s_shared = nullptr;

TEST_F(WebChatPagesTest, TheSmartQueryLoadsWithItsTokenAndItsAnswerGoesToTheVisitor) {
  UiWindow ui = Open();
  // At its start the window asks for the trail's token, then the smart query's.
  EXPECT_EQ(m_owner.tokenKinds, (std::vector<int>{CZTSupportChatWithWebDlg::kBrowsingTrailToken,
                                                  CZTSupportChatWithWebDlg::kSmartQueryToken}));
  CZTSmartQueryDlg* smart = m_window->GetSmartQuery();
  ASSERT_TRUE(smart && IsWindow(smart->GetHWND()));
  const HWND host = GetParent(smart->GetHWND());
  ASSERT_TRUE(host);
  EXPECT_EQ(GetParent(host), m_window->GetHWND());
  // The window's size reaches the page window.
  SetWindowPos(m_window->GetHWND(), nullptr, 0, 0, 900, 645, SWP_NOMOVE | SWP_NOZORDER);
  UiDriver::Pump();
  RECT place{};
  GetWindowRect(smart->GetHWND(), &place);
  EXPECT_EQ(place.right - place.left, 193);
  EXPECT_EQ(place.bottom - place.top, 645 - 145);

  // Before the page reports, its tab shows the waiting page and Ctrl counts for nothing.
  ASSERT_TRUE(ui.Control(L"opt_smartquery").Click());
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kSmartWaitPage);
  m_window->LoadSidePages(CZTSupportChatWithWebDlg::kSmartQueryToken, L"tok sq&1", L"");
  ASSERT_TRUE(PumpUntil([this] { return m_window->IsSmartQueryLoaded(); }));
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kSmartPage) << "the tab was chosen: the page shows";
  // (The page's first report comes as its load starts, perhaps before the server has logged it.)
  ASSERT_TRUE(PumpUntil([] { return !RequestsOf("/vmt2016/ztapi/embed/supportIntelligentSearch.php").empty(); }));
  const auto requests = RequestsOf("/vmt2016/ztapi/embed/supportIntelligentSearch.php");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["query"].asString(), "VendorID=acme&UserName=agent7&PassPhrase=tok+sq%261");
  ASSERT_TRUE(ui.Control(L"btn_smartquery").Click());
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kInfoPage);

  // The agent picks an answer in the page: it is sent to the visitor and shown. (The window counts
  // the page as loaded from its first report, when its load starts; its functions exist once the
  // load has finished.)
  ASSERT_TRUE(PumpUntil([smart] { return smart->GetQueryUI()->GetLoadState() == CCEFControlUI::kLoaded; }));
  smart->CallPageFunction(L"ctrlSearch", L"密码");
  smart->CallPageFunction(L"sendFirst", L"");
  ASSERT_TRUE(PumpUntil([this] { return !m_owner.sent.empty(); }));
  EXPECT_EQ(m_owner.sent[0], L"visitor42: 在登录页点击忘记密码，按提示操作即可。");

  // Three Ctrl presses over the visitor's selected words search them; the page sends them back.
  m_window->OnVisitorMessage(L"访客42", L"打印机没有反应", L"2026-12-28 10:11:12");
  CZTShowRichEditUI* display = m_window->GetChatPanel()->GetDisplay();
  const std::wstring shown = display->GetText().GetData();
  const size_t at = shown.find(L"打印机没有反应");
  ASSERT_NE(at, std::wstring::npos);
  display->SetSel(static_cast<long>(at), static_cast<long>(at + 7));
  for (int i = 0; i < 3; ++i) UiDriver::Deliver(m_window->GetHWND(), WM_KEYDOWN, VK_CONTROL, 0x001D0001);
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kSmartPage);
  EXPECT_TRUE(ui.Control(L"opt_smartquery").Selected());
  smart->CallPageFunction(L"sendFirst", L"");
  ASSERT_TRUE(PumpUntil([this] { return m_owner.sent.size() == 2; }));
  EXPECT_EQ(m_owner.sent[1], L"visitor42: 打印机没有反应");
}

TEST_F(WebChatPagesTest, TheBrowsingTrailSignsInDropsDownOverTheChatAndOpensWhatTheAgentClicks) {
  std::vector<win32::testshell::ShellCall> calls;
  UiDriver::RecordShellCalls(&calls);
  m_entry.user = L"v&42";  // a visitor id that would add to the address if it were not encoded
  UiWindow ui = Open();
  CZTWebDlg* trail = m_window->GetWebPage();
  ASSERT_TRUE(trail && IsWindow(trail->GetHWND()));
  EXPECT_EQ(GetParent(trail->GetHWND()), m_window->GetWebPageHost());
  EXPECT_EQ(m_window->GetWebPageState(), -1);
  EXPECT_FALSE(IsWindowVisible(m_window->GetWebPageHost()));

  m_window->LoadSidePages(CZTSupportChatWithWebDlg::kBrowsingTrailToken, L"tok-tr", L"");
  ASSERT_TRUE(PumpUntil([] { return !RequestsOf("/vmt2016/chat/IMGetBrowse.php").empty(); }));
  const auto logins = RequestsOf("/vmt2016/ztapi/AutoLogin.php");
  ASSERT_FALSE(logins.empty());
  EXPECT_NE(logins.back()["query"].asString().find("UserName=agent7&url="), std::string::npos);
  EXPECT_NE(logins.back()["query"].asString().find("&PassPhrase=tok-tr"), std::string::npos);
  EXPECT_EQ(RequestsOf("/vmt2016/chat/IMGetBrowse.php").back()["query"].asString(),
            "uname=v%2642&VendorID=acme&SupportID=77");
  ASSERT_TRUE(PumpUntil([trail] { return trail->GetWebUI()->GetLoadState() == CCEFControlUI::kLoaded; }));

  // Dropped down below its label, across the chat; folded again when the focus moves.
  ASSERT_TRUE(ui.Control(L"btn_web").Click());
  EXPECT_EQ(m_window->GetWebPageState(), 1);
  EXPECT_TRUE(ui.Control(L"WebLayout1").Visible());
  EXPECT_EQ(ui.Control(L"btn_web").get()->GetBkImage(), std::wstring(L"uparrows.png"));
  const RECT label = ui.Control(L"label_web").Pos();
  const RECT chat = ui.Control(L"container_web").Pos();
  const RECT host = ui.Control(L"web_dlg").Pos();
  EXPECT_EQ(host.left, label.left);
  EXPECT_EQ(host.top, label.top + 30);
  EXPECT_EQ(host.right, chat.right - chat.left);
  EXPECT_EQ(host.bottom - host.top, CZTSupportChatWithWebDlg::kWebPageHeight);
  EXPECT_TRUE(PumpUntil([this] { return IsWindowVisible(m_window->GetWebPageHost()); }));
  trail->GetWebUI()->CallScript(L"openFirst", {});
  ASSERT_TRUE(PumpUntil([&calls] { return !calls.empty(); }));
  EXPECT_NE(calls[0].parameters.find(L"https://shop.example.com/"), std::wstring::npos);

  m_window->FoldWebPage();
  EXPECT_EQ(m_window->GetWebPageState(), 0);
  EXPECT_FALSE(ui.Control(L"WebLayout1").Visible());
  EXPECT_EQ(ui.Control(L"btn_web").get()->GetBkImage(), std::wstring(L"downarrows.png"));
  ASSERT_TRUE(ui.Control(L"btn_web").Click());
  EXPECT_EQ(m_window->GetWebPageState(), 1);
}

TEST_F(WebChatPagesTest, TheCrmPageOpensFromItsButtonWithTheVisitorsTextsEncodedAndItsCodeOutOfTheLog) {
  m_agent.m_externalCrm = true;
  m_agent.m_crmTexts[1] = Url("/crm/external.php");
  m_agent.m_crmTexts[2] = L"AUTH&code";
  m_agent.m_crmTexts[3] = L"400";
  m_entry.customerInfo = L"vip&type=x";
  CZTConfig::GetInstance().SetDefaultShowCRM(L"");
  UiWindow ui = Open();
  CZTCrmExternalDlg* crm = m_window->GetCrmPage();
  ASSERT_TRUE(crm && IsWindow(crm->GetHWND()));
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kInfoPage) << "the page opens at start only when the setting says so";
  // The window's CRM button shows with the page window; the side panel's own stays usable too.
  EXPECT_TRUE(ui.Control(L"btn_external").Visible());
  ui.Paint();

  ASSERT_TRUE(ui.Control(L"btn_external").Click());
  EXPECT_EQ(CZTConfig::GetInstance().GetDefaultShowCRM(), L"1");
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kCrmPage);
  EXPECT_EQ(ui.Control(L"r_vlayout").get()->GetFixedWidth(), 400);
  EXPECT_FALSE(ui.Control(L"querylayout").Visible());
  ASSERT_TRUE(PumpUntil([] { return !RequestsOf("/crm/external.php").empty(); }));
  EXPECT_EQ(RequestsOf("/crm/external.php").back()["query"].asString(),
            "userId=visitor42&authCode=AUTH%26code&supportAccount=agent7&custominfo=vip%26type%3Dx&type=webChatId");
  const std::string log = LogText();
  EXPECT_NE(log.find("load crm window url: " + s_shared->web.url("/crm/external.php") +
                     "?userId=visitor42&authCode=***&supportAccount=agent7"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("AUTH"), std::string::npos);

  ASSERT_TRUE(ui.Control(L"btn_external").Click());
  EXPECT_EQ(CZTConfig::GetInstance().GetDefaultShowCRM(), L"0");
  EXPECT_EQ(Page(ui), CZTSupportChatWithWebDlg::kInfoPage);
  EXPECT_TRUE(ui.Control(L"querylayout").Visible());
  EXPECT_EQ(ui.Control(L"btn_external").Image(), L"crm_external_up_nor.png");
  CZTConfig::GetInstance().SetDefaultShowCRM(L"");
}

}  // namespace
