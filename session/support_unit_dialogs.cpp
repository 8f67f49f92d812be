// What the windows of a support session ask of their unit: the chat window's requests beside
// those of every chat window, the after-service window's, the proxy-child chooser's, the
// appraisal window's and the remote notice window's, the session values that extension pages
// read, the customer-side extension calls and the debug commands of the remote file manager.
#include "foundation/CZTExtension.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportUnit.h"
#include "session/unit_frame.h"
#include "session/unit_items.h"
#include "transport/ZTKeyValueMessage.h"


using unit_items::Clean;
using unit_items::Item;
using unit_items::Sep;

// Pairs a message name with the member that handles it. The null row closes the table, so new
// commands go above it.
const CZTSupportUnit::Command CZTSupportUnit::kWindowProtocolCommands[] = {
    {L"call_extension_ok", &CZTSupportUnit::OnCallExtensionOk},
    {L"call_extension_fail", &CZTSupportUnit::OnCallExtensionFail},
    {L"debug_cmd", &CZTSupportUnit::OnDebugCommandReply},
    {nullptr, nullptr},
};

// Chat window ---------------------------------------------------------------------------------

void CZTSupportUnit::CloseSession() { TryDelete(false); }

// The web request is made in the agent's name, so it is dropped while no own profile is set, as it
// is for an empty company id.
void CZTSupportUnit::ShowTimeInfo(const std::wstring& companyId, int value) {
  if (companyId.empty() || !m_ownProfile) return;
  CZTInteractToWebByConnection::ShowTimeInfo(m_ownProfile->login_name, companyId, value);
}

void CZTSupportUnit::DeductUserService(const std::wstring& userId, const std::wstring& type,
                                       const std::wstring& content) {
  // The class prefix selects the web-request method. Without it the call would resolve to this
  // method again and recurse without end; the other forwarders with matching parameters depend on
  // the prefix in the same way.
  CZTInteractToWebByConnection::DeductUserService(userId, type, content);
}

void CZTSupportUnit::SearchCompanyName(const std::wstring& vendorId, const std::wstring& text) {
  CZTInteractToWebByConnection::SearchCompanyName(vendorId, text, CrmMode(), 0);
}

void CZTSupportUnit::AddUserCompanyName(const std::wstring& vendorId, const std::wstring& name, bool showToAll,
                                        int value) {
  if (!m_ownProfile) return;
  CZTInteractToWebByConnection::AddUserCompanyName(vendorId, name, showToAll, m_ownProfile->login_name, CrmMode(),
                                                   value);
}

// Two callers share this: in CRM mode a request from the after-service window is turned down,
// while one from elsewhere still binds the customer's account under the agent's company.
void CZTSupportUnit::BindCustomer(int value, const std::wstring& userId, const std::wstring& mobile,
                                  bool fromAfterService) {
  if (!m_ownProfile) return;
  if (fromAfterService && CrmMode()) {
    Log(L"binding asked in CRM mode: the CRM contact binds instead");
    return;
  }
  CZTInteractToWebByConnection::BindingUser(m_ownProfile->company_id, userId, CustomerAccount(), mobile, value);
}

void CZTSupportUnit::RequestToken(int context) { GetRand(context); }

void CZTSupportUnit::CheckUserAllowed(const std::wstring& a, const std::wstring& b, const std::wstring& c) {
  if (m_supportCallback) m_supportCallback->CheckUserAllowed(m_peerId, a, b, c);
}

// Uses the same header as CallExtension but records no pending call, so HandleExtensionReply has
// nothing to match an answer against.
void CZTSupportUnit::SendShowUserExtension() {
  SendText(L"header:call_extension" + Sep() + L"function:show_user");
}

void CZTSupportUnit::PlayRecording(const std::wstring& path) {
  if (m_supportCallback) m_supportCallback->PlayRecording(path);
}

void CZTSupportUnit::RequestPayStatus() {
  if (!m_peer.chat_id.empty()) GetPayStatus(m_peer.chat_id);
}

// Writes out only for a name it knows. An unknown name, or a contact name while contactVisible is
// false, leaves out as the caller passed it, so the caller should set it beforehand. The support
// values become empty when no own profile is set.
void CZTSupportUnit::GetSessionValue(const std::wstring& name, std::wstring& out) {
  const CZTClient* own = m_ownProfile;
  if (name == L"chat_id") out = m_peer.chat_id;
  else if (name == L"user_unique_id") out = CustomerAccount();
  else if (name == L"support_id") out = own ? own->client_id : std::wstring();
  else if (name == L"support_login_name") out = own ? own->login_name : std::wstring();
  else if (name == L"support_real_name") out = own ? own->real_name : std::wstring();
  else if (name == L"custom_info") out = m_connectUserInfo.customInfo;
  else if (name == L"user_custom_info") out = m_userCustomInfo;
  else if (name == L"with_password") out = m_peer.bWithPassword ? L"1" : L"0";
  else if (name == L"contact_person" && m_connectUserInfo.contactVisible) out = m_connectUserInfo.contactPerson;
  else if (name == L"contact_phone" && m_connectUserInfo.contactVisible) out = m_connectUserInfo.contactPhone;
}

// Each call adds its own pending entry, so calling the same function twice allows two answers. The
// entry is made before the message goes out, so it is in place whenever the reply arrives.
void CZTSupportUnit::CallExtension(const std::wstring& dll, const std::wstring& function, const std::wstring& inParam) {
  m_pendingExtensionCalls.emplace(dll, function);
  SendText(L"header:call_extension" + Sep() + L"dll_file:" + Clean(dll) + Sep() + L"fun_name:" + Clean(function) +
           Sep() + L"in_param:" + Clean(inParam));
}

void CZTSupportUnit::OnCallExtensionOk(const Items& items, const std::string*) { HandleExtensionReply(items, true); }

void CZTSupportUnit::OnCallExtensionFail(const Items& items, const std::string*) { HandleExtensionReply(items, false); }

// Serves both the ok and the fail answer; they differ only in the flag handed to the extension
// library.
void CZTSupportUnit::HandleExtensionReply(const Items& items, bool ok) {
  const std::wstring dll = Item(items, L"dll_file");
  const std::wstring function = Item(items, L"fun_name");
  // Only the answer to a call this unit made reaches the extension library, once.
  auto range = m_pendingExtensionCalls.equal_range(dll);
  // The end of the range stands for "not found", which also covers a library with no pending call,
  // where both ends are equal.
  auto match = range.second;
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == function) {
      match = it;
      break;
    }
  }
  if (match == range.second) {
    Log(L"extension answer for " + dll + L" " + function + L" that was not called: ignored");
    return;
  }
  // Erasing by iterator removes this one call. Erasing by the library's name would also drop its
  // other calls that still wait for an answer.
  m_pendingExtensionCalls.erase(match);
  Log(L"extension answer " + dll + L" " + function + (ok ? L" ok" : L" failed"));
  // The chat window may be absent or may not implement IExtension2; the library is then called
  // with a null host.
  IExtension2* host = m_chatDialog ? dynamic_cast<IExtension2*>(m_chatDialog) : nullptr;
  CZTExtension::GetInstance().OnUserSideFunctionReturn(dll, function, Item(items, L"in_param"), ok,
                                                      Item(items, L"out_param"), host);
}

void CZTSupportUnit::SendCustomAppraise(const std::wstring& url, int width, int height) {
  SendText(L"header:custom_appraise" + Sep() + L"url:" + Clean(url) + Sep() + L"width:" + std::to_wstring(width) +
           Sep() + L"height:" + std::to_wstring(height));
}

void CZTSupportUnit::RecordUserConcurrent(const std::wstring& customerId, bool action) {
  if (!m_ownProfile) return;
  CZTInteractToWebByConnection::RecordUserConcurrent(CustomerAccount(), m_ownProfile->company_id, customerId, action);
}

void CZTSupportUnit::RaiseViewer() {
  if (m_chatDialog && m_supportCallback) m_supportCallback->RaiseViewer(m_peerId);
}

void CZTSupportUnit::OnCustomerSessionStarted() {
  if (m_supportCallback) m_supportCallback->OnCustomerSessionStarted(m_peerId);
}

// Takes a command text whose first item is "cmd:" and a name, compares that item with the list and
// sends the text on, except for uploads, which leave as dropped files.
void CZTSupportUnit::SendDebugCommand(const std::wstring& text) {
  // Only the remote file manager's own commands go to the customer's program; a console command
  // would run as typed in its shell.
  static const wchar_t* const kCommands[] = {L"listdir",        L"rename",  L"makedir",  L"deletefile",
                                             L"uploadfile",     L"downloadfile", L"setreceivepath",
                                             L"openlog",        L"closelog", L"restart"};
  // The command ends at the first NUL. Without one, find returns npos and the whole text is
  // compared.
  const std::wstring first = text.substr(0, text.find(L'\0'));
  bool known = false;
  // The whole item has to match, so "cmd:listdir" passes while "cmd:listdir2" or a different
  // letter case does not.
  for (const wchar_t* command : kCommands) known = known || first == std::wstring(L"cmd:") + command;
  if (!known) {
    // The refused command is cut to 64 characters to keep the log line short.
    Log(L"debug command \"" + first.substr(0, 64) + L"\" is none of the file manager's: not sent");
    return;
  }
  if (first != L"cmd:uploadfile") {
    SendText(L"header:debug_cmd" + Sep() + text);
    return;
  }
  // The search cannot stop inside "cmd:uploadfile", as no colon follows the "file" there.
  const size_t file = text.find(L"file:");
  if (file == std::wstring::npos) return;
  // The 5 is the length of "file:". Everything after it is taken as one path, so this item has to
  // be the last: "file:C:\a.txt" gives "C:\a.txt".
  SendDroppedFiles({text.substr(file + 5)});
}

// The answer is shown in the support chat window; without one it is dropped.
void CZTSupportUnit::OnDebugCommandReply(const Items& items, const std::string*) {
  if (CZTSupportChatDlgInterface* chat = SupportChat()) chat->OnFileManagerReply(items);
}

void CZTSupportUnit::TicketCreate() { CZTInteractToWebByConnection::TicketCreate(CustomerAccount()); }

void CZTSupportUnit::GetTicketRecent(const std::wstring& sessionId, const std::wstring& account) {
  CZTInteractToWebByConnection::GetTicketRecent(sessionId, account);
}

void CZTSupportUnit::TicketReplyOnStart(const std::wstring& sessionId, const std::wstring& ticketId,
                                        const std::wstring& value) {
  CZTInteractToWebByConnection::TicketReplyOnStart(sessionId, ticketId, value);
}

// After-service window ------------------------------------------------------------------------

void CZTSupportUnit::SearchCompanyName(const std::wstring& text) {
  // Passes the agent's own company as the vendor and goes on through the two-argument overload,
  // which adds the CRM mode.
  if (m_ownProfile) SearchCompanyName(m_ownProfile->company_id, text);
}

void CZTSupportUnit::AddUserCompanyName(const std::wstring& name, bool showToAll) {
  if (m_ownProfile) AddUserCompanyName(m_ownProfile->company_id, name, showToAll, 0);
}

void CZTSupportUnit::UpdateContactInfo(const std::wstring& a, const std::wstring& b, const std::wstring& c,
                                       const std::wstring& d) {
  // The callback takes the values in the order a, d, b, c. All four are wide strings, so the
  // compiler would not notice a swap.
  if (m_supportCallback) m_supportCallback->UpdateContactInfo(m_peerId, a, d, b, c);
}

void CZTSupportUnit::GetTicketRecent() { GetTicketRecent(m_peer.chat_id, CustomerAccount()); }

// Answers for the ticket the session was connected with, under the chat id of the current peer.
void CZTSupportUnit::TicketReplyOnStart(const std::wstring& value) {
  TicketReplyOnStart(m_peer.chat_id, m_connectUserInfo.ticketId, value);
}

// Proxy-child chooser -----------------------------------

void CZTSupportUnit::OnProxyChildChosen(const std::wstring& uniqueId) {
  // An empty choice counts as the main client, the same as choosing the account already connected.
  if (uniqueId.empty() || uniqueId == m_peer.GetAccount()) {
    // The main client: the session goes on with it.
    SendText(L"header:chat?" + Sep() + L"sessionid:" + m_peer.sessionid + OwnProfileItems());
    return;
  }
  // A child account: the hub connects to it anew, through the proxy. The customer's program
  // named it: only an account id goes to the tunnel.
  if (!IsClientIdText(uniqueId)) {
    // A refused id leaves this unit as it is: no new connection is asked for and the session is
    // not closed.
    Log(L"proxy child " + ProtocolLogText(uniqueId) + L" is not an account id: refused");
    return;
  }
  // Each wide character is cut to a single char here, so the id check has to come first. The
  // request goes out before TryDelete, while the unit still has its callback and peer id.
  if (m_supportCallback) m_supportCallback->ConnectToProxyChild(std::string(uniqueId.begin(), uniqueId.end()), m_peerId);
  TryDelete(false);
}

void CZTSupportUnit::OnProxyChildCancelled() {
  if (m_supportCallback) m_supportCallback->ResetConnectArea();
  TryDelete(false);
}

void CZTSupportUnit::OnSelectProxyChildDlgFinal(CZTSelectProxyChildDlgInterface* dialog) {
  // The unit owns the chooser and deletes it here, so the dialog must not touch its own members
  // once this call returns. A notice from any other dialog is left alone.
  if (dialog != m_proxyChildDialog) return;
  delete m_proxyChildDialog;
  // Cleared before OnFinalMessage, so code reached from there does not find a deleted dialog.
  m_proxyChildDialog = nullptr;
  Log(L"delete select proxy child dialog");
  OnFinalMessage();
}

// The chat window's overdue tip of a password session: the remote view opens as StartRemote does.
void CZTSupportUnit::StartRemoteAfterOverdueTip() { StartRemote(); }
