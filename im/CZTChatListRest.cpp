/*
 * Sends the chat service's REST requests and applies the replies to the session list, the waiting
 * queue and the open chats. Requests pass through Queue, which sends a copy of the visitor's item
 * along as context; OnRESTReply takes it back, parses the reply and picks the handler by kind.
 * Taking a visitor is a chain: begin, then join and, where there is a robot chat, its history,
 * then AcceptSession. A rejected token leads through HandleTokenError back to Queue after a delay.
 * End replies are handled off the main thread, so contexts and resend counts have locks.
 */
#include "im/CZTChatListRest.h"

#include <json/json.h>

#include <algorithm>
#include <cwctype>
#include <memory>

#include "foundation/CZTLog.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "im/ZTJsonText.h"

namespace {

const wchar_t kAgentsPath[] = L"/vmt2016/api/v1/im/agents/";
const std::vector<int> kDefaultResendDelaysMs = {1000, 4000, 16000};

void Log(const std::wstring& text) { WriteLog(text); }

// A member read as text: missing and null are empty, booleans "true"/"false", numbers their
// decimal form; arrays and objects, which no text can stand for, read as empty.
std::string Text(const Json::Value& object, const char* name) {
  // The type test comes first because isMember may be called on an object or null only; an array
  // element that is a plain string or number thus reads as empty.
  if (!object.isObject() || !object.isMember(name)) return std::string();
  const Json::Value& value = object[name];
  if (value.isString()) return value.asString();
  if (value.isBool()) return value.asBool() ? "true" : "false";
  // isIntegral also holds for a real number without a fraction, so a status of 0.0 reads as "0"
  // and passes the status checks. Values from 0 up take the unsigned branch, which covers the full
  // 64 bits.
  if (value.isIntegral()) return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
  if (value.isDouble()) return value.asString();
  return std::string();
}

std::wstring WText(const Json::Value& object, const char* name) { return Utf8ToWide(Text(object, name)); }

// A count from its text: the leading decimal digits, 0 when there are none.
int Count(const Json::Value& object, const char* name) {
  const std::string text = Text(object, name);
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000000000L) break;
  }
  return static_cast<int>(value);
}

std::wstring Styled(const Json::Value& root) { return Utf8ToWide(root.toStyledString()); }

// A value for one segment of a URL path: unreserved bytes stay, every other byte is escaped.
std::wstring PathSegment(const std::wstring& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  // The loop runs over UTF-8 bytes: "a b" gives "a%20b", "é" gives "%C3%A9", and a "/" becomes
  // "%2F" and so cannot split the path. The byte has to be unsigned, or c >> 4 could be negative
  // and index before kHex.
  for (unsigned char c : WideToUtf8(text)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

// Without the character, find gives npos and the whole text is returned.
std::wstring UpTo(const std::wstring& text, wchar_t c) { return text.substr(0, text.find(c)); }

// The address as a decimal number, for log lines only; a lost context shows as 0.
std::wstring ContextNumber(const ZTChatSessionItem* context) {
  return std::to_wstring(reinterpret_cast<uintptr_t>(context));
}

const wchar_t* ServiceName(int kind) {
  switch (kind) {
    case CZTChatListRest::kBeginService:
      return L"Begin";
    case CZTChatListRest::kJoinService:
      return L"Join";
    default:
      return L"End";
  }
}

}  // namespace

CZTChatListRest::CZTChatListRest() : m_resendDelaysMs(kDefaultResendDelaysMs) {}

// What is left in m_contexts belongs to requests whose reply was not handled; OnRESTReply and a
// refused Enqueue take theirs out of the set, so no item is deleted twice.
CZTChatListRest::~CZTChatListRest() {
  for (ZTChatWindowEntry* entry : m_chatWindows) delete entry;
  for (ZTChatSessionItem* item : m_contexts) delete item;
}

void CZTChatListRest::Init(CZTIMWebRequester* requester, const std::wstring& baseUrl, const std::wstring& companyId,
                           const std::wstring& clientId) {
  m_requester = requester;
  m_baseUrl = baseUrl;
  m_companyId = companyId;
  m_clientId = clientId;
}

std::wstring CZTChatListRest::ServicesUrl() const {
  return m_baseUrl + kAgentsPath + PathSegment(m_companyId) + L"/servicers/" + PathSegment(m_clientId) + L"/services?";
}

// Hands one request to the requester, with its own copy of item so that the caller's may change or
// go away before the reply. With direct set, the reply handler is called without the detour over
// PostUITask. Without a requester the request is dropped silently.
void CZTChatListRest::Queue(int kind, const std::wstring& url, const std::wstring& method, const std::string& body,
                            const ZTChatSessionItem* item, bool direct, int delayMs) {
  if (!m_requester) return;
  // The reply handler owns the copy and deletes it on every path.
  auto* context = item ? new ZTChatSessionItem(*item) : nullptr;
  // Registered before Enqueue, because a reply on another thread could otherwise try to take the
  // context out before it was put in.
  if (context) {
    std::lock_guard<std::mutex> guard(m_contextsLock);
    m_contexts.insert(context);
  }
  ZTWebCallbackBase* callback;
  if (direct) {
    callback = new ZTAnyCallback<CZTChatListRest>(this, &CZTChatListRest::OnRESTReply);
  } else {
    callback =
        new ZTAnyUICallback<CZTChatListRest>(this, &CZTChatListRest::PostUITask, &CZTChatListRest::OnRESTReply);
  }
  // When the request is refused no reply will come, so the callback and the context are released
  // here instead.
  if (!m_requester->Enqueue(url, method, kind, kRequestTimeoutMs, body, callback, reinterpret_cast<intptr_t>(context),
                            std::wstring(), delayMs)) {
    delete callback;
    if (context) {
      std::lock_guard<std::mutex> guard(m_contextsLock);
      m_contexts.erase(context);
    }
    delete context;
  }
}

void CZTChatListRest::QueueInitData(int delayMs) {
  const std::wstring url = m_baseUrl + kAgentsPath + PathSegment(m_companyId) + L"/servicers/" +
                           PathSegment(m_clientId) + L"/configInfo?";
  Queue(kInitData, url, L"", std::string(), nullptr, false, delayMs);
}

// The visitor is identified by the room name, which fills both visitorID and roomName; the action
// tells the three services apart, as they share one address and method. Only the end request is
// direct, so its reply may be handled off the main thread.
void CZTChatListRest::QueueService(int kind, const ZTChatSessionItem& item, int delayMs) {
  const std::string room = WideToUtf8(item.roomName);
  ZTJsonText body;
  body.Add("visitorID", room).Add("roomName", room).Add("chatID", WideToUtf8(item.chatId));
  if (kind == kBeginService) body.Add("action", "start");
  if (kind == kJoinService) body.Add("action", "join");
  if (kind == kEndService) body.Add("endType", "1").Add("action", "end");
  Queue(kind, ServicesUrl(), L"PUT", body.str(), &item, kind == kEndService, delayMs);
}

void CZTChatListRest::QueueHistory(const ZTChatSessionItem& item, int delayMs) {
  const std::wstring url =
      m_baseUrl + kAgentsPath + PathSegment(m_companyId) + L"/chatHistory/" + std::to_wstring(item.robotChatId);
  Queue(kRobotRecord, url, L"GET", std::string(), &item, false, delayMs);
}

void CZTChatListRest::RequestInitData() {
  DCHECK_CALLED_ON_VALID_THREAD(m_mainThread);
  QueueInitData(0);
}
void CZTChatListRest::BeginService(const ZTChatSessionItem& item) {
  DCHECK_CALLED_ON_VALID_THREAD(m_mainThread);
  QueueService(kBeginService, item, 0);
}
void CZTChatListRest::JoinService(const ZTChatSessionItem& item) {
  DCHECK_CALLED_ON_VALID_THREAD(m_mainThread);
  QueueService(kJoinService, item, 0);
}
// Unlike its neighbours this one does not insist on the main thread: the shared set that Queue
// changes is under a lock.
void CZTChatListRest::EndService(const ZTChatSessionItem& item) { QueueService(kEndService, item, 0); }
void CZTChatListRest::RequestChatHistory(const ZTChatSessionItem& item) {
  DCHECK_CALLED_ON_VALID_THREAD(m_mainThread);
  QueueHistory(item, 0);
}

namespace {

// Resends are counted per kind and visitor: kind 2 and user "Bob" give "2:bob", the same key as
// "bob". A request without an item, such as the one for the init data, has the kind alone, "2:".
std::wstring ResendKey(int kind, const ZTChatSessionItem* item) {
  std::wstring key = std::to_wstring(kind) + L":";
  if (item) {
    for (wchar_t c : item->user) key += static_cast<wchar_t>(std::towlower(c));
  }
  return key;
}

}  // namespace

// Gives the wait before the next resend and moves the count on, or -1 when the delays are used up.
// With the defaults, four rejections in a row give 1000, 4000, 16000 and -1. Giving up also sets
// the count back to 0, so a later request of that kind and visitor has all its resends again.
int CZTChatListRest::NextResendDelay(int kind, const ZTChatSessionItem* item) {
  std::lock_guard<std::mutex> lock(m_resendLock);
  size_t& count = m_resends[ResendKey(kind, item)];
  if (count >= m_resendDelaysMs.size()) {
    count = 0;
    return -1;
  }
  return m_resendDelaysMs[count++];
}

void CZTChatListRest::ForgetResends(int kind, const ZTChatSessionItem* item) {
  std::lock_guard<std::mutex> lock(m_resendLock);
  m_resends.erase(ResendKey(kind, item));
}

void CZTChatListRest::HandleTokenError(int kind, ZTChatSessionItem* context) {
  // The token is dropped first, even if this request turns out not to be repeatable, so that later
  // requests do not go on with the rejected one.
  if (m_requester) m_requester->ClearToken();
  // A request can be repeated when the context still has what its address or body is built from:
  // the robot chat id for a history, chat id and room name for a service. The init data needs no
  // context.
  const bool usable = kind == kInitData ||
                      (kind == kRobotRecord ? context && context->robotChatId != 0
                                            : context && !context->chatId.empty() && !context->roomName.empty());
  if (!usable) {
    const std::wstring what = kind == kRobotRecord ? L"IM Get Robot Record"
                                                   : std::wstring(L"IM Chat ") + ServiceName(kind) + L" Service";
    Log(what + L", Get Rand Fail, " + (context ? L"The User Data is empty" : L"Lost The User Data"));
    return;
  }
  // A service that keeps rejecting the token is not asked again and again at full speed.
  const int delayMs = NextResendDelay(kind, context);
  if (delayMs < 0) {
    Log(L"IM Web Response PassPhrase error, given up:" + std::to_wstring(kind));
    return;
  }
  // The resend makes a fresh copy of the context, since this one is deleted when OnRESTReply
  // returns.
  if (kind == kInitData) QueueInitData(delayMs);
  else if (kind == kRobotRecord) QueueHistory(*context, delayMs);
  else QueueService(kind, *context, delayMs);
  Log(L"IM Web Response PassPhrase error, resend:" + std::to_wstring(kind));
}

void CZTChatListRest::OnRESTReply(int kind, std::string& reply, intptr_t context) {
  // Ownership is taken before anything can fail, so the early returns below free the item too. It
  // also leaves m_contexts at once, or the destructor could delete it a second time.
  std::unique_ptr<ZTChatSessionItem> item(reinterpret_cast<ZTChatSessionItem*>(context));
  if (item) {
    std::lock_guard<std::mutex> guard(m_contextsLock);
    m_contexts.erase(item.get());
  }
  Json::Value root;
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  builder["collectComments"] = false;
  std::string errors;
  if (reply.empty() || !ParseOutsideJson(builder, reply.data(), reply.data() + reply.size(), &root, &errors) ||
      !root.isObject()) {
    Log(L"IM Web Response data parse json fail:" + std::to_wstring(kind));
    return;
  }
  // The presence of ErrCode is enough, whatever its value. This test has to come before
  // ForgetResends: otherwise each rejection would reset the count and the resends would not end.
  if (root.isMember("ErrCode")) {
    HandleTokenError(kind, item.get());
    return;
  }
  ForgetResends(kind, item.get());
  // Only the end reply is handled on the worker; the others touch the lists.
  if (kind != kEndService) DCHECK_CALLED_ON_VALID_THREAD(m_mainThread);
  switch (kind) {
    case kInitData:
      OnInitData(root);
      break;
    case kBeginService:
      OnBeginService(root, item.get());
      break;
    case kJoinService:
      OnJoinService(root, item.get());
      break;
    case kEndService:
      OnEndService(root, item.get());
      break;
    case kRobotRecord:
      OnRobotRecord(root, item.get());
      break;
    default:
      Log(L"IM Web Response of unknown kind:" + std::to_wstring(kind));
  }
}

// Brings the lists in line with the server's state. It runs at the start, after the link came up
// again, and when OnBeginService found the lists out of date, so it must cope with visitors that
// are already known.
void CZTChatListRest::OnInitData(const Json::Value& root) {
  // A "data" that is not an object leaves the lists as they were, but the reply was handled; a
  // missing "data" reads as an empty one.
  if (!root["data"].isObject() && !root["data"].isNull()) {
    m_bInitDataLoaded = true;
    Log(L"IM Config Data Format Error:" + Styled(root));
    return;
  }
  if (Text(root, "status") != "0") {
    m_bInitDataLoaded = true;
    Log(L"IM InitData status:" + WText(root, "status"));
    return;
  }
  const Json::Value& data = root["data"];
  // With no "data" at all the limit becomes 0 and the mode 1, while the lists below are left
  // alone.
  m_chatLimit = Count(data, "chatLimit");
  m_chatMode = Text(data, "chatMode") == "1" ? 2 : 1;

  if (data.isObject() && data["chatList"].isArray()) {
    for (const Json::Value& element : data["chatList"]) {
      const std::wstring jid = WText(element, "jid");
      if (jid.find(L'@') == std::wstring::npos) continue;
      ZTChatSessionItem item;
      // A jid "u3_abc@host" gives kind "wx" and user "u3_abc"; the prefix stays part of the user.
      // Entries without an "@" were skipped above.
      item.kind = jid.rfind(L"u3_", 0) == 0 ? L"wx" : L"web";
      item.user = UpTo(jid, L'@');
      item.roomJid = WText(element, "roomJid");
      item.roomName = UpTo(item.roomJid, L'@');
      item.chatId = WText(element, "chatId");
      item.displayName = WText(element, "ipInfo");
      if (item.displayName.empty()) item.displayName = WText(element, "nickName");
      if (item.displayName.empty()) item.displayName = item.roomName;
      item.customerInfo = WText(element, "customerInfo");
      const int unread = Count(element, "unread");
      // A visitor already in the list adds neither a second session nor unread messages, so
      // repeating the request does not count the same messages twice.
      const bool known = std::any_of(m_curSessions.begin(), m_curSessions.end(),
                                     [&](const ZTChatSessionItem& s) { return IsSameVisitor(s.user, item.user); });
      if (!known) {
        m_unreadCount += unread;
        m_curSessions.push_back(item);
        AddToCurList(item, item.displayName, item.kind);
        // The entry is owned by m_chatWindows and freed in the destructor. It is made together
        // with the session, so the lookup for a known visitor further down can find it.
        auto* entry = new ZTChatWindowEntry;
        entry->user = item.user;
        entry->displayName = item.displayName;
        entry->roomName = item.roomName;
        entry->kind = item.kind;
        entry->customerInfo = item.customerInfo;
        m_chatWindows.push_back(entry);
        JoinRoom(item.roomName, item.time);
        continue;
      }
      // While the flag is set this is just a reload, as after a failed begin, and the open chats
      // keep their contents.
      if (m_bInitDataLoaded) continue;
      // The link came up again: the open chat starts over with the room's history since then.
      for (ZTChatWindowEntry* entry : m_chatWindows) {
        if (!IsSameVisitor(entry->user, item.user)) continue;
        ClearChat(*entry);
        // The entry's own time is passed here, where a new session passes the item's.
        JoinRoom(item.roomName, entry->time);
        break;
      }
    }
  }

  // The queue is rebuilt from scratch, not merged, so visitors who left it vanish. A reply without
  // a queueList array keeps the old queue.
  if (data.isObject() && data["queueList"].isArray()) {
    const size_t before = m_queue.size();
    m_queue.clear();
    ShowQueueList(0);
    UpdateQueueTip();
    for (const Json::Value& element : data["queueList"]) {
      const std::string jid = Text(element, "jid");
      if (jid.find('@') == std::string::npos) continue;
      ZTIMQueueItem queued;
      if (jid.rfind("u3_", 0) == 0) queued.kind = "wx";
      queued.user = jid.substr(0, jid.find('@'));
      queued.roomJid = Text(element, "roomJid");
      queued.roomName = queued.roomJid.substr(0, queued.roomJid.find('@'));
      queued.chatId = Text(element, "chatId");
      queued.unread = Count(element, "unread");
      queued.nick = Text(element, "ipInfo");
      if (queued.nick.empty()) queued.nick = Text(element, "nickName");
      if (queued.nick.empty()) queued.nick = queued.roomName;
      queued.time = Text(element, "enqueueTime");
      queued.robotChatId = Text(element, "robotChatID");
      queued.customerInfo = Text(element, "customerInfo");
      OnIMControlMessage(queued);
    }
    // The unread total takes in the change in queue length: 3 waiting before and 5 after add 2,
    // while 5 before and 3 after take 2 away.
    m_unreadCount += static_cast<int>(m_queue.size()) - static_cast<int>(before);
  }
  UpdateCounters();
  if (m_unreadCount == 0) SetNoUnread(true);
  // Set last, because the loop over chatList still needs the old value to recognise a renewed
  // link.
  m_bInitDataLoaded = true;
}

// Begin only reserves the visitor; the session opens later in the chain. A refusal, or a reply
// without roomLock "1", reloads the lists, since the queue shown no longer matches the server. A
// reply without a status or context just shows the failure.
void CZTChatListRest::OnBeginService(const Json::Value& root, ZTChatSessionItem* context) {
  if (!context || !root.isMember("status")) {
    ShowMessageBox(L"开始服务失败", false);
    Log(L"IM Begin Service Fail:UserData=" + ContextNumber(context) + L",Return Data=" + Styled(root));
    return;
  }
  if (Text(root, "status") != "0") {
    RequestInitData();
    ShowMessageBox(L"该客户已经离开或已被其他客服服务", true);
    Log(L"IM Begin Service Fail:" + Styled(root));
    return;
  }
  if (!root["data"].isObject() || Text(root["data"], "roomLock") != "1") {
    RequestInitData();
    ShowMessageBox(L"开始服务失败", true);
    Log(L"IM Begin Service Data Format Error:" + Styled(root));
    return;
  }
  // Both requests are sent without waiting for each other. With a robot chat id of 0 there is no
  // history to fetch and the join reply alone opens the session.
  JoinService(*context);
  if (context->robotChatId != 0) RequestChatHistory(*context);
}

void CZTChatListRest::OnJoinService(const Json::Value& root, ZTChatSessionItem* context) {
  if (context && Text(root, "status") == "0") {
    if (context->robotChatId == 0) {
      AcceptSession(*context, {});
      return;
    }
    // With a robot chat the session is not opened here: the visitor is marked as waiting for the
    // history, and OnRobotRecord calls AcceptSession.
    for (auto& queued : m_queue) {
      if (IsSameVisitor(queued.user, context->user)) {
        queued.historyPending = 1;
        break;
      }
    }
    return;
  }
  const std::wstring message = WText(root, "message");
  ShowMessageBox(root.isMember("message") ? L"开始服务失败\r\n" + message : L"开始服务失败", false);
  Log(L"IM Join Service fail:UserData=" + ContextNumber(context) + L", Return Data=" + Styled(root));
}

// May run on a worker thread, so it only writes to the log and leaves the lists and windows alone.
void CZTChatListRest::OnEndService(const Json::Value& root, ZTChatSessionItem* context) {
  if (context && Text(root, "status") == "0") {
    Log(L"IM End Service success");
    return;
  }
  Log(L"IM End Service fail:UserData=" + ContextNumber(context) + L", Return Data=" + Styled(root));
}

// Opens the session with the robot's conversation. A failed or malformed history is logged and
// leaves lines empty, but the session still opens, because OnJoinService left that step to this
// method.
void CZTChatListRest::OnRobotRecord(const Json::Value& root, ZTChatSessionItem* context) {
  std::vector<ZTIMQueueItem> lines;
  if (!context || !root.isMember("status")) {
    Log(L"IM Get Robot Record Fail:UserData=" + ContextNumber(context) + L",Return Data=" + Styled(root));
  } else if (Text(root, "status") != "0") {
    Log(L"IM Get Robot Record Fail:" + WText(root, "status"));
  } else if (!root["data"].isArray()) {
    Log(L"IM Get Robot Record Fail:data is not obj");
  } else {
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const ZTChatSessionItem& q) { return IsSameVisitor(q.user, context->user); });
    // Lines are collected when the visitor has already left the queue or the join reply has set
    // the mark; otherwise the session opens with none.
    if (queued == m_queue.end() || queued->historyPending) {
      for (const Json::Value& element : root["data"]) {
        ZTIMQueueItem line;
        line.nick = Text(element, "sayer");
        line.time = Text(element, "time");
        line.text = Text(element, "content");
        lines.push_back(line);
      }
      // Times are compared as text, which follows the clock when they have a fixed width: "09:00"
      // sorts before "10:00", but "9:00" would sort after it. Lines with equal times keep the
      // order of the reply.
      std::stable_sort(lines.begin(), lines.end(),
                       [](const ZTIMQueueItem& a, const ZTIMQueueItem& b) { return a.time < b.time; });
    }
  }
  if (!context) return;  // nothing to open without the visitor
  AcceptSession(*context, lines);
}

// Begins service for the visitor named by key if still queued; the main window comes forward in
// either case.
void CZTChatListRest::OnNotifyView(const std::wstring& key, int) {
  for (const auto& queued : m_queue) {
    if (IsSameVisitor(queued.user, key)) {
      BeginService(queued);
      break;
    }
  }
  ActivateMainWindow();
}
