// The main window among the peers: the colleagues' states in the agent list, the customers'
// waiting queue, the agent's own online state as the server and the colleagues hear it, and the
// agent's actions on the two lists.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "im/CZTIMClient.h"
#include "session/CZTClient.h"
#include "session/CZTContainer.h"
#include "session/ZTConnectUserInfo.h"
#include "transport/CZTUdpContainer.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

// Company whose agents see only the customers queued for themselves.
constexpr const wchar_t* kOwnQueueCompany = L"6001";
// Installation vendor that records each customer's concurrent sessions per bound company.
constexpr const wchar_t* kConcurrentVendor = L"quillmarsh";
constexpr UINT kEndServiceDelayMs = 1500;

// kMaxOwnState and kWebAway share the value 4. SetOnlineState accepts 0 to 4 and reports 4 to the
// server as 3.
enum OwnState { kIdle = 0, kBusy = 1, kMaxOwnState = 4, kWebAway = 4, kAway = 3 };

// An agent id as the peers know it: "f%08d" of the number, or the key itself.
std::string AgentPeer(const std::wstring& id) {
  // A key that already starts with 'f' passes unchanged, so callers can give either a plain agent
  // id or a peer key: "12" and "f00000012" both end as "f00000012".
  if (!id.empty() && id[0] == L'f') return WideToAnsi(id);
  return WideToAnsi(FormatClientId(id));
}

// The status button's picture and the IM status for each state the server confirms.
struct ConfirmedState {
  const wchar_t* code;
  const wchar_t* image;
  const wchar_t* imStatus;
};
constexpr ConfirmedState kConfirmedStates[] = {
    {L"0", L"btn_idle.png", L"1"},
    {L"1", L"btn_busy.png", L"1"},
    {L"2", L"btn_invisible.png", L"0"},
    {L"3", L"btn_leave.png", L"0"},
};

}  // namespace

// ---- colleagues ----

std::wstring CZTMainDlg::OwnAccount() const {
  // The key by which the agent recognises himself among the peers: his account, or the formatted
  // client id if the account is empty. CZTSupportListUI::OwnKey follows the same rule, and the two
  // must stay alike, or the window and the list would disagree on which agent is the user.
  if (!m_profile) return std::wstring();
  return m_profile->GetAccount().empty() ? FormatClientId(m_profile->client_id) : m_profile->GetAccount();
}

void CZTMainDlg::OnSupportOnline(const std::string& agent, int state, bool mobile, const std::wstring& position,
                                 const std::wstring& address) {
  if (m_supportList) m_supportList->UpdateSupportState(AnsiToWide(agent), state, mobile, position, address, L"");
}

void CZTMainDlg::OnSupportOffline(const std::string& agent) {
  if (m_supportList) m_supportList->UpdateSupportState(AnsiToWide(agent), ZTSupportInfo::kOffline, false, L"", L"", L"");
}

// The row is updated for whichever agent is named, but the own state moves to busy only from idle,
// so away or invisible is not overwritten by a service that begins.
void CZTMainDlg::OnBeginService(const std::wstring& agent, const std::string& customer) {
  if (m_supportList) m_supportList->SetSupportServing(agent, AnsiToWide(customer), true);
  if (!m_profile || agent != OwnAccount() || m_profile->m_onlineState != kIdle) return;
  SetOnlineState(kBusy);
  SetIMPresence(L"1", L"support_beginservice");
}

// The counterpart of OnBeginService: only a busy agent goes back to idle. The change itself is
// made by the kEndServiceTimer case of OnTimer, 1500 ms later.
void CZTMainDlg::OnEndService(const std::wstring& agent, const std::string& customer) {
  if (m_supportList) m_supportList->SetSupportServing(agent, AnsiToWide(customer), false);
  if (!m_profile || agent != OwnAccount() || m_profile->m_onlineState != kBusy) return;
  // Idle again a moment later, so that the next customer of a run of services finds him busy.
  SetTimer(kEndServiceTimer, kEndServiceDelayMs);
}

bool CZTMainDlg::SetIMPresence(const std::wstring& status, const std::wstring& text) {
  m_im->SetPresenceStatus(L"im", status, text);
  return true;
}

// Tests and sets in one step: the first caller gets true and has to send the announcement, later
// callers get false. OnOnlineStateChanged and OnGetSupportList share it, so whichever comes first
// announces the agent.
bool CZTMainDlg::TakePresenceAnnouncement() {
  if (m_presenceAnnounced) return false;
  m_presenceAnnounced = true;
  return true;
}

// The count has to be tested before LoadSupportList fills the list, because an empty list is what
// marks the first answer. The peer table is then brought in line with the new records, leaving out
// the agent himself.
void CZTMainDlg::OnGetSupportList(const ZTWebResult& result) {
  if (!result.ok || !IsWindow(m_hWnd) || !m_supportList) return;
  // The order lists are asked for once, with the first agent list.
  if (m_supportList->Count() == 0) RequestOrderLists(m_profile && m_profile->m_rights.visit);
  m_supportList->LoadSupportList(result.items);
  if (CZTUdpContainer* peers = m_udp) {
    // The marked peers go before the loop adds the listed agents, and the check groups are
    // assigned once, after the loop has added the last one.
    peers->RemoveMarkedPeers();
    const std::wstring own = OwnAccount();
    for (const ZTSupportInfo* agent : m_supportList->Records()) {
      if (agent->peerId == own) continue;
      peers->AddSupportPeer(WideToAnsi(agent->peerId), "", agent->phoneOnline, true);
    }
    peers->AssignCheckGroups();
  }
  if (TakePresenceAnnouncement()) SetIMPresence(L"1", L"support_online");
}

// ---- the agent's own state ----

bool CZTMainDlg::SetOnlineState(int state) {
  // A state outside 0 to 4 is refused and nothing changes. True only says that the value was in
  // range: the server's answer arrives later, in OnUpdateBusyIdleState.
  if (state < kIdle || state > kMaxOwnState) return false;
  // An agent with a visible chat window cannot be idle, so a request for 0 is stored and sent as 1
  // as long as one is visible.
  if (state == kIdle && m_owner && m_owner->CountVisibleChatWindows() > 0) state = kBusy;
  if (m_profile) {
    m_profile->m_onlineState = state;
    // The profile keeps the value 4 while the server is told "3"; the two differ on purpose for
    // this one state.
    UpdateBusyIdleState(m_profile->client_id, std::to_wstring(state == kWebAway ? kAway : state));
  }
  return true;
}

// Shows what the server confirmed rather than what was asked for. Code "1", for example, puts
// btn_busy.png on the button and sends IM status "1", while "3" puts btn_leave.png there and sends
// "0".
void CZTMainDlg::OnUpdateBusyIdleState(const ZTWebResult& result) {
  if (!result.ok || result.items.empty() || result.items[0].empty()) return;
  const std::wstring& code = result.items[0];
  // The default for a code that is not in the table: the button keeps its picture and the IM
  // status goes out as "0".
  const wchar_t* imStatus = L"0";
  for (const ConfirmedState& entry : kConfirmedStates) {
    if (code != entry.code) continue;
    if (CControlUI* button = FindControl(L"btn_status")) button->SetBkImage(entry.image);
    imStatus = entry.imStatus;
  }
  if (m_im->GetState() == CZTIMClient::kConnected) {
    SetIMPresence(imStatus, L"");
  } else if (m_profile && m_profile->m_rights.ask) {
    // Without an IM connection an agent with the ask right is shown as offline, which replaces the
    // picture the loop has just set.
    if (CControlUI* button = FindControl(L"btn_status")) button->SetBkImage(L"btn_offline.png");
  }
}

void CZTMainDlg::OnGetProblemTypeInfo(const ZTWebResult& result) {
  if (result.ok && m_profile) m_profile->SetProblemTypes(result.items);
}

// ---- the waiting queue ----

void CZTMainDlg::OnWaitInfoRequest(int& count, int& maximum, std::wstring& tip) {
  // Without a waiting list or a profile the count is 0. The maximum and the tip are written only
  // when a limit is configured; otherwise the caller's values stay, so it must initialise them.
  count = m_waiting && m_profile ? m_waiting->CountForSupport(m_profile->client_id) : 0;
  if (CZTConfig::GetInstance().GetSetMaxWaitUser()) CZTConfig::GetInstance().GetMaxWaitUser(maximum, tip);
}

// Puts a customer announced by a peer into the waiting list. The caller's position is left
// untouched when this agent does not take part, becomes -1 when the customer is refused or already
// waiting, and is the place in the queue when he was added. The maximum and the tip are filled
// only for a newly added customer, and only if a limit is configured.
void CZTMainDlg::QueueDispatchedCustomer(const std::string& customerPeer, const std::string& proxyPeer,
                                         const ZTWaitUserInfo& record, int& position, int& maximum,
                                         std::wstring& tip) {
  if (!m_profile || !m_profile->m_rights.connectCustomers) return;
  const CZTClient& self = *m_profile;
  if (self.company_id == kOwnQueueCompany && record.support_id != self.client_id) return;
  position = -1;
  const std::wstring customer = AnsiToWide(customerPeer);
  if (record.company_id != self.company_id) {
    WriteLog(L"queue: customer " + customer + L" of company " + record.company_id + L" refused", L"ui");
    RemoveWaitingCustomer(customer, false);
    return;
  }
  if (!m_waiting) return;
  // True means that the customer was already waiting and has been refreshed, so a repeated
  // announcement adds no second entry, sends no new count to the server and plays no sound.
  if (m_waiting->RefreshWaiting(customer, record.auto_connect != 0)) return;
  const ZTSupportInfo* agent = m_supportList ? m_supportList->FindSupport(record.support_id) : nullptr;
  if (!agent) {
    WriteLog(L"queue: customer " + customer + L" waits for agent " + record.support_id + L", who is not listed", L"ui");
    return;
  }
  auto* item = new ZTWaitingItem;
  // The assignment copies the ZTWaitUserInfo part only; the fields that ZTWaitingItem adds are
  // filled in below.
  static_cast<ZTWaitUserInfo&>(*item) = record;
  item->waitKey = customer;
  item->connectPrefix = AnsiToWide(proxyPeer);
  item->supportName = agent->name.empty() ? agent->loginName : agent->name;
  const std::wstring agentLogin = agent->loginName;
  bool isNew = false;
  // A false answer has deleted the item already.
  if (!m_waiting->AddWaiting(self.client_id, item, isNew) || !isNew) return;
  CZTUdpContainer* peers = m_udp;
  if (peers && record.target_unique_id.empty()) peers->AddUserPeer(customerPeer, proxyPeer);
  // Position and count are asked for after AddWaiting, so that both take the new entry into
  // account.
  position = m_waiting->GetQueuePosition(record.support_id, record.queue_time);
  UpdateWaitUser(record.support_id, m_waiting->CountForSupport(record.support_id));
  // Recorded as true here and as false in RemoveWaitingCustomer, under the same test of vendor and
  // bound company. The two conditions have to change together, or a session would be opened and
  // not closed.
  if (InstallationVendorId() == kConcurrentVendor && !record.bind_companyid.empty()) {
    RecordUserConcurrent(customer, self.company_id, record.bind_companyid, true);
  }
  CZTConfig& config = CZTConfig::GetInstance();
  if (config.GetSetMaxWaitUser()) config.GetMaxWaitUser(maximum, tip);
  UpdateQueueTip();
  if (config.GetQueueVoiceRemind()) PlayNotifySound(false);
  const int shake = config.GetShakeWindow();
  // Setting 1 shakes the window for each newly queued customer, 2 only when he waits for this
  // agent; with other values it stays still.
  if (shake == 1 || (shake == 2 && agentLogin == self.login_name)) {
    ::ShowWindow(m_hWnd, SW_SHOW);
    ShakeWindow(m_hWnd);
  }
}

void CZTMainDlg::OnUserOffline(const std::string& customer) { RemoveWaitingCustomer(AnsiToWide(customer), false); }

void CZTMainDlg::OnUnwaitService(const std::string& customer, const std::wstring&, const std::wstring&) {
  RemoveWaitingCustomer(AnsiToWide(customer), false);
}

void CZTMainDlg::OnDealBill(const std::wstring& customer, const std::wstring& proxy) {
  if (!m_waiting) return;
  m_waiting->OnDealBill(customer, proxy);
  UpdateQueueTip();
}

void CZTMainDlg::OnCancelRemoteBill(const std::wstring& customer, const std::wstring& proxy) {
  if (!m_waiting) return;
  m_waiting->OnCancelRemoteBill(customer, proxy);
  UpdateQueueTip();
}

// Takes a customer out of the list and the peer table and reports the new count. A customer who is
// not waiting is ignored, so several notices of the same departure have one effect. Without force,
// only the agent he was waiting for reports to the server; the windows of the others just update
// their lists.
void CZTMainDlg::RemoveWaitingCustomer(const std::wstring& customer, bool force) {
  if (!m_waiting || !m_waiting->HasWaiting(customer)) return;
  std::wstring agent;
  std::wstring boundCompany;
  // Both values are read before RemoveWaiting, because the entry they come from is gone
  // afterwards. The count sent below is taken after it, so it no longer includes this customer.
  m_waiting->GetSupportId(customer, agent);
  m_waiting->GetBindCompanyId(customer, boundCompany);
  m_waiting->RemoveWaiting(customer);
  if (CZTUdpContainer* peers = m_udp) peers->RemoveUserPeer(WideToAnsi(customer));
  UpdateQueueTip();
  if (!force && (!m_profile || agent != m_profile->client_id)) return;
  UpdateWaitUser(agent, m_waiting->CountForSupport(agent));
  if (InstallationVendorId() == kConcurrentVendor && !boundCompany.empty() && m_profile) {
    RecordUserConcurrent(customer, m_profile->company_id, boundCompany, false);
  }
}

// ---- the agent's actions on the waiting list ----

void CZTMainDlg::OnConnectWaiting(const std::wstring& connectKey, ZTWaitingItem* item) {
  if (!m_profile || !m_profile->m_rights.connectCustomers) {
    ShowBox(Text(L"no_access", L"对不起，您没有权限进行该操作！"));
    return;
  }
  if (!item) return;
  // A disabled connect button with an id in the edit field is taken as a connect still under way.
  // It is cancelled, and the reset timer is stopped so that its tick does not hit the attempt
  // about to start.
  if (m_connectButton && !m_connectButton->IsEnabled() && !EditIdText().empty()) {
    CancelConnect(EditIdText());
    KillTimer(kConnectResetTimer);
  }
  if (m_editId) m_editId->SetText(connectKey.c_str());
  // The waiting record may go while the connect starts: what the connect needs is taken first.
  ZTConnectUserInfo record;
  record.companyName = item->company_name;
  record.computerName = item->computer_name;
  record.contactPerson = item->contact_person;
  record.contactPhone = item->contact_phone;
  record.problemId = item->problem_id;
  record.problemType = item->problem_type;
  record.problem = item->problem;
  record.autoConnect = item->auto_connect != 0;
  record.applyByPassword = item->applyservice_by_pwd != 0;
  record.notDispatched = item->dispatch_support_id.empty();
  // Copied only when given, so that the record otherwise keeps its initial value.
  if (!item->custom_companyid.empty()) record.customCompanyId = item->custom_companyid;
  // An integration's "id:text" goes on as its id.
  std::vector<std::wstring> custom;
  // "17:printer" goes on as "17". Text without a colon, or with two or more, does not split into
  // exactly two pieces and is passed on whole.
  SplitString(item->custom_info, L":", custom);
  record.customInfo = custom.size() == 2 ? custom[0] : item->custom_info;
  CZTUdpContainer* peers = m_udp;
  if (peers && !item->dispatch_support_id.empty()) {
    // The notice goes to the other agent of the pair. For an agent whose own key is f00000012, a
    // dispatch id of 12 with support id 15 sends it to f00000015, while a dispatch id of 20 sends
    // it to f00000020.
    const std::wstring to = AgentPeer(item->dispatch_support_id) == WideToAnsi(OwnAccount())
                                ? item->support_id
                                : item->dispatch_support_id;
    peers->SendDealBill(item->waitKey, item->connectPrefix, AgentPeer(to));
  }
  // The record is a local variable, so StartConnect may use the pointer only until it returns and
  // has to copy what it needs later.
  StartConnect(connectKey, &record, record.autoConnect);
}

void CZTMainDlg::OnSendMassMessage(const std::wstring& text) {
  CZTUdpContainer* peers = m_udp;
  if (!peers || !m_profile || !m_waiting) return;
  // Only the customers the waiting list shows: the peer table may still hold one whose entry the
  // list dropped as no longer announced.
  std::vector<std::string> customers;
  // The list holds wide keys and the peer table narrow ones, hence the conversion. The sender is
  // shown by his real name, or by his login name if that is empty.
  for (const std::wstring& key : m_waiting->Keys()) customers.push_back(WideToAnsi(key));
  peers->SendPeerMessage(m_profile->real_name.empty() ? m_profile->login_name : m_profile->real_name, text,
                         customers);
}

void CZTMainDlg::OnViewWaiting(const std::wstring& key) {
  if (m_profile) GetUserCompanyInfo(m_profile->login_name, m_profile->company_id, key, L"", 1);
}

void CZTMainDlg::OnCancelDispatch(const std::wstring& dispatchSupportId, const std::wstring& supportId,
                                  const std::wstring& key, const std::wstring& connectPrefix) {
  CZTUdpContainer* peers = m_udp;
  if (!peers) return;
  // Picks the other agent as OnConnectWaiting does: if the customer waits for this agent, the
  // cancellation goes to the dispatching id, otherwise to the agent he waits for.
  const bool own = AgentPeer(supportId) == WideToAnsi(OwnAccount());
  peers->SendCancelRemoteBill(AgentPeer(own ? dispatchSupportId : supportId), key, connectPrefix);
  peers->RemoveUserPeer(WideToAnsi(key));
  UpdateQueueTip();
}

// ---- the agent's actions on the agent list ----

void CZTMainDlg::KeepPeerAlive(const std::wstring& agentKey) {
  // Called by the agent list when a colleague starts to report from his phone.
  if (CZTUdpContainer* peers = m_udp) peers->SetPeerNoTimeout(WideToAnsi(agentKey));
}

void CZTMainDlg::ChatWithAgent(ZTSupportInfo* agent) {
  if (!agent || !m_owner) return;
  // The agent's own state is tested first, so when both sides are offline the message is about
  // himself.
  if (!m_online) {
    ShowBox(Text(L"self_offline", L"你已经离线，不能和其他客服对话交流"));
    return;
  }
  if (!agent->IsOnline()) {
    ShowBox(Text(L"support_offline", L"对方已离线，不能对话交流"));
    return;
  }
  uint16_t index = 0;
  m_owner->ConnectById(agent->peerId, L"", true, &index, nullptr, false);
}

void CZTMainDlg::CallAgent(const std::wstring& phone) {
  if (!m_profile || !m_profile->m_rights.callCenter) {
    ShowBox(Text(L"can_not_call", L"您还没有开通呼叫中心功能，无法直接拨打对方电话"));
    return;
  }
  if (phone.empty()) {
    ShowBox(CZTLanguage::GetInstance().GetText(CZTSupportListUI::kSection, L"no_phone",
                                               L"该客服未填写手机号，无法拨打电话"));
  }
  // A number is called from the call-centre pages, not from here.
}
