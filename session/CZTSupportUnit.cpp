/*
 * Runs one support session with a remote party, from the first protocol message to the upload of
 * its chat lines. Messages arrive as a header with items and are matched against command tables
 * whose handlers do the work. After "connected", a customer may first need a choice of child
 * account, a password or an exchange of extension files; these paths meet in OnChatAccepted, which
 * opens the chat window. The chat dialog then marks the session as open, and later opening
 * messages are ignored. Ending goes through TryDelete, which closes the dialogs, and
 * OnFinalMessage, which holds the unit back until their pointers are cleared.
 */
#include "session/CZTSupportUnit.h"

#include <algorithm>
#include <ctime>
#include <cwctype>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTQuorrel.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "session/CZTContainer.h"
#include "session/CZTSupportContainer.h"
#include "session/CZTSessionWindows.h"
#include "transport/CZTJingleSocket.h"
#include "transport/ZTKeyValueMessage.h"

namespace {

const std::wstring& Sep() { return GetItemSeparator(); }

// A missing item and an empty one both come back as an empty string. Callers that must tell them
// apart look into the map themselves, as OnConnected does for "mobile".
std::wstring Item(const CZTUnit::Items& items, const std::wstring& key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

// A count from the party: a number from 0 to the bound, else 0 (with a log line when the item
// was there).
int CountItem(CZTUnitBase& unit, const CZTUnit::Items& items, const std::wstring& key, int bound) {
  long long value = 0;
  const std::wstring text = Item(items, key);
  // A number over the bound is not cut down to it: with a bound of 64, "65" gives 0, so the loop
  // that uses the count does not run at all.
  if (ZTKeyValueMessage::ParseNumber(text, 0, bound, value)) return static_cast<int>(value);
  if (items.count(key)) unit.Log(L"bad " + key + L" \"" + text + L"\" from the party: taken as 0");
  return 0;
}

// The local time as a date value (days since 1899-12-30).
double NowDateValue() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is the local offset east of UTC in seconds. Adding it turns the UTC count into local
  // time; at UTC+8 that is 28800 seconds, a third of a day.
  const double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  // 25569 is the day number of 1970-01-01 counted from 1899-12-30. Noon of that day, 43200
  // seconds, gives 25569.5.
  return 25569.0 + seconds / 86400.0;
}

// Logon sessions and extension files one message may list.
constexpr int kMaxListedSessions = 64;
// The party names the count, so this bound limits how many files one reply can make the unit read
// and send.
constexpr int kMaxExtensionFiles = 256;

}  // namespace

// Commands of the opening, tried before those of the base class. Dispatch stops at the entry with
// the null name, so that entry must stay last.
const CZTSupportUnit::Command CZTSupportUnit::kProtocolCommands[] = {
    {L"connect", &CZTSupportUnit::OnConnect},
    {L"reconnection", &CZTSupportUnit::OnReconnection},
    {L"connected", &CZTSupportUnit::OnConnected},
    {L"reply_ext_info", &CZTSupportUnit::OnReplyExtInfo},
    {nullptr, nullptr},
};

// Names are compared character by character with what the party sends, so the spellings here,
// "recieve_chat?" among them, are part of the protocol and must not be changed on one side only.
const CZTSupportUnit::Command CZTSupportUnit::kSessionCommands[] = {
    {L"chat?", &CZTSupportUnit::OnChatRequest},
    {L"recieve_chat?", &CZTSupportUnit::OnReceiveChat},
    {L"connect_pwd?", &CZTSupportUnit::OnConnectPasswordAsked},
    {L"no_connect_pwd", &CZTSupportUnit::OnNoConnectPassword},
    {L"right_connect_pwd", &CZTSupportUnit::OnRightConnectPassword},
    {L"wrong_connect_pwd", &CZTSupportUnit::OnWrongConnectPassword},
    {L"accept_chat", &CZTSupportUnit::OnAcceptChat},
    {L"refuse_chat", &CZTSupportUnit::OnRefuseChat},
    {L"refuse_multisession", &CZTSupportUnit::OnRefuseMultisession},
    {nullptr, nullptr},
};

// Only an outgoing session gets a start time. An incoming one keeps 0, by which the hub's
// UploadChatRecord knows that it has nothing to send. A null hub is accepted and gives the request
// base a null web client.
CZTSupportUnit::CZTSupportUnit(bool outgoing, CZTContainer* hub, CZTUnitCallback* owner,
                               CZTSupportUnitCallback* supportOwner)
    : CZTUnit(hub, owner),
      CZTInteractToWebByConnection(hub ? hub->GetWebClient() : nullptr),
      m_outgoing(outgoing),
      m_supportCallback(supportOwner),
      m_chatStartTime(outgoing ? NowDateValue() : 0) {
  if (m_ownProfile && m_ownProfile->IsCrmMode()) CreateCrmClient();
}

CZTSupportUnit::~CZTSupportUnit() {
  // The ticket's end reply: the lines of this session. It goes out through the hub's lasting
  // requests after this unit's own are dropped, so that dropping them cannot take it along.
  std::wstring lines;
  // The lines are read only for a session that has a ticket and has seen its first packet. Without
  // lines there is no end reply.
  const bool endReply = !m_connectUserInfo.ticketId.empty() && m_firstPacketSeen && ReadSessionLines(lines);
  CancelRequests();
  if (endReply) {
    CZTInteractToWebByConnection* lasting = m_hub ? m_hub->GetLastingRequests() : nullptr;
    if (!lasting || !lasting->TicketReplyOnEnd(lines, m_connectUserInfo.ticketId, m_peer.chat_id, GetNowText()))
      Log(L"the end reply of the ticket " + m_connectUserInfo.ticketId + L" could not be posted");
  }
  m_operateInfo.reset();
  // The hub does its own read of the chat record, so it needs the peer, the custom information and
  // the start time while this unit still has them.
  if (m_supportCallback && m_firstPacketSeen) m_supportCallback->UploadChatRecord(m_peerId, m_userCustomInfo, m_chatStartTime);
  CloseRemoteNotify();
  // The CRM client was given a pointer to this unit, so it is stopped and destroyed before the
  // unit's members go.
  if (m_crmClient) m_crmClient->Stop();
  m_crmClient.reset();
  // The dialogs point at this unit: they go first.
  if (m_passwordDialog) {
    if (m_passwordDialog->HasWindow()) m_passwordDialog->Close();
    m_passwordDialog = nullptr;
  }
  delete m_proxyChildDialog;
  m_proxyChildDialog = nullptr;
}

// Joins the rows newer than the session's start with line breaks: rows "a" and "b" give "a\nb".
// The text is appended, so lines must come in empty. False means no record store, no profile, a
// failed read or no rows.
bool CZTSupportUnit::ReadSessionLines(std::wstring& lines) {
  CZTChatRecord* records = m_hub ? m_hub->GetChatRecord() : nullptr;
  if (!records || !m_ownProfile) return false;
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  if (!records->QueryNewerThan(m_ownProfile->GetAccount(), AnsiToWide(m_peerId), m_chatStartTime, rows, error)) {
    Log(L"the lines of this session could not be read: " + error);
    return false;
  }
  for (const ZTChatRecordRow& row : rows) {
    if (!lines.empty()) lines += L'\n';
    lines += row.text;
  }
  return !rows.empty();
}

void CZTSupportUnit::CreateCrmClient() {
  if (!m_ownProfile) return;
  m_crmClient = std::make_unique<CZTInteractToCRM>(m_ownProfile->m_crmTexts[0], m_ownProfile->m_crmTexts[1], this, false);
  const std::wstring& code = m_ownProfile->m_crmTexts[2];
  const std::wstring& login = m_ownProfile->login_name;
  // The third CRM text decides how to sign in: if it is filled it serves as the authorisation
  // code, if empty the user and credential stored in the configuration for this login name are
  // used.
  if (code.empty()) {
    CZTConfig& config = CZTConfig::GetInstance();
    m_crmClient->SetPasswordLogin(login, config.GetCrmUser(login), config.GetCrmCredential(login));
  } else {
    m_crmClient->SetAuthCodeLogin(login, code);
  }
  ConnectCrmResults();
}

// Makes this unit part of a hand-over: with a record set, OnConnected sends the switch request
// instead of "chat?". The session id is known from the start here, so OnRefuseChat can already
// tell refusals of other sessions apart.
void CZTSupportUnit::SetOperateInfo(const ZTOperateInfo& record) {
  m_operateInfo = std::make_unique<ZTOperateInfo>(record);
  m_peer.m_serviceId = record.service_id;
  m_customerSessionId = record.session_id;
}

bool CZTSupportUnit::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && m_clientInfoTimer != 0 && wParam == m_clientInfoTimer) {
    // The timer would go on firing, so it is stopped at its first message. Setting the id to 0
    // keeps a timer message still waiting in the queue from asking for the client information
    // twice.
    Clock().StopTimer(m_windowHandle, m_clientInfoTimer);
    m_clientInfoTimer = 0;
    if (m_ownProfile) {
      GetClientInfo(m_ownProfile->m_companyHostPrefix, m_ownProfile->company_id, m_ownProfile->login_name,
                    m_ownProfile->client_id, AnsiToWide(m_peerId), m_peer.chat_id);
    }
    return true;
  }
  if (message == WM_TIMER && wParam == kWebChatPaceTimerId) {
    SendNextWebChatLine();
    return true;
  }
  return CZTUnit::HandleMessage(window, message, wParam, lParam);
}

void CZTSupportUnit::StartClientInfoTimer() {
  if (!m_windowHandle) return;
  // The id that StartTimer returns is kept, since HandleMessage compares against it and not
  // against the constant. Without a window there is nothing to receive the message, so no timer is
  // started.
  m_clientInfoTimer = Clock().StartTimer(m_windowHandle, kClientInfoTimerId, kClientInfoTimerMs);
}

void CZTSupportUnit::SetChatHeadRemote(bool on) {
  if (m_chatDialog) m_chatDialog->SetHeadRemote(on);
}

void CZTSupportUnit::SendClipboardText(const std::wstring& text) {
  // The agent's clipboard follows the remote view only.
  if (!m_vncSocket) return;
  // The separator is taken out of the clipboard text, since it would otherwise end the text item
  // early and start another one.
  SendText(L"header:chat_clipboardtext" + Sep() + L"text:" + ZTKeyValueMessage::WithoutSeparator(text));
}

bool CZTSupportUnit::IsSdkMode() const { return CZTConfig::GetInstance().IsSdkMode(); }

void CZTSupportUnit::CloseRemoteNotify() {
  if (!m_remoteNotify) return;
  CZTRemoteNotifyDlgInterface* notice = m_remoteNotify;
  // The member is cleared before Close, so a call that comes back into this unit while the notice
  // closes finds nothing left to close.
  m_remoteNotify = nullptr;
  notice->Close();
}

void CZTSupportUnit::OnRemoteNotifyFinal() { m_remoteNotify = nullptr; }

// The flag set here has later effects: ReadPeer keeps putting this showchat value back, and
// OnConnected takes autoConnect and showchat from this record.
void CZTSupportUnit::SetConnectUserInfo(const ZTConnectUserInfo& info) {
  m_connectUserInfo = info;
  m_hasConnectUserInfo = true;
  m_peer.showchat = info.showchat;
  m_peer.sessionid = info.sessionid;
  m_peer.token = info.token;
}

// Walks the table to its null entry and runs the first handler whose name equals the header. True
// means only that the header was known; a handler that ignored or refused the message still
// counts.
bool CZTSupportUnit::Dispatch(CZTSupportUnit* unit, const Command* table, const std::wstring& header,
                              const Items& items, const std::string* data) {
  for (const Command* command = table; command->name; ++command) {
    if (header != command->name) continue;
    (unit->*command->handler)(items, data);
    return true;
  }
  return false;
}

void CZTSupportUnit::HandleProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                                           const std::string* data, bool& handled) {
  if (Dispatch(this, kProtocolCommands, header, items, data) ||
      Dispatch(this, kWindowProtocolCommands, header, items, data)) {
    handled = true;
    return;
  }
  // Headers in neither table go on to the base class. The session and service handlers below do
  // not do this: they leave handled as it was.
  CZTUnit::HandleProtocolMessage(text, header, items, data, handled);
}

void CZTSupportUnit::HandleSessionMessage(const std::wstring&, const std::wstring& header, const Items& items,
                                          const std::string* data, bool& handled) {
  // The hand-over commands (of the colleague and of the customer) come after the opening's.
  if (Dispatch(this, kSessionCommands, header, items, data) ||
      Dispatch(this, kHandOverSessionCommands, header, items, data) ||
      Dispatch(this, kHandOverServiceCommands, header, items, data)) {
    handled = true;
  }
}

void CZTSupportUnit::HandleServiceMessage(const std::wstring&, const std::wstring& header, const Items& items,
                                          const std::string* data, bool& handled) {
  if (Dispatch(this, kServiceCommands, header, items, data)) handled = true;
}

// The chat dialog serves as the sign of an open session. Without this check a repeated password or
// acceptance message would overwrite the session id and custom information of a running session.
bool CZTSupportUnit::IgnoredWhileServing(const wchar_t* command) {
  if (!m_chatDialog) return false;
  Log(std::wstring(command) + L" while the session is already open: ignored");
  return true;
}

void CZTSupportUnit::ReadPeer(const Items& items) {
  m_peer.ReadPeerInfo(items);
  // The party's items may carry a showchat of their own; the value from the connection record wins
  // over it.
  if (m_hasConnectUserInfo) m_peer.showchat = m_connectUserInfo.showchat;
}

// Callers append the result directly behind another item, with no separator between, so the text
// from WritePeerInfo has to begin with one. Without a profile the result is empty and the message
// stays well formed.
std::wstring CZTSupportUnit::OwnProfileItems() const {
  std::wstring text;
  if (m_ownProfile) m_ownProfile->WritePeerInfo(text);
  return text;
}

std::wstring CZTSupportUnit::Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(L"SupportUnit", key, defaultText);
}

void CZTSupportUnit::Tip(const std::wstring& text) {
  if (m_unitCallback) m_unitCallback->ShowMainWindowTip(text);
}

void CZTSupportUnit::OnConnect(const Items& items, const std::string*) {
  m_peer.m_protocolVersion = static_cast<uint16_t>(VersionToNumber(Item(items, L"version")));
  SendText(L"header:connected" + Sep() + L"version:3.4" + Sep() + L"program_version:" + GetAppVersion());
}

void CZTSupportUnit::OnReconnection(const Items&, const std::string*) {
  Tip(m_peer.GetDisplayName() + L" 连接失败，请稍后重试");
  TryDelete(false);
}

void CZTSupportUnit::OnConnected(const Items& items, const std::string*) {
  // A party that names no version speaks 3.1.
  const int number = VersionToNumber(Item(items, L"version"));
  // The number is the version without its dot, so 3.1 is 31 and 3.4 is 34. Later steps compare
  // against it: 33 for a chat between colleagues, 34 for the extension list.
  m_peer.m_protocolVersion = static_cast<uint16_t>(number == 0 ? 31 : number);
  m_peerProgramVersion = Item(items, L"program_version");
  m_peer.SetMobileClient(items.count(L"mobile") != 0);
  if (IsColleague()) {
    if (m_peer.m_protocolVersion >= 33) {
      SendText(L"header:chat?" + Sep() + L"sessionid:" + m_peer.sessionid + OwnProfileItems() + Sep() +
               L"date_time:" + GetNowText());
      return;
    }
    Tip(Text(L"remote_version1", L"对方软件版本") + m_peerProgramVersion +
        Text(L"remote_version2", L"过低，请让对方更新到最新版本"));
    return;
  }
  if (m_supportCallback) m_supportCallback->OnCreatingSession();
  // Only whether there is at least one child matters here. A count above the bound is taken as 0,
  // and the session then goes on as for a customer without children.
  if (CountItem(*this, items, L"child_count", 1 << 20) >= 1) {
    // A proxy customer: the agent chooses the account to serve, its main client or a child.
    if (!m_proxyChildDialog && m_dialogs) {
      // The chooser reads the children from the message's items.
      std::wstring message = L"header:connected";
      for (const auto& [key, value] : items) {
        // The header is left out of the loop because the rebuilt message already starts with it.
        if (key != L"header") message += Sep() + key + L":" + value;
      }
      m_proxyChildDialog = m_dialogs->CreateSelectProxyChildDialog(
          this, m_peer.GetAccount(), message, m_unitCallback ? m_unitCallback->GetMainWindow() : nullptr);
    }
    if (!m_proxyChildDialog) {
      Log(L"proxy customer with child accounts: the chooser could not be made");
      if (m_supportCallback) m_supportCallback->ResetConnectArea();
      TryDelete(false);
      return;
    }
    m_proxyChildDialog->Show();
    return;
  }
  // A hand-over replaces the ordinary chat request. The check comes after the one for child
  // accounts, so the chooser still goes first.
  if (m_operateInfo) {
    SendSwitchRequest();
    return;
  }
  const bool autoConnect = m_hasConnectUserInfo && m_connectUserInfo.autoConnect;
  std::wstring text = L"header:chat?" + Sep() + L"sessionid:" + m_peer.sessionid + Sep() + L"auto_connect:" +
                      (autoConnect ? std::wstring(L"1") : ZTKeyValueMessage::WithoutSeparator(Item(items, L"auto_connect"))) +
                      Sep() + L"token:" + m_connectUserInfo.token;
  if (m_hasConnectUserInfo && !m_connectUserInfo.showchat) text += Sep() + L"showchat:0";
  SendText(text + OwnProfileItems());
}

void CZTSupportUnit::OnChatRequest(const Items& items, const std::string*) {
  ReadPeer(items);
  // The window is opened before the acceptance is sent, so chat text that follows at once has a
  // place to go.
  OpenChatWindow(true);
  SendText(L"header:accept_chat" + OwnProfileItems());
  // A colleague's chat is announced to the agent, whose window it does not take over.
  if (IsColleague()) {
    // The hub is held as its base type, and OnColleagueChat exists only in the support hub. With
    // another kind of hub the cast gives null and no notice is shown.
    if (auto* hub = dynamic_cast<CZTSupportContainer*>(m_hub))
      hub->OnColleagueChat(m_peer.GetAccount(), m_peer.real_name, m_chatIndex, Item(items, L"date_time"));
  }
}

void CZTSupportUnit::OnReceiveChat(const Items&, const std::string*) {
  if (m_supportCallback) m_supportCallback->OnWaitAccept(m_peerId);
}

// The party may send this message several times, once for each logon session. The sessions are
// gathered in one dialog, which is shown when the announced number of further messages has come or
// when the password timer ends.
void CZTSupportUnit::OnConnectPasswordAsked(const Items& items, const std::string*) {
  if (IgnoredWhileServing(L"connect_pwd?")) return;
  m_userCustomInfo = Item(items, L"user_custom_info");
  if (!m_passwordDialog && m_dialogs) {
    m_passwordDialog = m_dialogs->CreateInputPasswordDialog(this, m_unitCallback ? m_unitCallback->GetMainWindow() : nullptr);
  }
  if (!m_passwordDialog) {
    Log(L"connect password asked, but no password dialog could be made");
    if (m_supportCallback) m_supportCallback->ResetConnectArea();
    return;
  }
  const int sessions = CountItem(*this, items, L"session_count", kMaxListedSessions);
  for (int i = 0; i < sessions; ++i) {
    const std::wstring n = std::to_wstring(i);
    const int state = WStrToInt(Item(items, L"session_state" + n));
    const std::wstring name = Item(items, L"session_name" + n);
    // Disconnected logon sessions are listed only for the console.
    std::wstring prefix = name.substr(0, 7);
    // The name is compared without regard to case on its first seven letters, so "Console" counts
    // as the console, while a disconnected "RDP-Tcp#0" is left out.
    for (wchar_t& c : prefix) c = static_cast<wchar_t>(towlower(c));
    const bool console = prefix == L"console";
    if (state != 0 && !console) continue;
    m_passwordDialog->AddSession(Item(items, L"session_client_name" + n), Item(items, L"session_user_name" + n), state,
                                 name, Item(items, L"session_id" + n));
  }
  auto announced = items.find(L"notified_session_count");
  if (announced == items.end() || announced->second.empty()) {
    // Counts a follow-up only while some are expected. An announcement of 2 sets 0 of 2 and starts
    // the timer; the next two messages bring it to 2 of 2 and the dialog appears.
    if (m_notifiedExpected > 0) ++m_notifiedCount;
  } else {
    m_notifiedCount = 0;
    m_notifiedExpected = CountItem(*this, items, L"notified_session_count", kMaxListedSessions);
    m_timerId = Clock().StartTimer(m_windowHandle, kPasswordTimerId, kPasswordTimerMs);
  }
  // With nothing announced this compares 0 with 0, so a single message shows the dialog at once.
  if (m_notifiedCount >= m_notifiedExpected) {
    m_notifiedCount = m_notifiedExpected = 0;
    m_passwordDialog->Show();
    if (m_supportCallback) m_supportCallback->ResetConnectArea();
  }
}

// The wait for further sessions is over: the dialog is shown with those that arrived, and the
// counters go back to 0 so that later messages start a new count.
void CZTSupportUnit::OnUnitTimer() {
  m_notifiedCount = m_notifiedExpected = 0;
  if (m_passwordDialog && m_passwordDialog->HasWindow()) m_passwordDialog->Show();
  if (m_supportCallback) m_supportCallback->ResetConnectArea();
  Clock().StopTimer(m_windowHandle, kPasswordTimerId);
  m_timerId = 0;
}

void CZTSupportUnit::OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password) {
  // If enciphering fails nothing is sent and the unit ends, so the password never goes out as
  // typed. The result is sent as hex digits because enciphered text could contain the separator.
  std::wstring enciphered = password;
  if (!CBlowFishWrapper::GetInstance().EncryptWString(enciphered)) {
    Log(L"the connect password could not be enciphered");
    TryDelete(false);
    return;
  }
  // The protocol log masks the password item.
  SendText(L"header:reply_connect_pwd" + Sep() + L"session_id:" + ZTKeyValueMessage::WithoutSeparator(sessionId) +
           Sep() + L"password:" + WStrToHex(enciphered));
}

void CZTSupportUnit::OnPasswordCancelled() { TryDelete(false); }

void CZTSupportUnit::OnInputPasswordDlgFinalMessage() {
  Log(L"delete input password dialog");
  // The pointer must be cleared before OnFinalMessage, which returns early as long as it is set;
  // this call lets an ending that waited for the dialog go on.
  m_passwordDialog = nullptr;
  m_notifiedCount = m_notifiedExpected = 0;
  OnFinalMessage();
}

void CZTSupportUnit::OnNoConnectPassword(const Items&, const std::string*) {
  if (m_supportCallback) m_supportCallback->ResetConnectArea();
  Tip(Text(L"no_pwd", L"客户端没有及时接受或拒绝连接请求，并且没有设置密码"));
  TryDelete(false);
}

// A wrong password ends the unit, so another try needs a new connection.
void CZTSupportUnit::OnWrongConnectPassword(const Items&, const std::string*) {
  ClosePasswordDialog();
  Tip(Text(L"pwd_error", L"输入的密码错误，不能进行连接"));
  TryDelete(false);
}

void CZTSupportUnit::OnRightConnectPassword(const Items& items, const std::string*) {
  if (IgnoredWhileServing(L"right_connect_pwd")) return;
  m_customerSessionId = Item(items, L"session_id");
  m_pwkInfo = Item(items, L"pwk_info");
  ReadPeer(items);
  m_peer.bWithPassword = true;
  // Once an extension list has gone out, the opening pauses here and OnReplyExtInfo carries it on.
  // With an older party or no list, the chat opens straight away.
  if (m_peer.m_protocolVersion >= 34 && SendExtensionList()) return;
  OnChatAccepted();
}

void CZTSupportUnit::OnAcceptChat(const Items& items, const std::string*) {
  if (IgnoredWhileServing(L"accept_chat")) return;
  m_userCustomInfo = Item(items, L"user_custom_info");
  m_pwkInfo = Item(items, L"pwk_info");
  m_customerSessionId = Item(items, L"session_id");
  m_peer.bWithPassword = false;
  ReadPeer(items);
  // As after a correct password, except that a colleague is never sent the extension list.
  if (m_peer.m_protocolVersion >= 34 && !IsColleague() && SendExtensionList()) return;
  OnChatAccepted();
}

void CZTSupportUnit::OnRefuseChat(const Items& items, const std::string*) {
  // A refusal for another session of the same customer's program is not ours.
  if (!m_customerSessionId.empty() && m_customerSessionId != Item(items, L"session_id")) {
    Log(L"refusal for another session ignored");
    return;
  }
  if (m_supportCallback) m_supportCallback->OnConnectRefused();
  ClosePasswordDialog();
  Tip(m_peer.GetDisplayName() + Text(L"refuse_connect", L" 拒绝了您的连接请求"));
  TryDelete(false);
}

void CZTSupportUnit::OnRefuseMultisession(const Items&, const std::string*) {
  Tip(Text(L"refuse_multisession", L"对方不允许多人同时远程"));
  TryDelete(false);
}

bool CZTSupportUnit::SendExtensionList() {
  std::wstring text = L"header:ext_info";
  // The list is added to the text behind the header. False means there is none to offer; nothing
  // is sent, and the caller opens the chat itself.
  if (!CZTQuorrel::GetInstance().GetExtensionList(text)) return false;
  m_extensionListSent = true;
  SendText(text);
  return true;
}

void CZTSupportUnit::OnReplyExtInfo(const Items& items, const std::string*) {
  // Files go out only in answer to our own list, once.
  if (!m_extensionListSent) {
    Log(L"reply_ext_info without an extension list sent: ignored");
    return;
  }
  // Cleared before any file is read, so a second reply can neither fetch files again nor run the
  // acceptance twice.
  m_extensionListSent = false;
  const std::wstring folder = GetModuleFolder() + L"user_extension\\";
  const int count = CountItem(*this, items, L"ext_count", kMaxExtensionFiles);
  for (int i = 0; i < count; ++i) {
    const std::wstring name = Item(items, L"ext_name_" + std::to_wstring(i));
    // Only files of the extension folder itself go out, never another file of the agent's.
    if (!IsPlainFileName(name)) {
      Log(L"extension file " + name + L" asked by the party is not a plain file name: refused");
      continue;
    }
    std::string bytes;
    // A file that cannot be read is passed over without a message, and the rest are still sent.
    if (!ReadFileToString(folder + name, bytes)) continue;
    // The data item comes last and its length in bytes is given before it, since raw file bytes
    // may contain the separator.
    SendFrameBytes(L"header:ext_file" + Sep() + L"name:" + name + Sep() + L"data_length:" +
                       std::to_wstring(bytes.size()) + Sep() + L"data:",
                   &bytes);
  }
  // The chat opens even if the count was bad or no file could be sent; the files are not a
  // condition for the session.
  OnChatAccepted();
}

int CZTSupportUnit::CompareProgramVersions(const std::wstring& a, const std::wstring& b) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    long long x = 0, y = 0;
    // The cap at 2^40 keeps a very long run of digits from overflowing: ten times the cap plus 9
    // still fits in 64 bits.
    for (; i < a.size() && a[i] != L'.'; ++i) x = iswdigit(a[i]) ? std::min(x * 10 + (a[i] - L'0'), 1LL << 40) : x;
    for (; j < b.size() && b[j] != L'.'; ++j) y = iswdigit(b[j]) ? std::min(y * 10 + (b[j] - L'0'), 1LL << 40) : y;
    if (x != y) return x < y ? -1 : 1;
    if (i < a.size()) ++i;
    if (j < b.size()) ++j;
  }
  return 0;
}

void CZTSupportUnit::OnChatAccepted() {
  if (!IsColleague() && m_supportCallback) m_supportCallback->OnChatAccepted(m_peerId, m_proxyId);
  OpenChatWindow(false);
  // Without a chat window the password dialog is left open and no version notice is given.
  if (!m_chatDialog) return;
  ClosePasswordDialog();
  if (m_peer.bWithPassword && !m_peerProgramVersion.empty() &&
      CompareProgramVersions(m_peerProgramVersion, L"5.0.2.0") < 0) {
    m_chatDialog->ShowStatusMessage(
        Text(L"ClipBoardTip", L"对方客户端版本低于5.0.2.0,可能导致远程剪切板功能不可用,建议提示对方升级"), 3, false);
  }
}

// Reached from an incoming chat request (true) and from an accepted outgoing one (false). The
// session counts as open, and the begin of service is reported, before the window is made, so both
// hold even if no window can be created.
void CZTSupportUnit::OpenChatWindow(bool chatRequest) {
  m_sessionOpen = true;
  if (!IsColleague() && m_supportCallback && m_ownProfile)
    m_supportCallback->OnBeginService(m_ownProfile->GetAccount(), m_peerId);
  if (!m_chatDialog && m_hub && m_hub->GetSessionWindows()) {
    m_chatDialog = m_hub->GetSessionWindows()->CreateChatDialog(this, *m_ownProfile, m_peer);
    if (!m_chatDialog) return;
    // The window exists in any case but stays hidden in SDK mode, when showchat is off, or when a
    // colleague asked for the chat.
    if (!IsSdkMode() && m_peer.showchat && !(chatRequest && IsColleague())) m_chatDialog->ShowChat();
  }
  if (InstallationVendorId() == L"kqmrt" && m_supportCallback) {
    const std::wstring& custom = m_connectUserInfo.customInfo;
    const size_t colon = custom.find(L':');
    // The custom information counts only with exactly one colon: "42:abc" gives the id "42", while
    // "42" and "42:a:b" give an empty id. The row is added either way.
    const bool twoParts = colon != std::wstring::npos && custom.find(L':', colon + 1) == std::wstring::npos;
    m_supportCallback->AddSessionRow(m_peerId, twoParts ? custom.substr(0, colon) : std::wstring(), m_chatIndex);
  }
  // An existing notice is kept, so a second call does not open another beside it.
  if (IsSdkMode() || !m_peer.showchat || m_remoteNotify || !m_dialogs) return;
  const std::wstring description = m_chatSocket ? m_chatSocket->GetName() : AnsiToWide(m_peerId);
  m_remoteNotify = m_dialogs->CreateRemoteNotifyDialog(description, this, GetChatDialogWindow());
}

void CZTSupportUnit::ClosePasswordDialog() {
  if (m_passwordDialog && m_passwordDialog->HasWindow()) m_passwordDialog->Close();
}

void CZTSupportUnit::TryDelete(bool closeExtension) {
  CloseRemoteNotify();
  if (m_passwordDialog && m_passwordDialog->HasWindow()) {
    Log(L"try delete support unit with input password dialog open");
    m_passwordDialog->Close();
  }
  if (m_proxyChildDialog) {
    Log(L"try delete support unit with select proxy child dialog open");
    m_proxyChildDialog->Close();
  }
  if (m_saveUserInfoDialog && m_saveUserInfoDialog->HasWindow()) {
    Log(L"try delete support unit with user info dialog open");
    // closeExtension decides only about this dialog here. When it is false the dialog stays open
    // for the agent, and OnFinalMessage holds the unit until it is gone.
    if (closeExtension) m_saveUserInfoDialog->Close();
  }
  CZTUnit::TryDelete(closeExtension);
}

// The dialogs hold pointers to this unit, so the base may finish it only when the three pointers
// are null. An early return is not the end: a dialog that closes calls in again, as
// OnInputPasswordDlgFinalMessage does.
void CZTSupportUnit::OnFinalMessage() {
  if (m_passwordDialog) {
    Log(L"support unit final message with input password dialog");
    return;
  }
  if (m_proxyChildDialog) {
    Log(L"support unit final message with select proxy child dialog");
    return;
  }
  if (m_saveUserInfoDialog) {
    Log(L"support unit final message with save user info dialog");
    return;
  }
  CZTUnit::OnFinalMessage();
}

void CZTSupportUnit::OnChatImageSaved(const std::wstring& path, const std::wstring&) {
  Log(L"picture saved to " + path);
}
