// The controller's part in a support session: the checks of a connect by ID, the progress
// window's texts, and the notices and prompts that the hub's peer messages bring. A notice or
// prompt is shown once per key in a run, so a resent peer message shows nothing new.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "foundation/vmtbase_binding.h"
#include "foundation/window_helpers.h"
#include "session/ZTConnectUserInfo.h"
#include "transport/ZTKeyValueMessage.h"
#include "ui/shell/CZTUIContainer.h"
#include "ui/shell/ui_helpers.h"

namespace {

// This is the length demanded of every ID that ConnectById takes, the proxy's as well as the
// target's.
constexpr size_t kIdLength = 9;

// Accepts only the ASCII digits 0 to 9, so full-width digits typed with an input method are
// rejected. A start at or past the end gives true, so callers check the length first.
bool AllDigits(const std::wstring& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
  }
  return true;
}

}  // namespace

// The set insertion does both the test and the marking: it returns true for a new pair and false
// for one already there. The pair is marked before anything is shown, so a notice that then fails
// to appear is not tried again when the message is resent. Entries are not removed here, and the
// sets grow with each new pair.
bool CZTUIContainer::FirstTime(std::set<std::pair<std::wstring, std::wstring>>& shown, const std::wstring& first,
                               const std::wstring& second) {
  return shown.emplace(first, second).second;
}

// Connect by ID -------------------------------------------------------------------------------

bool CZTUIContainer::RefuseId(const wchar_t* key, const wchar_t* defaultText) {
  // The return value is false in every case, so a check can log, show the message and leave with a
  // single return statement. In SDK mode the refusal reaches only the log.
  const std::wstring text = Text(key, defaultText);
  WriteLog(L"connect by ID refused: " + text, L"ui");
  if (!CZTConfig::GetInstance().IsSdkMode()) ShowMessageBox(text, GetOwnerWindow(), nullptr, 0);
  return false;
}

// The checks run from the proxy to the ID and then to an open session, and the first failure ends
// the call. With agent set, "f12345678" passes: nine characters, a leading f, digits from position
// 1 on. "F12345678" is refused because the comparison is case-sensitive, and "123456789" is valid
// only without agent.
bool CZTUIContainer::ConnectById(const std::wstring& id, const std::wstring& proxy, bool agent, uint16_t* index,
                                 ZTConnectUserInfo* record, bool flag) {
  // An empty proxy is valid and means that none is used; only a given one must have nine digits.
  if (!proxy.empty()) {
    if (proxy.size() != kIdLength) return RefuseId(L"input_ID_tip1", L"请输入9位代理ID");
    if (!AllDigits(proxy, 0)) return RefuseId(L"input_ID_tip2", L"请输入9位全数字的代理ID");
  }
  if (id.size() != kIdLength) return RefuseId(L"input_ID_tip1", L"请输入9位ID");
  if (agent) {
    if (id[0] != L'f') return RefuseId(L"input_ID_tip2", L"请输入9位正确的客服ID");
    if (!AllDigits(id, 1)) return RefuseId(L"input_ID_tip3", L"请输入前1位是f，后8位全数字的客服ID");
  } else if (!AllDigits(id, 0)) {
    return RefuseId(L"input_ID_tip2", L"请输入9位全数字的客户ID");
  }
  // This exit shows no message and leaves the caller's index untouched, unlike a failed ConnectTo
  // below, after which the index is still written.
  if (!m_owner || m_owner->FindOpenSession(id, true)) return false;
  uint16_t opened = 0;
  const bool result = m_owner->ConnectTo(id, proxy, nullptr, &opened, record, flag);
  if (index) *index = opened;
  const bool mainVisible = m_main && m_main->Handle() && IsWindowVisible(m_main->Handle());
  // The progress window is used only if the connect was started, the caller passed a record
  // without showchat, and the main window is missing or hidden.
  if (result && record && !record->showchat && !mainVisible && m_progress) {
    // The later handlers compare their peer and index with this target, so without it they could
    // not tell whether an event belongs to the connect on display.
    m_progress->SetTarget(id, opened);
    m_progress->SetText(L"正在连接远程，请稍后...");
  }
  return result;
}

void CZTUIContainer::CancelConnect(const std::wstring& id, const std::wstring& proxy, uint16_t index) {
  if (!m_owner) return;
  if (!id.empty()) {
    // The base library's status of this connect: when no step of it got through (only "1"
    // marks), the failure is reported with that status line (a report holds one line).
    const std::wstring key = L"TCP_" + id + L"_";
    // With the value "1;1;1" the first replacement leaves "1" and the second leaves nothing, so
    // the failure is reported. With "1;0;1" a "0;" remains and no report is made. The second
    // replacement is needed for a last mark without a semicolon. The copy in rest keeps the
    // original value for the report line.
    if (std::optional<std::wstring> value = GetVMTStatusValue(DumpAllVMTLogs(), key, L"TCP_Status")) {
      std::wstring rest = *value;
      ReplaceAll(rest, L"1;", L"");
      ReplaceAll(rest, L"1", L"");
      if (rest.empty() && !ReportVMTStatus(L"ConnectCustomerdeskFailed", key + L"=" + *value)) {
        WriteLog(L"the failed connect to " + id + L" could not be reported", L"ui");
      }
    }
  }
  // The cancel goes to the owner whatever became of the report, and also for an empty ID.
  m_owner->CancelConnect(id, proxy, index);
}

bool CZTUIContainer::ConnectByStartLink(const std::wstring& customerId, const std::wstring& customInfo) {
  return m_main && m_main->ConnectFromUserUniqueId(customerId, customInfo);
}

bool CZTUIContainer::ConnectForLink(const std::wstring& uniqueId, const std::wstring& connectToken, int flag,
                                    const std::wstring& customInfo, const std::wstring& sessionId) {
  return m_main && m_main->ConnectFromStartLink(uniqueId, connectToken, flag, customInfo, sessionId);
}

// Progress texts ------------------------------------------------------------------------------

void CZTUIContainer::OnWaitingAccept() {
  // The main window learns of the pending state even when no progress window is open; only the
  // text depends on that window.
  if (m_main) m_main->SetAcceptPending();
  if (m_progress && m_progress->IsShown()) {
    m_progress->SetText(CZTLanguage::GetInstance().GetText(L"MainDlg", L"waiting_accept", L"正在等待对方接受连接"));
  }
}

// No peer is passed in, so the refusal applies to whatever connect the progress window is showing,
// without a target check.
void CZTUIContainer::OnConnectRefused() {
  if (m_main) m_main->OnConnectFailed();
  if (!m_progress || !m_progress->IsShown()) return;
  m_progress->SetText(CZTLanguage::GetInstance().GetText(L"MainDlg", L"connect_fail", L"连接失败，对方拒绝连接!"));
  // The delay leaves the refusal text readable before the window closes by itself.
  m_progress->CloseAfter(kRefusedCloseMs);
}

// The event carries no index, so only the target's name is compared here, while the failure and
// socket handlers compare both.
void CZTUIContainer::OnConnected(const std::wstring& peer, const std::wstring& proxy) {
  if (m_main) m_main->OnConnectSucceeded(peer, proxy);
  if (!m_progress || !m_progress->IsShown() || m_progress->GetTargetName() != peer) return;
  m_progress->SetText(L"连接成功，正在初始化远程，请稍后...");
}

// A failure for another ID or another index leaves the window alone, so it cannot replace the text
// of the connect being shown.
void CZTUIContainer::OnConnectFailed(const std::wstring& id, uint16_t index) {
  if (!m_progress || !m_progress->IsShown() || !m_progress->IsForTarget(id, index)) return;
  m_progress->SetText(L"连接失败，对方不在线或稍后再试");
  m_progress->CloseAfter(kRefusedCloseMs);
}

// Once the remote picture's socket is there, the progress window has done its work and closes, but
// only if it shows this same peer and index.
void CZTUIContainer::OnVncSocketOpened(const std::wstring& peer, uint16_t index) {
  if (m_progress && m_progress->IsShown() && m_progress->IsForTarget(peer, index)) m_progress->Close(1);
}

// A closed socket ends the wait just as an opened one does, so both take the same path.
void CZTUIContainer::OnVncSocketClosed(const std::wstring& peer, uint16_t index) { OnVncSocketOpened(peer, index); }

void CZTUIContainer::OnChatSocketClosed(const std::wstring& peer, uint16_t index, bool closing) {
  if (closing) OnVncSocketOpened(peer, index);
}

// Notices ---------------------------------------------------------------------------------------

void CZTUIContainer::ShowNotice(const std::wstring& title, const std::wstring& text, const std::wstring& key,
                                uint16_t kind, HWND parent) {
  // Callers mark their key before this point, so in SDK mode a message counts as shown although no
  // window appears.
  if (CZTConfig::GetInstance().IsSdkMode()) return;
  auto* notice = new CZTNotifyWindow(title, text, this, key, kind, L"", true);
  // The notice is deleted here only when its window could not be created; after a successful
  // create no pointer to it is kept.
  if (!notice->CreateWithStyle(parent, L"")) {
    WriteLog(L"a notice could not be shown: " + text, L"ui");
    delete notice;
  }
}

void CZTUIContainer::ShowChatNotify(const std::wstring& customer, const std::wstring& name, uint16_t index,
                                    const std::wstring& messageTime) {
  // This test comes before FirstTime so that a message arriving without a main window does not use
  // up its key.
  if (!m_main || !IsWindow(m_main->Handle())) return;
  if (!FirstTime(m_shownNotices, customer, messageTime)) return;
  // The customer serves as the notice's key and the session index travels in the kind parameter.
  ShowNotice(L"", name + Text(L"notify", L" 正在与您会话，点击此处打开聊天窗口"), customer, index, nullptr);
}

void CZTUIContainer::OnAskService(const std::string& peer, const ZTKeyValueMessage& message) {
  const std::wstring customer = AnsiToWide(peer);
  const std::wstring messageTime = message.Get(L"datetime");
  // With this setting on, the request is dropped before its key is marked, so the same message can
  // still be shown if it is resent after the setting is turned off.
  if (CZTConfig::GetInstance().GetUrgeNotify()) return;
  // A customer who is no longer waiting needs no notice. Without a main window this cannot be
  // asked, and the notice goes out anyway.
  if (m_main && !m_main->IsCustomerWaiting(customer)) return;
  if (!FirstTime(m_shownNotices, customer, messageTime)) return;
  ShowNotice(L"", Text(L"ask_service1", L"在排队的客户 ") + customer + Text(L"ask_service2", L" 请求尽快为他服务"),
             L"", 0, GetOwnerWindow());
  if (!m_main || !m_loggedIn) return;
  // In SDK mode the main window is not made visible, but the shake below still takes place.
  if (!CZTConfig::GetInstance().IsSdkMode()) m_main->SetVisible(true);
  ShakeWindow(m_main->Handle());
}

void CZTUIContainer::ShowClientNotify(const std::string& peer, const std::wstring&, const std::wstring& title,
                                      const std::wstring& content, const std::wstring& messageTime) {
  // The set is shared with the chat and service notices, so a message of one kind with the same
  // peer and time also suppresses the others.
  if (!FirstTime(m_shownNotices, AnsiToWide(peer), messageTime)) return;
  ShowNotice(title, content, L"", 0, GetOwnerWindow());
}

// Hand-over between agents ----------------------------------------------------------------------

void CZTUIContainer::ShowSelectSupportDlg(HWND owner, const ZTOperateInfo& record, const std::wstring& ownLoginName) {
  if (!m_main) return;
  // The record is kept because the chooser later calls TransferToAgent with only the colleague's
  // ID. It is replaced on each call, also when the chooser is already open.
  m_lastRequestRecord = record;
  // An existing chooser is reused and merely brought to the front, so the owner window, agent list
  // and login name count only when it is created.
  if (!m_colleagueChooser) {
    if (!m_chatFrames) {
      WriteLog(L"hand-over asked, but there is no colleague selection", L"ui");
      return;
    }
    m_colleagueChooser = m_chatFrames->CreateColleagueChooser(owner ? owner : GetOwnerWindow(), m_main->GetOwnAgents(),
                                                              ownLoginName, this);
    if (!m_colleagueChooser) {
      WriteLog(L"the colleague selection could not be made", L"ui");
      return;
    }
  }
  const HWND window = m_colleagueChooser->GetChooserWindow();
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
}

void CZTUIContainer::RequestParentCompanies() {
  if (m_owner) m_owner->RequestParentCompanySupports();
}

void CZTUIContainer::RequestParentAgents(const std::wstring& companyId) {
  if (m_owner) m_owner->RequestRecordList(companyId);
}

bool CZTUIContainer::TransferToAgent(const std::wstring& peerId, bool parentCompany) {
  if (!m_owner) return false;
  // A chat with the colleague that is open already comes to the front instead: nothing is handed over.
  if (m_owner->FindOpenSession(peerId, true)) return false;
  // The mark is written into the stored record, which then goes along with the connect: "1" for a
  // colleague of the parent company, "0" for one of the own company.
  m_lastRequestRecord.switch_super = parentCompany ? L"1" : L"0";
  uint16_t index = 0;
  return m_owner->ConnectTo(peerId, L"", &m_lastRequestRecord, &index, nullptr, false);
}

// Clearing the pointer lets the next ShowSelectSupportDlg create a new chooser instead of using
// the deleted one. The argument is not needed, as only one chooser is held at a time.
void CZTUIContainer::OnSelectSupportDlgClosed(CZTSelectSupportDlg*) {
  delete m_colleagueChooser;
  m_colleagueChooser = nullptr;
}

void CZTUIContainer::ShowSelectSupportDlg(const std::wstring&, const ZTOperateInfo& record,
                                          const std::wstring& loginName) {
  // The cast selects the HWND overload; its null owner makes the chooser fall back to
  // GetOwnerWindow.
  ShowSelectSupportDlg(static_cast<HWND>(nullptr), record, loginName);
}

// Records a request without a prompt. A repeat returns false and leaves the stored agent, time and
// record as they were. The key set is shared with OnAskContinueService, so a request recorded here
// raises no prompt there.
bool CZTUIContainer::AddContinueServiceRequest(const std::wstring& peer, const ZTOperateInfo& record,
                                               const std::wstring& dateTime) {
  const std::wstring& first = peer;
  if (!FirstTime(m_continueServiceKeys, first, dateTime)) return false;
  m_lastRequestAgent = first;
  m_lastRequestTime = dateTime;
  m_lastRequestRecord = record;
  return true;
}

void CZTUIContainer::ForwardOperateToOwner(const std::wstring& target, uint16_t index) {
  // The record is the one stored last by the chooser or by a continue-service request, while the
  // time sent is the present one.
  if (m_owner) m_owner->SendAskOperate(target, m_lastRequestRecord, GetNowText(), index);
}

void CZTUIContainer::OnAskContinueService(const std::string& peer, const std::wstring& agentTitle,
                                          const ZTOperateInfo& record, const std::wstring& messageTime, HWND window) {
  const std::wstring agent = AnsiToWide(peer);
  if (!FirstTime(m_continueServiceKeys, agent, messageTime)) return;
  const std::wstring text = Text(L"ask_cotinue_service1", L"客服 ") + agentTitle +
                            Text(L"ask_cotinue_service2", L" 请求为客户 ") + record.user_title +
                            Text(L"ask_cotinue_service3", L" 继续服务");
  auto* box = new CZTMessageBoxDlg(true, nullptr, text, true, 0, 0, this);
  // The prompt's result brings only yes or no, so the agent, time and record that the reply needs
  // are stored before the box can answer.
  m_lastRequestAgent = agent;
  m_lastRequestTime = messageTime;
  m_lastRequestRecord = record;
  if (!box->CreateWithStyle(window, L"")) {
    WriteLog(L"the continue-service prompt could not be shown", L"ui");
    delete box;
    return;
  }
  box->CenterWindow();
  box->ShowWindow(true);
  if (window) ShakeWindow(window);
}

// A refusal is sent as well as a consent, so the asking agent gets an answer either way.
void CZTUIContainer::OnMessageBoxResult(int, bool ok) {
  if (m_owner) m_owner->SendReplyOperate(ok, m_lastRequestAgent, m_lastRequestRecord, m_lastRequestTime);
}

void CZTUIContainer::OnContinueServiceAnswer(HWND window, bool accepted, const std::string& peer,
                                             const std::wstring& agentTitle, const ZTOperateInfo& record,
                                             const std::wstring& messageTime) {
  const std::wstring agent = AnsiToWide(peer);
  // The key is marked before the SDK mode test below, so an answer counts as handled even where no
  // message box is shown.
  if (!FirstTime(m_continueServiceKeys, agent, messageTime)) return;
  const std::wstring text =
      accepted ? Text(L"agree_cotinue_service1", L"客服 ") + agentTitle +
                     Text(L"agree_cotinue_service2", L" 同意为客户 ") + record.user_title +
                     Text(L"agree_cotinue_service3", L" 继续服务")
               : Text(L"not_agree_cotinue_service1", L"客服 ") + agentTitle +
                     Text(L"not_agree_cotinue_service2", L" 不同意为客户 ") + record.user_title +
                     Text(L"not_agree_cotinue_service3", L" 继续服务");
  if (CZTConfig::GetInstance().IsSdkMode()) return;
  CreateMessageBox(text, window ? window : GetOwnerWindow(), nullptr, 0);
}

// Appraisals are keyed by peer and session index instead of a time: a second one for the same
// session returns false, while another index of the same peer counts as new.
bool CZTUIContainer::AddShownAppraisal(const std::string& peer, uint16_t index) {
  return m_shownAppraisals.emplace(AnsiToWide(peer), index).second;
}

void CZTUIContainer::ShowAppraiseDlg(const std::string& peer, uint16_t index, const ZTKeyValueMessage&) {
  // No appraisal window is built: the appraisal reaches the log only.
  WriteLog(L"appraisal of " + AnsiToWide(peer) + L"_" + std::to_wstring(index) + L" has no window to show it", L"ui");
}
