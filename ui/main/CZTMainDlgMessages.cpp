// The main window's custom messages, its timers and the connect-by-ID area they drive.
#include <json/json.h>

#include <memory>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "im/CZTIMClient.h"
#include "im/CZTIMMessage.h"
#include "platform/win32/standin/message_origin.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"
#include "webapi/ZTWebCallbackBase.h"

using namespace DuiLib;

namespace {

constexpr UINT kConnectProgressPeriod = 1000;
constexpr UINT kConnectTimeoutPeriod = 45000;
constexpr UINT kCancelEnablePeriod = 10000;
constexpr int kProgressStart = 9;
constexpr int kProgressCreating = 40;
constexpr int kProgressWaiting = 90;
constexpr int kProgressConnected = 120;

// The messages whose parameters carry this process's pointers.
bool CarriesPointer(UINT message) {
  switch (message) {
    case CZTMainDlg::kImNotifyMessage:
    case CZTMainDlg::kQuestionMessage:
    case CZTMainDlg::kOrderMessage:
    case CZTMainDlg::kLocationMessage:
    case CZTMainDlg::kTaskMessage:
    case CZTMainDlg::kAgentStateMessage:
    case CZTMainDlg::kCrmFailedMessage:
      return true;
    default:
      return false;
  }
}

}  // namespace

LRESULT CZTMainDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (CarriesPointer(uMsg) && win32::IsMessageFromOtherProcess()) {
    // Its pointer means nothing here: reading it could crash the window, freeing it worse.
    WriteLog(L"main window message " + std::to_wstring(uMsg) + L" from another process dropped", L"ui");
    bHandled = TRUE;
    return 0;
  }
  switch (uMsg) {
    case kImNotifyMessage: {
      bHandled = TRUE;
      std::unique_ptr<gloox::CZTIMMessage> record(reinterpret_cast<gloox::CZTIMMessage*>(lParam));
      if (record) WriteLog(L"IM notify record for the main window (not shown in this build)", L"ui");
      return 0;
    }
    case kQuestionMessage:
      if (wParam) OnQuestionMessage(AnsiToWide(reinterpret_cast<const char*>(wParam)));
      return 0;
    case kOrderMessage:
      HandleOrderMessage(wParam);
      return 0;
    case kLocationMessage: {
      std::unique_ptr<Json::Value> value(reinterpret_cast<Json::Value*>(wParam));
      if (value) WriteLog(L"location message for the main window (not shown in this build)", L"ui");
      return 0;
    }
    case kTaskMessage:
      if (auto* task = reinterpret_cast<ZTWebCallbackBase*>(lParam)) task->Invoke();
      return 0;
    case kIgnoredMessage:
      bHandled = TRUE;
      return 0;
    case kAgentStateMessage:
      HandleAgentStateMessage(wParam);
      return 0;
    case kCrmFailedMessage: {
      std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
      if (text) ShowBox(*text);
      return 0;
    }
    case kCrmSucceededMessage:
      ShowBox(Text(L"crm_verification_succeed", L"CRM信息验证成功"));
      return 0;
    default:
      return CZTWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
}

void CZTMainDlg::HandleAgentStateMessage(WPARAM wParam) {
  std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(wParam));
  if (!text) return;
  std::vector<std::wstring> pieces;
  SplitString(*text, L":", pieces);
  if (pieces.size() != 2) {
    WriteLog(L"agent state message without one ':' ignored: " + *text, L"ui");
    return;
  }
  if (m_supportList) {
    m_supportList->UpdateSupportState(pieces[0], static_cast<int>(std::wcstol(pieces[1].c_str(), nullptr, 10)), false,
                                      L"", L"", L"");
  }
}

void CZTMainDlg::OnQuestionMessage(const std::wstring& text) {
  WriteLog(L"question message of " + std::to_wstring(text.size()) + L" characters (not shown in this build)", L"ui");
}

void CZTMainDlg::PostTask(ZTWebCallbackBase* task) {
  if (!task) return;
  if (!IsWindow(m_hWnd) || !PostMessageW(m_hWnd, kTaskMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

void CZTMainDlg::FreePendingTasks() {
  if (!m_hWnd) return;
  MSG msg;
  while (PeekMessageW(&msg, m_hWnd, kTaskMessage, kTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<ZTWebCallbackBase*>(msg.lParam);
  }
}

// ---- timers ----

void CZTMainDlg::OnTimer(UINT id) {
  switch (id) {
    case kConnectProgressTimer:
      OnConnectProgressTick();
      break;
    case kConnectTimeoutTimer:
      OnConnectTimeout();
      break;
    case kConnectResetTimer:
      KillTimer(kConnectResetTimer);
      ResetConnectArea();
      break;
    case kCancelEnableTimer:
      KillTimer(kCancelEnableTimer);
      if (m_cancelButton) m_cancelButton->SetEnabled(true);
      break;
    case kIdleTimer:
      OnIdleTick();
      break;
    case kNoticeTimer:
      KillTimer(kNoticeTimer);
      GetSupportNotice(m_profile ? m_profile->login_name : L"");
      break;
    case kEndServiceTimer:
      KillTimer(kEndServiceTimer);
      SetOnlineState(kStatusIdle);
      m_im->SetPresenceStatus(L"im", L"1", L"support_endservice");
      break;
    case kImRetryTimer:
    case kImPasswordTimer:
      // The IM password request is not part of this build.
      KillTimer(id);
      break;
    default:
      // The lists' own timers; none runs without them.
      break;
  }
}

void CZTMainDlg::OnIdleTick() {
  if (m_idleLimitMs == 0) return;
  LASTINPUTINFO input{sizeof input, 0};
  if (!GetLastInputInfo(&input)) return;
  const DWORD idle = GetTickCount() - input.dwTime;
  const int state = m_profile ? m_profile->m_onlineState : 0;
  if (idle > m_idleLimitMs) {
    if (!m_away && state == kStatusIdle) {
      WriteLog(L"SetTime=" + std::to_wstring(m_idleLimitMs) + L",IdleTime=" + std::to_wstring(idle) + L",Leave=" +
               std::to_wstring(m_away ? 1 : 0) + L",state=" + std::to_wstring(state));
      m_away = true;
      SetOnlineState(3);
    }
    return;
  }
  if (!m_away) return;
  m_away = false;
  if (state == 3) SetOnlineState(kStatusIdle);
}

void CZTMainDlg::OnConnectProgressTick() {
  if (!m_online) {
    KillTimer(kConnectProgressTimer);
    ShowConnectNotice(Text(L"self_offline", L"连接失败，你已离线！"));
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
  const uint16_t socket = static_cast<uint16_t>(m_pendingSocket);
  CancelConnect(target);
  ShowConnectNotice(Text(L"remote_offline", L"连接失败，对方不在线！"));
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
  if (m_owner) m_owner->OnConnectFailed(target, socket);
  CZTConfig::GetInstance().GetConnectionStatus(WideToAnsi(target), 2);
}

// ---- the connect-by-ID area ----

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

void CZTMainDlg::ShowConnectNotice(const std::wstring& text) {
  if (m_notify) {
    m_notify->SetText(text.c_str());
    m_notify->SetVisible(true);
  }
  if (m_notify2) m_notify2->SetVisible(false);
}

void CZTMainDlg::StartConnect(const std::wstring& id) {
  if (id.empty() || !m_owner) return;
  uint16_t index = 0;
  if (!m_owner->ConnectById(id, L"", false, &index, nullptr, false)) return;
  m_connectTarget = id;
  m_pendingSocket = index;
  m_reached = false;
  m_acceptPending = false;
  m_progressValue = kProgressStart;
  if (m_progress) m_progress->SetValue(m_progressValue);
  ShowConnectNotice(Text(L"check_online", L"正在检查双方是否在线"));
  if (m_connectButton) m_connectButton->SetEnabled(false);
  if (m_cancelButton) m_cancelButton->SetEnabled(false);
  SetTimer(kConnectProgressTimer, kConnectProgressPeriod);
  SetTimer(kConnectTimeoutTimer, kConnectTimeoutPeriod);
  SetTimer(kCancelEnableTimer, kCancelEnablePeriod);
}

void CZTMainDlg::CancelConnect(const std::wstring& id) {
  if (m_pendingSocket < 0) return;
  if (m_owner) m_owner->CancelConnect(id, L"", static_cast<uint16_t>(m_pendingSocket));
  m_pendingSocket = -1;
  KillTimer(kConnectProgressTimer);
  KillTimer(kConnectTimeoutTimer);
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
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
  ShowConnectNotice(Text(L"connect_suceess", L"连接成功！"));
  SetTimer(kConnectResetTimer, kConnectResetPeriod);

  // The names come from the contacts, which this window does not host yet.
  ZTRecentIdEntry entry;
  entry.customerId = customerId;
  entry.proxyId = proxyId;
  m_recentIds.insert(m_recentIds.begin(), entry);
  ZTRecentIdEntry typed;
  typed.ParseDisplayText(EditIdText());
  if ((typed.customerId == customerId && typed.proxyId == proxyId) ||
      (typed.proxyId.empty() && typed.customerId == proxyId)) {
    if (m_editId) m_editId->SetText(entry.GetDisplayText().c_str());
  }
  if (m_comboId) m_comboId->RemoveAll();
  int position = 0;
  for (auto it = m_recentIds.begin(); it != m_recentIds.end();) {
    if (it != m_recentIds.begin() && it->customerId == customerId) {
      it = m_recentIds.erase(it);
      continue;
    }
    const std::wstring text = it->GetDisplayText();
    m_ini.WriteString(AccountSection(), L"uniqueid_" + std::to_wstring(position), text);
    if (m_comboId) {
      auto* row = new CListLabelElementUI;
      row->SetText(text.c_str());
      m_comboId->Add(row);
    }
    ++position;
    ++it;
  }
}

void CZTMainDlg::LoadRecentIds() {
  if (!m_comboId) return;
  for (int position = 0;; ++position) {
    const std::wstring text = m_ini.GetString(AccountSection(), L"uniqueid_" + std::to_wstring(position));
    if (text.empty()) break;
    ZTRecentIdEntry entry;
    entry.ParseDisplayText(text);
    m_recentIds.push_back(entry);
    auto* row = new CListLabelElementUI;
    row->SetText(text.c_str());
    m_comboId->Add(row);
  }
  if (m_comboId->GetCount() == 0) return;
  m_comboId->SelectItem(0, false, false);
  if (m_editId) m_editId->SetText(m_comboId->GetItemAt(0)->GetText());
}

void CZTMainDlg::OnConnectFailed() {
  KillTimer(kConnectProgressTimer);
  ShowConnectNotice(Text(L"connect_fail", L"连接失败，对方拒绝连接!"));
  SetTimer(kConnectResetTimer, kConnectResetPeriod);
}
