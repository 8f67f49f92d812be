// The main window's IM login and the records of its IM client: the one-time password from the
// IM agents REST service, the XMPP login with it, and the client's records carried to the
// window's thread as message 2040.
#include <json/json.h>

#include <memory>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "im/CZTIMClient.h"
#include "im/CZTIMMessage.h"
#include "session/CZTClient.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/main/main_texts.h"

using namespace DuiLib;

namespace {

// Used both when no port is configured and when the configured one is out of range.
constexpr int kIMPort = 7222;
constexpr int kIMPasswordTimeoutMs = 6000;
// OnIMLinkState picks between these two: 10 s after losing a link that had been up, 30 s after an
// attempt that never got that far.
constexpr UINT kIMRetryAfterLoginMs = 10000;
constexpr UINT kIMRetryBeforeLoginMs = 30000;
constexpr UINT kIMPasswordParseRetryMs = 30000;
constexpr UINT kIMPasswordStatusRetryMs = 20000;

std::wstring IMSetting(const wchar_t* key) { return CZTConfig::GetInstance().GetIni().GetString(L"IM", key); }

// A member read as text: numbers and texts as they stand, anything else empty.
std::string TextOf(const Json::Value& value) {
  if (value.isString()) return value.asString();
  // asString throws on an array or object, so those fall through to the empty text below, as does
  // null. A numeric 0 becomes "0", the same as the string form.
  if (value.isIntegral() || value.isDouble() || value.isBool()) return value.asString();
  return std::string();
}

// The reader throws on nesting deeper than its limit: such a reply is refused like any other bad one.
bool ParseObject(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::string errors;
  // A valid document whose root is an array or a plain value is refused too, because callers go on
  // to look up members by name, which throws on a non-object.
  return ParseOutsideJson(builder, text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
}

}  // namespace

// The result must not end in a slash: RequestIMPassword appends a path that begins with one.
std::wstring CZTMainDlg::IMRestBase() {
  const std::wstring base = IMSetting(L"RestBase");
  if (!base.empty()) return base;
  return L"https://" + CZTConfig::GetInstance().GetCurrAddr();
}

// Domain and port come back through the references because Connect takes them as separate
// arguments, apart from the settings.
ZTIMSettings CZTMainDlg::IMSettingsFromConfig(std::wstring& domain, int& port) {
  ZTIMSettings settings;
  domain = IMSetting(L"Domain");
  if (domain.empty()) domain = CZTConfig::GetInstance().GetCurrAddr();
  const int configured = CZTConfig::GetInstance().GetIni().GetInt(L"IM", L"Port", kIMPort);
  // Anything outside 1 to 65535 falls back to the default: 0, -1 and 70000 all give 7222.
  port = configured > 0 && configured < 65536 ? configured : kIMPort;
  settings.serverHost = WideToUtf8(IMSetting(L"ServerHost"));
  const std::wstring caFile = IMSetting(L"CaFile");
  // Assigned only when configured, so that otherwise the default of ZTIMSettings stays in place.
  if (!caFile.empty()) settings.caFile = WideToUtf8(caFile);
  settings.plainTextHost = WideToUtf8(IMSetting(L"PlainTextHost"));
  std::vector<std::wstring> jids;
  SplitString(IMSetting(L"ServiceJids"), L",", jids);
  for (const std::wstring& jid : jids) {
    if (!jid.empty()) settings.serviceJids.push_back(WideToUtf8(jid));
  }
  return settings;
}

void CZTMainDlg::RequestIMPassword() {
  // The URL needs the company and client ids. Without a profile nothing is sent and no timer is
  // set, so a later call has to start the login.
  if (!m_profile) return;
  const std::wstring url = IMRestBase() + L"/vmt2016/api/v1/im/agents/" + UrlEncodeW(m_profile->company_id) +
                           L"/servicers/" + UrlEncodeW(m_profile->client_id) + L"/otp?";
  // The reply is handled on this window's thread (a 2049 task): it starts timers and the login.
  m_imRequester.AddRequest(url, L"GET", 1, kIMPasswordTimeoutMs, this, &CZTMainDlg::PostTask,
                           &CZTMainDlg::OnIMPasswordReply, 0);
}

// Each reply ends in one of these ways: unreadable text (an empty one included) sets the timer for
// 30 s, an ErrCode asks again at once, a status other than 0 sets the timer for 20 s, and a good
// reply of kind 1 starts the login.
void CZTMainDlg::OnIMPasswordReply(int kind, std::string& text, intptr_t) {
  Json::Value reply;
  if (!ParseObject(text, reply)) {
    SetTimer(kImPasswordTimer, kIMPasswordParseRetryMs);
    WriteLog(L"IM Web Response data parse json fail:" + std::to_wstring(kind));
    return;
  }
  if (reply.isMember("ErrCode")) {
    // The token is dropped before the request is repeated, so that the refused one is not used
    // again.
    m_imRequester.ClearToken();
    if (kind == 1) RequestIMPassword();
    WriteLog(L"IM Web Response PassPhrase error, resend:" + std::to_wstring(kind));
    return;
  }
  // A missing status reads as null and so as empty text, which counts as a failure and is retried.
  const std::string status = TextOf(reply["status"]);
  if (status != "0") {
    SetTimer(kImPasswordTimer, kIMPasswordStatusRetryMs);
    WriteLog(L"IM Web Response [" + std::to_wstring(kind) + L"] status is [" + AnsiToWide(status) + L"]");
    return;
  }
  // The profile is tested again because the reply arrives later than the request that checked it.
  if (kind != 1 || !m_profile) return;
  const Json::Value& data = reply["data"];
  // Looking up "pwd" in an array or a plain value would throw, hence the isObject test; the
  // password is then empty.
  const std::string password = data.isObject() ? TextOf(data["pwd"]) : std::string();
  std::wstring domain;
  int port = kIMPort;
  // This call also fills domain and port, so it has to come before Connect.
  m_im->SetSettings(IMSettingsFromConfig(domain, port));
  m_im->AddCallback(this);
  m_im->Connect(domain, port, m_profile->login_name, AnsiToWide(password), m_profile->company_id,
                m_profile->client_id);
  // A timer left from an earlier failed attempt would otherwise ask for another password after
  // this login has begun.
  KillTimer(kImPasswordTimer);
}

// ---- the IM client's records ----

bool CZTMainDlg::PostIMRecord(gloox::CZTIMMessage* copy) {
  // The window may be gone (or going) while the client's thread still reports.
  if (!IsWindow(m_hWnd) || !PostMessageW(m_hWnd, kImNotifyMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
  // True even if the record was deleted instead of posted, so the result says nothing about
  // delivery.
  return true;
}

bool CZTMainDlg::OnIMMessage(const gloox::CZTIMMessage& message) {
  // The caller's record is only borrowed, so a heap copy travels to the window's thread;
  // PostIMRecord takes ownership of it.
  return PostIMRecord(new gloox::CZTIMMessage(message));
}

bool CZTMainDlg::OnChatMessage(const gloox::CZTIMChatMessage& message) {
  // Copied as the derived type: OnIMNotifyMessage and OnIMChatRecord find the chat fields by
  // dynamic_cast, which a copy of the base type would fail.
  return PostIMRecord(new gloox::CZTIMChatMessage(message));
}

bool CZTMainDlg::OnRoomMessage(const gloox::CZTIMRoomMessage& message) {
  return PostIMRecord(new gloox::CZTIMRoomMessage(message));
}

// The meaning of record.state depends on the kind: a colleague's presence for 3, an online state
// for 4, a link state for 5.
void CZTMainDlg::OnIMNotifyMessage(const gloox::CZTIMMessage& record) {
  switch (record.kind) {
    case 3: {
      // A colleague's presence: the account is "kf_" + the login name.
      const auto* chat = dynamic_cast<const gloox::CZTIMChatMessage*>(&record);
      const std::string account = chat && !chat->sender.empty() ? chat->sender : record.userName;
      const size_t underscore = account.find('_');
      // Only a short prefix is cut, up to the first underscore at index 5 or less: "kf_a_b" gives
      // "a_b", while "support_a", with its underscore at 7, stays whole.
      const std::string login = underscore != std::string::npos && underscore <= 5 ? account.substr(underscore + 1)
                                                                                    : account;
      if (m_supportList) m_supportList->UpdateIMState(Utf8ToWide(login), record.state, false, L"", L"", record.bodyW);
      break;
    }
    case 4:
      if (!CZTConfig::GetInstance().IsPluginMode() || !m_profile) break;
      // State 4 is taken over only from 0 or 1, and state 0 only ends a 4, so an agent in state 2
      // or 3 is left as is.
      if (record.state == 4 && (m_profile->m_onlineState == 0 || m_profile->m_onlineState == 1)) {
        m_away = false;
        SetOnlineState(4);
      } else if (record.state == 0 && m_profile->m_onlineState == 4) {
        SetOnlineState(0);
      }
      break;
    case 5:
      OnIMLinkState(record.state);
      break;
    case 6:
      WriteLog(L"Process IM Msg:ignore IQ message type");
      break;
    case 1:
      OnIMChatRecord(record);
      break;
    case 2:
      if (!CZTConfig::GetInstance().IsPluginMode() && m_chatList) m_chatList->OpenChat(QueueItemOf(record));
      break;
    default:
      WriteLog(L"Process IM Msg: Unknown message type:" + std::to_wstring(record.kind));
      break;
  }
}

void CZTMainDlg::OnIMChatRecord(const gloox::CZTIMMessage& record) {
  const bool call = record.customType == "call";
  // Call and ticket notices are handled before the plugin mode test below, so they appear in both
  // modes.
  if (call || record.customType == "ticket") {
    main_texts::IMNotice notice;
    if (!main_texts::ParseIMNotice(record.customType, record.customContent, notice)) {
      WriteLog(L"IM Notify Message format error:" + record.customContentW);
      return;
    }
    const std::wstring& key = notice.key;
    const std::wstring& text = notice.text;
    // The key is what OnNotifyView later uses to remove this entry.
    m_imNotices.push_back({key, call ? L"call" : L"chat", call ? text : std::wstring()});
    const std::wstring title = call ? L"呼叫中心提醒" : L"工单提醒";
    const std::wstring body = call ? L"用户名:" + text + L"; 电话:" + key : text;
    auto* window = new CZTNotifyWindow(title, body, this, key, 0, L"", true);
    if (!window->CreateWithStyle(m_hWnd, L"")) {
      WriteLog(L"the IM notice " + key + L" could not be shown", L"ui");
      // A window that was never created is still owned here; one that was created is left alive.
      delete window;
    } else {
      WriteLog(std::wstring(L"the IM notice of a ") + (call ? L"call" : L"ticket") + L" is shown", L"ui");
    }
    return;
  }
  if (CZTConfig::GetInstance().IsPluginMode()) return;
  const auto* chat = dynamic_cast<const gloox::CZTIMChatMessage*>(&record);
  const std::wstring account = Utf8ToWide(chat ? chat->account : record.userName);
  // The service's control messages come from its bare address, with no client kind.
  if (record.clientKind.empty() && record.customContent.empty()) {
    // Such a record is only logged and opens no chat. Custom content alone is enough to get past
    // this test.
    WriteLog(L"IM Chat Message: From=" + account + L", " + Utf8ToWide(record.userName) + L"; msg=" + record.bodyW +
             L"; CustomType=" + Utf8ToWide(record.customType) + L"; Custom=" + record.customContentW);
    return;
  }
  if (m_chatList) m_chatList->OpenChat(QueueItemOf(record));
}

void CZTMainDlg::OnNotifyView(const std::wstring& key, uint16_t) {
  for (auto it = m_imNotices.begin(); it != m_imNotices.end(); ++it) {
    if (it->key != key) continue;
    // Erasing invalidates the iterator, so the loop must end here. Of several notices with the
    // same key, one view removes just the first.
    m_imNotices.erase(it);
    break;
  }
  if (m_imNotices.empty()) SetVisibleIf(L"ticket_count", false);
}

void CZTMainDlg::OnIMLinkState(int state) {
  const bool askRight = m_profile && m_profile->m_rights.ask;
  CControlUI* status = FindControl(L"btn_status");
  switch (state) {
    case CZTIMClient::kConnected: {
      m_imConnected = true;
      if (m_chatList) m_chatList->SetIMOnline(true);
      const int code = m_profile ? m_profile->m_onlineState : 0;
      // Codes 0 and 1 are announced as "1", all others as "0"; with no profile the code counts as
      // 0.
      m_im->SetPresenceStatus(L"im", code == 0 || code == 1 ? L"1" : L"0", L"support_online");
      static const wchar_t* const images[] = {L"btn_idle.png", L"btn_busy.png", L"btn_invisible.png",
                                              L"btn_leave.png"};
      // The code indexes the four images, so the range test is essential: state 4 has no image and
      // leaves the button unchanged.
      if (m_online && status && code >= 0 && code <= 3) status->SetBkImage(images[code]);
      break;
    }
    case CZTIMClient::kDisconnected:
      // The delay is chosen from m_imConnected before the next line clears it. Swapped, every drop
      // would wait 30 s; as it stands, a lost link waits 10 s and further failures 30 s.
      SetTimer(kImRetryTimer, m_imConnected ? kIMRetryAfterLoginMs : kIMRetryBeforeLoginMs);
      m_imConnected = false;
      if (m_chatList) m_chatList->SetIMOnline(false);
      if (askRight && status) status->SetBkImage(L"btn_offline.png");
      break;
    // Unlike a plain disconnect, this sets no retry timer, so being kicked out does not by itself
    // lead to a new login.
    case CZTIMClient::kKickedOut:
      if (m_chatList) m_chatList->SetIMOnline(false);
      if (askRight && status) status->SetBkImage(L"btn_offline.png");
      break;
    default:
      break;
  }
}
