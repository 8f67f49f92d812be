// The support session on the web API and the customer's CRM: the service session created when
// the chat window opens and closed when it closes, the customer's data, the after-service window
// with the appraisal kept until the agent saved it, the chat lines stamped with the server clock
// and linked to the session's ticket, and the service-view page.
//
// Only a customer's session does any of this; a colleague's takes none of these steps. Replies
// are outside input: a failed or short reply leaves the session going with a log line. The log
// never shows the page's pass phrase, nor the customer's names and phone numbers.
#include <cwctype>
#include <ctime>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTSupportUnit.h"
#include "session/unit_items.h"
#include "session/ZTServerClock.h"
#include "transport/ZTKeyValueMessage.h"
#include "webapi/web_log.h"


using unit_items::Clean;
using unit_items::Item;
using unit_items::Sep;

namespace {

// Message boxes of the session (caller ids of the unit's boxes).
constexpr int kCreateSessionFailBox = 301;
constexpr int kEmptySessionBox = 302;
constexpr int kContactFailBox = 303;

// Permission flags of the agent's profile.
constexpr size_t kFlagAfterServiceForm = 2;
constexpr size_t kFlagAfterService1 = 3;
constexpr size_t kFlagAfterService3 = 5;
constexpr size_t kFlagTicket = 15;
constexpr size_t kFlagPageView = 16;
// These are indexes into m_permissions of the profile. The highest one used is 18, so the profile
// has to carry at least 19 flags before a session reads them.
constexpr size_t kFlagAutoTicket = 18;

// One list for the whole process, made on first use and shared by the units. SetPictureHosts
// replaces its content and DownloadPicture reads it; the entries are kept in lower case.
std::vector<std::wstring>& PictureHosts() {
  static std::vector<std::wstring> hosts;
  return hosts;
}

// "%Y-%m-%d %H:%M:%S" of a date value (local time).
std::wstring FormatDateValue(double value) {
  // A date value counts days, and 25569 is the day of 1970-01-01, so subtracting it and
  // multiplying by 86400 gives seconds. 25569.5 becomes 43200.5, cut to 43200, which prints as
  // 1970-01-01 12:00:00. The added 0.5 rounds to the nearest second instead of cutting one off.
  // Zero or less means no time and gives an empty text.
  if (value <= 0) return {};
  const std::time_t seconds = static_cast<std::time_t>((value - 25569.0) * 86400.0 + 0.5);
  std::tm parts{};
  // The value is already local time, so it is split with gmtime_r; localtime_r would add the zone
  // offset a second time.
  gmtime_r(&seconds, &parts);
  wchar_t text[32];
  wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::wstring Item0(const ZTWebItems& items) { return items.empty() ? std::wstring() : items[0]; }

// The JSON body of a CRM contact post, its fields in the order the CRM server reads them.
std::wstring ContactJson(const std::wstring& companyId, const std::wstring& cid, const std::wstring& name,
                         const std::wstring& mobile, const std::wstring& remark, const std::wstring& account) {
  // Only the key gets its quotes here. The value is left to JsonString, which has to deliver a
  // complete JSON string, quotes and escapes included. Keys are written as they are, so they must
  // stay plain literals.
  auto field = [](const char* key, const std::wstring& value) {
    return "\"" + std::string(key) + "\":" + webtext::JsonString(value);
  };
  return Utf8ToWide("{" + field("companyid", companyId) + "," + field("cid", cid) + "," +
                    field("contactname", name) + "," + field("contactmobile", mobile) + "," +
                    field("contactremark", remark) + "," + field("uniquenumber", account) + "}");
}

std::wstring MobileQueryJson(const std::wstring& mobile) {
  return Utf8ToWide("{\"type\":\"querymobile\",\"querycontent\":" + webtext::JsonString(mobile) + "}");
}

// A host of a picture address, or empty when it is not http(s) or names no plain host.
std::wstring UrlHost(const std::wstring& url) {
  // The scheme is matched in lower case only, and the port stays part of the result: an authority
  // of Pics:8080 gives pics:8080. An entry in the picture host list must therefore carry the port
  // too when the address does.
  std::wstring rest;
  if (url.rfind(L"http://", 0) == 0) rest = url.substr(7);
  else if (url.rfind(L"https://", 0) == 0) rest = url.substr(8);
  else return {};
  const size_t end = rest.find_first_of(L"/?#");
  std::wstring host = rest.substr(0, end);
  // Text before an @ is a user name, not the host, so known@other would lead to other. Such an
  // address is refused rather than taken apart.
  if (host.empty() || host.find(L'@') != std::wstring::npos) return {};
  for (wchar_t& c : host) c = static_cast<wchar_t>(std::towlower(c));
  return host;
}

// Letters, digits, dots and hyphens only. A slash, colon, question mark or @ fails the test, so
// the text cannot bring its own port, path or user part into the address OnGetRand builds around
// it.
bool IsPlainHost(const std::wstring& host) {
  if (host.empty()) return false;
  for (wchar_t c : host)
    if (!(std::iswalnum(c) || c == L'.' || c == L'-')) return false;
  return true;
}

// One to five digits: 8080 passes, while an empty text, 80a and 123456 do not.
bool IsPortText(const std::wstring& port) {
  if (port.empty() || port.size() > 5) return false;
  for (wchar_t c : port)
    if (!std::iswdigit(c)) return false;
  return true;
}

// Hands the CRM client's "result ready" (a web worker) to the main thread as a message of a
// window of its own, which lives until the unit is gone.
class CrmMailbox : public CZTInteractToWebCallback, public CZTWindowCallback {
 public:
  // The client is borrowed, not owned, and must stay alive as long as the mailbox. The callback is
  // set before the window is created, so that it is in place for the first message.
  explicit CrmMailbox(CZTInteractToCRM* client) : m_client(client) {
    // The static makes the registration run once per process, although each unit with a CRM client
    // makes its own mailbox.
    static const bool registered = CZTWindow::RegisterWindowClass(nullptr, L"AgentdeskCrmMailbox");
    (void)registered;
    m_window.SetCallback(this);
    m_window.Create(0, L"AgentdeskCrmMailbox", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
  }
  // The unit that made the mailbox ends it: a window left behind would outlive every session.
  ~CrmMailbox() override { m_window.Destroy(); }
  // Runs on the web worker, so it touches nothing of the session and only posts. The results are
  // fetched later in HandleMessage, on the thread that created the window.
  void OnWebResultReady() override { m_window.PostMessage(CZTSupportUnit::kMsgCrmResultReady, 0, 0); }
  bool PreTranslateMessage(MSG*) override { return false; }
  bool HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message != CZTSupportUnit::kMsgCrmResultReady) return message == WM_DESTROY;
    // By now the call is on the window's own thread, where the session's members and windows may
    // be used without a lock.
    m_client->ProcessResults();
    return true;
  }

 private:
  CZTInteractToCRM* m_client;
  CZTWindow m_window;
};

}  // namespace

// Replaces the whole list; hosts from an earlier call do not stay. The names are lowered here
// because UrlHost lowers the host of an address as well and DownloadPicture compares the two
// exactly.
void CZTSupportUnit::SetPictureHosts(const std::vector<std::wstring>& hosts) {
  PictureHosts().clear();
  for (std::wstring host : hosts) {
    for (wchar_t& c : host) c = static_cast<wchar_t>(std::towlower(c));
    PictureHosts().push_back(host);
  }
}

// Without a profile the answer is false, so callers then take the web API path. In CRM mode a
// contact is known by its CRM ids, which changes what SaveContact, QueryMobile and OnSaveUserInfo
// send.
bool CZTSupportUnit::CrmMode() const { return m_ownProfile && m_ownProfile->IsCrmMode(); }

// Puts the local clock's time through the server clock, so that stored chat lines do not depend on
// how the agent's computer is set.
double CZTSupportUnit::ServerNow() { return ZTServerClock::Now(Clock().Now()); }

// The names must match the parameters OnGetRand writes into the address, since masking goes by
// name. A personal field added to that address needs its name added here before it is logged.
std::wstring CZTSupportUnit::MaskServiceViewUrl(const std::wstring& url) {
  return MaskUrlParameters(url, {L"PassPhrase", L"ComputerName", L"contacter", L"contacterMethod", L"CompanyName",
                                 L"UserName"});
}

std::wstring CZTSupportUnit::MaskCrmBody(const std::wstring& body) { return MaskContactData(body); }

// The client has to exist before this is called; without one nothing is connected. The mailbox
// keeps a plain pointer to the client and the client is given one to the mailbox, so neither may
// be replaced alone.
void CZTSupportUnit::ConnectCrmResults() {
  if (!m_crmClient) return;
  m_crmReady = std::make_unique<CrmMailbox>(m_crmClient.get());
  m_crmClient->SetResultReadyCallback(m_crmReady.get());
}

// Callers check m_crmClient first, as it is used here without a test. The kind decides where the
// answer goes in OnCrmResult: 1 is a mobile query, 2 binds a contact, and 0 saves one without
// telling a window. The body is masked before it reaches the log.
void CZTSupportUnit::PostCrm(int kind, int value, const wchar_t* path, const std::wstring& body) {
  WriteLog(L"crm post " + std::wstring(path) + L" " + MaskCrmBody(body), L"web");
  if (!m_crmClient->PostRequest(kind, value, path, body)) Log(L"crm post " + std::wstring(path) + L" not sent");
}

// Chat window ---------------------------------------------------------------------------------

void CZTSupportUnit::OnChatDialogCreated() {
  CZTUnit::OnChatDialogCreated();
  // The base class has done its part for either kind of peer; from here on a colleague's session,
  // or one without a profile, asks the web API for nothing.
  if (!IsCustomer() || !m_ownProfile) return;
  const bool superior = m_operateInfo && m_operateInfo->switch_super == L"1";
  // The answer comes later in OnCreateSession. Until then the session id is not known, so nothing
  // that needs it can be sent from here.
  CreateSession(m_ownProfile->login_name, CustomerAccount(), superior);
  // The start is restamped only if one was set and the server clock is known. Otherwise the
  // earlier value stays, so a start that was never set does not turn into a real time.
  if (m_chatStartTime > 1.0 && ZTServerClock::IsKnown()) m_chatStartTime = ServerNow();
}

void CZTSupportUnit::OnCreateSession(const ZTWebResult& result) {
  std::wstring sessionId, startTime;
  // A failed request and an empty id are handled differently. After a failure the session goes on
  // with an empty id, and the steps below still run; after an empty id in a good reply the method
  // stops.
  if (!result.ok) {
    Log(L"create session failed: the session goes on without a session id");
    ShowMessageBox(kCreateSessionFailBox,
                   Text(L"create_session_fail",
                        L"创建会话失败，建议重新连接，如若继续使用，您本次服务将无法保存到后台"),
                   0);
    if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->EnableServiceTypeButton();
  } else {
    // Id and start time go into the create_session message below, so separators are removed first;
    // one left inside would split the value into two items.
    sessionId = ZTKeyValueMessage::WithoutSeparator(Item0(result.items));
    // The start time is optional: a reply of one item leaves it empty and the session still
    // starts.
    startTime = result.items.size() > 1 ? ZTKeyValueMessage::WithoutSeparator(result.items[1]) : std::wstring();
    if (sessionId.empty()) {
      Log(L"create session answered with an empty session id");
      ShowMessageBox(kEmptySessionBox,
                     Text(L"connect_again", L"服务器返回的会话(Session)为空，不能发送远程服务请求，请重新连接"), 0);
      // Leaves before anything is started: the customer's program gets no create_session, no
      // client info timer runs, and the hub is not told of a new session.
      return;
    }
  }
  m_peer.chat_id = sessionId;
  if (CZTSupportChatDlgInterface* chat = SupportChat()) {
    m_connectUserInfo.startTime = startTime;
    // The 0 at the end comes back as the context of the reply, and OnSearchContacter uses it to
    // tell this first lookup from the searches QueryMobile (1) and SaveContact (2) start. CRM mode
    // skips the lookup.
    if (!CrmMode()) CZTInteractToWebByConnection::SearchContacter(CustomerAccount(), L"UniqueID", CustomerAccount(), L"0", 0);
    chat->SetStartTime(startTime);
    StartClientInfoTimer();
    // The problem types are kept on the profile, so they are asked for only while that list is
    // empty. OnGetProblemTypeInfo fills it from the reply.
    if (m_ownProfile && m_ownProfile->m_problemTypes.empty())
      GetProblemTypeInfo(m_ownProfile->login_name, m_ownProfile->company_id);
    // A session opened with a password does not get the button here; OnGetClientInfo starts its
    // remote view without waiting for the agent.
    if (!m_peer.bWithPassword) chat->EnableServiceTypeButton();
  }
  // Kept as a local date value, because ShowAfterServiceDialog prints it through FormatDateValue,
  // which does no zone conversion.
  m_serviceStartTime = LocalDateValueNow();
  // A ticket's unit has no stream: nobody to tell, and sending would end the unit.
  if (m_chatSocket) {
    SendText(L"header:create_session" + Sep() + L"id:" + sessionId + Sep() + L"start_time:" + startTime);
  } else {
    Log(L"service session " + sessionId + L" of a unit without stream");
  }
  if (m_supportCallback) m_supportCallback->OnCustomerSessionStarted(m_peerId);
}

void CZTSupportUnit::OnGetClientInfo(const ZTWebResult& result) {
  CZTSupportChatDlgInterface* chat = SupportChat();
  if (!chat) return;
  if (!result.ok) Log(L"client info failed");
  // The window gets the items even after a failed request, and it gets them before
  // IsServiceExpired is asked below, so the answer can rest on this reply.
  chat->OnClientInfo(result.items);
  // One of the three is enough: a session opened with a password counts as unattended even when
  // its chat is shown. For any other session the method ends here, and the remote view is not
  // started by this reply.
  const bool unattended = m_peer.bWithPassword || CZTConfig::GetInstance().IsSdkMode() || !m_connectUserInfo.showchat;
  if (!unattended) return;
  if (chat->IsServiceExpired()) {
    // An expired service shows its notice instead of the remote view. The view can still follow
    // through StartRemoteAfterOverdueTip.
    chat->OnServiceOverdue();
    return;
  }
  StartRemote();
}

void CZTSupportUnit::OnChatDialogClosed() {
  // Without a chat window there is nothing to close, so no status is sent and no after-service
  // window is made.
  if (!m_chatDialog) return;
  if (InstallationVendorId() == L"kqmrt" && m_supportCallback) m_supportCallback->RemoveSessionRow(m_peerId, m_chatIndex);
  if (IsCustomer() && m_ownProfile) {
    // The reply arrives in OnSetServiceStatus, which calls ShowAfterServiceDialog again. The
    // direct call further down does not wait for it, so the window appears even if the reply
    // fails.
    SetServiceStatus(m_ownProfile->login_name, m_peer.chat_id, CustomerAccount());
    if (m_peer.bWithPassword) {
      SetServiceMarks(m_ownProfile->login_name, m_ownProfile->company_id, m_ownProfile->client_id, m_peer.chat_id,
                      CustomerAccount(), L"5");
    }
    if (m_supportCallback) m_supportCallback->OnEndService(m_ownProfile->GetAccount(), m_peerId);
  }
  CZTConfig::GetInstance().GetConnectionStatus(m_peerId, 4);
  // Runs before the base class finishes the close, because the after-service window takes its
  // ticket id from the chat window while that can still be asked.
  ShowAfterServiceDialog();
  CZTUnit::OnChatDialogClosed();
}

void CZTSupportUnit::OnSetServiceStatus(const ZTWebResult& result) {
  // Only a failed reply without items ends here. A failed one that still has an item goes on, and
  // that item becomes the end time; a good reply without items keeps the end time as it was.
  if (!result.ok && result.items.empty()) {
    Log(L"service status not set: no after-service window from its reply");
    return;
  }
  Log(L"create save user info dlg");
  if (!result.items.empty()) m_connectUserInfo.endTime = result.items[0];
  ShowAfterServiceDialog();
}

// After service -------------------------------------------------------------------------------

void CZTSupportUnit::ShowAfterServiceDialog() {
  // The first reason that fits is the one logged. The profile test belongs to this chain because
  // the code after it reads the profile without asking again.
  const wchar_t* skip = InstallationVendorId() == L"ambervale"      ? L"this installation has none"
                       : CZTConfig::GetInstance().IsSdkMode()         ? L"embedded mode"
                       : !m_connectUserInfo.showchat                  ? L"the session shows no chat"
                       : IsColleague()                                ? L"the peer is a colleague"
                       : !m_ownProfile                                ? L"no profile"
                                                                      : nullptr;
  if (skip) {
    Log(std::wstring(L"no after-service window: ") + skip);
    return;
  }
  m_serviceStartText = FormatDateValue(m_serviceStartTime);
  // Both texts are set on each call that gets this far, so the status reply moves the end text
  // forward even though it makes no second window.
  m_serviceEndText = FormatDateValue(LocalDateValueNow());
  const auto& flags = m_ownProfile->m_permissions;
  if (!flags[kFlagAfterServiceForm]) {
    Log(L"no after-service window: the profile has no after-service form");
    // With no form to wait for, the wait counts as over: later appraisals are shown as they come,
    // and one already kept is shown now.
    m_afterServiceDone = true;
    ShowPendingAppraisal();
    return;
  }
  if (m_saveUserInfoDialogMade) return;  // the close and the status reply both come here
  // Set before the window is made, so a failed attempt is not repeated when the second call comes.
  m_saveUserInfoDialogMade = true;
  Log(L"new user info dialog on chat dialog final message");
  // The array is passed by position: the page-view flag sits in the middle, between the two
  // after-service flags, and CreateSaveUserInfoDialog must read it in that order.
  const bool windowFlags[3] = {flags[kFlagAfterService1], flags[kFlagPageView], flags[kFlagAfterService3]};
  const CZTSupportChatDlgInterface* chat = SupportChat();
  // An open chat window is asked first; the unit's own ticket id is used only when there is no
  // such window.
  const std::wstring ticketId = chat ? chat->GetTicketId() : m_ticketId;
  if (m_dialogs) {
    m_saveUserInfoDialog.reset(m_dialogs->CreateSaveUserInfoDialog(
        this, *m_ownProfile, m_peer, m_connectUserInfo, windowFlags, m_pwkInfo, ticketId,
        m_unitCallback ? m_unitCallback->GetMainWindow() : nullptr));
  }
  if (!m_saveUserInfoDialog) {
    Log(L"no after-service window could be made");
    return;
  }
  if (flags[kFlagPageView]) {
    // Asked for only once the window exists: the reply with context 100 makes OnGetRand build the
    // page address and hand it to that window.
    GetRand(100);
  } else if (m_ownProfile->company_id == L"18") {
    m_saveUserInfoDialog->SetConcurrentChats(m_supportCallback ? m_supportCallback->GetUnitCount() : 0);
  }
  if (InstallationVendorId() == L"quillmarsh") {
    CZTInteractToWebByConnection::RecordUserConcurrent(CustomerAccount(), m_ownProfile->company_id, m_peer.company_id,
                                                       false);
  }
}

void CZTSupportUnit::OnSaveUserInfo(const std::wstring& value) {
  if (!m_ownProfile) return;
  // A copy, because CRM mode puts ids in place of the name and company below. The calls at the end
  // that read m_connectUserInfo still see the real values.
  ZTConnectUserInfo info = m_connectUserInfo;
  // Taken before the swap further down, which would otherwise leave the CRM id here instead of the
  // contact's name for UpdateContactInfo.
  const std::wstring contactBefore = info.contactPerson;
  const std::wstring group = m_supportCallback ? m_supportCallback->GetCustomerGroup(m_peerId) : std::wstring();
  // Must stay ahead of the swap: this post needs the contact's name together with the CRM ids.
  // Without a contact id nothing is posted, but the save to the web API still follows.
  if (CrmMode() && m_crmClient && !info.userCrmId.empty()) {
    PostCrm(0, 0, L"/contact",
            ContactJson(info.companyCrmId, info.userCrmId, info.contactPerson, info.contactPhone, info.computerName,
                        CustomerAccount()));
  }
  if (CrmMode()) {
    info.contactPerson = info.userCrmId;
    info.companyId = info.companyCrmId;
  }
  ZTClientInfoRecord record;
  record.companyId = info.companyId;
  record.computerName = info.computerName;
  record.contactor = info.contactPerson;
  record.phone = info.contactPhone;
  record.telephone = info.telephone;
  record.ptThirdId = info.ptThird;
  record.problemId = info.ptId;
  record.childId = info.ptChildId;
  record.problemDesc = info.problemDesc;
  record.problemSolution = info.problemSolution;
  record.chatRecord = info.chatRecord ? L"1" : L"0";
  record.remote = info.remote ? L"1" : L"0";
  record.transferFile = info.fileTransfer ? L"1" : L"0";
  record.knowledge = value;
  record.email = info.email;
  // The running number ties the two lists together. With a.txt arrived and b.txt not, files holds
  // 0/a.txt and 1/b.txt, and fileStates holds 0/1 and 1/0.
  int index = 0;
  for (const auto& [name, arrived] : info.files) {
    record.files.emplace_back(std::to_wstring(index), name);
    record.fileStates.emplace_back(std::to_wstring(index), arrived ? L"1" : L"0");
    ++index;
  }
  // The form closes with this and the unit may end at once: the save goes through the hub's
  // lasting requests, which the unit's end does not drop (its reply carries nothing for us).
  CZTInteractToWebByConnection* lasting = m_hub ? m_hub->GetLastingRequests() : nullptr;
  (lasting ? lasting : static_cast<CZTInteractToWebByConnection*>(this))
      ->UpdateClientInfo(m_ownProfile->m_companyHostPrefix, m_ownProfile->company_id, m_ownProfile->client_id,
                         CustomerAccount(), group, m_peer.chat_id, CrmMode(), record);
  if (InstallationVendorId() == L"ambervale" && m_supportCallback) {
    m_supportCallback->UploadProblemRecord(m_userCustomInfo, m_connectUserInfo.startTime, m_connectUserInfo.endTime,
                                           m_connectUserInfo.problemDesc, m_peer.chat_id);
  }
  if (m_supportCallback) {
    m_supportCallback->UpdateContactInfo(m_peerId, m_connectUserInfo.companyName, m_connectUserInfo.computerName,
                                         contactBefore, m_connectUserInfo.contactPhone);
  }
  // Saved: appraisals from now on are shown as they come.
  m_afterServiceDone = true;
  if (m_appraisalReceived) ShowPendingAppraisal();
}

void CZTSupportUnit::OnAppraisalReceived(const ZTAppraisal& appraisal) {
  // Noted even if the appraisal is only kept, since ShowPendingAppraisal and OnSaveUserInfo both
  // look at this flag before they search for one.
  m_appraisalReceived = true;
  const bool form = m_ownProfile && m_ownProfile->m_permissions[kFlagAfterServiceForm];
  // Three cases show the appraisal at once: no profile, no after-service form, or a form already
  // saved. Otherwise it waits until OnSaveUserInfo has run.
  if (!form || m_afterServiceDone) {
    ShowAppraiseDlg(appraisal);
    return;
  }
  // The first appraisal of a customer is kept; a later one does not replace it.
  m_pendingAppraisals.emplace(appraisal.account, appraisal);
}

void CZTSupportUnit::ShowPendingAppraisal() {
  if (!m_appraisalReceived) return;
  // The kept appraisals are keyed by the account each one names, so one that came under another
  // account than this customer's is not found here and stays in the map.
  auto it = m_pendingAppraisals.find(CustomerAccount());
  if (it == m_pendingAppraisals.end()) return;
  // Copied because the erase destroys the entry. Erasing before the window opens means a second
  // call finds nothing and cannot show the same appraisal twice.
  const ZTAppraisal appraisal = it->second;
  m_pendingAppraisals.erase(it);
  ShowAppraiseDlg(appraisal);
}

void CZTSupportUnit::ShowAppraiseDlg(const ZTAppraisal& appraisal) {
  HWND parent = m_unitCallback ? m_unitCallback->GetMainWindow() : nullptr;
  if (!m_dialogs || !m_dialogs->ShowAppraiseDialog(this, appraisal, parent)) Log(L"no appraisal window could be made");
}

void CZTSupportUnit::OnAppraiseConfirmed(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) {
  if (m_supportCallback) m_supportCallback->UploadAppraiseRecord(score, comment, sessionId);
}

void CZTSupportUnit::OnSaveUserInfoDlgFinalMessage() {
  // A repeated final message finds no window and does not try to delete the unit again.
  if (!m_saveUserInfoDialog) return;
  m_saveUserInfoDialog.reset();
  Log(L"delete save user info dialog then try delete unit");
  // Comes last on purpose: the unit may be gone when this returns, so no member may be used after
  // it. The window is released first.
  TryDelete(false);
}

// Chat lines ----------------------------------------------------------------------------------

void CZTSupportUnit::SaveRecord(int type, double, const std::wstring& text, const std::wstring& fontText,
                                const std::vector<ZTChatImage>& pictures) {
  CZTChatRecord* record = m_hub ? m_hub->GetChatRecord() : nullptr;
  if (!record || !m_ownProfile) return;
  // The time handed in by the caller is ignored; the line is stamped with ServerNow. The ticket id
  // goes in with the line, and is empty as long as there is no ticket.
  if (!record->AddRecord(m_ownProfile->GetAccount(), CustomerAccount(), type, ServerNow(), text, fontText, pictures,
                         L"", m_ticketId)) {
    Log(L"chat line not stored");
    return;
  }
  // Lines written before the ticket exists are remembered by row id, so that OnTicketCreate can
  // link them later. Without the ticket permission no list is kept.
  if (m_ownProfile->m_permissions[kFlagTicket] && m_ticketId.empty()) {
    const int64_t id = record->LastInsertId();
    if (id > 0) m_untaggedRecordIds.push_back(id);
  }
}

void CZTSupportUnit::SaveRecordLine(int type, double, const std::wstring& text, const std::vector<ZTChatLink>& links) {
  CZTChatRecord* record = m_hub ? m_hub->GetChatRecord() : nullptr;
  if (!record || !m_ownProfile) return;
  if (!record->AddRecordWithLinks(m_ownProfile->GetAccount(), CustomerAccount(), type, ServerNow(), text, links, L"")) {
    Log(L"status line not stored");
    return;
  }
  // Has to be read straight after the insert; another insert in between would give the id of a
  // different row. A zero or negative id cannot be linked, so the method stops there.
  const int64_t id = record->LastInsertId();
  if (id <= 0) return;
  // A status line takes the ticket as a chat line does.
  if (!m_ticketId.empty()) {
    // AddRecordWithLinks is given no ticket, unlike AddRecord, so the column is filled in a second
    // step.
    record->UpdateColumn(id, L"ticketid", m_ticketId);
  } else if (m_ownProfile->m_permissions[kFlagTicket]) {
    m_untaggedRecordIds.push_back(id);
  }
}

bool CZTSupportUnit::OpenTicketChatWindow(const std::wstring& ticketId, const std::wstring& title) {
  // The ticket names the unit's log file only when it is a plain file name.
  if (IsPlainFileName(ticketId)) m_logName = ticketId;
  // Set before the window tests, so lines stored from now on carry this ticket even when the
  // window was already open or cannot be made.
  m_ticketId = ticketId;
  if (m_chatDialog) return true;
  if (!m_dialogs || !m_ownProfile) return false;
  m_chatDialog = m_dialogs->CreateTicketChatDialog(this, m_connectUserInfo, *m_ownProfile, m_peer, ticketId, title);
  if (!m_chatDialog) {
    Log(L"no chat window for ticket " + ticketId + L" could be made");
    return false;
  }
  // In embedded mode the window is made but not shown, and the result is still true.
  if (!CZTConfig::GetInstance().IsSdkMode()) m_chatDialog->ShowChat();
  return true;
}

void CZTSupportUnit::OnTicketCreate(const ZTWebResult& result) {
  // Both windows hear of the outcome, good or bad, before the reply is examined, so a failed
  // ticket reaches them too.
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnTicketCreated(result.ok, result.items);
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnTicketCreated(result.ok, result.items);
  if (!result.ok || result.items.empty() || result.items[0].empty()) {
    Log(L"ticket not created");
    return;
  }
  m_ticketId = result.items[0];
  CZTChatRecord* record = m_hub ? m_hub->GetChatRecord() : nullptr;
  // Catches up on lines stored before the ticket existed. With rows 7 and 9 in the list, both get
  // the new id in their ticketid column.
  for (int64_t id : m_untaggedRecordIds) {
    if (record && !record->UpdateColumn(id, L"ticketid", m_ticketId)) Log(L"chat line not linked to the ticket");
  }
  // Cleared whether or not each update worked: a line that failed is logged once and not tried
  // again.
  m_untaggedRecordIds.clear();
}

// Tokens and the service-view page ------------------------------------------------------------

void CZTSupportUnit::OnGetRand(const ZTWebResult& result) {
  const int context = result.context;
  // The context tells who asked: 99 and 101 are the first and second token of the after-service
  // window, 100 is the service-view page, and other values belong to the chat window.
  if (context == 99 || context == 101) {
    if (result.items.empty() || !m_saveUserInfoDialog) return;
    if (context == 99) m_saveUserInfoDialog->OnToken(result.items[0]);
    else m_saveUserInfoDialog->OnSecondToken(result.items[0]);
    return;
  }
  if (context != 100) {
    if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnTokenResult(result.ok, context, result.items);
    return;
  }
  // The page needs exactly three items, in this order: pass phrase, host and port. Any other count
  // gives no page.
  if (!result.ok || result.items.size() != 3) {
    Log(L"service-view page token: a reply of " + std::to_wstring(result.items.size()) + L" items, no page");
    return;
  }
  const std::wstring& host = result.items[1];
  const std::wstring& port = result.items[2];
  // Host and port come from the reply and are put into the address unencoded, so their form is
  // checked first. A host such as a/b would otherwise move the rest of the address into its path.
  if (!IsPlainHost(host) || !IsPortText(port)) {
    Log(L"service-view page token: the host or port of the reply is not plain, no page");
    return;
  }
  if (!m_ownProfile) return;
  const ZTConnectUserInfo& info = m_connectUserInfo;
  // Base64 text can contain +, / and =, which have a meaning of their own in an address, so it is
  // URL-encoded afterwards.
  auto b64 = [](const std::wstring& text) { return UrlEncodeW(WStrToBase64(text)); };
  std::wstring url = L"http://" + host + L":" + port + L"/vmt2016/ztapi/embed/custServesView_v5.php?ComputerName=" +
                     UrlEncodeW(info.computerName) + L"&contacter=" + UrlEncodeW(info.contactPerson) +
                     L"&contacterMethod=" + UrlEncodeW(info.contactPhone) + L"&VendorID=" + m_ownProfile->company_id +
                     L"&SessionID=" + m_peer.chat_id + L"&ptId=" + info.ptId + L"&ptChildId=" + info.ptChildId +
                     L"&ptThird=" + info.ptThird + L"&UserName=" + UrlEncodeW(m_ownProfile->login_name) +
                     L"&CrmMode=" + (CrmMode() ? L"1" : L"0") + L"&CompanyName=" + b64(info.companyName) +
                     L"&CompanyCrmId=" + b64(info.companyCrmId) + L"&UserCrmId=" + b64(info.userCrmId);
  if (m_ownProfile->m_permissions[kFlagTicket]) {
    url += L"&Version=" + GetAppVersion() + L"&TicketID=" + info.ticketId + L"&AutoCreateTicket=" +
           (m_ownProfile->m_permissions[kFlagAutoTicket] ? L"1" : L"0");
  }
  // The pass phrase is added last and to a second string, so that the window gets the address both
  // with and without it. The log line goes through the mask.
  const std::wstring full = url + L"&PassPhrase=" + result.items[0];
  Log(L"service view page " + MaskServiceViewUrl(full));
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->SetServiceViewUrl(full, url);
}

// Pictures --------------------------------------------------------------------------------------

void CZTSupportUnit::DownloadPicture(const std::wstring& url) {
  const std::wstring host = UrlHost(url);
  bool allowed = false;
  // An empty host never matches, not even an empty entry in the list, so an address UrlHost turned
  // down cannot be allowed here.
  for (const std::wstring& known : PictureHosts()) allowed = allowed || (!host.empty() && host == known);
  if (!allowed && !host.empty()) {
    // The second way to be allowed is to be the vendor's own web server. A hub that is no support
    // container gives a null pointer, and then the list alone decides.
    auto* support = dynamic_cast<CZTSupportContainer*>(m_hub);
    CZTInteractToWeb* web = support ? support->GetVendorWebClient() : nullptr;
    std::wstring server = web ? web->GetServer() : std::wstring();
    for (wchar_t& c : server) c = static_cast<wchar_t>(std::towlower(c));
    allowed = !server.empty() && host == server;
  }
  if (!allowed) {
    Log(L"customer picture not fetched: " + (host.empty() ? std::wstring(L"not an http(s) address") : L"host " + host +
                                                                                      L" is not one of the web API's"));
    return;
  }
  Download(url);
}

void CZTSupportUnit::OnDownloadComplete(const ZTWebResult& result) {
  // Only a failed download without any data ends here; data that came with a failure is still
  // passed on to WritePicture.
  if (!result.ok && result.body.empty()) {
    Log(L"customer picture not downloaded");
    return;
  }
  WritePicture(result.body);
}

void CZTSupportUnit::WritePicture(const std::string& data) {
  // A picture of exactly kMaxPictureBytes is still accepted; one byte more is refused before
  // anything is written.
  if (data.size() > kMaxPictureBytes) {
    Log(L"customer picture of " + std::to_wstring(data.size()) + L" bytes refused: over the limit");
    return;
  }
  if (!m_ownProfile) return;
  const std::wstring name = L"support_" + CustomerAccount() + L"_" + m_peer.picture_date + L".png";
  // The date comes from the customer's program: it names a file of the picture folder, nothing else.
  if (m_peer.picture_date.empty() || !IsPlainFileName(name)) {
    Log(L"customer picture not written: picture_date \"" + m_peer.picture_date + L"\" is no plain name part");
    return;
  }
  // Folder and name are simply joined, so GetImageFolder has to end with a path separator.
  const std::wstring path = m_ownProfile->GetImageFolder() + name;
  if (!WriteStringToFile(path, data)) {
    Log(L"customer picture not written to " + path);
    return;
  }
  // The window gets the path only after the file has been written, so it is not sent to a picture
  // that is missing.
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->SetRemotePhoto(path);
}

// Results for the windows -------------------------------------------------------------------

void CZTSupportUnit::OnShowTimeInfo(const ZTWebResult& result) {
  // A reply can come after its window has closed, so the window is looked up again for each one;
  // without it the result is dropped.
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnServiceInfoResult(result.ok, result.items, result.context);
}

void CZTSupportUnit::OnSearchCompanyName(const ZTWebResult& result) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnSearchCompanyResult(result.ok, result.items);
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnSearchCompanyResult(result.ok, result.items);
}

void CZTSupportUnit::OnAddUserCompanyName(const ZTWebResult& result) {
  // Only CRM mode reports a new company to the hub, and only when the reply has both items that
  // OnCompanyAdded takes.
  if (CrmMode() && result.ok && result.items.size() >= 2 && m_supportCallback)
    m_supportCallback->OnCompanyAdded(result.items[0], result.items[1]);
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnAddCompanyResult(result.ok, result.items, result.context);
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnAddCompanyResult(result.ok, result.items);
}

void CZTSupportUnit::OnBindingUser(const ZTWebResult& result) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnBindResult(result.ok, result.items, result.context);
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnBindResult(result.ok);
}

void CZTSupportUnit::OnGetProblemTypeInfo(const ZTWebResult& result) {
  // Stored on the profile as well as shown, so that OnCreateSession does not ask again as long as
  // the list is not empty.
  if (result.ok && m_ownProfile) m_ownProfile->SetProblemTypes(result.items);
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnProblemTypes(result.ok, result.items);
}

void CZTSupportUnit::OnGetPayStatus(const ZTWebResult& result) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnPayStatusResult(result.ok, result.items);
}

void CZTSupportUnit::OnDeductFee(const ZTWebResult& result) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnDeductFeeResult(result.ok, result.items);
}

void CZTSupportUnit::OnDeductUserService(const ZTWebResult& result) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnServiceChargeResult(result.ok, result.items);
}

void CZTSupportUnit::OnSearchContacter(const ZTWebResult& result) {
  CZTSupportChatDlgInterface* chat = SupportChat();
  // A contact needs at least eight items; a shorter reply counts as no contact even when the
  // request went well.
  if (result.ok && result.items.size() > 7) {
    // Context 2 is the search SaveContact starts to bind by mobile number. A contact that was
    // found is shown as context 0, like the first lookup, and the fields are then saved whether or
    // not items[1] was empty.
    if (chat && result.context == 2) {
      if (!result.items[1].empty()) chat->OnContact(0, result.items);
      chat->SaveContactFields();
    } else if (chat) {
      chat->OnContact(result.context, result.items);
    }
    if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnContact(result.context, result.items);
    return;
  }
  Log(L"contact search " + std::to_wstring(result.context) + L": no contact in a reply of " +
      std::to_wstring(result.items.size()) + L" items");
  // A bind search that failed will not reach SaveContactFields, so the contact fields are opened
  // for editing again here.
  if (!result.ok && result.context == 2 && chat) chat->EnableContactEdits();
}

void CZTSupportUnit::OnContacterController(const ZTWebResult& result) {
  CZTSupportChatDlgInterface* chat = SupportChat();
  // The after-service window is told only when there is no chat window. The fields are opened
  // again after a failure too, so the agent can correct them.
  if (chat) chat->EnableContactEdits();
  else if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnContacterResult(result.ok);
  if (result.ok) return;
  // The server's own message is preferred; the built-in one is used when the reply has no items.
  const std::wstring text = result.items.empty() ? std::wstring(L"更新用户信息失败") : result.items[0];
  Log(L"contact not updated");
  ShowMessageBox(kContactFailBox, CZTLanguage::GetInstance().GetText(L"CZTSupportChatWithWebDlg", L"", text), 0);
}

void CZTSupportUnit::OnGetTicketRecent(const ZTWebResult& result) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnOldTicketsResult(result.ok, result.items);
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnOldTicketsResult(result.ok, result.items);
}

void CZTSupportUnit::OnTicketReplyOnStart(const ZTWebResult& result) {
  // Replies with another context are dropped without a log line.
  if (result.context != 1) return;
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnRelateTicketResult(result.ok, result.items);
  if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnRelateTicketResult(result.ok, result.items);
}

// Contacts and the CRM ------------------------------------------------------------------------

void CZTSupportUnit::SaveContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& fixNumber,
                                 const std::wstring& email, const std::wstring& remark, bool bind) {
  const ZTConnectUserInfo& info = m_connectUserInfo;
  if (CrmMode()) {
    // The CRM gets the post only if both ids are known. The web API call below is made in either
    // case and carries the CRM contact id in the place of the name.
    if (m_crmClient && !info.userCrmId.empty() && !info.companyCrmId.empty()) {
      PostCrm(0, 0, L"/contact", ContactJson(info.companyCrmId, info.userCrmId, name, mobile, remark, CustomerAccount()));
    }
    ContacterController(info.userCrmId, L"", L"", L"", remark, m_peer.company_id, CustomerAccount(), true);
    return;
  }
  if (bind) {
    // Binding looks the number up first and saves nothing yet: the reply with context 2 leads
    // OnSearchContacter to SaveContactFields. The name and the other values given here are not
    // used on this path.
    CZTInteractToWebByConnection::SearchContacter(CustomerAccount(), L"MobilePhone", mobile, L"0", 2);
    return;
  }
  ContacterController(name, mobile, fixNumber, email, remark, m_peer.company_id, CustomerAccount(), false);
}

void CZTSupportUnit::SaveContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& fixNumber,
                                 const std::wstring& email, const std::wstring& remark) {
  SaveContact(name, mobile, fixNumber, email, remark, false);
}

void CZTSupportUnit::QueryMobile(const std::wstring& mobile) {
  // In CRM mode the number is looked up in the CRM alone; without a client nothing is sent, and
  // the web API is not asked instead. The two answers come back through OnCrmResult and
  // OnSearchContacter.
  if (mobile.empty()) return;
  if (CrmMode()) {
    if (m_crmClient) PostCrm(1, 0, L"/companyinfo", MobileQueryJson(mobile));
    return;
  }
  CZTInteractToWebByConnection::SearchContacter(CustomerAccount(), L"MobilePhone", mobile, L"0", 1);
}

void CZTSupportUnit::QueryMobileOnCrm(const std::wstring& mobile) {
  if (mobile.empty() || !CrmMode() || !m_crmClient) return;
  PostCrm(1, 0, L"/companyinfo", MobileQueryJson(mobile));
}

void CZTSupportUnit::BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                                    const std::wstring& remark, int value) {
  // A binding needs a company but has no contact id yet, so cid is sent empty; that is the
  // difference from SaveCrmContact, which requires both. Kind 2 brings the answer to
  // OnBindContactResult.
  if (companyId.empty() || !m_crmClient) return;
  PostCrm(2, value, L"/contact", ContactJson(companyId, L"", name, mobile, remark, CustomerAccount()));
}

void CZTSupportUnit::BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                                    const std::wstring& remark) {
  BindCrmContact(companyId, name, mobile, remark, 0);
}

void CZTSupportUnit::SaveCrmContact(const std::wstring& companyId, const std::wstring& cid, const std::wstring& name,
                                    const std::wstring& mobile, const std::wstring& remark) {
  // Posted as kind 0, so the answer changes no window; only a request without a reply leaves a log
  // line.
  if (companyId.empty() || cid.empty() || !m_crmClient) return;
  PostCrm(0, 0, L"/contact", ContactJson(companyId, cid, name, mobile, remark, CustomerAccount()));
}

void CZTSupportUnit::OnCrmResult(int result, int kind, int, const std::string& text, const std::wstring&) {
  // Zero is success. A failure is still passed to the windows with ok false, so they learn that
  // their request has ended.
  const bool ok = result == 0;
  if (!ok) Log(L"crm request of kind " + std::to_wstring(kind) + L" got no reply");
  CZTSupportChatDlgInterface* chat = SupportChat();
  if (kind == 1) {
    if (chat) chat->OnCrmContactResult(ok, text);
    if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnCrmContactResult(ok, text);
  } else if (kind == 2) {
    if (chat) chat->OnBindContactResult(ok, text);
    if (m_saveUserInfoDialog) m_saveUserInfoDialog->OnBindContactResult(ok, text);
  }
}
