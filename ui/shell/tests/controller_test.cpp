// The UI controller between its windows and a recording hub: the tray and the boxes per tunnel
// event, the connect-by-ID checks and the progress window, notices and prompts shown once per
// message, the main menu's actions, SDK mode without any window, and the order of the final
// messages at the exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/vmtbase_binding.h"
#include "session/CZTMainDlgInterface.h"
#include "session/CZTSupportContainer.h"
#include "session/ZTConnectUserInfo.h"
#include "transport/ZTKeyValueMessage.h"
#include "shell_fixture.h"
#include "ui/shell/CZTLoginDlg.h"
#include "ui/shell/CZTMainFrame.h"
#include "ui/shell/CZTUIContainer.h"

namespace shell_test {
namespace {

// The hub's side, as calls in order.
struct RecordingHub : CZTUIContainerCallback {
  std::vector<std::wstring> calls;
  std::wstring openSession;  // FindOpenSession reports this peer as open
  bool connects = true;
  uint16_t nextIndex = 7;

  bool FindOpenSession(const std::wstring& peer, bool) override { return peer == openSession; }
  void Login(const std::wstring& account, const std::wstring& password) override {
    calls.push_back(L"login " + account + L"/" + password);
  }
  void CancelLogin() override { calls.push_back(L"cancel"); }
  ZTOperateInfo lastRecord;  // of the last connect that carried one
  bool ConnectTo(const std::wstring& peer, const std::wstring& proxy, ZTOperateInfo* record, uint16_t* outIndex,
                 const ZTConnectUserInfo*, bool) override {
    calls.push_back(L"connect " + peer + (proxy.empty() ? L"" : L" by " + proxy));
    if (record) lastRecord = *record;
    if (outIndex) *outIndex = nextIndex;
    return connects;
  }
  void CancelConnect(const std::wstring& peer, const std::wstring&, uint16_t) override {
    calls.push_back(L"cancel connect " + peer);
  }
  void ShowChatOf(const std::wstring& peer, uint16_t index) override {
    calls.push_back(L"show chat " + peer + L" " + std::to_wstring(index));
  }
  void SaveAndSendNotification(const std::wstring&, const std::wstring&, const std::wstring&,
                               const std::wstring&) override {}
  void SendAnswerQuestion(const std::wstring&, const std::wstring&) override {}
  void SendOrderReply(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void SendAskOperate(const std::wstring& peer, const ZTOperateInfo& record, const std::wstring&, int) override {
    calls.push_back(L"ask operate " + peer + L" " + record.user_title);
  }
  void SendReplyOperate(bool accept, const std::wstring& peer, const ZTOperateInfo& record,
                        const std::wstring& datetime) override {
    calls.push_back(std::wstring(L"reply operate ") + (accept ? L"yes " : L"no ") + peer + L" " +
                    record.user_title + L" " + datetime);
  }
  void Relogin(int reason) override { calls.push_back(L"relogin " + std::to_wstring(reason)); }
  void OnUIFinalMessage() override { calls.push_back(L"final"); }
  void RequestToken() override { calls.push_back(L"token"); }
  void RequestParentCompanySupports() override { calls.push_back(L"parent companies"); }
  void RequestRecordList(const std::wstring& company) override { calls.push_back(L"agents of " + company); }
  void PlayRecording(const std::wstring& path) override { calls.push_back(L"play " + path); }
  void UploadAppraiseRecord(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void ActivateChat(const std::wstring&, uint16_t) override {}
  int CountVisibleChatWindows() override { return 0; }
  int Count(const std::wstring& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

class ControllerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(AppFile("icon"));
    for (const char* name : {"logo.ico", "logo_init.ico", "kickout.ico", "logo_msg.ico", "empty.ico", "logo_link1.ico",
                             "logo_link2.ico"}) {
      testing_support::WriteFile(AppFile(std::string("icon/") + name), "icon");
    }
    CZTStartupParam::GetInstance().ParseStartUrl(L"zidevereve://none=1");
  }
  void TearDown() override {
    m_ui.reset();
    m_hubObject.reset();
    ShellTest::TearDown();
  }

  void Start() {
    m_hubObject = std::make_unique<CZTSupportContainer>();
    m_ui = std::make_unique<CZTUIContainer>(*m_hubObject);
    ASSERT_TRUE(m_ui->Init(GetModuleHandleW(nullptr), &m_hub));
    UiDriver::Pump();
  }
  // The web login succeeded and the wait is over: the main window is there.
  void SignIn() {
    m_ui->OnLoginWaitOver(true);
    m_ui->CreateMainDialog();
    ASSERT_NE(Main(), nullptr);
  }
  CZTMainFrame* Main() { return static_cast<CZTMainFrame*>(m_ui->GetMainDialog()); }
  std::wstring TrayIcon() const {
    std::wstring file = GetIconFile(m_ui->GetTray().Kit().GetIcon());
    const std::wstring folder = L"C:\\app\\";
    return file.rfind(folder, 0) == 0 ? file.substr(folder.size()) : file;
  }
  bool Opened(const std::wstring& text) const {
    for (const auto& call : m_shell)
      if (call.file.find(text) != std::wstring::npos || call.parameters.find(text) != std::wstring::npos) return true;
    return false;
  }
  int Windows(const std::wstring& className) const {
    int count = 0;
    for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
      const HWND window = manager->GetPaintWindow();
      count += window && IsWindow(window) && UiWindow(window).ClassName() == className;
    }
    return count;
  }

  RecordingHub m_hub;
  std::unique_ptr<CZTSupportContainer> m_hubObject;
  std::unique_ptr<CZTUIContainer> m_ui;
};

TEST_F(ControllerTest, TrayMainWindowAndBoxesFollowTheTunnel) {
  Start();
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTLoginDlg").Visible());
  EXPECT_EQ(m_ui->GetTray().GetKey(), L"agentdesk");
  EXPECT_EQ(TrayIcon(), L"icon\\logo_init.ico");
  EXPECT_EQ(m_ui->GetTray().Kit().GetTargetWnd(), m_ui->GetLoginDialog()->GetHWND());

  // Before the web login nothing of the tunnel counts.
  m_ui->OnTunnelLoginResult(false);
  EXPECT_EQ(m_ui->GetTray().GetKey(), L"agentdesk");
  EXPECT_TRUE(MessageBoxTexts().empty());
  // The wait over alone, or a wait that did not end, makes no main window.
  m_ui->OnLoginWaitOver(false);
  m_ui->CreateMainDialog();
  EXPECT_EQ(Main(), nullptr);
  SignIn();

  struct Step {
    const char* event;
    const wchar_t* key;
    const wchar_t* icon;
    int mainState;
    int published;             // the program state for outside callers, 0: not checked
    const wchar_t* box;        // the message box it shows, null: none
  };
  const Step steps[] = {
      {"tunnel ok", L"agentdesk", L"icon\\logo.ico", 1, 0, nullptr},
      {"tunnel failed", L"vpn_login_fail", L"icon\\logo_init.ico", 0, 0, L"登录VPN失败，请重新启动程序"},
      {"offline", L"tell_offline", L"icon\\logo_init.ico", 0, 5, nullptr},
      {"tunnel ok", L"agentdesk", L"icon\\logo.ico", 1, 0, nullptr},
      {"kicked out", L"tell_kickout", L"icon\\kickout.ico", -1, 6, L"您的账号已在其他地方登录，如需继续使用请重新登录"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.event);
    const std::string event = s.event;
    if (event == "tunnel ok") m_ui->OnTunnelLoginResult(true);
    if (event == "tunnel failed") m_ui->OnTunnelLoginResult(false);
    if (event == "offline") m_ui->OnOffline();
    if (event == "kicked out") m_ui->OnKickout();
    UiDriver::Pump();
    EXPECT_EQ(m_ui->GetTray().GetKey(), s.key);
    EXPECT_EQ(TrayIcon(), s.icon);
    EXPECT_EQ(Main()->GetOnlineState(), s.mainState);
    if (s.published) {
      EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), s.published);
    }
    EXPECT_EQ(MessageBoxTexts(), s.box ? std::vector<std::wstring>{s.box} : std::vector<std::wstring>{});
    CloseMessageBoxes();
  }
  // After the kick-out the message icon does not come, and stopping it shows the kicked-out icon.
  m_ui->StartTrayMessageIcon();
  EXPECT_EQ(TrayIcon(), L"icon\\kickout.ico");
  EXPECT_FALSE(m_ui->ShowQATip());
  m_ui->StopTrayMessageIcon();
  EXPECT_EQ(TrayIcon(), L"icon\\kickout.ico");
  RECT rect{1, 2, 3, 4};
  EXPECT_TRUE(m_ui->GetTrayIconRect(&rect));
  EXPECT_TRUE(IsRectEmpty(&rect));
  EXPECT_FALSE(m_ui->GetTrayIconRect(nullptr));
}

TEST_F(ControllerTest, TheTrayIconBringsTheWindowBack) {
  Start();
  // The shell's message of a click on the icon, to the window the icon names.
  auto clickTray = [this] {
    const CSystemTray& tray = m_ui->GetTray().Kit();
    UiDriver::Deliver(tray.GetTargetWnd(), tray.GetCallbackMessage(), tray.GetId(), WM_LBUTTONUP);
    UiDriver::Pump();
  };
  // Before the sign-in a click shows the login window again.
  UiWindow login = UiDriver::FindWindow(L"CZTLoginDlg");
  ASSERT_TRUE(login.Close());
  EXPECT_FALSE(login.Visible());
  clickTray();
  EXPECT_TRUE(login.Visible());
  // Signed in, the main window comes back instead, and the login window stays hidden.
  SignIn();
  Main()->CloseWindow(false);
  ASSERT_FALSE(IsWindowVisible(Main()->Handle()));
  clickTray();
  EXPECT_TRUE(IsWindowVisible(Main()->Handle()));
  EXPECT_FALSE(login.Visible());
  // With a new message and no question the click still shows the window.
  m_ui->OnTunnelLoginResult(true);
  m_ui->StartTrayMessageIcon();
  EXPECT_EQ(TrayIcon(), L"icon\\logo_msg.ico");
  Main()->CloseWindow(false);
  clickTray();
  EXPECT_TRUE(IsWindowVisible(Main()->Handle()));
  m_ui->StopTrayMessageIcon();
  EXPECT_EQ(TrayIcon(), L"icon\\logo.ico");
}

TEST_F(ControllerTest, ConnectByIdChecksTheIdsAndFollowsTheConnection) {
  Start();
  SignIn();
  struct Case {
    const wchar_t* id;
    const wchar_t* proxy;
    bool agent;
    const wchar_t* refusal;  // null: the connection is asked for
  };
  const Case cases[] = {
      {L"123456789", L"", false, nullptr},
      {L"12345678", L"", false, L"请输入9位ID"},
      {L"1234567890", L"", false, L"请输入9位ID"},
      {L"12345678a", L"", false, L"请输入9位全数字的客户ID"},
      {L"f00000042", L"", true, nullptr},
      {L"F00000042", L"", true, L"请输入9位正确的客服ID"},
      {L"f0000004x", L"", true, L"请输入前1位是f，后8位全数字的客服ID"},
      {L"f0000042", L"", true, L"请输入9位ID"},
      {L"123456789", L"98765432", false, L"请输入9位代理ID"},
      {L"123456789", L"98765432x", false, L"请输入9位全数字的代理ID"},
      {L"123456789", L"987654321", false, nullptr},
      {L"1234", L"987654321", false, L"请输入9位ID"},  // the proxy ID is fine, the ID is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(std::wstring(c.id) + L" / " + c.proxy));
    m_hub.calls.clear();
    uint16_t index = 0;
    const bool result = m_ui->ConnectById(c.id, c.proxy, c.agent, &index, nullptr, false);
    UiDriver::Pump();
    EXPECT_EQ(result, c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(MessageBoxTexts(), std::vector<std::wstring>{c.refusal});
      EXPECT_TRUE(m_hub.calls.empty());
    } else {
      EXPECT_TRUE(MessageBoxTexts().empty());
      EXPECT_EQ(m_hub.calls.size(), 1u);
      EXPECT_EQ(index, 7);
    }
    CloseMessageBoxes();
  }

  // A session already open comes to the front (the hub's part) and no new one starts.
  m_hub.calls.clear();
  m_hub.openSession = L"123456780";
  EXPECT_FALSE(m_ui->ConnectById(L"123456780", L"", false, nullptr, nullptr, false));
  EXPECT_TRUE(m_hub.calls.empty());

  // A connection without chat shows its progress only while the main window is hidden.
  ZTConnectUserInfo record;
  record.showchat = false;
  CZTProgressDlg* progress = m_ui->GetProgressDialog();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(m_ui->ConnectById(L"123456789", L"", false, nullptr, &record, false));
  EXPECT_FALSE(progress->IsShown());
  Main()->SetVisible(false);
  EXPECT_TRUE(m_ui->ConnectById(L"123456789", L"", false, nullptr, &record, false));
  EXPECT_TRUE(progress->IsShown());
  EXPECT_EQ(progress->GetText(), L"正在连接远程，请稍后...");
  m_ui->OnWaitingAccept();
  EXPECT_TRUE(Main()->IsAcceptPending());
  EXPECT_EQ(progress->GetText(), L"正在等待对方接受连接");
  m_ui->OnConnected(L"987654321", L"");  // another peer's connection
  EXPECT_EQ(progress->GetText(), L"正在等待对方接受连接");
  m_ui->OnConnected(L"123456789", L"");
  EXPECT_EQ(progress->GetText(), L"连接成功，正在初始化远程，请稍后...");
  m_ui->OnVncSocketOpened(L"123456789", 7);
  UiDriver::Pump();
  EXPECT_FALSE(progress->IsShown());

  // A refusal says so and closes the progress window after 4.5 s.
  EXPECT_TRUE(m_ui->ConnectById(L"123456789", L"", false, nullptr, &record, false));
  m_ui->OnConnectRefused();
  EXPECT_EQ(progress->GetText(), L"连接失败，对方拒绝连接!");
  UiDriver::Advance(CZTUIContainer::kRefusedCloseMs - 10);
  EXPECT_TRUE(progress->IsShown());
  UiDriver::Advance(20);
  EXPECT_FALSE(progress->IsShown());
  // A failure of another connection leaves the progress alone.
  EXPECT_TRUE(m_ui->ConnectById(L"123456789", L"", false, nullptr, &record, false));
  m_ui->OnConnectFailed(L"123456789", 8);
  EXPECT_EQ(progress->GetText(), L"正在连接远程，请稍后...");
  m_ui->OnConnectFailed(L"123456789", 7);
  EXPECT_EQ(progress->GetText(), L"连接失败，对方不在线或稍后再试");
}

TEST_F(ControllerTest, ACancelledConnectThatNeverGotThroughIsReported) {
  ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"VMTBase.so"}));
  Start();
  struct Case {
    const wchar_t* id;
    const wchar_t* status;  // the base library's status of the connect, null: none
    bool reported;
  };
  const Case cases[] = {
      {L"123456781", L"1;1;", true},
      {L"123456782", L"1", true},
      {L"123456783", L"1;2;", false},
      {L"123456784", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.id));
    if (c.status) {
      ASSERT_TRUE(WriteVMTStatus(L"TCP_Status", std::wstring(L"TCP_") + c.id + L"_", c.status));
    }
    WriteVMTStatus(L"Report", L"ConnectCustomerdeskFailed", L"");
    m_hub.calls.clear();
    m_ui->CancelConnect(c.id, L"", 7);
    EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{std::wstring(L"cancel connect ") + c.id});
    const std::optional<std::wstring> report =
        GetVMTStatusValue(DumpAllVMTLogs(), L"ConnectCustomerdeskFailed", L"Report");
    EXPECT_EQ(report.has_value() && !report->empty(), c.reported);
  }
}

TEST_F(ControllerTest, NoticesAndPromptsShowOncePerMessage) {
  Start();
  SignIn();
  ZTOperateInfo record;
  record.user_title = L"Acme";
  m_ui->OnAskContinueService("f00000042", L"Bea", record, L"2026-12-27 10:00:00", nullptr);
  m_ui->OnAskContinueService("f00000042", L"Bea", record, L"2026-12-27 10:00:00", nullptr);  // resent
  UiDriver::Pump();
  ASSERT_EQ(MessageBoxTexts(), std::vector<std::wstring>{L"客服 Bea 请求为客户 Acme 继续服务"});
  UiWindow prompt = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(prompt.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"reply operate yes f00000042 Acme 2026-12-27 10:00:00"});
  EXPECT_TRUE(MessageBoxTexts().empty());
  // A new request of the same agent asks again.
  m_ui->OnAskContinueService("f00000042", L"Bea", record, L"2026-12-27 10:05:00", nullptr);
  EXPECT_EQ(MessageBoxTexts().size(), 1u);
  CloseMessageBoxes();
  // The answer to one's own request, once.
  m_ui->OnContinueServiceAnswer(nullptr, false, "f00000043", L"Cem", record, L"t1");
  m_ui->OnContinueServiceAnswer(nullptr, false, "f00000043", L"Cem", record, L"t1");
  EXPECT_EQ(MessageBoxTexts(), std::vector<std::wstring>{L"客服 Cem 不同意为客户 Acme 继续服务"});
  CloseMessageBoxes();
  // The request of this side: once per key, then forwarded with its record.
  EXPECT_TRUE(m_ui->AddContinueServiceRequest(L"f00000044", record, L"t2"));
  EXPECT_FALSE(m_ui->AddContinueServiceRequest(L"f00000044", record, L"t2"));
  m_hub.calls.clear();
  m_ui->ForwardOperateToOwner(L"f00000045", 3);
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"ask operate f00000045 Acme"});

  // Chat notices once per message; a click shows that chat.
  m_hub.calls.clear();
  m_ui->ShowChatNotify(L"123456789", L"Dora", 4, L"t3");
  m_ui->ShowChatNotify(L"123456789", L"Dora", 4, L"t3");
  EXPECT_EQ(Windows(L"CZTNotifyWindow"), 1);
  UiWindow notice = UiDriver::FindWindow(L"CZTNotifyWindow");
  EXPECT_EQ(notice.Control(L"text_content").RawText(), L"Dora 正在与您会话，点击此处打开聊天窗口");
  m_ui->OnNotifyView(L"123456789", 4);
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"show chat 123456789 4"});
  // A queued customer's urging shows nothing unless the customer waits in the main window's list.
  m_ui->OnAskService("123456780", ZTKeyValueMessage(L"urge_service").Add(L"datetime", L"t4"));
  EXPECT_EQ(Windows(L"CZTNotifyWindow"), 1);
  m_ui->ShowClientNotify("f00000046", L"Bea", L"Title", L"Text", L"t5");
  m_ui->ShowClientNotify("f00000046", L"Bea", L"Title", L"Text", L"t5");
  EXPECT_EQ(Windows(L"CZTNotifyWindow"), 2);
  EXPECT_TRUE(m_ui->AddShownAppraisal("123456789", 4));
  EXPECT_FALSE(m_ui->AddShownAppraisal("123456789", 4));
  EXPECT_TRUE(m_ui->AddShownAppraisal("123456789", 5));
}

TEST_F(ControllerTest, MainMenuActions) {
  WriteLanguage(L"English", L"[UIContainer]\r\nagentdesk=-Agent\r\n");
  Start();
  // From the login window: the menu pops up at the point, 120 wide, without the notices entry.
  m_ui->ShowLanguageMenu(m_ui->GetLoginDialog()->GetHWND(), 40, 50);
  UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu.Rect().right - menu.Rect().left, 120);
  menu.Close();
  UiDriver::Pump();

  struct Case {
    int entry;
    const wchar_t* opened;  // a page or program handed to the shell
    const wchar_t* call;    // a call on the hub
  };
  const Case cases[] = {
      {0, L"http://127.0.0.1/", nullptr},
      {1, nullptr, L"token"},
      {2, L"http://127.0.0.1/prod/bbs.php?prod=tolvane", nullptr},
      {3, L"http://127.0.0.1/forum.php?mod=viewthread&tid=1670&extra=page%3D1", nullptr},
      {6, L"/select, \"C:\\app\\log\"", nullptr},
      {9, nullptr, nullptr},
      {99, nullptr, nullptr},  // beyond the languages
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    m_shell.clear();
    m_hub.calls.clear();
    m_ui->OnMenuItemClick(0, c.entry);
    if (c.opened) {
      EXPECT_TRUE(Opened(c.opened));
    } else {
      EXPECT_TRUE(m_shell.empty());
    }
    EXPECT_EQ(m_hub.calls, c.call ? std::vector<std::wstring>{c.call} : std::vector<std::wstring>{});
  }
  // Playing a recording: the chosen file goes to the hub; a cancelled choice does nothing.
  m_hub.calls.clear();
  UiDriver::AnswerFileDialogs([](const win32::testshell::FileDialogRequest&) {
    return std::vector<std::wstring>{L"C:\\records\\one.zrc"};
  });
  m_ui->OnMenuItemClick(0, 7);
  UiDriver::AnswerFileDialogs(nullptr);
  m_ui->OnMenuItemClick(0, 7);
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"play C:\\records\\one.zrc"});
  // Another menu's choices are not the main menu's.
  m_shell.clear();
  m_ui->OnMenuItemClick(1, 0);
  EXPECT_TRUE(m_shell.empty());

  // The management page opens only with the main window, signed in with the code.
  m_ui->OnOpenManagementPage(L"code1", L"", L"");
  EXPECT_TRUE(m_shell.empty());
  SignIn();
  m_ui->OnOpenManagementPage(L"code1", L"", L"");
  EXPECT_TRUE(Opened(L"AuthCode=code1"));
  m_ui->OnMenuItemClick(0, 5);
  EXPECT_EQ(Main()->GetNoticeRequests(), 1);

  // About: one version window however often it is chosen.
  m_ui->OnMenuItemClick(0, 8);
  m_ui->OnMenuItemClick(0, 8);
  EXPECT_EQ(Windows(L"CZTVersionDlg"), 1);

  // A language: stored, loaded, and the tray's tooltip follows.
  const std::vector<std::wstring> languages = CZTLanguage::GetInstance().GetLanguageList();
  const auto english = std::find(languages.begin(), languages.end(), L"English");
  ASSERT_NE(english, languages.end());
  m_ui->OnMenuItemClick(0, 10 + static_cast<int>(english - languages.begin()));
  EXPECT_EQ(CZTConfig::GetInstance().GetLanguage(), L"English");
  EXPECT_NE(m_ui->GetTray().Kit().GetTooltipText().find(L"-Agent"), std::wstring::npos);
}

TEST_F(ControllerTest, AnAutomaticLoginAtStartShowsInTheTray) {
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  ini.WriteString(L"Account_0", L"name", L"anna");
  ini.WriteEncryptedString(L"Account_0", L"password", L"pw-anna");
  ini.WriteInt(L"Account_0", L"save_password", 1);
  ini.WriteInt(L"Account_0", L"auto_login", 1);
  Start();
  // The login began while the login window was made, before the tray icon existed.
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"login anna/pw-anna"});
  EXPECT_EQ(m_ui->GetTray().GetKey(), L"logining");
  EXPECT_TRUE(m_ui->GetTray().Kit().IsAnimating());
}

TEST_F(ControllerTest, RequestsOfTheLoginAndProgressWindowsReachTheHub) {
  Start();
  // Enter in the login window, as the hub's message loop hands it to the controller first.
  UiWindow login = UiDriver::FindWindow(L"CZTLoginDlg");
  ASSERT_TRUE(login.Control(L"edit_name").Type(L"erik"));
  ASSERT_TRUE(login.Control(L"edit_password").Type(L"pw-erik"));
  MSG enter{login.hwnd(), WM_KEYDOWN, VK_RETURN, 1, GetTickCount(), {0, 0}};
  EXPECT_TRUE(m_ui->TranslateMessage(&enter));
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"login erik/pw-erik"});
  m_ui->OnLoginFailed();
  m_hub.calls.clear();
  // A launcher's account signs in through the login window, with its progress page and tray.
  m_ui->LoginWith(L"lena", L"pw-lena");
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"login lena/pw-lena"});
  EXPECT_EQ(UiDriver::FindWindow(L"CZTLoginDlg").Control(L"switch").CurSel(), 1);
  EXPECT_EQ(m_ui->GetTray().GetKey(), L"logining");
  // Cancelled in the progress window while there is no main window: the login is cancelled.
  m_ui->OnProgressCancel();
  EXPECT_EQ(m_hub.calls.back(), L"cancel");
  EXPECT_EQ(UiDriver::FindWindow(L"CZTLoginDlg").Control(L"switch").CurSel(), 0);
  EXPECT_FALSE(m_ui->GetTray().Kit().IsAnimating());
  // Once signed in, a launcher's account changes nothing.
  SignIn();
  m_hub.calls.clear();
  m_ui->LoginWith(L"otto", L"pw-otto");
  EXPECT_TRUE(m_hub.calls.empty());
  // Logging out: the tray says so and the hub starts the relogin.
  m_ui->OnLogout();
  EXPECT_EQ(m_ui->GetTray().GetKey(), L"relogining");
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"relogin 5"});
}

// A main window from a factory, as the program's entry hands one in: the frame, and the side the
// hub's sessions talk to.
struct SessionMainWindow : CZTMainFrame, CZTMainDlgInterface {
  using CZTMainFrame::CZTMainFrame;
  HWND GetHWND() const override { return Handle(); }
};

struct MainWindows : CZTMainWindowFactory {
  std::vector<int> accounts;
  std::unique_ptr<CZTMainWindowInterface> CreateMainWindow(CZTSupportContainer&, int accountIndex,
                                                           CZTMainDlgCallback* owner) override {
    accounts.push_back(accountIndex);
    return std::make_unique<SessionMainWindow>(owner);
  }
};

TEST_F(ControllerTest, AFactorysMainWindowGetsTheAccountSlotAndServesTheSessions) {
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  ini.WriteString(L"Account_0", L"name", L"anna");
  ini.WriteString(L"Account_1", L"name", L"bert");
  MainWindows factory;
  m_hubObject = std::make_unique<CZTSupportContainer>();
  m_ui = std::make_unique<CZTUIContainer>(*m_hubObject, &factory);
  ASSERT_TRUE(m_ui->Init(GetModuleHandleW(nullptr), &m_hub));
  EXPECT_EQ(m_ui->GetMainDlg(), nullptr);
  UiWindow login = UiDriver::FindWindow(L"CZTLoginDlg");
  ASSERT_TRUE(login.Control(L"combo_name").Select(1));
  SignIn();
  EXPECT_EQ(factory.accounts, std::vector<int>{1});
  ASSERT_NE(m_ui->GetMainDlg(), nullptr);
  EXPECT_EQ(m_ui->GetMainDlg()->GetHWND(), m_ui->GetMainWindow());
  EXPECT_TRUE(IsWindowVisible(m_ui->GetMainWindow()));
}

TEST_F(ControllerTest, TheHubLetsTheControllerGoOnlyWhenBothWindowsAreGone) {
  Start();
  SignIn();
  m_ui->OnExit();
  EXPECT_EQ(m_hub.calls.back(), L"relogin 0");
  EXPECT_EQ(m_ui->GetTray().GetKey(), L"exit");
  EXPECT_TRUE(Main()->IsExitWaitShown());
  // A relogin only hides the windows.
  m_ui->CloseDialogs(true);
  UiDriver::Pump();
  ASSERT_NE(Main(), nullptr);
  EXPECT_FALSE(IsWindowVisible(Main()->Handle()));
  EXPECT_EQ(m_hub.Count(L"final"), 0);
  EXPECT_EQ(m_ui->GetMainDlg(), nullptr) << "the plain frame has no side for the sessions";
  // The exit closes them: the main window at once, the login window with its next message.
  m_ui->CloseDialogs(false);
  EXPECT_EQ(Main(), nullptr);
  EXPECT_EQ(m_hub.Count(L"final"), 0);
  UiDriver::Pump();
  EXPECT_EQ(m_ui->GetLoginDialog(), nullptr);
  EXPECT_EQ(m_hub.Count(L"final"), 1);
}

// A controller made with new and given no owner: nobody lets it go but itself.
class OwnerlessController : public CZTUIContainer {
 public:
  OwnerlessController(CZTSupportContainer& hub, bool* deleted) : CZTUIContainer(hub), m_deleted(deleted) {}
  ~OwnerlessController() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

TEST_F(ControllerTest, AControllerWithoutAnOwnerDeletesItselfOnceItsWindowsAreGone) {
  m_hubObject = std::make_unique<CZTSupportContainer>();
  bool deleted = false;
  auto* ui = new OwnerlessController(*m_hubObject, &deleted);
  ASSERT_TRUE(ui->Init(GetModuleHandleW(nullptr), nullptr));
  UiDriver::Pump();
  ASSERT_NE(ui->GetLoginDialog(), nullptr);
  ui->CloseDialogs(false);
  EXPECT_FALSE(deleted) << "the login window closes with its next message";
  UiDriver::Pump();
  EXPECT_TRUE(deleted);
}

TEST_F(ControllerTest, TheProgressWindowShowsAtStartOnlyInPluginMode) {
  for (const wchar_t* mode : {L"", L"plugin"}) {
    const bool plugin = *mode != 0;
    SCOPED_TRACE(plugin);
    ASSERT_TRUE(CZTConfig::GetInstance().SetSupportMode(mode));
    Start();
    CZTProgressDlg* progress = m_ui->GetProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->IsShown(), plugin);
    EXPECT_EQ(progress->GetText(), plugin ? L"正在登录，请稍候..." : L"");
    m_ui.reset();
    m_hubObject.reset();
    UiDriver::Pump();
  }
  ASSERT_TRUE(CZTConfig::GetInstance().SetSupportMode(L""));
}

constexpr char kSdkModeChild[] = "AGENTDESK_SDK_MODE_CHILD";

TEST_F(ControllerTest, SdkModeShowsNoWindowTrayOrBox) {
  // A program learns once whether it runs in SDK mode, at its first question: the case runs in a
  // test program of its own, started here, which asks first.
  if (!std::getenv(kSdkModeChild)) {
    const std::string output = AppFile("sdk_mode_child.out");
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.start(testing_support::SelfExe(), {"--gtest_filter=ControllerTest.SdkModeShowsNoWindowTrayOrBox"},
                            {std::string(kSdkModeChild) + "=1"}, output));
    EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0) << testing_support::ReadFile(output);
    return;
  }
  std::string error;
  CZTExternalConfig& items = CZTConfig::GetInstance().GetExternalConfig();
  ASSERT_TRUE(items.SetValue("SupportAccount", R"({"name":"sdk-agent","pwd":"sdk-pw"})", error)) << error;
  const bool sdkMode = CZTConfig::GetInstance().IsSdkMode();
  if (!sdkMode) items.SetValue("SupportAccount", "", error);
  ASSERT_TRUE(sdkMode) << "the program had asked before the account was set";
  Start();
  items.SetValue("SupportAccount", "", error);
  // The login window signs in with the SDK account and stays hidden; there is no tray icon.
  EXPECT_EQ(m_hub.calls, std::vector<std::wstring>{L"login sdk-agent/sdk-pw"});
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTLoginDlg").Visible());
  EXPECT_FALSE(m_ui->GetTray().Exists());
  SignIn();
  EXPECT_FALSE(IsWindowVisible(Main()->Handle()));
  m_ui->OnTunnelLoginResult(false);
  m_ui->OnKickout();
  m_ui->ShowMessage(L"a notice");
  m_ui->ConnectById(L"1", L"", false, nullptr, nullptr, false);
  UiDriver::Pump();
  EXPECT_TRUE(MessageBoxTexts().empty());
  m_ui->ShowChatNotify(L"123456789", L"Dora", 4, L"t3");
  EXPECT_EQ(Windows(L"CZTNotifyWindow"), 0);
}


// The colleague selection as a plain window that notes the rows it is given.
struct Chooser : CZTColleagueChooser {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::wstring>* calls;
  explicit Chooser(std::vector<std::wstring>* journal) : calls(journal) {}
  ~Chooser() override {
    calls->push_back(L"chooser deleted");
    if (IsWindow(window)) DestroyWindow(window);
  }
  HWND GetChooserWindow() override { return window; }
  void OnParentCompaniesResult(const std::vector<std::wstring>& rows) override {
    calls->push_back(L"companies " + std::to_wstring(rows.size()));
  }
  void OnParentAgentsResult(const std::vector<std::wstring>& rows) override {
    calls->push_back(L"agents " + std::to_wstring(rows.size()));
  }
};

struct ChatFrames : CZTChatFrameFactory {
  std::vector<std::wstring> calls;
  CZTUIContainer* ui = nullptr;
  CZTSelectSupportDlgCallback* chooserOwner = nullptr;
  CZTColleagueChooser* CreateColleagueChooser(HWND, const std::vector<ZTSupportInfo*>* own, const std::wstring& login,
                                              CZTSelectSupportDlgCallback* owner) override {
    calls.push_back(L"chooser for " + login + (own ? L" with agents" : L""));
    chooserOwner = owner;
    return new Chooser(&calls);
  }
  bool CreateChatFrame() override {
    calls.push_back(ui && ui->GetMainDlg() ? L"made after the main window" : L"made");
    return true;
  }
  void CloseChatFrame(bool hideOnly) override { calls.push_back(hideOnly ? L"hidden" : L"closed"); }
  HWND ChatFrameWindow() override { return nullptr; }
};

TEST_F(ControllerTest, TheChatFrameIsMadeBeforeTheMainWindowOnlyWhenChatsAreMerged) {
  for (const char* merge : {"0", "1"}) {
    SCOPED_TRACE(merge);
    WriteConfig(std::string("[Main]\r\nmerge_chatdlg=") + merge + "\r\n");
    ChatFrames frames;
    Start();
    frames.ui = m_ui.get();
    m_ui->SetChatFrameFactory(&frames);
    SignIn();
    m_ui->CloseDialogs(false);
    m_ui.reset();
    m_hubObject.reset();
    UiDriver::Pump();
    if (std::string(merge) == "0") {
      EXPECT_TRUE(frames.calls.empty());
    } else {
      EXPECT_EQ(frames.calls, (std::vector<std::wstring>{L"made", L"hidden", L"closed"}));
    }
  }
}

TEST_F(ControllerTest, AHandOverOpensOneColleagueSelectionThatConnectsWithTheRecord) {
  ChatFrames frames;
  Start();
  m_ui->SetChatFrameFactory(&frames);
  SignIn();
  ZTOperateInfo record;
  record.user_title = L"客户丙";
  m_ui->ShowSelectSupportDlg(static_cast<HWND>(nullptr), record, L"me");
  m_ui->ShowSelectSupportDlg(static_cast<HWND>(nullptr), record, L"me");
  ASSERT_NE(m_ui->GetColleagueChooser(), nullptr);
  EXPECT_EQ(std::count(frames.calls.begin(), frames.calls.end(), L"chooser for me"), 1) << "made once, shown again";
  // The dialog's requests reach the hub, the replies the dialog.
  frames.chooserOwner->RequestParentCompanies();
  frames.chooserOwner->RequestParentAgents(L"C1");
  EXPECT_EQ(m_hub.Count(L"parent companies"), 1);
  EXPECT_EQ(m_hub.Count(L"agents of C1"), 1);
  m_ui->SetOwnCompanySupports({L"a", L"b"});
  m_ui->SetParentCompanySupports({L"x"});
  EXPECT_EQ(frames.calls.back(), L"agents 1");
  // A colleague with an open chat comes to the front and is not handed the session; another gets
  // the hand-over's record.
  m_hub.openSession = L"f00000002";
  EXPECT_FALSE(frames.chooserOwner->TransferToAgent(L"f00000002", false));
  EXPECT_EQ(m_hub.Count(L"connect f00000002"), 0);
  EXPECT_TRUE(frames.chooserOwner->TransferToAgent(L"f00000003", true));
  EXPECT_EQ(m_hub.Count(L"connect f00000003"), 1);
  EXPECT_EQ(m_hub.lastRecord.user_title, L"客户丙");
  EXPECT_EQ(m_hub.lastRecord.switch_super, L"1");
  frames.chooserOwner->OnSelectSupportDlgClosed(nullptr);
  EXPECT_EQ(m_ui->GetColleagueChooser(), nullptr);
  EXPECT_EQ(frames.calls.back(), L"chooser deleted");
  m_ui->SetOwnCompanySupports({L"a"});
  EXPECT_EQ(frames.calls.back(), L"chooser deleted") << "no dialog, no rows";
  m_ui.reset();  // before the factory goes
}

// The hub's hand-over: the tip waits in front of everything, then shows the result for three
// seconds and goes; a release takes a tip still shown.
TEST_F(ControllerTest, TheHandOverTipWaitsThenShowsItsResultAndGoes) {
  Start();
  m_ui->ShowSwitchTip(L"");
  ASSERT_NE(m_ui->GetSwitchTip(), nullptr);
  UiWindow tip(m_ui->GetSwitchTip()->GetHWND());
  EXPECT_TRUE(tip.Visible());
  EXPECT_EQ(tip.Control(L"text_tip").Text(), L"正在转接，请稍后......");
  m_ui->ShowSwitchTip(L"转接成功！");
  EXPECT_EQ(Windows(L"CZTTransparentDlg"), 1) << "one tip for the wait and its result";
  EXPECT_EQ(tip.Control(L"text_tip").Text(), L"转接成功！");
  UiDriver::Advance(CZTTransparentDlg::kResultShownMs);
  EXPECT_EQ(m_ui->GetSwitchTip(), nullptr);
  EXPECT_EQ(Windows(L"CZTTransparentDlg"), 0);

  m_ui->ShowSwitchTip(L"");
  EXPECT_EQ(Windows(L"CZTTransparentDlg"), 1);
  m_ui->Release();
  EXPECT_EQ(m_ui->GetSwitchTip(), nullptr);
  EXPECT_EQ(Windows(L"CZTTransparentDlg"), 0);
}

}  // namespace
}  // namespace shell_test
