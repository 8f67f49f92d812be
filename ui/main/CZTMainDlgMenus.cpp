// The main window's recent menu, the remote power-on of a customer's computer (its password
// check and the start of wakeagent), and the recent customers' reply.
#include <cwctype>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

constexpr int kRecentMenuWidth = 126;
constexpr size_t kMaxRouterIdChars = 64;

// A MAC address as the customer's program reports it: six pairs of hex digits, with ':' or
// '-' between them or nothing at all.
bool IsMacAddress(const std::wstring& text) {
  if (text.size() == 12) {
    for (wchar_t c : text) {
      if (!std::iswxdigit(static_cast<wint_t>(c))) return false;
    }
    return true;
  }
  if (text.size() != 17) return false;
  const wchar_t separator = text[2];
  if (separator != L':' && separator != L'-') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool atSeparator = i % 3 == 2;
    if (atSeparator ? text[i] != separator : !std::iswxdigit(static_cast<wint_t>(text[i]))) return false;
  }
  return true;
}

// A router id: letters, digits, '-', '_' and '.', never starting with '-' (which would read as
// an option).
bool IsRouterId(const std::wstring& text) {
  if (text.empty() || text.size() > kMaxRouterIdChars || text[0] == L'-') return false;
  for (wchar_t c : text) {
    const bool plain = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                       c == L'-' || c == L'_' || c == L'.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::wstring CZTMainDlg::PowerOnCheckValue(const std::wstring& password) {
  std::wstring text = password;
  if (!CBlowFishWrapper::GetInstance().EncryptWString(text)) return std::wstring();
  return WStrToHex(text);
}

void CZTMainDlg::ShowRecentMenu(int x, int y) {
  if (!m_userList || !m_profile) return;
  const bool canConnect = m_profile->m_rights.connectCustomers && !m_profile->m_rights.connectByIdBarred;
  const bool showDetail = !CZTOEM::GetInstance().GetValue(L"crm_user_url", L"").empty();
  std::vector<ZTMenuItemInfo> entries;
  std::vector<ZTMenuItemInfo> submenu;
  if (!m_userList->BuildRecentMenu(m_chatRecord, OwnAccount(), m_online, showDetail, entries, submenu, canConnect)) {
    return;
  }
  auto* menu = new CZTMenuDlg(kRecentMenu, nullptr, this, false, false);
  menu->Popup(m_hWnd, x, y, kRecentMenuWidth, entries, true);
}

void CZTMainDlg::ConnectSelectedRecent() {
  ZTCustomerInfo* customer = m_userList ? m_userList->GetSelectedRecent() : nullptr;
  if (!customer) return;
  SelectOption(L"opt_main", true);
  ShowPage(kPageRemote);
  CancelRunningConnect();
  const std::wstring text = customer->customerId + L" " + customer->companyName + L"(" + customer->computerName + L")";
  if (m_editId) m_editId->SetText(text.c_str());
  StartConnect(text, nullptr, false);
}

void CZTMainDlg::AddSelectedRecentToGroup(CZTGroup* target) {
  if (!target || !m_userList) return;
  ZTCustomerInfo* added = nullptr;
  std::wstring oldGroupId;
  if (!m_userList->AddRecentToGroup(target, added, oldGroupId)) return;
  if (oldGroupId.empty()) {
    CZTGroup* ungrouped = m_userList->GetUngroupedGroup();
    if (!ungrouped) return;
    oldGroupId = ungrouped->groupId;
  }
  AddUserToGroup(oldGroupId, target->groupId, added->customerId);
}

// ---- remote power-on ----

void CZTMainDlg::StartRemotePowerOn(bool fromRecent) {
  if (!m_userList) return;
  ZTCustomerInfo* customer = m_userList->FindActionCustomer(fromRecent, m_menuKind);
  if (!customer) return;
  m_pendingPowerOn.emplace(customer->customerId, customer->powerOnCheck);
  m_wakeMac = customer->macAddress;
  m_wakeRouter = customer->routerId;
  if (m_powerOnDlg) return;
  m_powerOnDlg = new CZTInputPasswordDlg(false, true, customer->customerId, this);
  m_powerOnDlg->CreateWithStyle(m_hWnd, L"");
  m_powerOnDlg->FitToContent();
  m_powerOnDlg->CenterWindow();
  m_powerOnDlg->ShowWindow(true);
}

void CZTMainDlg::OnPasswordEntered(const std::wstring&, const std::wstring& password, const std::wstring& customerId) {
  auto it = m_pendingPowerOn.find(customerId);
  if (it == m_pendingPowerOn.end()) return;
  // Neither the password nor the check value is ever written to the log.
  const std::wstring value = PowerOnCheckValue(password);
  if (value.empty() || value != it->second) {
    CreateMessageBox(Text(L"pwd_error", L"远程开机密码输入错误，无法远程开机！"), m_hWnd, nullptr, 0);
    return;
  }
  m_pendingPowerOn.erase(it);
  StartWakeAgent(m_wakeMac, m_wakeRouter);
}

bool CZTMainDlg::StartWakeAgent(const std::wstring& mac, const std::wstring& routerId) {
  // The two texts come from the web API's reply: only a real MAC address and router id go on,
  // each one argument of its own.
  if (!IsMacAddress(mac) || !IsRouterId(routerId)) {
    WriteLog(L"remote power-on: the customer's MAC address or router id is not one; wakeagent not started");
    return false;
  }
  const std::wstring program = GetModuleFolder() + L"wakeagent.exe";
  const std::wstring line = L"\"" + program + L"\" -m " + mac + L" -r " + routerId;
  WriteLog(line);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');
  if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    // Nothing is reported to the agent; wakeagent's own result is not read either.
    WriteLog(L"remote power-on: wakeagent cannot be started: " + std::to_wstring(GetLastError()));
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void CZTMainDlg::OnPasswordCancelled() {}

void CZTMainDlg::OnPasswordDlgClosed(CZTInputPasswordDlg* dialog) {
  if (dialog != m_powerOnDlg) return;
  m_powerOnDlg = nullptr;
  delete dialog;
}

// ---- recent customers ----

void CZTMainDlg::OnGetRecentContacts(const ZTWebResult& result) {
  if (IsWindow(m_hWnd) && m_userList) m_userList->OnRecentLoaded(result.ok, result.items);
}

void CZTMainDlg::OnCustomerSessionStarted(const std::string& peer) {
  if (IsWindow(m_hWnd) && m_userList) m_userList->OnCustomerConnected(AnsiToWide(peer));
}
