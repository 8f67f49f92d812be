// The login dialog: account slots, the option rules, login and cancel, start links and the tray.
#include <gtest/gtest.h>

#include "foundation/CZTConfigIni.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/encoding_helpers.h"
#include "shell_fixture.h"
#include "ui/shell/CZTLoginDlg.h"

namespace shell_test {
namespace {

// Runs the login dialog against accounts kept in the config file, with an owner that notes the
// calls it gets as short strings in their order. A case writes the config first and then opens the
// dialog, because the accounts, an automatic login and a start link all take effect while it
// opens. It then works the controls by name and compares the noted calls, the fields and the
// stored slots. Callbacks with an empty body leave no trace, so the expected lists say nothing
// about them. Closing goes through the fixture, which also empties the list for the next case.
struct LoginOwner : CZTLoginDlgCallback {
  std::vector<std::wstring> calls;
  // The answers that IsTrayFlashing and ShowQATip give back; a case sets them before it sends the
  // tray click.
  bool flashing = false;
  bool qaTip = false;
  void OnLogin(const std::wstring& name, const std::wstring& password) override {
    calls.push_back(L"login " + name + L"/" + password);
  }
  void OnCancelLogin(const std::wstring& name) override { calls.push_back(L"cancel " + name); }
  void ShowLanguageMenu(HWND, int, int) override { calls.push_back(L"language"); }
  void OnLoginWaitOver(bool) override { calls.push_back(L"waitover"); }
  void OnLoginDialogFinal(CZTLoginDlg*) override { calls.push_back(L"final"); }
  void GetTrayIconRect(RECT& rect) override { rect = RECT{}; }
  void OnTrayMouseLeave() override {}
  void CloseQATip() override {}
  bool ShowQATip() override {
    calls.push_back(L"qatip");
    return qaTip;
  }
  void ShowMainWindow() override { calls.push_back(L"main"); }
  void OpenProductHome() override { calls.push_back(L"home"); }
  void OnLogout() override { calls.push_back(L"logout"); }
  void OnExit() override { calls.push_back(L"exit"); }
  void SetTrayIconState(bool) override {}
  void StartTrayFlash() override {}
  void StopTrayFlash() override { calls.push_back(L"stopflash"); }
  bool IsTrayFlashing() override { return flashing; }
  void BringMainToFront() override { calls.push_back(L"front"); }
  void EnableAskOption() override {}
  void SetMessageCount(int count) override { calls.push_back(L"count " + std::to_wstring(count)); }
  void HideMessageCounts() override {}
};

// Slots are seeded and checked through the config singleton, so an enciphered password is written
// and read by a matching pair of calls.
const CZTConfigIni& Ini() { return CZTConfig::GetInstance().GetIni(); }

class LoginTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // CZTStartupParam is a singleton and outlasts a single test, so a link parsed by one test
    // would still be there when the next one opens its dialog.
    CZTStartupParam::GetInstance().ParseStartUrl(L"zidevereve://none=1");  // no link of an earlier test
  }
  void TearDown() override {
    // The dialog goes before the base fixture is taken down, the reverse of the order in which
    // they came up.
    CloseDialog();
    ShellTest::TearDown();
  }

  // As the controller ends the run: closing allowed, then the dialog deleted.
  void CloseDialog() {
    // With no dialog open there is nothing to do, so TearDown can follow a test that has already
    // closed its own.
    if (!m_dialog) return;
    m_dialog->SetAllowClose(true);
    // The window must finish closing while its object still exists; deleting first would leave a
    // window without the object behind it.
    UiDriver::Pump();
    delete m_dialog;
    m_dialog = nullptr;
    // Cleared last, because the closing itself makes the owner note "final", which would otherwise
    // show up in the next case.
    m_owner.calls.clear();
  }

  // The fixture keeps the dialog in m_dialog and the caller gets only a wrapper for its window.
  // Call CloseDialog before opening again, or the earlier pointer is lost. The pump delivers what
  // opening has queued, so an automatic login is already in m_owner.calls on return.
  UiWindow Open() {
    m_dialog = new CZTLoginDlg(m_profileName, m_profileToken, &m_owner);
    m_dialog->CreateWithStyle(nullptr, L"");
    m_dialog->ShowWindow();
    UiDriver::Pump();
    return UiWindow(m_dialog->GetHWND());
  }

  // Accounts as earlier logins stored them: name, password (empty: not remembered), auto login.
  struct Account {
    const wchar_t* name;
    const wchar_t* password;
    int autoLogin;
  };
  void StoreAccounts(const std::vector<Account>& accounts, const std::string& extra = "") {
    std::string text = extra;
    // The raw text goes in first and the slots are added to it afterwards, so a [Main] section
    // from extra and the accounts end up in the same config.
    WriteConfig(text);
    for (size_t i = 0; i < accounts.size(); ++i) {
      const std::wstring section = L"Account_" + std::to_wstring(i);
      Ini().WriteString(section, L"name", accounts[i].name);
      // An empty password leaves the key out and sets save_password to 0, but auto_login is
      // written as given. That allows a slot that asks for auto login without having a password.
      const bool save = accounts[i].password[0] != 0;
      if (save) Ini().WriteEncryptedString(section, L"password", accounts[i].password);
      Ini().WriteInt(section, L"save_password", save ? 1 : 0);
      Ini().WriteInt(section, L"auto_login", accounts[i].autoLogin);
    }
  }

  // Passed to each new dialog together with the token below; both stay empty in all of these
  // tests.
  std::wstring m_profileName;
  std::wstring m_profileToken;
  LoginOwner m_owner;
  CZTLoginDlg* m_dialog = nullptr;
};

TEST_F(LoginTest, TheCurrentAccountIsSelectedAndFillsTheFields) {
  struct Case {
    const char* current;  // [Main] current_account as written, null: absent
    const wchar_t* name;
    const wchar_t* password;
    bool save, autoLogin, autoEnabled;
  };
  // bert's slot holds auto_login=1, but without a remembered password the option is neither
  // selected nor enabled and no login starts. An index of 7 or -3, or the word "two", falls back
  // to slot 0, which is anna.
  const Case cases[] = {
      {nullptr, L"anna", L"pw-anna", true, false, true},
      {"1", L"bert", L"", false, false, false},
      {"2", L"carl", L"pw-carl", true, true, true},
      {"7", L"anna", L"pw-anna", true, false, true},   // beyond the list
      {"-3", L"anna", L"pw-anna", true, false, true},  // damaged
      {"two", L"anna", L"pw-anna", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current ? c.current : "absent");
    std::string extra = c.current ? std::string("[Main]\ncurrent_account=") + c.current + "\n" : "";
    StoreAccounts({{L"anna", L"pw-anna", 0}, {L"bert", L"", 1}, {L"carl", L"pw-carl", 1}}, extra);
    UiWindow ui = Open();
    EXPECT_EQ(ui.Control(L"combo_name").Rows(), (std::vector<std::wstring>{L"anna", L"bert", L"carl"}));
    EXPECT_EQ(ui.Control(L"edit_name").RawText(), c.name);
    EXPECT_EQ(ui.Control(L"edit_password").RawText(), c.password);
    EXPECT_EQ(ui.Control(L"option_savelogin").Selected(), c.save);
    EXPECT_EQ(ui.Control(L"option_autologin").Selected(), c.autoLogin);
    EXPECT_EQ(ui.Control(L"option_autologin").Enabled(), c.autoEnabled);
    // An account that logs in automatically does so at once.
    if (c.autoLogin) {
      EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{std::wstring(L"login ") + c.name + L"/" + c.password}));
      // carl's row has already started a login while opening. It is ended here before the test
      // goes on to choose an account by hand.
      m_dialog->CancelLogin();
    } else {
      EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{});
    }
    // The user's own choice fills the fields the same way.
    ASSERT_TRUE(ui.Control(L"combo_name").Select(2));
    EXPECT_EQ(ui.Control(L"edit_name").RawText(), L"carl");
    EXPECT_EQ(ui.Control(L"edit_password").RawText(), L"pw-carl");
    EXPECT_TRUE(ui.Control(L"option_autologin").Selected());
    CloseDialog();
  }
}

TEST_F(LoginTest, AutoLoginShowsTheProgressPage) {
  StoreAccounts({{L"anna", L"pw-anna", 1}});
  UiWindow ui = Open();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"login anna/pw-anna"}));
  // Page 1 of the switch holds the progress and btn_cancel, page 0 the fields and btn_login.
  EXPECT_EQ(ui.Control(L"switch").CurSel(), 1);
  EXPECT_FALSE(ui.Control(L"btn_login").Visible());
  EXPECT_TRUE(ui.Control(L"btn_cancel").Visible());
}

TEST_F(LoginTest, OptionRulesFollowTheStoredSlot) {
  struct Case {
    const wchar_t* typed;   // the name in the field when the option is clicked
    const wchar_t* option;
    // auto_login in the clicked account's slot before the dialog opens; the other account gets 0.
    int storedAutoLogin;
    // After the click: the slot's values (-1: not written) and the auto-login option.
    int savePassword, autoLogin;
    bool autoSelected, autoEnabled;
  };
  // In the first row anna's slot goes from save_password 1 to 0 while auto_login stays 1, although
  // the option on screen is cleared and disabled. The third row shows what the kept value is for:
  // when bert turns remembering on, the stored 1 selects auto login again, while a stored 0 only
  // enables the option.
  const Case cases[] = {
      // anna remembers her password: clearing it disables auto login, the password stays.
      {L"anna", L"option_savelogin", 1, 0, 1, false, false},
      {L"anna", L"option_autologin", 0, 1, 1, true, true},
      // bert does not: remembering brings back his stored auto-login choice.
      {L"bert", L"option_savelogin", 1, 1, 1, true, true},
      {L"bert", L"option_savelogin", 0, 1, 0, false, true},
      // a name never stored: only the auto-login option follows, nothing is written.
      {L"dora", L"option_savelogin", 0, -1, -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.typed) << " " << Utf8(c.option));
    const bool bert = std::wstring(c.typed) == L"bert";
    StoreAccounts({{L"anna", L"pw-anna", bert ? 0 : c.storedAutoLogin}, {L"bert", L"", bert ? c.storedAutoLogin : 0}},
                  std::string("[Main]\ncurrent_account=") + (bert ? "1" : "0") + "\n");
    UiWindow ui = Open();
    // Only the first row gets here with a call noted: anna has a password and auto_login=1. bert's
    // 1 starts nothing, as he has no stored password.
    if (!m_owner.calls.empty()) m_dialog->CancelLogin();  // an automatic login
    if (std::wstring(c.typed) == L"dora") {
      // anna is the account shown at this point. The option is set first and the name replaced
      // after it, so the click below falls on a name that has no slot.
      ASSERT_TRUE(ui.Control(L"option_savelogin").Select(0));
      ui.Control(L"edit_name").as<DuiLib::CEditUI>(L"Edit")->SetText(L"dora");
    }
    ASSERT_TRUE(ui.Control(c.option).Click());
    const int slot = bert ? 1 : 0;
    // With anna in slot 0 and bert in slot 1, a new name would take slot 2. Reading -1 there, the
    // default passed to GetInt, shows that the click created no slot for dora.
    const std::wstring section = std::wstring(L"Account_") + (std::wstring(c.typed) == L"dora" ? L"2" : std::to_wstring(slot));
    EXPECT_EQ(Ini().GetInt(section, L"save_password", -1), c.savePassword);
    EXPECT_EQ(Ini().GetInt(section, L"auto_login", -1), c.autoLogin);
    EXPECT_EQ(ui.Control(L"option_autologin").Selected(), c.autoSelected);
    EXPECT_EQ(ui.Control(L"option_autologin").Enabled(), c.autoEnabled);
    // Clearing the option leaves the enciphered password in the slot. It is SaveAccount that drops
    // it, as the next test shows.
    EXPECT_EQ(Ini().GetEncryptedString(L"Account_0", L"password"), L"pw-anna");
    CloseDialog();
  }
}

TEST_F(LoginTest, LoginCancelAndSaveKeepThePasswordEnciphered) {
  WriteConfig("");
  UiWindow ui = Open();
  EXPECT_TRUE(ui.Control(L"combo_name").Rows().empty());
  EXPECT_FALSE(ui.Control(L"text_tip").RawText().empty());
  ASSERT_TRUE(ui.Control(L"edit_name").Type(L"erik"));
  ASSERT_TRUE(ui.Control(L"edit_password").Type(L"s3cret"));
  ASSERT_TRUE(ui.Control(L"option_savelogin").Click());
  EXPECT_TRUE(ui.Control(L"option_autologin").Enabled());
  ASSERT_TRUE(ui.Control(L"btn_login").Click());
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"login erik/s3cret"}));
  // After 4990 ms the login is still the only call, and the next 20 ms carry the clock past 5000.
  // The further 10000 ms give a repeating timer room to fire again, so the count of one proves a
  // single report per login.
  UiDriver::Advance(4990);
  EXPECT_EQ(m_owner.calls.size(), 1u);
  UiDriver::Advance(20);
  UiDriver::Advance(10000);
  EXPECT_EQ(m_owner.calls.back(), L"waitover");
  EXPECT_EQ(std::count(m_owner.calls.begin(), m_owner.calls.end(), L"waitover"), 1);
  EXPECT_GT(ui.Control(L"progress_login").as<DuiLib::CProgressUI>(L"Progress")->GetValue(), 0);

  ASSERT_TRUE(ui.Control(L"btn_cancel").Click());
  EXPECT_EQ(m_owner.calls.back(), L"cancel erik");
  EXPECT_EQ(ui.Control(L"switch").CurSel(), 0);
  EXPECT_EQ(ui.Control(L"progress_login").as<DuiLib::CProgressUI>(L"Progress")->GetValue(), 0);
  EXPECT_TRUE(ui.Control(L"btn_login").Visible());
  // Nothing is stored until a login succeeds.
  EXPECT_TRUE(Ini().GetString(L"Account_0", L"name").empty());

  // Enter does the same as the login button. Cancelling left both fields filled, so the call is
  // the same as the first one.
  ASSERT_TRUE(ui.Key(VK_RETURN));
  EXPECT_EQ(m_owner.calls.back(), L"login erik/s3cret");
  // SaveAccount returns the index of the slot it used and makes that slot current_account. The
  // test calls it directly, in the place of a login that succeeded.
  EXPECT_EQ(m_dialog->SaveAccount(), 0);
  m_dialog->ShowIdle();
  const std::string stored = testing_support::ReadFile(AppFile("config.ini"));
  // The raw file must not contain the plain password, while GetEncryptedString below still returns
  // it; only both checks together show that it was stored enciphered.
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_EQ(Ini().GetEncryptedString(L"Account_0", L"password"), L"s3cret");
  EXPECT_EQ(Ini().GetInt(L"Account_0", L"save_password", -1), 1);
  EXPECT_EQ(Ini().GetInt(L"Main", L"current_account", -1), 0);

  // A second account takes the next slot; the first one again reuses its own, now forgetting the password.
  ui.Control(L"edit_name").as<DuiLib::CEditUI>(L"Edit")->SetText(L"fred");
  // fred is not stored yet and gets slot 1. erik is then found again by name, so the next save
  // returns 0 and moves current_account back from 1 to 0.
  EXPECT_EQ(m_dialog->SaveAccount(), 1);
  ui.Control(L"edit_name").as<DuiLib::CEditUI>(L"Edit")->SetText(L"erik");
  // The option is still on from the first login, so this click turns it off, and the save that
  // follows empties the stored password.
  ASSERT_TRUE(ui.Control(L"option_savelogin").Click());
  EXPECT_EQ(m_dialog->SaveAccount(), 0);
  EXPECT_TRUE(Ini().GetString(L"Account_0", L"password").empty());
  EXPECT_EQ(Ini().GetInt(L"Main", L"current_account", -1), 0);
  EXPECT_EQ(CZTLoginDlg::ReadAccountNames(), (std::vector<std::wstring>{L"erik", L"fred"}));
}

TEST_F(LoginTest, DamagedSlotsAndLongNamesLeaveTheDialogUsable) {
  // Far beyond the 64 characters the name field accepts by typing, yet a stored name of this
  // length is listed and saved again without being shortened.
  const std::string longName(300, 'x');
  struct Case {
    std::string config;
    std::vector<std::wstring> listed;
    const wchar_t* password;
    std::vector<std::wstring> afterSave;  // the names stored once the shown (or typed "zed") account signed in
  };
  // In the first row slot 0 is missing, so the list is empty even though Account_1 exists. Saving
  // zed fills slot 0 and closes the gap, and late, still in slot 1, is listed again. The third row
  // asks for auto login with save_password=x and must not start one.
  const Case cases[] = {
      // A gap ends the list: the slot behind it is not shown.
      {"[Account_1]\nname=late\n", {}, L"", {L"zed", L"late"}},
      // A password that is not in the enciphered form reads as empty.
      {"[Account_0]\nname=anna\npassword=not-hex!\nsave_password=1\n", {L"anna"}, L"", {L"anna"}},
      {"[Account_0]\nname=anna\npassword=ABCDEF\nsave_password=x\nauto_login=1\n", {L"anna"}, L"", {L"anna"}},
      {"[Account_0]\nname=" + longName + "\n", {std::wstring(300, L'x')}, L"", {std::wstring(300, L'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    WriteConfig(c.config);
    UiWindow ui = Open();
    EXPECT_EQ(ui.Control(L"combo_name").Rows(), c.listed);
    EXPECT_EQ(ui.Control(L"edit_password").RawText(), c.password);
    EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{});
    // Saving the account shown reuses its slot rather than adding a copy.
    if (c.listed.empty()) ui.Control(L"edit_name").as<DuiLib::CEditUI>(L"Edit")->SetText(L"zed");
    EXPECT_EQ(m_dialog->SaveAccount(), 0);
    EXPECT_EQ(CZTLoginDlg::ReadAccountNames(), c.afterSave);
    CloseDialog();
  }
  // A typed name is held to the field's limit.
  WriteConfig("");
  UiWindow ui = Open();
  // Of 200 typed characters 64 remain, and the login carries exactly those. With no password
  // entered, the noted call ends in the slash.
  ASSERT_TRUE(ui.Control(L"edit_name").Type(std::wstring(200, L'n')));
  EXPECT_EQ(ui.Control(L"edit_name").RawText(), std::wstring(64, L'n'));
  ASSERT_TRUE(ui.Control(L"btn_login").Click());
  EXPECT_EQ(m_owner.calls.back(), L"login " + std::wstring(64, L'n') + L"/");
}

TEST_F(LoginTest, StartLinks) {
  struct Case {
    std::string imparam;  // the JSON, or text that is no base64 at all
    bool base64;
    const wchar_t* login;  // the login it starts, null: none
    bool notice;           // the incomplete-link notice in the tip
  };
  // Both "login" and "remote" sign in with the token in the place of the password; "connect" does
  // not. A missing name or token brings the notice into the tip, while cut-off JSON and text that
  // is no base64 start no login and bring no notice.
  const Case cases[] = {
      {R"({"username":"gina","usertoken":"tok","action":"login"})", true, L"login gina/tok", false},
      {R"({"username":"gina","usertoken":"tok","action":"remote"})", true, L"login gina/tok", false},
      {R"({"username":"gina","usertoken":"tok","action":"connect"})", true, nullptr, false},
      {R"({"username":"gina","action":"login"})", true, nullptr, true},
      {R"({"usertoken":"tok","action":"login"})", true, nullptr, true},
      {R"({"username":"gina","usertoken":)", true, nullptr, false},
      {"%%%not base64", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imparam);
    WriteConfig("");
    const std::string param = c.base64 ? Base64Encode(c.imparam) : c.imparam;
    // The link has to be parsed before Open, because the dialog acts on it while opening. Widening
    // byte by byte is enough here, as base64 and the damaged sample are plain ASCII.
    CZTStartupParam::GetInstance().ParseStartUrl(L"zidevereve://user_unique_id=f1&imparam=" +
                                                  std::wstring(param.begin(), param.end()));
    UiWindow ui = Open();
    if (c.login) {
      EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{c.login}));
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 1);
    } else {
      EXPECT_TRUE(m_owner.calls.empty());
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 0);
      EXPECT_EQ(ui.Control(L"text_tip").RawText().find(L"启动链接") != std::wstring::npos, c.notice);
      // The agent can still sign in by hand, and nothing was stored on the way.
      EXPECT_TRUE(ui.Control(L"edit_name").Type(L"hank"));
      EXPECT_TRUE(ui.Control(L"btn_login").Click());
      EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"login hank/"}));
    }
    // Holds for the rows that did log in as well: a link's account reaches no slot just by
    // starting a login.
    EXPECT_TRUE(Ini().GetString(L"Account_0", L"name").empty());
    CloseDialog();
  }
}

TEST_F(LoginTest, TrayClicksAndMenu) {
  WriteConfig("");
  UiWindow ui = Open();
  const HWND hwnd = ui.hwnd();
  struct Case {
    bool online, flashing, qaTip;
    std::vector<std::wstring> calls;
  };
  // Online with a flashing icon, the click goes straight to the main window and stops the
  // flashing. Offline, the flashing does not count: the owner is asked for the tip and, as it
  // answers false, the main window is shown. In the last row the tip was shown, so the click ends
  // there.
  const Case cases[] = {
      {true, true, false, {L"front", L"stopflash"}},
      {false, true, false, {L"qatip", L"main"}},
      {true, false, true, {L"qatip"}},
  };
  for (const Case& c : cases) {
    // One dialog serves all the rows, so the noted calls are cleared and every flag is set again
    // for each of them.
    m_owner.calls.clear();
    m_dialog->SetTunnelOnline(c.online);
    m_owner.flashing = c.flashing;
    m_owner.qaTip = c.qaTip;
    // A tray callback carries the icon id in wParam and the mouse message in lParam.
    UiDriver::Deliver(hwnd, CZTLoginDlg::kTrayMessage, CZTLoginDlg::kTrayIconId, WM_LBUTTONUP);
    UiDriver::Pump();
    EXPECT_EQ(m_owner.calls, c.calls);
  }

  m_owner.calls.clear();
  UiDriver::Deliver(hwnd, CZTLoginDlg::kTrayMessage, CZTLoginDlg::kTrayIconId, WM_RBUTTONUP);
  UiDriver::Pump();
  UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
  ASSERT_TRUE(menu);
  auto* list = menu.Control(L"_list_menu").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 9);  // six entries, three separators
  // Separators count as rows, so the last of the nine, at index 8, is the exit entry.
  ASSERT_TRUE(UiControl(list->GetItemAt(8), menu.hwnd()).Click());
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"exit"}));
  m_owner.calls.clear();
  // Viewing the log launches Explorer, which m_shell notes. The owner is not involved: the list
  // compared below, cleared just before this call, holds only the four calls of the loop.
  m_dialog->OnMenuItemClick(0, CZTLoginDlg::kMenuViewLog);
  ASSERT_EQ(m_shell.size(), 1u);
  EXPECT_EQ(m_shell[0].file, L"Explorer.exe");
  EXPECT_EQ(m_shell[0].parameters, L"/select, \"C:\\app\\log\"");
  for (int id : {0, 1, 4, 6}) m_dialog->OnMenuItemClick(0, id);
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"main", L"home", L"logout", L"exit"}));

  // Closing only hides the window until the owner allows it.
  m_owner.calls.clear();
  ASSERT_TRUE(ui.Close());
  EXPECT_TRUE(ui.Exists());
  EXPECT_FALSE(ui.Visible());
  // The earlier close request only hid the window. Allowing the close now ends it without a second
  // request, and "final" is the one call this leaves.
  m_dialog->SetAllowClose(true);
  UiDriver::Pump();
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"final"}));
  delete m_dialog;
  // Set to null so that CloseDialog in TearDown returns at once instead of deleting the dialog a
  // second time.
  m_dialog = nullptr;
}

TEST_F(LoginTest, TitleFromTheBrandingAndOwnerCalls) {
  struct Case {
    std::string config;
    std::wstring product;
  };
  // With neither key set the default name is used. [OEMInfo] title replaces it, and [OEM]
  // full_product_name wins over both, so the last row shows Brand and not Desk.
  const Case cases[] = {
      {"", L"托尔万服务管理平台"},
      {"[OEMInfo]\ntitle=Desk\n", L"Desk"},
      {"[OEM]\nfull_product_name=Brand\n[OEMInfo]\ntitle=Desk\n", L"Brand"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.config);
    UiWindow ui = Open();
    const std::wstring title = c.product + L" V" + GetAppVersion();
    EXPECT_EQ(ui.Title(), title);
    EXPECT_EQ(ui.Control(L"label_title").RawText(), title);
    CloseDialog();
  }
  // The default title is written back for the next start.
  WriteConfig("");
  UiWindow ui = Open();
  EXPECT_EQ(Ini().GetString(L"OEMInfo", L"title"), L"托尔万服务管理平台");

  ASSERT_TRUE(ui.Control(L"btn_language").Click());
  // Leads to three calls in this order: main window to the front, count set to 0, flashing
  // stopped. The "language" before them comes from the button.
  m_dialog->ClearMessageNotice();
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"language", L"front", L"count 0", L"stopflash"}));
}

// The login window in the skin: labels and prompts of the empty fields, the check marks, the tip
// inside the window; then the prompt gives way to a typed name.
TEST_F(LoginTest, LoginWindowIsDrawnAsItsGoldenPicture) {
  WriteConfig("");
  UiWindow ui = Open();
  // The fields and the tip get fixed texts, so the picture does not depend on what opening the
  // dialog put into them.
  ui.Control(L"edit_name").get()->SetText(L"");
  ui.Control(L"edit_password").get()->SetText(L"");
  ui.Control(L"text_tip").get()->SetText(L"一个客户一天之内，只能对同一个客服进行一次好评。");
  UiDriver::Pump();
  const std::string golden = std::string(AGENTDESK_SHELL_TESTDATA) + "/login.png";
  EXPECT_EQ(dui_testing::CompareWithGolden(ui.hwnd(), golden), "");
  // When the pictures are being rewritten the test stops here, since the state with a typed name
  // must not be held against the same file.
  if (dui_testing::UpdatingGoldens()) return;
  ui.Control(L"edit_name").get()->SetText(L"demo");
  UiDriver::Pump();
  // This comparison has to fail: it proves that a change as small as a name in place of the prompt
  // is noticed.
  EXPECT_NE(dui_testing::CompareWithGolden(ui.hwnd(), golden, 0.0, 8).find("of the pixels differ"), std::string::npos);
}

}  // namespace
}  // namespace shell_test
