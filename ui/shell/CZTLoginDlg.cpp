/*
 * Runs the sign-in window and, while it is hidden, the tray icon's clicks and menu. OnInitWindow
 * picks the way in: the SDK account, the account of a start link, a remembered account, or waiting
 * for the agent. The logins pass through StartLogin, which shows the busy page and calls the owner
 * to do the actual sign-in; ShowIdle or CancelLogin returns to the input page. Accounts lie in ini
 * sections numbered without gaps, and a position in the combo list equals the section number. The
 * window hides instead of closing until SetAllowClose(true).
 */
#include "ui/shell/CZTLoginDlg.h"

#include <json/json.h>

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <random>

#include "foundation/CZTConfig.h"
#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/file_helpers.h"
#include "foundation/json_text.h"
#include "foundation/registry_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/updater.h"
#include "foundation/window_helpers.h"
#include "ui/shell/CZTMenuDlg.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kMain = L"Main";
constexpr const wchar_t* kCurrentAccount = L"current_account";

std::wstring SlotSection(int slot) { return L"Account_" + std::to_wstring(slot); }

const CZTConfigIni& Ini() { return CZTConfig::GetInstance().GetIni(); }

}  // namespace

CZTLoginDlg::CZTLoginDlg(std::wstring& /*profileName*/, std::wstring& /*profileToken*/, CZTLoginDlgCallback* owner)
    : CZTWindowImplBase(false), m_owner(owner) {}

CZTLoginDlg::~CZTLoginDlg() = default;

// Reads Account_0, Account_1 and so on up to the first section without a name, so a gap hides the
// accounts after it.
std::vector<std::wstring> CZTLoginDlg::ReadAccountNames() {
  std::vector<std::wstring> names;
  for (int slot = 0;; ++slot) {
    std::wstring name = Ini().GetString(SlotSection(slot), L"name");
    if (name.empty()) break;
    names.push_back(std::move(name));
  }
  return names;
}

// Returns the section holding the name or, failing that, the first free one: with "a" in Account_0
// and "b" in Account_1, "b" gives 1 and "c" gives 2. A result therefore does not prove that the
// account is stored; a caller that needs to know compares the stored name, as OnOptionClick does.
int CZTLoginDlg::FindSlot(const std::wstring& name) {
  for (int slot = 0;; ++slot) {
    const std::wstring stored = Ini().GetString(SlotSection(slot), L"name");
    if (stored.empty() || stored == name) return slot;
  }
}

std::wstring CZTLoginDlg::Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

std::wstring CZTLoginDlg::NameText() { return m_name ? std::wstring(m_name->GetText()) : std::wstring(); }
std::wstring CZTLoginDlg::PasswordText() { return m_password ? std::wstring(m_password->GetText()) : std::wstring(); }

void CZTLoginDlg::OnInitWindow() {
  m_allowClose = false;
  SetWindowIcons(m_hWnd, true);
  m_accounts = FindControlAs<CComboUI>(L"combo_name", L"Combo");
  m_name = FindControlAs<CEditUI>(L"edit_name", L"Edit");
  m_password = FindControlAs<CEditUI>(L"edit_password", L"Edit");
  m_autoLogin = FindControlAs<COptionUI>(L"option_autologin", L"Option");
  m_savePassword = FindControlAs<COptionUI>(L"option_savelogin", L"Option");
  m_progress = FindControlAs<CProgressUI>(L"progress_login", L"Progress");
  m_pages = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  m_loginButton = FindControl(L"btn_login");
  m_cancelButton = FindControl(L"btn_cancel");
  if (!m_accounts) {
    WriteLog(L"login dialog without its account list", L"ui");
    return;
  }
  m_accounts->SetItemFont(3);
  if (m_loginButton) m_loginButton->SetVisible(true);
  if (m_cancelButton) m_cancelButton->SetVisible(false);

  if (CZTConfig::GetInstance().IsSdkMode()) {
    LoginWithSdkAccount();
    return;
  }

  for (const std::wstring& name : ReadAccountNames()) {
    auto* entry = new CListLabelElementUI;
    entry->SetText(name.c_str());
    m_accounts->Add(entry);
  }

  CZTStartupParam& start = CZTStartupParam::GetInstance();
  const std::wstring& action = start.GetAction();
  if (action == L"login" || action == L"remote") {
    if (!start.GetUserName().empty() && !start.GetPassword().empty()) {
      CZTConfig::GetInstance().SetSupportMode(L"plugin");
      StartLogin(start.GetUserName(), start.GetPassword());
      return;
    }
    // A link that asked for a login but lost its account on the way: say so and let the agent
    // sign in by hand.
    WriteLog(L"start link asks for a login without user name or token; waiting for the agent", L"login");
    if (CControlUI* tip = FindControl(L"text_tip")) {
      tip->SetText(Text(L"start_link_incomplete", L"启动链接中的账号信息不完整，请手动登录。").c_str());
    }
  } else {
    ShowRandomTip();
  }

  const int count = m_accounts->GetCount();
  if (count == 0) return;
  int current = Ini().GetInt(kMain, kCurrentAccount, 0);
  // A damaged or stale number selects the first account.
  if (current < 0 || current >= count) current = 0;
  m_accounts->SelectItem(current, false, false);
  // Fills the fields now, because the checks below read the password and the auto-login option.
  OnAccountSelected(current);
  // A customer in the link needs only a saved password to start the login; without a customer or a
  // password the auto-login option decides, except on a relogin, which waits for the agent.
  if (!start.GetCustomerId().empty() && !PasswordText().empty()) {
    StartLogin();
  } else if (!start.IsRelogin() && m_autoLogin && m_autoLogin->IsSelected()) {
    StartLogin();
  }
}

// Takes the account from a JSON object with "name" and "pwd". An absent value, broken JSON, a
// field that cannot become text and an empty field all end in the same published state 4, with no
// login started.
void CZTLoginDlg::LoginWithSdkAccount() {
  std::wstring name;
  std::wstring password;
  try {
    const std::string value = CZTConfig::GetInstance().GetExternalConfig().GetValue("SupportAccount");
    if (!value.empty()) {
      Json::Value account;
      Json::CharReaderBuilder builder;
      // Outside text: deep nesting would otherwise run the parser out of stack.
      builder["stackLimit"] = 64;
      std::string errors;
      if (!ParseOutsideJson(builder, value.data(), value.data() + value.size(), &account, &errors) || !account.isObject()) {
        throw std::runtime_error(errors);
      }
      name = AnsiToWide(account.get("name", "").asString());
      password = AnsiToWide(account.get("pwd", "").asString());
    }
  } catch (const std::exception&) {
    WriteLog(L"Use SDK, parse account info fail", L"login");
    // The name may already be set when reading the password throws, so both are cleared.
    name.clear();
    password.clear();
  }
  if (name.empty() || password.empty()) {
    CZTConfig::GetInstance().PublishState(4, L"invalid password");
    return;
  }
  // StartLogin without arguments reads these fields, so they are filled first.
  if (m_name) m_name->SetText(name.c_str());
  if (m_password) m_password->SetText(password.c_str());
  StartLogin();
}

// Starts the two timers that ShowIdle stops: one moves the progress bar, the other tells the owner
// once that the wait is over.
void CZTLoginDlg::ShowLoggingIn() {
  SetTimer(kProgressTimer, kProgressPeriod);
  SetTimer(kWaitTimer, kWaitPeriod);
  m_progressValue = 0;
  if (m_pages) m_pages->SelectItem(1);
  if (m_loginButton) m_loginButton->SetVisible(false);
  if (m_cancelButton) m_cancelButton->SetVisible(true);
}

// Each empty argument is replaced by its input field on its own, so a call without arguments uses
// what the agent typed. Empty fields are passed on as they are.
void CZTLoginDlg::StartLogin(const std::wstring& name, const std::wstring& password) {
  CZTConfig::GetInstance().PublishState(7, L"");
  // Shown before the owner is called, so that a ShowIdle made during OnLogin is not undone
  // afterwards.
  ShowLoggingIn();
  const std::wstring account = name.empty() ? NameText() : name;
  const std::wstring secret = password.empty() ? PasswordText() : password;
  if (m_owner) m_owner->OnLogin(account, secret);
}

// Undoes ShowLoggingIn. Both timers must stop, or the wait timer would still report to the owner
// after a cancelled login.
void CZTLoginDlg::ShowIdle() {
  KillTimer(kProgressTimer);
  KillTimer(kWaitTimer);
  if (m_progress) m_progress->SetValue(0);
  if (m_pages) m_pages->SelectItem(0);
  if (m_loginButton) m_loginButton->SetVisible(true);
  if (m_cancelButton) m_cancelButton->SetVisible(false);
}

void CZTLoginDlg::CancelLogin() {
  CZTConfig::GetInstance().PublishState(1, L"");
  if (m_owner) m_owner->OnCancelLogin(NameText());
  ShowIdle();
}

// Writes the fields to the account's section, reusing it for a known name and taking the first
// free one for a new name, and makes it the current account for the next start. Returns the
// section number.
int CZTLoginDlg::SaveAccount() {
  const std::wstring name = NameText();
  const int slot = FindSlot(name);
  const std::wstring section = SlotSection(slot);
  Ini().WriteInt(kMain, kCurrentAccount, slot);
  Ini().WriteString(section, L"name", name);
  if (m_savePassword && m_savePassword->IsSelected()) {
    Ini().WriteEncryptedString(section, L"password", PasswordText());
    Ini().WriteInt(section, L"save_password", 1);
  } else {
    // Overwrites a password saved earlier, so that none remains once the agent no longer wants it
    // kept.
    Ini().WriteString(section, L"password", L"");
    Ini().WriteInt(section, L"save_password", 0);
  }
  Ini().WriteInt(section, L"auto_login", m_autoLogin && m_autoLogin->IsSelected() ? 1 : 0);
  return slot;
}

void CZTLoginDlg::SetAllowClose(bool allow) {
  // The flag is set before Close, because OnClose checks it and would otherwise only hide the
  // window.
  m_allowClose = allow;
  if (!IsWindow(m_hWnd)) return;
  if (allow) {
    Close(1);
  } else {
    ShowWindow(false);
  }
}

void CZTLoginDlg::ClearMessageNotice() {
  if (!m_owner) return;
  m_owner->BringMainToFront();
  m_owner->SetMessageCount(0);
  m_owner->StopTrayFlash();
}

void CZTLoginDlg::OnAccountSelected(int slot) {
  // A list without a selection reports -1, which leaves the fields alone.
  if (!m_accounts || slot < 0 || slot >= m_accounts->GetCount()) return;
  const std::wstring section = SlotSection(slot);
  if (m_name) m_name->SetText(m_accounts->GetItemAt(slot)->GetText());
  // Auto-login is honoured only together with a saved password: save_password 0 with auto_login 1
  // shows both options off and auto-login disabled.
  if (Ini().GetInt(section, L"save_password", 0) == 1) {
    if (m_savePassword) m_savePassword->Selected(true, false);
    if (m_password) m_password->SetText(Ini().GetEncryptedString(section, L"password").c_str());
    if (m_autoLogin) {
      m_autoLogin->SetEnabled(true);
      m_autoLogin->Selected(Ini().GetInt(section, L"auto_login", 0) == 1, false);
    }
    return;
  }
  if (m_savePassword) m_savePassword->Selected(false, false);
  if (m_password) m_password->SetText(L"");
  if (m_autoLogin) {
    m_autoLogin->Selected(false, false);
    m_autoLogin->SetEnabled(false);
  }
}

void CZTLoginDlg::OnOptionClick(bool autoLogin) {
  // The click arrives before the option flips: the new state is the opposite of the current one.
  COptionUI* clicked = autoLogin ? m_autoLogin : m_savePassword;
  if (!clicked) return;
  const bool newState = !clicked->IsSelected();
  const std::wstring name = NameText();
  const int slot = FindSlot(name);
  const std::wstring section = SlotSection(slot);
  // FindSlot returns a free section for an unknown name, so the stored name is compared.
  const bool stored = !name.empty() && Ini().GetString(section, L"name") == name;
  // For an account not stored yet only the controls change; its settings reach the ini through
  // SaveAccount.
  if (!stored) {
    if (autoLogin || !m_autoLogin) return;
    if (!newState) m_autoLogin->Selected(false, false);
    m_autoLogin->SetEnabled(newState);
    return;
  }
  if (autoLogin) {
    Ini().WriteInt(section, L"auto_login", newState ? 1 : 0);
    SetAutoRun(newState);
    return;
  }
  Ini().WriteInt(section, L"save_password", newState ? 1 : 0);
  if (!m_autoLogin) return;
  if (!newState) {
    // The auto_login entry keeps its value, so switching password saving on again brings the
    // earlier choice back.
    m_autoLogin->Selected(false, false);
    m_autoLogin->SetEnabled(false);
  } else {
    m_autoLogin->SetEnabled(true);
    m_autoLogin->Selected(Ini().GetInt(section, L"auto_login", 0) == 1, false);
  }
}

void CZTLoginDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER) {
    if (msg.wParam == kProgressTimer) {
      // Counts from 0 to kProgressSteps - 1 and starts over; the bar shows activity, not how far
      // the login has come.
      m_progressValue = (m_progressValue + 1) % kProgressSteps;
      if (m_progress) m_progress->SetValue(m_progressValue);
    } else if (msg.wParam == kWaitTimer) {
      // Fires once per login. The timer is stopped after the call, so a login started inside it
      // would lose its wait timer too.
      if (m_owner) m_owner->OnLoginWaitOver(true);
      KillTimer(kWaitTimer);
    }
    return;
  }
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  auto is = [&name](const wchar_t* other) {
    const std::wstring expected = other;
    return std::equal(name.begin(), name.end(), expected.begin(), expected.end(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
  };
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (is(L"btn_language")) {
      POINT pt = msg.ptMouse;
      ClientToScreen(m_hWnd, &pt);
      if (m_owner) m_owner->ShowLanguageMenu(m_hWnd, pt.x, pt.y);
    } else if (is(L"btn_login")) {
      StartLogin();
    } else if (is(L"btn_cancel")) {
      CancelLogin();
      CZTStartupParam::GetInstance().SetCustomerId(L"");  // a later login serves no one from the link
    } else if (is(L"option_savelogin")) {
      OnOptionClick(false);
    } else if (is(L"option_autologin")) {
      OnOptionClick(true);
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && is(L"combo_name")) {
    if (m_accounts) OnAccountSelected(m_accounts->GetCurSel());
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && is(L"edit_name")) {
    // A typed name no longer stands for the selected entry, so the selection is dropped.
    if (m_accounts) m_accounts->SelectItem(-1, false, false);
  } else if (msg.sType == DUI_MSGTYPE_SETFOCUS && (is(L"edit_name") || is(L"edit_password"))) {
    if (auto* edit = static_cast<CEditUI*>(msg.pSender->GetInterface(L"Edit"))) edit->SetSelAll();
  }
}

LRESULT CZTLoginDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam != VK_RETURN) return FALSE;
  StartLogin();
  return TRUE;
}

LRESULT CZTLoginDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The hidden window keeps receiving the tray messages, which a destroyed one could not.
  if (!m_allowClose) {
    ShowWindow(false);
    bHandled = TRUE;
    return 0;
  }
  return CZTWindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

void CZTLoginDlg::OnFinalMessage(HWND hWnd) {
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (m_owner) m_owner->OnLoginDialogFinal(this);
}

LRESULT CZTLoginDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg != kTrayMessage) return CZTWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  const UINT mouse = LOWORD(lParam);
  if (mouse == WM_RBUTTONUP) {
    ShowTrayMenu();
    bHandled = TRUE;
  } else if (mouse == WM_LBUTTONUP && m_owner) {
    OnTrayLeftClick();
    bHandled = TRUE;
  }
  return 0;
}

// Needs a non-null owner, which HandleCustomMessage checks. A flashing icon while m_tunnelOnline
// is set brings the main window forward and ends the flashing; otherwise the QA tip is tried, and
// the main window opens when ShowQATip returns false.
void CZTLoginDlg::OnTrayLeftClick() {
  if (m_tunnelOnline && m_owner->IsTrayFlashing()) {
    m_owner->BringMainToFront();
    m_owner->StopTrayFlash();
    return;
  }
  if (!m_owner->ShowQATip()) m_owner->ShowMainWindow();
}

void CZTLoginDlg::ShowTrayMenu() {
  const std::vector<ZTMenuItemInfo> items = {
      {kMenuMainWindow, Text(L"menu_main_window", L"显示客服端主窗口")},
      {0, L""},
      {kMenuProductHome, Text(L"menu_product_home", L"登录产品服务主页")},
      {0, L""},
      {kMenuUpgrade, Text(L"menu_upgrade", L"软件升级")},
      {0, L""},
      {kMenuLogout, Text(L"menu_cancle", L"注销")},
      {kMenuViewLog, Text(L"view_log", L"查看日志")},
      {kMenuExit, Text(L"menu_exit", L"退出")},
  };
  SetForegroundWindow(m_hWnd);
  POINT pt{};
  GetCursorPos(&pt);
  auto* menu = new CZTMenuDlg(0, nullptr, this, true, false);
  menu->Popup(m_hWnd, pt.x, pt.y, kTrayMenuWidth, items, true);
}

void CZTLoginDlg::OnMenuItemClick(int, int itemId) {
  switch (itemId) {
    case kMenuMainWindow:
      if (m_owner) m_owner->ShowMainWindow();
      break;
    case kMenuProductHome:
      if (m_owner) m_owner->OpenProductHome();
      break;
    case kMenuUpgrade:
      StartUpdateCheckThread(m_hWnd);
      break;
    case kMenuLogout:
      if (m_owner) m_owner->OnLogout();
      break;
    case kMenuViewLog: {
      // Quoted: the program folder may hold blanks ("C:\Program Files\...").
      const std::wstring params = L"/select, \"" + GetModuleFolder() + L"log\"";
      // The /select switch opens the program folder with the log folder marked, rather than the
      // log folder itself.
      ShellExecuteW(nullptr, L"open", L"Explorer.exe", params.c_str(), nullptr, SW_SHOWDEFAULT);
      break;
    }
    case kMenuExit:
      if (m_owner) m_owner->OnExit();
      break;
    default:
      break;
  }
}

// Looks in the OEM values first, then, if allowed, in the ini's OEMInfo title, with the language
// text as its default. An empty result tells the callers to leave the title as it is.
std::wstring CZTLoginDlg::ProductName(bool fromWeb, bool allowIniFallback) {
  std::wstring name = CZTOEM::GetInstance().GetValue(L"full_product_name", L"", fromWeb);
  if (name.empty() && allowIniFallback) {
    name = Ini().GetString(L"OEMInfo", L"title", Text(L"title", L"托尔万服务管理平台"));
  }
  return name;
}

void CZTLoginDlg::OnLanguageChanged() {
  CZTWindowImplBase::OnLanguageChanged();
  if (!IsWindow(m_hWnd)) return;
  const std::wstring name = ProductName(false, true);
  if (name.empty()) return;
  const std::wstring title = name + L" V" + GetAppVersion();
  SetWindowTextW(m_hWnd, title.c_str());
  if (CControlUI* label = FindControl(L"label_title")) label->SetText(title.c_str());
}

void CZTLoginDlg::OnOEMInfoChanged(bool fromWeb) {
  // No fallback for a change from the web: an empty value there must not replace the shown name
  // with the local one.
  const std::wstring name = ProductName(fromWeb, !fromWeb);
  if (name.empty()) return;
  if (CControlUI* label = FindControl(L"label_title")) label->SetText((name + L" V" + GetAppVersion()).c_str());
}

// Shows one tip drawn from the Tips section of Language.ini, which is filled from the built-in
// texts when its count is missing or not positive. Tips already in the file are therefore kept,
// and the product name is fixed in them at the time of writing.
void CZTLoginDlg::ShowRandomTip() {
  CControlUI* tip = FindControl(L"text_tip");
  if (!tip) return;
  const std::wstring file = GetModuleFolder() + L"Language.ini";
  CZTConfigIni tips(file);
  std::wstring product = CZTOEM::GetInstance().GetValue(L"short_product_name", L"");
  if (product.empty()) product = Ini().GetString(L"OEMInfo", L"title_short", Text(L"title_short", L"托尔万"));
  if (tips.GetInt(L"Tips", L"count", 0) <= 0) {
    std::wstring last = Text(L"tip11", L"数据表明，使用了%s进行远程维护的公司，效率至少提高了23%%。");
    // The text carries one product placeholder and a doubled percent sign.
    const size_t at = last.find(L"%s");
    if (at != std::wstring::npos) last.replace(at, 2, product);
    // The search goes on after the kept sign, so "%%%%" becomes "%%" and not "%".
    for (size_t pos = last.find(L"%%"); pos != std::wstring::npos; pos = last.find(L"%%", pos + 1)) last.erase(pos, 1);
    const std::vector<std::wstring> builtIn = {
        Text(L"tip1_0", L"客户端没有人操作电脑，也可以使用") + product + Text(L"tip0_1", L"进行远程，只需要事先在客户端设置好密码。"),
        Text(L"tip2", L"一个客户一天之内，只能对同一个客服进行一次好评。"),
        Text(L"tip3", L"作为系统服务运行能够解决很多问题，比如重启电脑之后不再需要现场去人重新登录。"),
        Text(L"tip4", L"连不上某个ID的时候，可以先试试连其他ID是否可以，如果也连不上，重启一下客服端。"),
        product + Text(L"tip5", L"支持一个客服同时远程N个客户，也支持一个客户同时被N个客服远程。"),
        Text(L"tip6_0", L"客户端一直获取不到ID，可以检查一下网络环境，") + product + Text(L"tip6_1", L"需要开放UDP端口。"),
        Text(L"tip7", L"客服账号可以登录后台，但看到的内容与管理员账号不同，管理员账号的权限更大。"),
        Text(L"tip8", L"您既可以使用管理员账号登录管理后台，也可以直接用管理账号登录客服端进行远程服务。"),
        Text(L"tip9", L"客户列表是客服个人独享的，客服可以通过右键自建分组对ID进行管理；"),
        Text(L"tip10", L"客户在排队的时候，需要填写自己遇到的问题，客服在服务的过程中也可以修改，最后都会汇总到后台。"),
        last,
    };
    tips.WriteInt(L"Tips", L"count", static_cast<int>(builtIn.size()));
    for (size_t i = 0; i < builtIn.size(); ++i) tips.WriteString(L"Tips", std::to_wstring(i), builtIn[i]);
  }
  // Read back from the file: if the writing failed, the count is still 0 and the tip stays
  // unchanged.
  const int count = tips.GetInt(L"Tips", L"count", 0);
  if (count <= 0) return;
  std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  // The remainder keeps the index below the count: with 11 tips a draw of 25 gives 3.
  const int index = static_cast<int>(generator() % static_cast<unsigned>(count));
  tip->SetText(tips.GetString(L"Tips", std::to_wstring(index)).c_str());
}
