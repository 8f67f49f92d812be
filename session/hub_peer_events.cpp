// What the peer protocol reports of colleagues and customers, handed on to the user interface
// (its main window takes the lists and the queue); the notifications the agent sends customers,
// kept until each customer confirms them; appraisals, shown once.
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "session/CZTMainDlgInterface.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTUnit.h"
#include "session/CZTSupportUnit.h"
#include "session/appraisal_message.h"
#include "transport/ZTKeyValueMessage.h"
#include "transport/ZTOperateInfo.h"

// Colleagues and customers ---------------------------------------------------------------------

void CZTSupportContainer::OnPeerOnline(const std::string& peer, int state, bool mobile, const std::wstring& location,
                                       const std::wstring& address) {
  // The user interface and the main window are told independently: either may be absent without
  // keeping the event from the other.
  if (m_ui) m_ui->OnPeerOnline(peer, state, mobile, location, address);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnSupportOnline(peer, state, mobile, location, address);
  // A peer that has just come online may have missed earlier notifications, so the unconfirmed
  // ones are sent again.
  SendPendingNotifications(peer);
}

void CZTSupportContainer::OnSupportOffline(const std::string& peer) {
  if (m_ui) m_ui->OnSupportOffline(peer);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnSupportOffline(peer);
}

// A timeout has no handling of its own; both receivers see a normal sign-off.
void CZTSupportContainer::OnSupportTimedOut(const std::string& peer) { OnSupportOffline(peer); }

void CZTSupportContainer::OnPeerState(const std::string& peer, int state) {
  if (m_ui) m_ui->OnPeerState(peer, state);
  // The main window gets every reported state through its online call, with the state value to
  // tell them apart.
  if (CZTMainDlgInterface* main = MainDlg()) main->OnUserOnline(peer, state);
  // A state report also shows that the peer can be reached, so it triggers the same resend as
  // OnPeerOnline.
  SendPendingNotifications(peer);
}

void CZTSupportContainer::OnUserOffline(const std::string& peer) {
  if (m_ui) m_ui->OnUserOffline(peer);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnUserOffline(peer);
}

void CZTSupportContainer::OnBeginService(const std::string& peer, const std::wstring& customer) {
  if (m_ui) m_ui->OnPeerBeginService(peer, customer);
  // The main window takes the two names in the opposite widths to the user interface: peer wide,
  // customer narrow.
  if (CZTMainDlgInterface* main = MainDlg()) main->OnBeginService(AnsiToWide(peer), WideToAnsi(customer));
}

void CZTSupportContainer::OnEndService(const std::string& peer, const std::wstring& customer) {
  if (m_ui) m_ui->OnPeerEndService(peer, customer);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnEndService(AnsiToWide(peer), WideToAnsi(customer));
}

// Null when the peer has no unit under this index. Callers pass that on, so the user interface
// must expect a question or an answer without a chat window.
HWND CZTSupportContainer::ChatWindowOf(const std::string& peer, uint16_t index) {
  CZTUnit* unit = FindUnit(peer, index);
  return unit ? unit->GetChatDialogWindow() : nullptr;
}

void CZTSupportContainer::OnAskOperate(const std::string& peer, const std::wstring& title, const ZTOperateInfo& record,
                                       const std::wstring& datetime, int) {
  if (m_ui) m_ui->OnAskContinueService(peer, title, record, datetime, ChatWindowOf(peer, record.socket_index));
}

void CZTSupportContainer::OnReplyOperate(const std::string& peer, bool accept, const std::wstring& title,
                                         const ZTOperateInfo& record, const std::wstring& datetime) {
  if (!m_ui) return;
  // The unit is looked up by the user id in the record, not by peer as in OnAskOperate, because
  // here peer is the one who replied.
  const HWND chat = ChatWindowOf(WideToAnsi(record.user_unique_id), record.socket_index);
  m_ui->OnContinueServiceAnswer(chat, accept, peer, title, record, datetime);
}

void CZTSupportContainer::OnApplyVisit(const std::string&, const ZTKeyValueMessage& message) {
  if (m_ui) m_ui->OnApplyVisit(message);
}

// The last three parameters are the caller's own variables and carry the reply. With neither
// receiver present they keep the values they came with.
void CZTSupportContainer::OnWaitInfo(const std::string& peer, int& count, int& maximum, std::wstring& tip) {
  if (m_ui) m_ui->OnWaitInfo(peer, count, maximum, tip);
  // Called second with the same variables, so whatever the main window writes to them is what the
  // caller gets. Swapping the two calls could change the reply.
  if (CZTMainDlgInterface* main = MainDlg()) main->OnWaitInfoRequest(count, maximum, tip);
}

void CZTSupportContainer::OnUserJoinQueue(const std::string& customer, const std::string& proxy,
                                          const ZTWaitUserInfo& record, int& position, int& maximum,
                                          std::wstring& tip) {
  // As in OnWaitInfo, the position, maximum and tip go through both receivers in turn, and the
  // main window has the last word on them.
  if (m_ui) m_ui->OnUserJoinQueue(customer, proxy, record, position, maximum, tip);
  if (CZTMainDlgInterface* main = MainDlg()) {
    main->QueueDispatchedCustomer(customer, proxy, record, position, maximum, tip);
  }
}

void CZTSupportContainer::OnUserQuitQueue(const std::string& customer, const std::wstring& supportId,
                                          const std::wstring& companyId) {
  if (m_ui) m_ui->OnUserQuitQueue(customer, supportId, companyId);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnUnwaitService(customer, supportId, companyId);
}

void CZTSupportContainer::OnUrgeService(const std::string& peer, const ZTKeyValueMessage& message) {
  if (m_ui) m_ui->OnAskService(peer, message);
}

void CZTSupportContainer::OnNotifyClient(const std::string& peer, const std::wstring& senderName,
                                         const std::wstring& title, const std::wstring& content,
                                         const std::wstring& datetime) {
  if (m_ui) m_ui->ShowClientNotify(peer, senderName, title, content, datetime);
}

void CZTSupportContainer::OnSwitchSupportOk(const std::string& peer, uint16_t socketIndex) {
  CZTUnit* unit = FindUnit(peer, socketIndex);
  // The unit may have gone or may have no chat dialog; the confirmation is then dropped silently.
  if (unit && unit->GetChatDialog()) unit->GetChatDialog()->OnSwitchSupportOk();
}

void CZTSupportContainer::OnCommitQuestion(const std::string&, const ZTKeyValueMessage&) {
  // Only the fact of the question is passed on, neither its sender nor its content.
  if (m_ui) m_ui->OnCommitQuestion();
}

void CZTSupportContainer::OnOrderAnswered(const std::string& peer, const std::wstring& id, const std::wstring& action,
                                          const std::wstring& reason) {
  if (m_ui) m_ui->OnOrderAnswered(peer, id, action, reason);
}

void CZTSupportContainer::OnDealBill(const std::string&, const std::wstring& customer, const std::wstring& proxy) {
  if (m_ui) m_ui->OnDealBill(customer, proxy);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnDealBill(customer, proxy);
}

void CZTSupportContainer::OnCancelRemoteBill(const std::string&, const std::wstring& customer,
                                             const std::wstring& proxy) {
  if (m_ui) m_ui->OnCancelRemoteBill(customer, proxy);
  if (CZTMainDlgInterface* main = MainDlg()) main->OnCancelRemoteBill(customer, proxy);
}

void CZTSupportContainer::OnDealUserApply(const std::string&, const ZTKeyValueMessage& message) {
  if (m_ui) m_ui->OnDealUserApply(message);
}

void CZTSupportContainer::OnNewOrder(const std::string&, const std::wstring& id) {
  if (m_ui) m_ui->OnNewOrder(id);
}

void CZTSupportContainer::OnReliableDropped(const std::string&, const std::wstring& id) {
  if (m_ui) m_ui->OnServerEvent(id);
}

// Each unit counts as one task, whatever its kind.
int CZTSupportContainer::GetTaskCount() { return static_cast<int>(UnitCount()); }

void CZTSupportContainer::OnTaskCountReply(const std::string& peer, int count) {
  if (m_ui) m_ui->OnTaskCount(peer, count);
}

void CZTSupportContainer::OnColleagueChat(const std::wstring& account, const std::wstring& realName,
                                          uint16_t socketIndex, const std::wstring& datetime) {
  if (m_ui) m_ui->ShowChatNotify(account, realName, socketIndex, datetime);
}

// Appraisals -----------------------------------------------------------------------------------

void CZTSupportContainer::OnAppraiseService(const std::string& peer, uint16_t socketIndex,
                                            const ZTKeyValueMessage& message) {
  // Without a user interface the appraisal goes nowhere, not even to a unit, since the record of
  // those already shown is kept there.
  if (!m_ui) return;
  // Tested before the unit is looked up, so a repeated message reaches neither a unit nor the
  // dialog. The pair of peer and socket index counts, so the same customer under another index is
  // shown again.
  if (!m_ui->AddShownAppraisal(peer, socketIndex)) {
    WriteLog(L"appraisal of " + AnsiToWide(peer) + L"_" + std::to_wstring(socketIndex) + L" shown already");
    return;
  }
  // A unit that still exists takes the appraisal itself; the dialog opened from here is for a
  // session whose unit has gone.
  if (CZTUnit* unit = FindUnit(peer, socketIndex)) {
    HandAppraisalToUnit(unit, peer, socketIndex, message);
    return;
  }
  m_ui->ShowAppraiseDlg(peer, socketIndex, message);
}

void CZTSupportContainer::HandAppraisalToUnit(CZTUnit* unit, const std::string& peer, uint16_t index,
                                              const ZTKeyValueMessage& values) {
  // Only a CZTSupportUnit can take the appraisal, and the cast gives null for other kinds, which
  // fall back to the dialog.
  auto* session = dynamic_cast<CZTSupportUnit*>(unit);
  if (!session) {
    // A unit of another kind has no after-service window to wait for.
    if (m_ui) m_ui->ShowAppraiseDlg(peer, index, values);
    return;
  }
  session->OnAppraisalReceived(AppraisalFromMessage(peer, values));
}

// Notifications --------------------------------------------------------------------------------

void CZTSupportContainer::SaveAndSendNotification(const std::wstring& peer, const std::wstring& title,
                                                  const std::wstring& content, const std::wstring& datetime) {
  // Without the peer connection the notification is not saved either, so it will not go out later.
  if (!m_udpContainer) return;
  std::wstring error;
  // Saved before it is sent: if the message is lost, SendPendingNotifications can still find it. A
  // notification that cannot be saved is not sent at all.
  if (!m_notify.AddNotification(peer, title, content, datetime, error)) {
    WriteLog(L"fail to save notification to " + peer + L" " + title + L", " + datetime + L": " + error);
    return;
  }
  // This count lets SendPendingNotifications skip the store, so it must go up with each saved
  // notification; at 0 nothing would be sent again.
  ++m_unreadNotifications;
  m_udpContainer->SendNotifyClient(WideToAnsi(peer), m_self.GetDisplayName(), title, content, datetime);
  WriteLog(L"send notification to " + peer + L" " + title + L"," + datetime);
}

// Sends again whatever is stored for this peer. Nothing is removed here; only a receipt does that,
// so an unconfirmed notification goes out at every online or state report.
void CZTSupportContainer::SendPendingNotifications(const std::string& peer) {
  // The count covers all customers, so a value above 0 does not mean that this peer has something
  // waiting.
  if (!m_udpContainer || m_unreadNotifications == 0) return;
  const std::wstring client = AnsiToWide(peer);
  std::vector<std::wstring> texts;
  std::wstring error;
  if (!m_notify.QueryNotifications(client, texts, error)) {
    WriteLog(L"the notifications of " + client + L" cannot be read: " + error);
    return;
  }
  // The texts come in threes: title, content, datetime. Adding to i instead of subtracting from
  // the unsigned size keeps an empty list from wrapping round, and an incomplete last group is
  // left out: 7 texts give 2 notifications.
  for (size_t i = 0; i + 2 < texts.size(); i += 3) {
    m_udpContainer->SendNotifyClient(peer, m_self.GetDisplayName(), texts[i], texts[i + 1], texts[i + 2]);
    WriteLog(L"send notification to " + client + L" " + texts[i] + L"," + texts[i + 2]);
  }
}

void CZTSupportContainer::OnNotifyReceipt(const std::string& peer, const std::wstring& title,
                                          const std::wstring& datetime) {
  const std::wstring client = AnsiToWide(peer);
  std::wstring error;
  // The stored notification is found by customer and datetime; the title serves only the log. If
  // the removal fails the count stays, so the notification is still sent again.
  if (!m_notify.RemoveNotification(client, datetime, error)) return;
  const int before = m_unreadNotifications;
  // Counted afresh from the store instead of reduced by one, so a receipt that arrives twice
  // cannot lower the count twice.
  const int count = m_notify.CountNotifications(error);
  // A negative count means that the store could not be read; the old value is kept, so that
  // resending goes on.
  if (count < 0) return;
  m_unreadNotifications = count;
  // Logged only when this receipt took one away: 3 before and 2 after is logged, 2 and 2 is not.
  if (before - count == 1) WriteLog(client + L" receive notification " + title + L"," + datetime);
}
