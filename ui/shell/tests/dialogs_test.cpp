// The password dialog, close prompt, remote notice, version, settings and skin picker.
#include <gtest/gtest.h>

#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "shell_fixture.h"
#include "ui/shell/CZTChangeSkinDlg.h"
#include "ui/shell/CZTClostTipDlg.h"
#include "ui/shell/CZTInputPasswordDlg.h"
#include "ui/shell/CZTMainSetDlg.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/CZTRemoteNotifyDlg.h"
#include "ui/shell/CZTVersionDlg.h"

namespace shell_test {
namespace {

using namespace DuiLib;

// Stands in for the dialog's owner and records each callback, so a test can check what was
// reported and how often. The three strings of an entry are joined with "|" in the order session,
// password, customer, so one comparison covers the values and their places. A pointer in closed
// means the dialog has finished but the object still exists, and the test has to delete it.
struct PasswordOwner : CZTInputPasswordDlgCallback {
  std::vector<std::wstring> entered;
  int cancels = 0;
  std::vector<CZTInputPasswordDlg*> closed;
  void OnPasswordEntered(const std::wstring& session, const std::wstring& password, const std::wstring& customer) override {
    entered.push_back(session + L"|" + password + L"|" + customer);
  }
  void OnPasswordCancelled() override { ++cancels; }
  void OnPasswordDlgClosed(CZTInputPasswordDlg* dialog) override { closed.push_back(dialog); }
};

// Adds nothing to ShellTest; it only gives these tests a suite name of their own.
class DialogTest : public ShellTest {};

// Sessions are added one at a time, and a session named "Console" takes over the choice whether it
// comes first or last. Without one the first session stays chosen. The match is case-sensitive: in
// the last case "console" with id 5 does not displace id 3. The label is built as user(id), so
// user b with id 1 reads b(1).
TEST_F(DialogTest, TheConsoleSessionIsChosenWhereverItComes) {
  struct Session {
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* user;
  };
  struct Case {
    std::vector<Session> sessions;
    const wchar_t* chosen;
    const wchar_t* shown;
    // True when there is more than one session to choose from, which is when the session row
    // appears and the window gets taller.
    bool grows;
  };
  const Case cases[] = {
      {{{L"2", L"RDP-Tcp#3", L"a"}, {L"1", L"Console", L"b"}}, L"1", L"b(1)", true},
      {{{L"1", L"Console", L"b"}, {L"2", L"RDP-Tcp#3", L"a"}}, L"1", L"b(1)", true},
      {{{L"4", L"RDP-Tcp#1", L"c"}}, L"4", L"c(4)", false},
      {{{L"3", L"RDP-Tcp#1", L"c"}, {L"5", L"console", L"d"}}, L"3", L"c(3)", true},
  };
  for (const Case& c : cases) {
    PasswordOwner owner;
    auto* dialog = new CZTInputPasswordDlg(false, false, L"123456789", &owner);
    dialog->CreateWithStyle(nullptr, L"");
    dialog->FitToContent();
    UiWindow ui(dialog->GetHWND());
    // Measured after FitToContent and before any session is added, so the single-session case can
    // show that adding one leaves the height alone.
    const RECT before = ui.Rect();
    for (const Session& s : c.sessions) dialog->AddSession(L"PC", s.user, 0, s.name, s.id);
    EXPECT_EQ(dialog->GetChosenSessionId(), c.chosen);
    EXPECT_EQ(ui.Control(L"text_session").Text(), c.shown);
    EXPECT_EQ(ui.Control(L"hor_session").Visible(), c.grows);
    RECT rc = ui.Rect();
    if (c.grows) {
      EXPECT_EQ(rc.right - rc.left, 300);
      EXPECT_EQ(rc.bottom - rc.top, 250);
    } else {
      EXPECT_EQ(rc.bottom - rc.top, before.bottom - before.top);
    }
    // The chooser's answer: the same id or an unknown one changes nothing.
    dialog->OnSessionChosen(c.chosen);
    dialog->OnSessionChosen(L"99");
    EXPECT_EQ(ui.Control(L"text_session").Text(), c.shown);
    // Closing destroys the window but not the object for a dialog built with false, false, so the
    // delete below is needed and has to come after it.
    ui.Close();
    delete dialog;
  }
}

// Walks one dialog through Escape, which is ignored, Return with an empty field, which is refused,
// and a typed password, which is reported and closes the window. A second dialog, built with true,
// true, then covers cancelling.
TEST_F(DialogTest, PasswordKeysAndButtons) {
  PasswordOwner owner;
  auto* dialog = new CZTInputPasswordDlg(false, false, L"123456789", &owner);
  dialog->CreateWithStyle(nullptr, L"");
  dialog->FitToContent();
  dialog->AddSession(L"PC", L"b", 0, L"Console", L"1");
  dialog->ShowWindow();
  UiWindow ui(dialog->GetHWND());
  UiDriver::Advance(1000);  // the focus goes to the password once the dialog shows
  EXPECT_TRUE(ui.Control(L"edit_password").get()->IsFocused());
  ui.Key(VK_ESCAPE);
  EXPECT_TRUE(ui.Exists());
  ui.Key(VK_RETURN);  // no password yet: the message, and the dialog stays
  EXPECT_TRUE(ui.Exists());
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box.Exists());
  EXPECT_EQ(box.Control(L"text_message2").Text(), L"请输入密码");
  box.Close();
  ASSERT_TRUE(ui.Control(L"edit_password").Type(L"s3cret"));
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  // The 1 is the id given last to AddSession, and 123456789 is the constructor's third argument
  // handed back unchanged.
  EXPECT_EQ(owner.entered, std::vector<std::wstring>{L"1|s3cret|123456789"});
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(owner.closed.size(), 1u);
  delete dialog;

  // A separate owner keeps the first dialog's closed entry out of the checks on this one.
  PasswordOwner rebootOwner;
  auto* reboot = new CZTInputPasswordDlg(true, true, L"987654321", &rebootOwner);
  reboot->CreateWithStyle(nullptr, L"");
  UiWindow rebootUi(reboot->GetHWND());
  // Cancelling reports OnPasswordCancelled but not OnPasswordDlgClosed. The pointer is dangling
  // after this click, so the test must neither use nor delete it.
  ASSERT_TRUE(rebootUi.Control(L"closebtn").Click());
  EXPECT_EQ(rebootOwner.cancels, 1);
  EXPECT_TRUE(rebootOwner.closed.empty());  // it deleted itself
}

// Keeps the choices in order of arrival. 1 goes with radio_exit and 0 with radio_mini, as the
// cases further down show.
struct CloseOwner : CZTClostTipDlgCallback {
  std::vector<int> choices;
  void OnCloseChoice(int choice) override { choices.push_back(choice); }
};

// A stored default of 0 or 1 is reported before AskOrApply returns and no window appears. With an
// empty config the prompt opens, nothing is reported yet, and default=-1 is already written to the
// file while the prompt is still up.
TEST_F(DialogTest, TheClosePromptAsksOrAppliesTheRememberedChoice) {
  struct Case {
    const char* config;
    bool asks;
    std::vector<int> immediate;
  };
  const Case cases[] = {{"", true, {}}, {"[close_tip]\r\ndefault=1\r\n", false, {1}}, {"[close_tip]\r\ndefault=0\r\n", false, {0}}};
  for (const Case& c : cases) {
    WriteConfig(c.config);
    CloseOwner owner;
    CZTClostTipDlg::AskOrApply(nullptr, &owner);
    // This window class name has no leading C, unlike the message box's. The lookup goes by this
    // string, so it must match what the dialog registers.
    UiWindow ui = UiDriver::FindWindow(L"ZTClostTipDlg");
    EXPECT_EQ(ui.Exists(), c.asks) << c.config;
    EXPECT_EQ(owner.choices, c.immediate);
    if (c.asks) {
      EXPECT_NE(testing_support::ReadFile(AppFile("config.ini")).find("default=-1"), std::string::npos);
      ui.Close();
    }
  }
}

// The select key only sets which radio button starts out chosen; the answer is whatever is
// selected when btn_ok is clicked. In the third case select=1 preselects radio_exit, the click
// moves to radio_mini, and 0 is both reported and remembered.
TEST_F(DialogTest, TheClosePromptWritesOnlyWhenToldToRemember) {
  struct Case {
    const char* select;
    const wchar_t* click;  // null: leave the preselection
    bool remember;
    int choice;
  };
  const Case cases[] = {{"0", nullptr, false, 0}, {"1", nullptr, true, 1}, {"1", L"radio_mini", true, 0}};
  for (const Case& c : cases) {
    WriteConfig(std::string("[close_tip]\r\ndefault=-1\r\nselect=") + c.select + "\r\n");
    CloseOwner owner;
    CZTClostTipDlg::AskOrApply(nullptr, &owner);
    UiWindow ui = UiDriver::FindWindow(L"ZTClostTipDlg");
    ASSERT_TRUE(ui.Exists());
    EXPECT_EQ(ui.Control(L"radio_exit").Selected(), std::string(c.select) == "1");
    if (c.click) {
      ASSERT_TRUE(ui.Control(c.click).Click());
    }
    if (c.remember) {
      ASSERT_TRUE(ui.Control(L"option_neverremind").Select(1));
    }
    ASSERT_TRUE(ui.Control(L"btn_ok").Click());
    EXPECT_EQ(owner.choices, std::vector<int>{c.choice});
    // Without the tick the choice still reaches the owner, but the stored value stays at -1, so
    // the prompt would ask again next time.
    EXPECT_EQ(CZTClostTipDlg::RememberedChoice(), c.remember ? c.choice : -1);
    EXPECT_FALSE(ui.Exists());
  }
  // The last case left 0 remembered, which would be applied without a window. Writing -1 again
  // brings the prompt back so that its cancel button can be tested.
  WriteConfig("[close_tip]\r\ndefault=-1\r\n");
  CloseOwner owner;
  CZTClostTipDlg::AskOrApply(nullptr, &owner);
  ASSERT_TRUE(UiDriver::FindWindow(L"ZTClostTipDlg").Control(L"btn_cancel").Click());
  EXPECT_TRUE(owner.choices.empty());
}

struct RemoteOwner : CZTRemoteNotifyDlgCallback {
  int closes = 0;
  // Starts as true so that the check fails if the callback never runs.
  bool visibleAtClose = true;
  // Must be set before the notice is closed: IsWindowVisible on a null handle returns FALSE, and
  // the check for hiding first would then pass without testing anything.
  HWND window = nullptr;
  std::vector<CZTRemoteNotifyDlg*> finals;
  void OnRemoteNotifyClose() override {
    ++closes;
    visibleAtClose = IsWindowVisible(window) != FALSE;
  }
  void OnRemoteNotifyFinal(CZTRemoteNotifyDlg* dialog) override { finals.push_back(dialog); }
};

// Closing the notice hides it and moves it off screen instead of destroying it; a log line with
// its final state follows 1.5 s after the last hiding.
TEST_F(DialogTest, TheRemoteNoticeHidesAwayAndLogsTheLastHiding) {
  // The directory is iterated below, and directory_iterator throws if it does not exist.
  std::filesystem::create_directories(AppFile("log"));
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
  RemoteOwner owner;
  auto* notice = new CZTRemoteNotifyDlg(L"", &owner);
  notice->CreateWithStyle(nullptr, L"");
  owner.window = notice->GetHWND();
  UiWindow ui(notice->GetHWND());
  EXPECT_EQ(ui.Control(L"label_title").Text(), L"远程连接");  // an empty title keeps the skin's
  notice->SetTitle(L"客户 123456789");
  notice->ShowMessage(L"正在准备远程连接...");
  EXPECT_TRUE(ui.Visible());
  EXPECT_TRUE(ui.Control(L"gif_load").Visible());
  ASSERT_TRUE(ui.Control(L"btn_close").Click());
  EXPECT_EQ(owner.closes, 1);
  EXPECT_FALSE(owner.visibleAtClose);  // hidden before the owner hears of it
  EXPECT_EQ(ui.Rect().left, -1000);
  UiDriver::Advance(1000);
  notice->HideAway();  // restarts the 1.5 s
  // This is 2499 ms after the click but 1499 ms after HideAway. Had the wait not restarted, the
  // line would have been written 500 ms after HideAway and the next check would find it.
  UiDriver::Advance(1499);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(AppFile("log"))) log += testing_support::ReadFile(entry.path());
  std::wstring text = foundation_test::FromUtf16Le(log);
  EXPECT_EQ(text.find(L"remote connect dlg"), std::wstring::npos);
  UiDriver::Advance(1);
  // Every file is read again from its start, so the earlier contents have to go first.
  log.clear();
  for (const auto& entry : std::filesystem::directory_iterator(AppFile("log"))) log += testing_support::ReadFile(entry.path());
  text = foundation_test::FromUtf16Le(log);
  RECT rc = ui.Rect();
  // The position is logged as left, top, bottom, right, with bottom before right. Both come from
  // the window itself, so the test does not depend on the skin's size.
  std::wstring expected = L"remote connect dlg [客户 123456789] visible=0, pos=-1000,-1000," + std::to_wstring(rc.bottom) +
                          L"," + std::to_wstring(rc.right);
  EXPECT_NE(text.find(expected), std::wstring::npos) << Utf8(text);
  // Only destroying the window brings OnRemoteNotifyFinal. Exactly one entry is expected, so
  // neither the click nor HideAway may have sent it.
  DestroyWindow(notice->GetHWND());
  EXPECT_EQ(owner.finals, std::vector<CZTRemoteNotifyDlg*>{notice});
}

struct VersionOwner : CZTVersionDlgCallback {
  std::vector<CZTVersionDlg*> closed;
  void OnVersionDlgClosed(CZTVersionDlg* dialog) override { closed.push_back(dialog); }
};

// With no title in the config the dialog falls back to its built-in one, shows it followed by " V"
// and the version, and stores it under [OEMInfo].
TEST_F(DialogTest, TheVersionTitleIsWrittenToAnEmptyConfig) {
  WriteConfig("");
  VersionOwner owner;
  auto* dialog = new CZTVersionDlg(&owner);
  dialog->CreateWithStyle(nullptr, L"");
  UiWindow ui(dialog->GetHWND());
  EXPECT_EQ(ui.Control(L"label_version").Text(), L"托尔万服务管理平台 V" + GetAppVersion());
  EXPECT_NE(testing_support::ReadFile(AppFile("config.ini")).find("[OEMInfo]"), std::string::npos);
  EXPECT_EQ(CZTConfig::GetInstance().GetIni().GetString(L"OEMInfo", L"title"), L"托尔万服务管理平台");
  if (GetAppCopyright().find(L"Zanthe") == std::wstring::npos) {
    EXPECT_EQ(ui.Control(L"label_right").Text(), L"版权所有");
  } else {
    EXPECT_EQ(ui.Control(L"label_right").Text(), GetAppCopyright().substr(0, GetAppCopyright().find(L"Zanthe")));
  }
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  EXPECT_EQ(owner.closed, std::vector<CZTVersionDlg*>{dialog});
  delete dialog;
}

struct SettingsOwner : CZTMainSetDlgCallback {
  std::vector<std::wstring> saved;
  std::vector<std::wstring> hotKeys;
  std::vector<CZTMainSetDlg*> closed;
  // Flattens the settings into one string: six values without separators, then the maximum and the
  // tip after commas. The bools print as 0 or 1.
  void OnSettingsSaved(bool enter, int shake, bool chat, bool queue, bool urge, bool limit, int max,
                       const std::wstring& tip) override {
    saved.push_back(std::to_wstring(enter) + std::to_wstring(shake) + std::to_wstring(chat) + std::to_wstring(queue) +
                    std::to_wstring(urge) + std::to_wstring(limit) + L"," + std::to_wstring(max) + L"," + tip);
  }
  void OnHotKeyChanged(const std::wstring& key) override { hotKeys.push_back(key); }
  void OnModifyInfo() override {}
  void OnSettingsDlgClosed(CZTMainSetDlg* dialog) override { closed.push_back(dialog); }
};

// A single letter is accepted and converted to upper case, so b is reported as B. A equals the
// stored key and is accepted without a hot key callback. A digit or an empty field is refused,
// which keeps the dialog open and saves nothing.
TEST_F(DialogTest, SettingsValidateTheHotKeyAndStoreWhatChanged) {
  struct Case {
    const wchar_t* typed;  // the hot key field after clearing it
    bool accepted;
    std::vector<std::wstring> hotKeys;
  };
  const Case cases[] = {{L"b", true, {L"B"}}, {L"A", true, {}}, {L"1", false, {}}, {L"", false, {}}, {L"z", true, {L"Z"}}};
  for (const Case& c : cases) {
    // Written for each case so that all of them start from A; the case that types A again relies
    // on it.
    WriteConfig("[HotKey]\r\ncut_screen=A\r\n");
    SettingsOwner owner;
    auto* dialog = new CZTMainSetDlg(L"王小明", true, 5, false, true, false, true, 2, L"", &owner);
    dialog->CreateWithStyle(nullptr, L"");
    UiWindow ui(dialog->GetHWND());
    // A shake mode no option stands for: none selected, and it is stored as it was.
    EXPECT_FALSE(ui.Control(L"opt_none").Selected() || ui.Control(L"opt_all").Selected() ||
                 ui.Control(L"opt_self").Selected());
    // The config names no record path, so the dialog falls back to this folder, which exists by
    // the time it has been created.
    EXPECT_EQ(ui.Control(L"edit_record_path").Text(), L"C:\\app\\UserData");
    EXPECT_TRUE(std::filesystem::is_directory(AppFile("UserData")));
    ui.Control(L"edit_hotkey").get()->SetText(c.typed);
    ASSERT_TRUE(ui.Control(L"opt_chat_voice").Click());
    ASSERT_TRUE(ui.Control(L"opt_auto_record").Click());
    ASSERT_TRUE(ui.Control(L"btn_ok").Click());
    EXPECT_EQ(owner.hotKeys, c.hotKeys) << Utf8(c.typed);
    if (c.accepted) {
      // Read as enter 1, shake 5, chat 1, queue 1, urge 0, limit 1, then maximum 2 and an empty
      // tip. Chat was passed in as false and is 1 because of the click above.
      EXPECT_EQ(owner.saved, std::vector<std::wstring>{L"151101,2,"});
      EXPECT_FALSE(ui.Exists());
      EXPECT_EQ(CZTConfig::GetInstance().GetIni().GetString(L"Main", L"auto_record"), L"1");
      EXPECT_EQ(CZTConfig::GetInstance().GetIni().GetString(L"Main", L"record_path"), L"C:\\app\\UserData");
      EXPECT_EQ(owner.closed, std::vector<CZTMainSetDlg*>{dialog});
    } else {
      // The hot key check holds back the whole save: the two options clicked above are not
      // reported either.
      EXPECT_TRUE(owner.saved.empty());
      EXPECT_TRUE(ui.Exists());
      UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
      ASSERT_TRUE(box.Exists());
      EXPECT_EQ(box.Control(L"text_message2").Text(), L"截图快捷键只能设置英文字母");
      // The box is found by class name, and two refused cases follow each other, so each closes
      // its own.
      box.Close();
      ui.Close();
    }
    delete dialog;
  }
}

// The constructor is given the placeholder sentence itself as the tip. Focusing the field empties
// it, but text the user typed survives leaving the field and coming back.
TEST_F(DialogTest, TheTipPlaceholderEmptiesOnFocus) {
  SettingsOwner owner;
  auto* dialog = new CZTMainSetDlg(L"a", false, 1, false, false, false, false, 0, L"请输入超限提示，最长不得超过20字", &owner);
  dialog->CreateWithStyle(nullptr, L"");
  UiWindow ui(dialog->GetHWND());
  EXPECT_TRUE(ui.Control(L"opt_ctrl").Selected());
  EXPECT_TRUE(ui.Control(L"opt_all").Selected());
  ASSERT_TRUE(ui.Control(L"edit_headlinetip").Click());
  EXPECT_EQ(ui.Control(L"edit_headlinetip").RawText(), L"");
  ASSERT_TRUE(ui.Control(L"edit_headlinetip").Type(L"满了"));
  ASSERT_TRUE(ui.Control(L"edit_hotkey").Click());
  ASSERT_TRUE(ui.Control(L"edit_headlinetip").Click());
  EXPECT_EQ(ui.Control(L"edit_headlinetip").RawText(), L"满了");
  ASSERT_TRUE(ui.Control(L"combo_headline").Select(4));
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  // Enter 0 matches opt_ctrl and shake 1 matches opt_all; the 4 comes from the combo selection.
  EXPECT_EQ(owner.saved, std::vector<std::wstring>{L"010000,4,满了"});
  delete dialog;
}

struct SkinOwner : CZTChangeSkinDlgCallback {
  std::vector<int> chosen;
  std::vector<CZTChangeSkinDlg*> closed;
  void OnSkinChosen(int index) override { chosen.push_back(index); }
  void OnSkinDlgClosed(CZTChangeSkinDlg* dialog) override { closed.push_back(dialog); }
};

// Each thumbnail control is named after its index, and the index passed to the constructor starts
// out selected. Clicks are reported at once and leave the picker open, so several skins can be
// tried before it is closed.
TEST_F(DialogTest, TheSkinPickerShowsThumbnailsAndReportsEveryClick) {
  SkinOwner owner;
  auto* dialog = new CZTChangeSkinDlg(&owner, 3);
  dialog->CreateWithStyle(nullptr, L"");
  UiWindow ui(dialog->GetHWND());
  EXPECT_TRUE(ui.Control(L"3").Selected());
  EXPECT_EQ(ui.Control(L"0").Image(), L"bg0.png");
  // Unlike skin 0, which uses its whole file, this one shows only the 55 by 38 area at the top
  // left of the image.
  EXPECT_EQ(ui.Control(L"7").Image(), L"file='bg7.png' source='0,0,55,38'");
  ASSERT_TRUE(ui.Control(L"7").Click());
  ASSERT_TRUE(ui.Control(L"11").Click());
  // The extra parentheses are needed: the preprocessor would otherwise split the macro argument at
  // the comma inside the braces.
  EXPECT_EQ(owner.chosen, (std::vector<int>{7, 11}));
  EXPECT_TRUE(ui.Exists());
  ui.Close();
  EXPECT_EQ(owner.closed, std::vector<CZTChangeSkinDlg*>{dialog});
  delete dialog;
}

}  // namespace
}  // namespace shell_test

namespace shell_test {
namespace {

// The shipped language files name every window's texts by its skin file.
TEST_F(DialogTest, TheShippedLanguagesLabelTheWindows) {
  std::filesystem::create_directories(AppFile("language"));
  for (const char* language : {"Simplified", "Traditional"}) {
    ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {std::string("language/L_") + language + ".ini"}));
  }
  // Both languages share this text, so it cannot tell them apart; the message box after the loop
  // does that. Traditional has to stay last, because that check uses the language loaded by the
  // final pass.
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {{L"Simplified", L"不再提醒"}, {L"Traditional", L"不再提醒"}};
  for (const auto& [language, text] : expected) {
    // Loaded before the dialog is created, so the new window is labelled from this language.
    ASSERT_TRUE(CZTLanguage::GetInstance().LoadLanguage(language));
    auto* dialog = new CZTClostTipDlg(nullptr);
    dialog->CreateWithStyle(nullptr, L"");
    UiWindow ui(dialog->GetHWND());
    EXPECT_EQ(ui.Control(L"option_neverremind").Text(), text);
    EXPECT_FALSE(ui.Control(L"label_title").Text().empty());
    ui.Close();
  }
  // Traditional is still loaded here. The 2 passed as the fifth argument is the number of seconds
  // that appears in the expected text.
  auto* box = new CZTMessageBoxDlg(true, nullptr, L"x", false, 2, 0, nullptr);
  box->CreateWithStyle(nullptr, L"");
  EXPECT_EQ(UiWindow(box->GetHWND()).Control(L"text_timetip").Text(), L"（本視窗2秒鐘後自動消失）");
  UiWindow(box->GetHWND()).Close();
}

}  // namespace
}  // namespace shell_test
