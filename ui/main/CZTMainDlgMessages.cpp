// The main window's custom messages and its timers (the connect-by-ID area's are in
// CZTMainDlgConnect.cpp).
#include <json/json.h>

#include <memory>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "im/CZTIMClient.h"
#include "im/CZTIMMessage.h"
#include "platform/win32/standin/message_origin.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/main_texts.h"
#include "webapi/ZTWebCallbackBase.h"

using namespace DuiLib;

namespace {

// The messages whose parameters carry this process's pointers.
bool CarriesPointer(UINT message) {
  // A custom message handled below that reads wParam or lParam as a pointer belongs in this list.
  // kIgnoredMessage and kCrmSucceededMessage use neither parameter, so they are accepted from any
  // sender.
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

// The IM, location and CRM failure cases, and the helpers for orders and agent states, wrap the
// pointer in a unique_ptr. A sender must therefore pass an object made with new and must not touch
// it once it is posted. The origin check has to stay ahead of the switch, because the cases cast
// and free without a further test. Ids not listed here go to the base class.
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
      if (record) OnIMNotifyMessage(*record);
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
      if (value) OnLocationMessage(*value);
      return 0;
    }
    // The receiving end of PostTask. A window's messages are handled on the thread that owns it,
    // so Invoke runs there whichever thread posted the task.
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

// Expects "agent:state": "f00000012:3" sets agent f00000012 to state 3. A second ':' gives three
// pieces and the message is dropped, while a state that is no number reads as 0 through wcstol.
// The report counts as not coming from a phone, so it also clears the record's phone flag,
// position and address. The text is owned here and freed on each return.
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
  ZTMessageLink link;
  if (!main_texts::ParseQuestion(text, link)) {
    std::vector<std::wstring> parts;
    SplitString(text, L":", parts);
    WriteLog(L"question message of " + std::to_wstring(parts.size()) + L" parts dropped", L"ui");
    return;
  }
  m_questionLink = link;
  m_questionText = link.text;
  if (m_questionTip) m_questionTip->SetLink(m_questionLink);
  // A question whose id is already known has refreshed the tip by now, but it causes no second ini
  // write and does not start the tray icon again.
  if (link.id == m_questionId) return;
  m_questionId = link.id;
  CZTConfig::GetInstance().GetIni().WriteString(L"Main", L"question_id", m_questionId);
  if (m_owner) m_owner->StartTrayMessageIcon();
}

// A position report counts as state 1 from a phone, so it also changes an agent who was listed
// with another state.
void CZTMainDlg::OnLocationMessage(const Json::Value& value) {
  main_texts::Location location;
  if (!main_texts::ReadLocation(value, location)) return;
  if (m_supportList) m_supportList->UpdateSupportState(location.agent, 1, true, location.position, location.address, L"");
}

// Takes ownership of the task. If it cannot be queued it is deleted without being run, so the
// caller must not use the pointer after this call, whatever the outcome.
void CZTMainDlg::PostTask(ZTWebCallbackBase* task) {
  if (!task) return;
  // IsWindow comes first because PostMessageW with a null handle posts to the calling thread's
  // queue and reports success; the task would then reach no window and have no owner.
  if (!IsWindow(m_hWnd) || !PostMessageW(m_hWnd, kTaskMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

// Frees the tasks and IM records still queued for the window, whose pointers would be lost with
// it; the tasks are not invoked. It must run on the window's own thread while m_hWnd is still
// valid, since PeekMessageW only looks at windows of the calling thread.
void CZTMainDlg::FreePendingTasks() {
  if (!m_hWnd) return;
  MSG msg;
  while (PeekMessageW(&msg, m_hWnd, kTaskMessage, kTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<ZTWebCallbackBase*>(msg.lParam);
  }
  while (PeekMessageW(&msg, m_hWnd, kImNotifyMessage, kImNotifyMessage, PM_REMOVE)) {
    delete reinterpret_cast<gloox::CZTIMMessage*>(msg.lParam);
  }
}

// ---- timers ----

void CZTMainDlg::OnTimer(UINT id) {
  // A Win32 timer repeats until it is killed, so the cases meant to fire once kill theirs before
  // they act. Killing first also lets the action start the same timer again without having that
  // undone.
  switch (id) {
    case kConnectProgressTimer:
      OnConnectProgressTick();
      break;
    case kConnectTimeoutTimer:
      OnConnectTimeout();
      break;
    case kConnectResetTimer:
      OnConnectResetTick();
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
    // Started by OnEndService. SetOnlineState may still turn the idle asked for here into busy if
    // a chat window is visible.
    case kEndServiceTimer:
      KillTimer(kEndServiceTimer);
      SetOnlineState(kStatusIdle);
      m_im->SetPresenceStatus(L"im", L"1", L"support_endservice");
      break;
    case kImRetryTimer:
      KillTimer(kImRetryTimer);
      RequestIMPassword();
      break;
    case kImPasswordTimer:
      // Keeps running until a usable answer stops it.
      RequestIMPassword();
      break;
    default:
      // The lists' own timers; none runs without them.
      break;
  }
}

// Switches an idle agent to away after too long without input and back on the first tick that
// finds input again. GetLastInputInfo covers the whole user session, so typing in another program
// counts as activity too.
void CZTMainDlg::OnIdleTick() {
  if (m_idleLimitMs == 0) return;
  LASTINPUTINFO input{sizeof input, 0};
  if (!GetLastInputInfo(&input)) return;
  // Unsigned subtraction stays right when the tick count wraps after about 49.7 days: input at
  // 0xFFFFFF00 and a current count of 0x00000100 give 0x200, which is 512 ms.
  const DWORD idle = GetTickCount() - input.dwTime;
  const int state = m_profile ? m_profile->m_onlineState : 0;
  if (idle > m_idleLimitMs) {
    // Only idle becomes away; a busy agent, or one who chose another state, is left alone. m_away
    // records that the change was made here and not by the agent.
    if (!m_away && state == kStatusIdle) {
      WriteLog(L"SetTime=" + std::to_wstring(m_idleLimitMs) + L",IdleTime=" + std::to_wstring(idle) + L",Leave=" +
               std::to_wstring(m_away ? 1 : 0) + L",state=" + std::to_wstring(state));
      m_away = true;
      SetOnlineState(3);
    }
    return;
  }
  if (!m_away) return;
  // The mark is cleared whatever the state is now, but idle is restored only if the state is still
  // 3, so a state chosen in the meantime stays.
  m_away = false;
  if (state == 3) SetOnlineState(kStatusIdle);
}
