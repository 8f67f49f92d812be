// The connect-by-ID area of the main window: starting and cancelling a connect, the steps the
// hub reports, the time-outs, the recent IDs and their storage in config.ini, the list of
// matches while the agent types an ID, the connects a start link asks for, and the queue tip
// over the waiting list.
#include <cwctype>
#include <unordered_set>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/main/CZTMainDlg.h"

using namespace DuiLib;

namespace {

constexpr UINT kConnectProgressPeriod = 1000;
constexpr UINT kConnectTimeoutPeriod = 45000;
// A unit that ended before the customer was reached: the time-out fires at once.
constexpr UINT kImmediateTimeoutPeriod = 100;
constexpr UINT kCancelEnablePeriod = 10000;
constexpr int kProgressStart = 9;
constexpr int kProgressCreating = 40;
constexpr int kProgressWaiting = 90;
constexpr int kProgressConnected = 120;

// The ID search list: rows of 27 pixels, at most 252 pixels high.
constexpr int kSearchRowHeight = 27;
constexpr int kSearchListLimit = 250;
constexpr int kSearchListMaxHeight = 252;
constexpr RECT kHeaderPadding{5, 0, 10, 0};
constexpr RECT kEntryPadding{10, 0, 10, 0};

constexpr DWORD kQueueTipColour = 0xFF576069;

// No text the area writes comes near this: a longer stored entry was damaged or planted.
constexpr size_t kMaxRecentIdText = 256;

bool IsRemoteAction(const std::wstring& action) {
  std::wstring lower = action;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower == L"remote";
}

// The area stores only IDs that connected: letters and digits.
bool IsPlainId(const std::wstring& id) {
  for (wchar_t c : id) {
    if (!std::iswalnum(c)) return false;
  }
  return true;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// A match's row: the ID, then the names when there are any.
std::wstring SearchRowText(const std::wstring& customerId, const std::wstring& proxyId, const std::wstring& company,
                           const std::wstring& computer) {
  std::wstring text = proxyId.empty() ? customerId : proxyId + L"-" + customerId;
  const std::wstring description = company + L" " + computer;
  if (description.size() > 1) text += L" (" + description + L")";
  return text;
}

}  // namespace

// ---- the ID text ----

int CZTMainDlg::SplitIdText(const std::wstring& text, std::wstring& customerId, std::wstring& proxyId) {
  const std::wstring id = text.substr(0, text.find(L' '));
  const size_t dash = id.find(L'-');
  if (dash == std::wstring::npos) {
    customerId = id;
    return -1;
  }
  proxyId = id.substr(0, dash);
  customerId = id.substr(dash + 1);
  return 0;
}

// ---- starting and cancelling ----

bool CZTMainDlg::StartConnect(const std::wstring& text, ZTConnectUserInfo* record, bool flag) {
  m_acceptPending = false;
  if (!m_owner) return false;
  std::wstring customerId;
  std::wstring proxyId;
  SplitIdText(text, customerId, proxyId);
  if (!m_online) {
    KillTimer(kConnectProgressTimer);
    ShowConnectNotice(Text(L"self_offline", L"连接失败，你已离线！"), true);
    SetTimer(kConnectResetTimer, kConnectResetPeriod);
    return false;
  }
  m_pendingSocket = -1;
  uint16_t index = 0;
  // A refusal is the owner's to explain; the area stays as it is.
  if (!m_owner->ConnectById(customerId, proxyId, false, &index, record, flag)) return false;
  m_pendingSocket = index;
  m_connectTarget = customerId;
  m_connectProxy = proxyId;
  m_reached = false;
  if (m_connectButton) m_connectButton->SetEnabled(false);
  SetTimer(kConnectTimeoutTimer, kConnectTimeoutPeriod);
  if (m_cancelButton) {
    m_cancelButton->SetEnabled(false);
    SetTimer(kCancelEnableTimer, kCancelEnablePeriod);
  }
  if (m_progress && m_notify) {
    m_progressValue = kProgressStart;
    m_progress->SetValue(m_progressValue);
    m_notify->SetText(Text(L"check_online", L"正在检查双方是否在线").c_str());
    m_notify->SetVisible(true);
    if (m_notify2) m_notify2->SetVisible(false);
    SetTimer(kConnectProgressTimer, kConnectProgressPeriod);
  }
  return true;
}

void CZTMainDlg::CancelConnect(const std::wstring& text) {
  std::wstring customerId;
  std::wstring proxyId;
  SplitIdText(text, customerId, proxyId);
  if (m_pendingSocket >= 0 && (customerId != m_connectTarget || proxyId != m_connectProxy)) {
    // The ID field changed since the connect started: the running attempt is the one to end,
    // not a connection the field names.
    WriteLog(L"cancel of " + customerId + L" ends the running connect to " + m_connectTarget, L"ui");
    customerId = m_connectTarget;
    proxyId = m_connectProxy;
  }
  KillTimer(kConnectProgressTimer);
  ShowConnectNotice(Text(L"connect_cancel", L"连接失败，您取消了连接!"), true);
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
  // Without an attempt there is no connection of it to cancel; another connection to the same
  // customer must not be named by a made-up index.
  if (!m_owner || m_pendingSocket < 0) return;
  const auto socket = static_cast<uint16_t>(m_pendingSocket);
  // The attempt is over: the end of its unit is no longer a sign that the customer is offline.
  m_pendingSocket = -1;
  m_owner->CancelConnect(customerId, proxyId, socket);
}

void CZTMainDlg::CancelConnectById(const std::wstring& id) {
  if (!id.empty()) {
    CancelConnect(id);
  } else if (!m_connectTarget.empty()) {
    CancelConnect(m_connectTarget);
  } else {
    CancelConnect(EditIdText());
  }
}

bool CZTMainDlg::IsConnectRunning() {
  const bool barred = m_profile && m_profile->m_rights.connectByIdBarred;
  return m_connectButton && !barred && !m_connectButton->IsEnabled();
}

// ---- what the hub reports ----

void CZTMainDlg::SetAcceptPending() { m_acceptPending = true; }

void CZTMainDlg::ShowCreatingSession() {
  if (m_notify) {
    m_notify->SetText(Text(L"create_session", L"正在建立会话").c_str());
    m_notify->SetVisible(true);
  }
  if (m_notify2) m_notify2->SetVisible(false);
  if (m_lock1) m_lock1->SetBkImage(L"lock_enable.png");
  if (m_progress) {
    m_progressValue = kProgressCreating;
    m_progress->SetValue(m_progressValue);
  }
  SetTimer(kConnectProgressTimer, kConnectProgressPeriod);
}

void CZTMainDlg::ShowWaitConnect(const std::string& peer) { ShowWaitConnect(AnsiToWide(peer)); }

void CZTMainDlg::ShowWaitConnect(const std::wstring&) {
  if (!m_progress || !m_notify || !m_notify2) return;
  m_reached = true;
  m_progressValue = kProgressWaiting;
  m_progress->SetValue(m_progressValue);
  m_notify->SetText(Text(L"waiting_accept", L"正在等待对方接受连接").c_str());
  m_notify2->SetVisible(false);
  if (m_lock2) m_lock2->SetBkImage(L"lock_enable.png");
  SetTimer(kConnectProgressTimer, kConnectProgressPeriod);
}

void CZTMainDlg::OnConnectSucceeded(const std::wstring& customerId, const std::wstring& proxyId) {
  KillTimer(kConnectProgressTimer);
  m_progressValue = kProgressConnected;
  if (m_progress) m_progress->SetValue(m_progressValue);
  ShowConnectNotice(Text(L"connect_suceess", L"连接成功！"), false);
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
  // The attempt is over: the end of the session later is not its time-out.
  if (customerId == m_connectTarget) m_pendingSocket = -1;

  ZTRecentIdEntry entry;
  entry.customerId = customerId;
  entry.proxyId = proxyId;
  if (const ZTCustomerInfo* known = m_userList ? m_userList->FindCustomerInGroups(customerId) : nullptr) {
    entry.companyName = known->companyName;
    entry.computerName = known->computerName;
  }
  m_recentIds.insert(m_recentIds.begin(), entry);
  std::wstring typedId;
  std::wstring typedProxy;
  SplitIdText(EditIdText(), typedId, typedProxy);
  if ((typedId == customerId && typedProxy == proxyId) || (typedProxy.empty() && typedId == proxyId)) {
    if (m_editId) m_editId->SetText(entry.GetDisplayText().c_str());
  }
  // The customer's older entries go; the rest keep their order.
  for (auto it = m_recentIds.begin() + 1; it != m_recentIds.end();) {
    it = it->customerId == customerId ? m_recentIds.erase(it) : it + 1;
  }
  WriteRecentIds();
  RemoveWaitingCustomer(customerId, true);
}

void CZTMainDlg::WriteRecentIds() {
  if (m_comboId) m_comboId->RemoveAll();
  const std::wstring section = AccountSection();
  int position = 0;
  for (const ZTRecentIdEntry& entry : m_recentIds) {
    const std::wstring text = entry.GetDisplayText();
    m_ini.WriteString(section, L"uniqueid_" + std::to_wstring(position), text);
    if (m_comboId) {
      auto* row = new CListLabelElementUI;
      row->SetText(text.c_str());
      m_comboId->Add(row);
    }
    ++position;
  }
  // Entries dropped at loading leave stored values behind the list; the first empty value ends
  // the next loading, so they do not come back.
  const std::wstring next = L"uniqueid_" + std::to_wstring(position);
  if (!m_ini.GetString(section, next).empty()) m_ini.WriteString(section, next, L"");
}

void CZTMainDlg::OnConnectFailed() {
  KillTimer(kConnectProgressTimer);
  ShowConnectNotice(Text(L"connect_fail", L"连接失败，对方拒绝连接!"), true);
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
}

void CZTMainDlg::OnUnitEnded(const std::string& peer, uint16_t socketIndex) {
  if (m_pendingSocket < 0 || AnsiToWide(peer) != m_connectTarget ||
      socketIndex != static_cast<uint16_t>(m_pendingSocket)) {
    return;
  }
  if (m_acceptPending) {
    ResetConnectArea();
    return;
  }
  SetTimer(kConnectTimeoutTimer, kImmediateTimeoutPeriod);
}

// ---- the area's own notices and timers ----

void CZTMainDlg::ShowConnectNotice(const std::wstring& text, bool secondLine) {
  if (m_cancelButton) m_cancelButton->SetEnabled(false);
  if (m_notify) {
    m_notify->SetText(text.c_str());
    m_notify->SetVisible(true);
  }
  if (m_notify2) m_notify2->SetVisible(secondLine);
}

void CZTMainDlg::ResetConnectArea() {
  if (!IsWindow(m_hWnd)) return;
  for (UINT timer : {kConnectProgressTimer, kConnectResetTimer, kCancelEnableTimer, kConnectTimeoutTimer}) {
    KillTimer(timer);
  }
  const bool barred = m_profile && m_profile->m_rights.connectByIdBarred;
  if (m_connectButton) m_connectButton->SetEnabled(!barred);
  if (m_cancelButton) m_cancelButton->SetEnabled(false);
  m_progressValue = 0;
  if (m_progress) m_progress->SetValue(0);
  if (m_lock1 && m_lock2) {
    m_lock1->SetBkImage(L"lock_disable.png");
    m_lock2->SetBkImage(L"lock_disable.png");
  }
  if (m_notify) m_notify->SetVisible(false);
  if (m_notify2) m_notify2->SetVisible(false);
}

void CZTMainDlg::OnConnectProgressTick() {
  if (!m_online) {
    KillTimer(kConnectProgressTimer);
    ShowConnectNotice(Text(L"self_offline", L"连接失败，你已离线！"), true);
    SetTimer(kConnectResetTimer, kConnectResetPeriod);
    return;
  }
  if (m_progressValue % 40 == 33) return;
  m_progressValue += 3;
  if (m_progress) m_progress->SetValue(m_progressValue);
}

void CZTMainDlg::OnConnectTimeout() {
  KillTimer(kConnectTimeoutTimer);
  if (m_reached || m_acceptPending) return;  // the customer was reached and is being asked
  KillTimer(kConnectProgressTimer);
  const std::wstring target = m_connectTarget;
  const auto socket = static_cast<uint16_t>(m_pendingSocket);
  CancelConnect(target);
  RemoveWaitingCustomer(target, true);
  ShowConnectNotice(Text(L"remote_offline", L"连接失败，对方不在线！"), true);
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
  if (m_owner) m_owner->OnConnectFailed(target, socket);
  CZTConfig::GetInstance().GetConnectionStatus(WideToAnsi(target), 2);
}

void CZTMainDlg::OnConnectResetTick() {
  KillTimer(kConnectResetTimer);
  ResetConnectArea();
}

// ---- start links ----

bool CZTMainDlg::ConnectFromUserUniqueId(const std::wstring& id, const std::wstring& customInfo) {
  if (!m_online) return false;
  ZTConnectUserInfo record;
  record.customInfo = customInfo;
  if (m_editId) m_editId->SetText(id.c_str());
  return StartConnect(id, &record, false);
}

bool CZTMainDlg::ConnectFromStartLink(const std::wstring& id, const std::wstring& connectToken, int,
                                      const std::wstring& customInfo, const std::wstring& sessionId) {
  if (!m_online) return false;
  if (m_connectButton && !m_connectButton->IsEnabled()) return false;
  ZTConnectUserInfo record;
  record.token = connectToken;
  record.customInfo = customInfo;
  record.sessionid = sessionId;
  record.autoConnect = true;
  record.applyByPassword = true;
  record.notDispatched = false;
  if (m_editId) m_editId->SetText(id.c_str());
  return StartConnect(id, &record, false);
}

void CZTMainDlg::ConnectPendingRemoteLink() {
  CZTStartupParam& start = CZTStartupParam::GetInstance();
  if (start.GetUniqueId().empty() || !IsRemoteAction(start.GetAction())) return;
  const std::wstring id = start.GetUniqueId();
  const std::wstring token = start.GetConnectToken();
  const std::wstring session = start.GetSessionId();
  // Used once, whatever the result: emptied first, as the connect's own course may come back here.
  start.SetAction(L"");
  start.SetUniqueId(L"");
  start.SetConnectToken(L"");
  start.SetSessionId(L"");
  const bool started = ConnectFromStartLink(id, token, 0, start.GetCustomInfo(), session);
  WriteLog(L"remote link to " + id + (started ? L" connects" : L" not connected, dropped"), L"ui");
}

void CZTMainDlg::ConnectPendingStartLinks() {
  ConnectPendingRemoteLink();
  CZTStartupParam& start = CZTStartupParam::GetInstance();
  const std::wstring customer = start.GetCustomerId();
  // Until it started, the customer id stays for the next time the agent comes online.
  if (!customer.empty() && ConnectFromUserUniqueId(customer, start.GetCustomInfo())) start.SetCustomerId(L"");
}

// ---- recent IDs and the search list ----

void CZTMainDlg::LoadRecentIds() {
  if (!m_comboId) return;
  const std::wstring section = AccountSection();
  for (int position = 0;; ++position) {
    const std::wstring key = L"uniqueid_" + std::to_wstring(position);
    const std::wstring text = m_ini.GetString(section, key);
    if (text.empty()) break;
    if (text.size() > kMaxRecentIdText) {
      WriteLog(L"recent ID " + section + L"/" + key + L" of " + std::to_wstring(text.size()) +
                   L" characters dropped",
               L"ui");
      continue;
    }
    ZTRecentIdEntry entry;
    entry.ParseDisplayText(text);
    if (entry.customerId.empty() || !IsPlainId(entry.customerId) || !IsPlainId(entry.proxyId)) {
      WriteLog(L"recent ID " + section + L"/" + key + L" names no customer, dropped: " + text, L"ui");
      continue;
    }
    m_recentIds.push_back(entry);
    auto* row = new CListLabelElementUI;
    row->SetText(text.c_str());
    m_comboId->Add(row);
  }
  if (m_comboId->GetCount() == 0) return;
  m_comboId->SelectItem(0, false, false);
  if (m_editId) m_editId->SetText(m_comboId->GetItemAt(0)->GetText());
}

void CZTMainDlg::FillIdSearchList(const std::wstring& typed) {
  if (!m_searchList) return;
  int rows = 0;
  auto addRow = [&](const std::wstring& text, bool header) {
    auto* row = new CListLabelElementUI;
    row->SetText(text.c_str());
    row->SetPadding(header ? kHeaderPadding : kEntryPadding);
    if (header) row->SetEnabled(false);
    m_searchList->Add(row);
    ++rows;
  };
  bool header = false;
  for (const ZTRecentIdEntry& entry : m_recentIds) {
    if (!Contains(entry.computerName, typed) && !Contains(entry.customerId, typed) &&
        !Contains(entry.proxyId, typed)) {
      continue;
    }
    if (!header) addRow(Text(L"connected", L"我连接过的"), true);
    header = true;
    addRow(SearchRowText(entry.customerId, entry.proxyId, entry.companyName, entry.computerName), false);
  }
  if (m_userList) {
    std::unordered_set<std::wstring> listed;
    for (const ZTRecentIdEntry& entry : m_recentIds) listed.insert(entry.customerId);
    bool contactsHeader = false;
    for (const CZTGroup* group : m_userList->Groups()) {
      for (const ZTCustomerInfo* customer : group->customers) {
        if (customer->customerId.empty() || listed.count(customer->customerId)) continue;
        if (!Contains(customer->customerId, typed) && !Contains(customer->proxyId, typed) &&
            !Contains(customer->companyName, typed) && !Contains(customer->computerName, typed)) {
          continue;
        }
        if (!contactsHeader) addRow(Text(L"other", L"其他联系人"), true);
        contactsHeader = true;
        listed.insert(customer->customerId);
        addRow(SearchRowText(customer->customerId, customer->proxyId, customer->companyName, customer->computerName),
               false);
      }
    }
  }
  const int height = rows * kSearchRowHeight;
  m_searchList->SetFixedHeight(height <= kSearchListLimit ? height + 5 : kSearchListMaxHeight);
}

// ---- the queue tip ----

void CZTMainDlg::UpdateQueueTip() {
  auto* waiting = FindControlAs<CListUI>(L"_waiting_list", L"List");
  if (!waiting) return;
  CControlUI* tip = FindControl(L"ver_queue_tip");
  auto* remind = FindControlAs<CLabelUI>(L"text_remind", L"Label");
  if (!tip || !remind) return;
  const int count = waiting->GetCount();
  tip->SetVisible(count > 0);
  if (count > 0) {
    remind->SetTextColor(kQueueTipColour);
    remind->SetText(Text(L"queue_tip", L"以下是最近的排队客户，请及时处理").c_str());
  }
  const bool alternative = m_profile && m_profile->m_alternativeLayout;
  ShowCounter(FindControl(alternative ? L"remote_count3" : L"remote_count"),
              FindControl(alternative ? L"remote_count4" : L"remote_count2"), count);
}
