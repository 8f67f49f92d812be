// The main window: what it sends at start, its title and counters, its pages and pins, its
// closing, and the small operations.
#include "ui/main/tests/main_fixture.h"

#include "foundation/CZTSkin.h"
#include "foundation/encoding_helpers.h"
#include "foundation/program_helpers.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/testshell.h"

namespace main_test {
namespace {

const std::vector<std::string> kCommonRequests = {
    "GetSupportList_v4_0.php", "GetAllGroups.php",     "GetAllUserGroup.php", "GetRecentContacts_v3_6_2.php",
    "GetMessageInfo.php",      "GetSupporterPower.php", "GetSupportNotice.php", "GetProblemTypeInfo_v3_5.php"};

TEST_F(MainWindowTest, StartSendsTheRequestsOfTheAgentsRightsInOrder) {
  struct Case {
    bool callCenter;
    std::wstring name;
    std::wstring shownName;
    std::vector<std::string> requests;
  };
  std::vector<std::string> withCalls = {"SDK/GetSubAccount_v2.php", "GetCallCenterRecord_v4_0_4.php"};
  withCalls.insert(withCalls.end(), kCommonRequests.begin(), kCommonRequests.end());
  const Case cases[] = {
      {true, L"王小明", L"王小明", withCalls},
      {false, L"", L"信息未完善", kCommonRequests},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callCenter ? "with the call-centre right" : "without it");
    m_web.specs.clear();
    m_self->m_rights.callCenter = c.callCenter;
    m_self->real_name = c.name;
    UiWindow ui = Open();
    EXPECT_EQ(m_web.Pages(), c.requests);
    // The vendor, the agent and the login name go where each request wants them.
    for (const ZTWebRequestSpec& spec : m_web.specs) {
      if (RecordingWeb::Page(spec) == "GetAllGroups.php") {
        EXPECT_NE(spec.target.find("VendorID=100200"), std::string::npos) << spec.target;
        EXPECT_NE(spec.target.find("SupporterAccount=agent01"), std::string::npos) << spec.target;
        EXPECT_NE(spec.target.find("supportID=5001"), std::string::npos) << spec.target;
        EXPECT_NE(spec.target.find("Language=chs"), std::string::npos) << spec.target;
      }
      if (RecordingWeb::Page(spec) == "GetCallCenterRecord_v4_0_4.php") {
        EXPECT_NE(spec.target.find("SupportID=5001"), std::string::npos) << spec.target;
      }
    }
    UiControl callCenter = ui.Control(L"opt_callcenter");
    EXPECT_EQ(callCenter.Enabled(), c.callCenter);
    EXPECT_EQ(callCenter.ToolTip(), c.callCenter ? L"" : L"您还没有开通此权限，请让管理员在管理后台为您授权");
    EXPECT_EQ(ui.Control(L"btn_support").Text(), c.shownName);
    EXPECT_FALSE(ui.Control(L"btn_connect").Enabled());
    EXPECT_FALSE(ui.Control(L"btn_cancel").Enabled());
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
  }
}

TEST_F(MainWindowTest, ClosingHidesUntilTheExitAndTheFinalMessageGoesToTheOwner) {
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Close());
  EXPECT_TRUE(ui.Exists());
  EXPECT_FALSE(ui.Visible());
  EXPECT_TRUE(m_owner.calls.empty());
  m_web.specs.clear();
  m_window->CloseWindow(false);  // not for good: hidden again, the server told the agent is offline
  EXPECT_TRUE(ui.Exists());
  ASSERT_EQ(m_web.Pages(), std::vector<std::string>{"SetServiceOnlineStat.php"});
  EXPECT_NE(m_web.specs[0].target.find("State=0"), std::string::npos);
  m_window->CloseWindow(true);
  UiDriver::Pump();
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"final"});
  EXPECT_EQ(m_window, nullptr);  // the owner deleted it
}

TEST_F(MainWindowTest, ClicksChooseTheirPagesAndLeaveTheShortcutOptionsUnselected) {
  struct Case {
    const wchar_t* sender;
    const wchar_t* tab;
    int page;
  };
  const Case cases[] = {
      {L"opt_remote", L"switch", 4},        {L"opt_visit", L"switch", 7},
      {L"opt_waitdeal", L"bill_switch", 0}, {L"opt_areadlydispatch", L"bill_switch", 1},
      {L"opt_ask", L"switch", 9},           {L"opt_chat_online", L"chat_switch", 0},
      {L"opt_message", L"chat_switch", 1},  {L"opt_support", L"switch", 5},
      {L"opt_contacter", L"switch", 6},     {L"opt_mycontacts", L"switch_user", 0},
      {L"opt_recent", L"switch_user", 2},   {L"opt_companycustom", L"switch_user", 1},
      {L"btn_download", L"switch", 2},      {L"opt_app", L"switch", 1},
      {L"opt_main", L"switch", 0},
  };
  UiWindow ui = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    ASSERT_TRUE(ui.Control(c.sender).Click());
    EXPECT_EQ(ui.Control(c.tab).CurSel(), c.page);
  }
  for (const wchar_t* option : {L"opt_ask", L"opt_remote", L"opt_visit", L"opt_callcenter"}) {
    EXPECT_FALSE(ui.Control(option).Selected()) << option;
  }
  // The tools and the pages that are web pages.
  m_web.specs.clear();
  ASSERT_TRUE(ui.Control(L"menubtn").Click());
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"menu"});
  ASSERT_TRUE(ui.Control(L"opt_callcenter").Click());
  ASSERT_TRUE(ui.Control(L"btn_support").Click());
  ASSERT_EQ(m_web.specs.size(), 2u);
  EXPECT_EQ(RecordingWeb::Page(m_web.specs[0]), "getrand_qzx.php");
  EXPECT_EQ(m_web.specs[0].context, 4);  // the call-task page
  EXPECT_EQ(m_web.specs[1].context, 0);  // the agent's web console
  ASSERT_TRUE(ui.Control(L"setbtn").Click());
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTMainSetDlg"));
  ASSERT_TRUE(ui.Control(L"colorskinbtn").Click());
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTChangeSkinDlg"));
}

TEST_F(MainWindowTest, TheWebPageButtonsOpenTheirPagesWithTheTokenOfTheirReply) {
  std::vector<win32::testshell::ShellCall> shell;
  win32::testshell::SetShellRecorder([&shell](const win32::testshell::ShellCall& call) {
    shell.push_back(call);
    return true;
  });
  const std::wstring host = CZTConfig::GetInstance().GetWebHost();
  const std::wstring vendor = CZTConfig::GetInstance().GetVendorId();
  const std::wstring token = L"t+k/1=";  // base64-like: each of its characters must survive the query
  struct Case {
    const wchar_t* sender;
    int purpose;
    std::wstring url;
  };
  const Case cases[] = {
      {L"btn_support", 0,
       MakeForwardPageUrl(host, L"http://" + host + L"/NewAgent/login.php?vendor=" + vendor, token, L"agent01")},
      {nullptr, 2,  // customer management and the tickets: their buttons are not shown in this layout
       MakeForwardPageUrl(host, L"http://" + host + L"/vmt2016/agent/user.php?vendor=" + vendor, token, L"agent01")},
      {L"opt_callcenter", 4,
       MakeForwardPageUrl(host,
                          L"http://" + host + L"/vmt2016/agent/callTasks.php?aId=100200&sId=5001&userName=agent01",
                          token, L"agent01")},
      {nullptr, 5,
       L"http://" + host + L"/vmt2016/ztapi/AutoLogin.php?UserName=agent01&PassPhrase=t%2Bk%2F1%3D&url=" +
           UrlEncodeW(WStrToBase64(L"/vmt2016/agent/tickets.php?type=1"))},
  };
  UiWindow ui = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purpose);
    m_web.specs.clear();
    shell.clear();
    ZTWebResult reply;
    reply.context = c.purpose;
    if (c.sender) {
      ASSERT_TRUE(ui.Control(c.sender).Click());
      ASSERT_EQ(m_web.specs.size(), 1u);
      ASSERT_EQ(RecordingWeb::Page(m_web.specs[0]), "getrand_qzx.php");
      ASSERT_EQ(m_web.specs[0].context, c.purpose);
    }
    // A failed reply, or one without its token, opens nothing.
    m_window->OnGetRand(reply);
    reply.ok = true;
    m_window->OnGetRand(reply);
    EXPECT_TRUE(shell.empty());
    reply.items = {token};
    m_window->OnGetRand(reply);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_NE((shell[0].file + L" " + shell[0].parameters).find(c.url), std::wstring::npos)
        << utf::Utf8FromWide(shell[0].parameters);
  }
  // A purpose that opens no page (the chat list's and the dispatch window's tokens).
  shell.clear();
  for (int purpose : {3, 6, 7}) {
    ZTWebResult reply;
    reply.ok = true;
    reply.context = purpose;
    reply.items = {token};
    m_window->OnGetRand(reply);
  }
  EXPECT_TRUE(shell.empty());
  // The token never reaches the log.
  EXPECT_EQ(Log().find(L"t+k/1="), std::wstring::npos);
  win32::testshell::SetShellRecorder(nullptr);
}

TEST_F(MainWindowTest, PinButtonsFollowTheDefaultPageAndStoreItPerAccount) {
  UiWindow ui = Open(3);
  ASSERT_TRUE(ui.Control(L"opt_visit").Click());
  EXPECT_TRUE(ui.Control(L"btn_return").Visible());
  EXPECT_TRUE(ui.Control(L"btn_fix").Visible());
  EXPECT_FALSE(ui.Control(L"btn_cancel_fix").Visible());
  ASSERT_TRUE(ui.Control(L"btn_fix").Click());
  EXPECT_EQ(m_window->GetDefaultPage(), 7);
  EXPECT_NE(Config().find("[Account_3]"), std::string::npos);
  EXPECT_NE(Config().find("init_ui=7"), std::string::npos) << Config();
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"已设置当前页面为默认页面"), std::wstring::npos);
  EXPECT_FALSE(ui.Control(L"btn_fix").Visible());
  EXPECT_TRUE(ui.Control(L"btn_cancel_fix").Visible());
  box.Close();

  // Another page that can be pinned shows the pin, one that cannot hides all three.
  ASSERT_TRUE(ui.Control(L"opt_remote").Click());
  EXPECT_TRUE(ui.Control(L"btn_fix").Visible());
  EXPECT_FALSE(ui.Control(L"btn_cancel_fix").Visible());
  ASSERT_TRUE(ui.Control(L"opt_support").Click());
  for (const wchar_t* button : {L"btn_fix", L"btn_cancel_fix", L"btn_return"}) {
    EXPECT_FALSE(ui.Control(button).Visible()) << button;
  }
  ASSERT_TRUE(ui.Control(L"opt_visit").Click());
  EXPECT_TRUE(ui.Control(L"btn_cancel_fix").Visible());
  ASSERT_TRUE(ui.Control(L"btn_cancel_fix").Click());
  EXPECT_NE(Config().find("init_ui=0"), std::string::npos) << Config();
  EXPECT_TRUE(ui.Control(L"btn_fix").Visible());

  // The next start shows the stored page.
  m_window->CloseWindow(true);
  UiDriver::Pump();
  WriteConfig(Config().replace(Config().find("init_ui=0"), 9, "init_ui=7"));
  UiWindow again = Open(3);
  EXPECT_EQ(again.Control(L"switch").CurSel(), 7);
  EXPECT_TRUE(again.Control(L"btn_cancel_fix").Visible());
}

TEST_F(MainWindowTest, UnreadCounterUsesTheSmallOrTheLargeLabel) {
  struct Case {
    int count;
    bool small;
    bool large;
  };
  const Case cases[] = {{0, false, false}, {-3, false, false}, {9, true, false}, {10, false, true}, {250, false, true}};
  UiWindow ui = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    m_window->SetMessageCount(c.count);
    EXPECT_EQ(ui.Control(L"message_count").Visible(), c.small);
    EXPECT_EQ(ui.Control(L"message_count2").Visible(), c.large);
    if (c.small || c.large) {
      EXPECT_EQ(ui.Control(c.small ? L"message_count" : L"message_count2").Text(), std::to_wstring(c.count));
    }
  }
  m_window->SetMessageCount(12);
  m_window->HideMessageCounts();
  EXPECT_FALSE(ui.Control(L"message_count2").Visible());
}

TEST_F(MainWindowTest, TitleFollowsTheOemNameOrTheConfiguredTitle) {
  const std::wstring version = L" V" + GetAppVersion();
  WriteConfig("[OEM]\nfull_product_name=Blue Sea Support\n");
  UiWindow ui = Open();
  EXPECT_EQ(ui.Control(L"label_title").Text(), L"Blue Sea Support" + version);
  EXPECT_EQ(ui.Control(L"text_version").Text(), L"Blue Sea Support" + version);
  EXPECT_EQ(ui.Title(), L"Blue Sea Support" + version);
  m_window->CloseWindow(true);
  UiDriver::Pump();

  // Neither OEM data nor a configured title: the login window's default is written and shown.
  WriteConfig("");
  UiWindow plain = Open();
  EXPECT_EQ(plain.Control(L"label_title").Text(), L"托尔万服务管理平台" + version);
  EXPECT_EQ(CZTConfigIni().GetString(L"OEMInfo", L"title"), L"托尔万服务管理平台");
  // An OEM update from the server without a name keeps the labels.
  CZTOEM::GetInstance().SetWebItems({{L"short_product_name", L"x"}});
  EXPECT_EQ(plain.Control(L"label_title").Text(), L"托尔万服务管理平台" + version);
  CZTOEM::GetInstance().SetWebItems({{L"full_product_name", L"新名称"}});
  EXPECT_EQ(plain.Control(L"label_title").Text(), L"新名称" + version);
  CZTOEM::GetInstance().SetWebItems({});
}

TEST_F(MainWindowTest, DownloadLinksUseTheVendorNameUnlessTheOwnInstallationHasNoCompanyLogin) {
  WriteConfig("[main]\nWebHost=www.example.test\n[CustomVersion]\ncompany_loginname=acme\n");
  UiWindow ui = Open();
  EXPECT_EQ(ui.Control(L"edit_url1").RawText(), L"http://acme.www.example.test/xiazai");
  EXPECT_EQ(ui.Control(L"edit_url2").RawText(), L"http://acme.www.example.test/download.php");
  ASSERT_TRUE(ui.Control(L"btn_download").Click());
  ASSERT_TRUE(ui.Control(L"btn_copy2").Click());
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(data))), L"http://acme.www.example.test/download.php");
  GlobalUnlock(data);
  CloseClipboard();
}

TEST_F(MainWindowTest, BackgroundIndexComesFromThePictureName) {
  struct Case {
    std::wstring picture;
    int index;
  };
  Open();
  const Case cases[] = {{L"bg7.png", 7}, {L"bg0.png", 0}, {L"bg11.png", 11}, {L"noextension", 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture.begin(), c.picture.end()));
    m_window->OnSkinChanged(c.picture);
    EXPECT_EQ(m_window->GetBackgroundIndex(), c.index);
  }
  m_window->OnSkinChanged(L"C:\\app\\skin\\oem_bg.png");
  EXPECT_EQ(m_window->GetBackgroundIndex(), 0);
  // Skin 0 under an OEM vendor whose default picture is missing is the plain first picture.
  WriteConfig("[main]\nVendorId=300400\n[OEM]\nbg_skin_default=oem_bg.png\n");
  m_window->OnSkinChosen(0);
  EXPECT_EQ(CZTConfig::GetInstance().GetBkImage(), L"bg0.png");
  testing_support::WriteFile(AppFile("skin/oem_bg.png"), "png");
  m_window->OnSkinChosen(0);
  EXPECT_NE(CZTConfig::GetInstance().GetBkImage().find(L"oem_bg.png"), std::wstring::npos);
  m_window->OnSkinChosen(4);
  EXPECT_EQ(CZTConfig::GetInstance().GetBkImage(), L"bg4.png");
}

// The Alt key reaches the chat frame's window, which handles it; without a frame it is not taken.
TEST_F(MainWindowTest, ChangingTheScreenshotLetterFreesThePreviousHotKey) {
  WriteConfig("[HotKey]\ncut_screen=Q\n");
  Open();
  EXPECT_FALSE(m_window->RegisterScreenshotHotKey(L""));
  EXPECT_FALSE(win32::testkeyboard::PressHotKey(MOD_ALT, 'Q'));
  const HWND frame = CreateWindowExW(0, L"STATIC", L"会话窗口", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  m_owner.chatFrame = frame;
  ASSERT_TRUE(m_window->RegisterScreenshotHotKey(L""));
  ASSERT_TRUE(win32::testkeyboard::PressHotKey(MOD_ALT, 'Q'));
  MSG pressed{};
  ASSERT_TRUE(PeekMessageW(&pressed, frame, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
  EXPECT_EQ(pressed.lParam, MAKELPARAM(MOD_ALT, 'Q'));
  EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_ALT, 'Q'));  // taken by the frame
  ASSERT_TRUE(m_window->RegisterScreenshotHotKey(L"W"));
  EXPECT_EQ(CZTConfig::GetInstance().GetCutScreenHotKey(), L"W");
  EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_ALT, 'Q'));  // free again
  EXPECT_TRUE(UnregisterHotKey(nullptr, 1));
  // A letter someone else holds: false, and the letter stays stored.
  ASSERT_TRUE(RegisterHotKey(nullptr, 2, MOD_ALT, 'E'));
  EXPECT_FALSE(m_window->RegisterScreenshotHotKey(L"E"));
  EXPECT_EQ(CZTConfig::GetInstance().GetCutScreenHotKey(), L"E");
  EXPECT_TRUE(UnregisterHotKey(nullptr, 2));
  DestroyWindow(frame);
}

// The hub reaches the session list only through the window's interface: its calls must land in
// the window, not in the interface's empty defaults.
TEST_F(MainWindowTest, TheHubsSessionRowsAreFoundByTheirSocketIndex) {
  UiWindow ui = Open();
  CZTMainDlgInterface& hub = *m_window;
  hub.AddSessionListRow("123456789", L"张三", 4);
  hub.AddSessionListRow("987654321", L"李四", 65535);
  ASSERT_EQ(ui.Control(L"_session_list").Rows().size(), 2u);
  EXPECT_NE(ui.Control(L"_session_list").Rows()[0].find(L"123456789"), std::wstring::npos);
  EXPECT_NE(ui.Control(L"_session_list").Rows()[0].find(L"张三"), std::wstring::npos);
  hub.RemoveSessionListRow("123456789", 9);  // no row has it
  EXPECT_EQ(ui.Control(L"_session_list").Rows().size(), 2u);
  hub.RemoveSessionListRow("123456789", 4);
  ASSERT_EQ(ui.Control(L"_session_list").Rows().size(), 1u);
  EXPECT_NE(ui.Control(L"_session_list").Rows()[0].find(L"987654321"), std::wstring::npos);
}

TEST_F(MainWindowTest, QuestionTipNeedsAQuestion) {
  Open();
  EXPECT_FALSE(m_window->ShowQATip());
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));
}

// A refresh button of the contact lists stays disabled until its request's reply, failed or not.
TEST_F(MainWindowTest, AContactRefreshButtonComesBackWithItsReply) {
  struct Case {
    const wchar_t* button;
    int tab;
    const char* page;
    void (CZTMainDlg::*reply)(const ZTWebResult&);
  };
  const Case cases[] = {{L"opt_refresh", 1, "GetAllUserGroup.php", &CZTMainDlg::OnGetAllUserGroup},
                        {L"opt_refresh1", 0, "GetAllGroups.php", &CZTMainDlg::OnGetAllGroups}};
  UiWindow ui = Open();
  m_window->ShowPage(CZTMainDlg::kPageContacts);
  // The company tree's button waits for the answer to the window's first request.
  EXPECT_FALSE(ui.Control(L"opt_refresh").Enabled());
  m_window->OnGetAllUserGroup(Reply(false, {}));
  for (const Case& c : cases) {
    for (bool ok : {false, true}) {
      SCOPED_TRACE(std::string(c.page) + (ok ? " answered" : " failed"));
      static_cast<DuiLib::CTabLayoutUI*>(ui.Manager()->FindControl(L"switch_user"))->SelectItem(c.tab);
      const size_t before = m_web.Count(c.page);
      ASSERT_TRUE(ui.Control(c.button).Click());
      EXPECT_FALSE(ui.Control(c.button).Enabled());
      EXPECT_EQ(m_web.Count(c.page), before + 1);
      (m_window.get()->*c.reply)(Reply(ok, {}));
      EXPECT_TRUE(ui.Control(c.button).Enabled());
    }
  }
  // The first page of the company's contacts brings the button back only when it failed or is empty.
  static_cast<DuiLib::CTabLayoutUI*>(ui.Manager()->FindControl(L"switch_user"))->SelectItem(1);
  ASSERT_TRUE(ui.Control(L"opt_refresh").Click());
  ZTWebResult page = Reply(true, {L"row"});
  m_window->OnGetCompanyContacts(page);
  EXPECT_FALSE(ui.Control(L"opt_refresh").Enabled());
  page.items.clear();
  m_window->OnGetCompanyContacts(page);
  EXPECT_TRUE(ui.Control(L"opt_refresh").Enabled());
}

// The close button asks, or does what the agent asked to be remembered: the tray or the exit.
TEST_F(MainWindowTest, TheCloseButtonAsksOrAppliesTheRememberedChoice) {
  struct Case {
    const char* closeTip;
    const wchar_t* answer;  // the prompt's option clicked before OK; null: no prompt expected
    bool visibleAfter;
    bool exits;
  };
  const Case cases[] = {
      {"", L"radio_mini", false, false},
      {"", L"radio_exit", true, true},
      {"default=0\n", nullptr, false, false},
      {"default=1\n", nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closeTip);
    WriteConfig(std::string("[close_tip]\n") + c.closeTip);
    UiWindow ui = Open();
    m_window->SetVisible(true);
    m_owner.calls.clear();
    ASSERT_TRUE(ui.Control(L"closebtn").Click());
    UiDriver::Pump();
    UiWindow prompt = UiDriver::FindWindow(L"ZTClostTipDlg");
    ASSERT_EQ(prompt.Exists(), c.answer != nullptr);
    if (c.answer) {
      EXPECT_TRUE(ui.Visible()) << "the window waits for the answer";
      ASSERT_TRUE(prompt.Control(c.answer).Click());
      ASSERT_TRUE(prompt.Control(L"btn_ok").Click());
      UiDriver::Pump();
    }
    EXPECT_EQ(ui.Visible(), c.visibleAfter);
    EXPECT_EQ(std::count(m_owner.calls.begin(), m_owner.calls.end(), L"exit"), c.exits ? 1 : 0);
    m_window->CloseWindow(true);
    UiDriver::Pump();
  }
}

}  // namespace
}  // namespace main_test

namespace main_test {
namespace {

TEST_F(MainWindowTest, SkinPickerAndSettingsAreMadeOnceAndForgottenWhenTheyClose) {
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Control(L"colorskinbtn").Click());
  UiWindow picker = UiDriver::FindWindow(L"CZTChangeSkinDlg");
  ASSERT_TRUE(picker);
  ASSERT_TRUE(ui.Control(L"colorskinbtn").Click());  // the same picker again
  EXPECT_EQ(UiDriver::FindWindow(L"CZTChangeSkinDlg").hwnd(), picker.hwnd());
  // A picture chosen there is stored and becomes every window's background.
  ASSERT_TRUE(picker.Control(L"4").Click());
  EXPECT_EQ(CZTConfig::GetInstance().GetBkImage(), L"bg4.png");
  EXPECT_EQ(m_window->GetBackgroundIndex(), 4);
  ASSERT_TRUE(picker.Close());
  UiDriver::Pump();
  EXPECT_FALSE(picker.Exists());
  ASSERT_TRUE(ui.Control(L"colorskinbtn").Click());  // a new one after the close
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTChangeSkinDlg"));

  ASSERT_TRUE(ui.Control(L"setbtn").Click());
  UiWindow settings = UiDriver::FindWindow(L"CZTMainSetDlg");
  ASSERT_TRUE(settings);
  ASSERT_TRUE(settings.Control(L"closebtn").Click());
  UiDriver::Pump();
  EXPECT_FALSE(settings.Exists());
  ASSERT_TRUE(ui.Control(L"setbtn").Click());
  EXPECT_TRUE(UiDriver::FindWindow(L"CZTMainSetDlg"));
}

// The problem-type reply replaces the profile's list as a whole: the first line is no type, and a
// line of another shape is skipped; a failed reply keeps what the profile had.
TEST_F(MainWindowTest, TheProblemTypeReplyReplacesTheProfilesList) {
  Open();
  m_self->m_problemTypes = {{L"old", L"stale", L"0"}};
  m_window->OnGetProblemTypeInfo(Reply(false, {L"", L"1:" + WStrToBase64(L"网络") + L":0"}));
  ASSERT_EQ(m_self->m_problemTypes.size(), 1u);
  m_window->OnGetProblemTypeInfo(Reply(true, {L"1:" + WStrToBase64(L"header") + L":0",
                                              L"1:" + WStrToBase64(L"网络") + L":0", L"2:" + WStrToBase64(L"无线") + L":1",
                                              L"3:two:parts:four", L"4:short"}));
  ASSERT_EQ(m_self->m_problemTypes.size(), 2u);
  EXPECT_EQ(m_self->m_problemTypes[0].id, L"1");
  EXPECT_EQ(m_self->m_problemTypes[0].name, L"网络");
  EXPECT_EQ(m_self->m_problemTypes[0].parentId, L"0");
  EXPECT_EQ(m_self->m_problemTypes[1].name, L"无线");
  EXPECT_EQ(m_self->m_problemTypes[1].parentId, L"1");
}

// A failed knowledge-base entry is told in a box; the visitor-information replies go to the log.
TEST_F(MainWindowTest, KnowledgeBaseFailuresAreShownAndVisitorInfoRepliesLogged) {
  Open();
  m_window->OnCreateKnowledgeBase(Reply(true, {}));
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));
  m_window->OnCreateKnowledgeBase(Reply(false, {}));
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Control(L"text_message2").Text().find(L"生成知识库失败"), std::wstring::npos);
  box.Close();
  struct Case {
    bool ok;
    int type;
    std::vector<std::wstring> items;
    const wchar_t* logged;
  };
  const Case cases[] = {{false, 1, {L"no such visitor"}, L"visitor information not saved: no such visitor"},
                        {true, 1, {}, L"保存网页聊天用户信息成功"},
                        {true, 4, {L"a", L"b", L"c"}, L"获取网页聊天用户信息失败"}};
  for (const Case& c : cases) {
    ZTWebResult reply = Reply(c.ok, c.items);
    reply.context = c.type;
    m_window->OnSetVisitorInfo(reply);
    EXPECT_NE(Log().find(c.logged), std::wstring::npos) << WideToUtf8(c.logged);
  }
}

// The main window in the skin: the agent's name and avatar in the top bar, the navigation with
// the service hall chosen and the pages the agent has no right to greyed.
TEST_F(MainWindowTest, MainWindowIsDrawnAsItsGoldenPicture) {
  UiWindow ui = Open();
  const std::string golden = std::string(AGENTDESK_MAIN_TESTDATA) + "/main.png";
  EXPECT_EQ(dui_testing::CompareWithGolden(ui.hwnd(), golden), "");
  if (dui_testing::UpdatingGoldens()) return;
  ASSERT_TRUE(ui.Control(L"opt_support").Click());
  UiDriver::Pump();
  EXPECT_NE(dui_testing::CompareWithGolden(ui.hwnd(), golden, 0.0, 8).find("of the pixels differ"), std::string::npos);
}

}  // namespace
}  // namespace main_test
