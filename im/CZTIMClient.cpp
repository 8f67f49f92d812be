/*
 * Runs the agent's XMPP link on gloox: logs in, keeps sessions per visitor and objects per chat
 * room, sends messages and presence, and turns incoming stanzas into records offered to registered
 * callbacks. Connect builds the client and starts MessageLoop on its own thread; the loop reads
 * under m_clientLock, so gloox's handlers run there with it held, and the sending methods take the
 * same lock. Locks nest in the order login, client, map. Dropped rooms and sessions are parked in
 * dead lists and freed later by ReleaseDead. Callbacks must be added before Connect to see its
 * first state, and again after Disconnect, which clears them.
 */
#include "im/CZTIMClient.h"

#include <gloox/chatstate.h>
#include <gloox/chatstatefilter.h>
#include <gloox/delayeddelivery.h>
#include <gloox/disco.h>
#include <gloox/message.h>
#include <gloox/messageevent.h>
#include <gloox/messageeventfilter.h>
#include <gloox/presence.h>
#include <json/json.h>

#include <ctime>
#include <cwctype>
#include <list>
#include <system_error>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "im/ZTCustomExtension.h"
#include "im/ZTJsonText.h"
#include "im/ZTKeepAliveConnection.h"
#include "im/ZTOpenSslTls.h"
#include "im/ZTXmppClient.h"
#include "im/im_text.h"

namespace {

// One flag for the whole process, so there is one login at a time. Connect sets it before the link
// exists; onDisconnect, Disconnect and the failure paths of Connect clear it. It is atomic because
// it is read without a lock.
std::atomic<bool> g_imOnline{false};

// The loop holds m_clientLock during each read, so this wait of 20000 microseconds (20 ms) is also
// roughly how long a quiet link can keep a sender waiting.
constexpr int kLoopReadTimeoutUs = 20000;
constexpr int kConnectTimeoutMs = 15000;
// In seconds: a continued invitation asks the room for its last 30 minutes.
constexpr int kInvitationHistorySeconds = 1800;
const char kAgentPrefix[] = "kf_";
const char kResource[] = "pc";
const char kWebResource[] = "web";
// The "type" values that IsControlContent looks for; content carrying one of them is accepted from
// the service's own accounts only.
const char* const kControlTypes[] = {"queue", "service_control", "eva_result"};

std::wstring W(const std::string& utf8) { return Utf8ToWide(utf8); }

// Room names pass through here before they become map keys or are looked up, so "R12" and "r12"
// reach the same room.
std::string LowerUtf8(const std::wstring& text) {
  std::wstring lower = text;
  for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return WideToUtf8(lower);
}

// Stanza errors after which the room cannot be used at all; every other one asks for re-entry.
bool IsFatalRoomError(gloox::StanzaError error) {
  // The answer picks the operation handleMUCError reports: "error" for the cases listed here,
  // "reentry" for the rest.
  switch (error) {
    case gloox::StanzaErrorConflict:
    case gloox::StanzaErrorFeatureNotImplemented:
    case gloox::StanzaErrorItemNotFound:
    case gloox::StanzaErrorNotAllowed:
    case gloox::StanzaErrorRemoteServerNotFound:
    case gloox::StanzaErrorServiceUnavailable:
      return true;
    default:
      return false;
  }
}

}  // namespace

// True from the start of Connect, so also while the link is still being made; it does not prove
// that the login went through.
bool IsIMOnline() { return g_imOnline; }

void WriteIMLog(const std::wstring& text) { WriteLog(text, L"IM"); }

CZTIMClient::CZTIMClient() = default;

// The order matters: Disconnect raises the stop flag so that the loop can end, the join waits
// until the loop no longer uses the client, and only then is the client deleted. ReleaseDead comes
// before the delete because leaving rooms and disposing of sessions need the client.
CZTIMClient::~CZTIMClient() {
  Disconnect();
  std::lock_guard<std::mutex> login(m_loginLock);
  if (m_loopThread.joinable()) m_loopThread.join();
  {
    std::lock_guard<ZTLibraryLock> lock(m_clientLock);
    ReleaseDead();
    delete m_client;
    m_client = nullptr;
  }
  m_linkState = kDestroyed;
}

// Waits for a Connect in progress, which reads the settings under the same lock. The server, TLS
// and certificate settings take effect at the next Connect.
void CZTIMClient::SetSettings(const ZTIMSettings& settings) {
  std::lock_guard<std::mutex> login(m_loginLock);
  m_settings = settings;
}

// Without a configured room domain it is derived from the login's: "im.example" gives
// "conference.im.example". It therefore needs the m_domain that Connect stores.
std::string CZTIMClient::RoomDomain() const {
  return m_settings.roomDomain.empty() ? "conference." + m_domain : m_settings.roomDomain;
}

// Replaces any earlier client with a new one, sets it up completely, publishes it in m_client and
// starts the loop thread. False means that the address was not valid or that the thread could not
// be started.
bool CZTIMClient::Connect(const std::wstring& domain, int port, const std::wstring& account,
                          const std::wstring& password, const std::wstring& aId, const std::wstring& sId) {
  std::lock_guard<std::mutex> login(m_loginLock);
  // A login that is up or still under way counts as success, and the arguments are then ignored,
  // even if they name another account.
  if (g_imOnline) return true;
  m_linkState = kConnecting;
  g_imOnline = true;

  // The earlier login's loop has ended or is ending (its link is down); it must be gone before
  // its client is.
  if (m_loopThread.joinable()) m_loopThread.join();
  {
    std::lock_guard<ZTLibraryLock> lock(m_clientLock);
    // ClearMaps only moves rooms and sessions to the dead lists; ReleaseDead then frees them
    // through the old client, so both must run before the delete. The invitation handler goes
    // last, as the old client was given a pointer to it.
    ClearMaps();
    ReleaseDead();
    delete m_client;
    m_client = nullptr;
    m_invitationHandler.reset();
    // The sending operations read these under the same lock. XMPP speaks UTF-8, so the texts
    // are kept in UTF-8, not in the system code page.
    m_domain = WideToUtf8(domain);
    m_account = LowerUtf8(account);
    m_userName = kAgentPrefix + m_account;
    m_password = WideToUtf8(password);
    m_aId = WideToUtf8(aId);
    m_sId = WideToUtf8(sId);
    m_port = port;
  }

  gloox::JID jid(m_userName + "@" + m_domain + "/" + kResource);
  ZTXmppClient* client = jid ? new ZTXmppClient(jid, m_password, port) : nullptr;
  if (!client) {
    m_linkState = kIdle;
    g_imOnline = false;
    WriteIMLog(L"Start fail, bad account or domain: " + W(m_userName) + L"@" + W(m_domain));
    return false;
  }
  // The host to connect to may differ from the domain: the JID and the certificate check keep
  // using m_domain.
  const std::string server = m_settings.serverHost.empty() ? m_domain : m_settings.serverHost;
  client->setServer(server);

  // gloox parses an extension only if a prototype of it is registered; without these,
  // findExtension in the message handlers would find nothing. The client owns the prototypes.
  client->registerStanzaExtension(new ZTCustomExtension());
  client->registerStanzaExtension(new gloox::MessageEvent(static_cast<const gloox::Tag*>(nullptr)));
  client->registerStanzaExtension(new gloox::ChatState(static_cast<const gloox::Tag*>(nullptr)));
  m_invitationHandler = std::make_unique<gloox::CZTMUCInvitationHandler>(this, client);
  client->registerMUCInvitationHandler(m_invitationHandler.get());
  client->SetInvitationHandler(m_invitationHandler.get());

  // The link is encrypted and the certificate checked, but for a named test host that offers
  // no TLS.
  const bool plainAllowed = !m_settings.plainTextHost.empty() && m_settings.plainTextHost == server;
  // The comparison is with the host really contacted, so serverHost counts when it is set. An
  // empty plainTextHost switches the exception off.
  client->setTls(plainAllowed ? gloox::TLSOptional : gloox::TLSRequired);

  client->registerConnectionListener(this);
  client->registerMessageHandler(this);
  client->registerPresenceHandler(this);

  client->disco()->setVersion("5.1", gloox::GLOOX_VERSION, "Windows");
  client->disco()->setIdentity("pc_client", "tolvane", "");
  client->disco()->addFeature(gloox::XMLNS_CHAT_STATES);

  client->logInstance().registerLogHandler(gloox::LogLevelDebug, 0xffffff, this);
  client->setCACerts(std::list<std::string>{m_settings.caFile});
  // Our own TLS object: it checks the certificate against the authorities and the IM domain,
  // and frees what it holds when the link ends (the library's keeps it for good).
  auto* tls = new ZTOpenSslTls(client, m_domain);
  tls->init(gloox::EmptyString, gloox::EmptyString, std::list<std::string>{m_settings.caFile});
  // The client takes ownership of the TLS object, and of the connection set below. The loop's
  // connection pointer is thus good until the client is deleted, which happens only after the loop
  // was joined.
  client->setEncryptionImpl(tls);
  auto* connection = new ZTKeepAliveConnection(client, client->logInstance(), server, port);
  client->setConnectionImpl(connection);

  {
    // The client is published only when it is fully set up, so a sending method that gets the lock
    // sees either no client or a finished one.
    std::lock_guard<ZTLibraryLock> lock(m_clientLock);
    m_client = client;
  }
  // Must be reset before the thread starts: a flag left over from the last Disconnect would keep
  // the new loop from connecting at all.
  m_stopLoop = false;
  // "Connecting" goes out before the loop runs: a login that fails at once (a server that
  // refuses the connection) reports its end from the loop, and that must come after it.
  ReportLinkState();
  bool started = true;
  try {
    m_loopThread = std::thread(&CZTIMClient::MessageLoop, this, client, connection);
  } catch (const std::system_error&) {
    started = false;
  }
  if (!started) {
    // With no loop there will be no onDisconnect, so the end is reported here. The report has to
    // come before the callbacks are cleared or nobody would get it. The unused client stays until
    // the next Connect or the destructor.
    m_linkState = kDisconnected;
    ReportLinkState();
    {
      std::lock_guard<std::mutex> callbacks(m_callbackLock);
      m_callbacks.clear();
    }
    g_imOnline = false;
    m_linkState = kIdle;
  }
  WriteIMLog(L"Start:" + domain + L"," + account + L"," + aId);
  // Whether the login was started: its loop may already have ended one that failed at once (a
  // server that refuses the connection), reporting that as a state and clearing the online flag.
  return started;
}

// Does not wait for the loop thread, which sees the flag and ends by itself; the next Connect or
// the destructor joins it. The object can be used for another login afterwards.
void CZTIMClient::Disconnect() {
  {
    std::lock_guard<std::mutex> callbacks(m_callbackLock);
    // Cleared first, so the onDisconnect that the disconnect call below may trigger finds no
    // listener: an end asked for by the program is not reported to the callbacks.
    m_callbacks.clear();
  }
  g_imOnline = false;
  m_stopLoop = true;
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  // The maps are emptied while the client is still there, and the rooms and sessions are freed
  // only after its disconnect call has returned.
  ClearMaps();
  if (m_client) m_client->disconnect();
  ReleaseDead();
}

// The order of adding is the order of offering. Adding a callback twice has no effect, so it does
// not get a message twice.
void CZTIMClient::AddCallback(gloox::CZTIMClientCallback* callback) {
  std::lock_guard<std::mutex> lock(m_callbackLock);
  for (auto* known : m_callbacks) {
    if (known == callback) return;
  }
  m_callbacks.push_back(callback);
}

void CZTIMClient::MessageLoop(ZTXmppClient* client, ZTKeepAliveConnection* connection) {
  // An exception leaving a thread's function would end the process, so it is caught and logged
  // here and the loop ends.
  try {
    // Name lookup and the TCP connect may take long; the sending operations must not wait for
    // them, so they run before the library is locked.
    connection->PreConnect(kConnectTimeoutMs);
    bool connected;
    {
      std::lock_guard<ZTLibraryLock> lock(m_clientLock);
      // The flag is read under the lock because Disconnect may have run during PreConnect; the
      // login is then not begun. The argument false makes connect return at once and leaves the
      // reading to the loop below.
      connected = !m_stopLoop && client->connect(false);
    }
    while (connected && !m_stopLoop) {
      gloox::ConnectionError error;
      {
        std::lock_guard<ZTLibraryLock> lock(m_clientLock);
        // Handlers for whatever arrives run inside this call, on this thread and under the lock.
        // Objects they drop are released right after it, when gloox is no longer working with
        // them.
        error = client->recv(kLoopReadTimeoutUs);
        ReleaseDead();
      }
      // The lock is free here, but the next round takes it again at once; this is the point where
      // threads blocked on it get their turn.
      m_clientLock.LetWaitersIn();
      // Whatever else comes back ends the loop, so a read that merely timed out has to return
      // ConnNoError.
      if (error != gloox::ConnNoError) break;
    }
  } catch (const std::exception& e) {
    WriteIMLog(L"ZTIM Message Loop Fail:" + W(e.what()));
  }
  WriteIMLog(L"CZTIMClient MessageLoop finish !!!");
}

// Offers the record in turn until a callback returns true, which means it took the message.
// OfferChat and OfferRoom work the same way. The callback lock is a plain mutex held during the
// calls, so a callback must not call AddCallback, Disconnect or anything else that takes it again.
void CZTIMClient::OfferIM(const gloox::CZTIMMessage& message) {
  std::lock_guard<std::mutex> lock(m_callbackLock);
  for (auto* callback : m_callbacks) {
    if (callback->OnIMMessage(message)) break;
  }
}

void CZTIMClient::OfferChat(const gloox::CZTIMChatMessage& message) {
  std::lock_guard<std::mutex> lock(m_callbackLock);
  for (auto* callback : m_callbacks) {
    if (callback->OnChatMessage(message)) break;
  }
}

void CZTIMClient::OfferRoom(const gloox::CZTIMRoomMessage& message) {
  std::lock_guard<std::mutex> lock(m_callbackLock);
  for (auto* callback : m_callbacks) {
    if (callback->OnRoomMessage(message)) break;
  }
}

// Link states travel as records of kind 5 through the same callbacks as messages. The state must
// be set in m_linkState before this is called.
void CZTIMClient::ReportLinkState() {
  gloox::CZTIMMessage record(5);
  record.state = m_linkState;
  OfferIM(record);
}

void CZTIMClient::onConnect() {
  m_linkState = kConnected;
  ReportLinkState();
  WriteIMLog(L"IM connected!!!");
}

void CZTIMClient::onDisconnect(gloox::ConnectionError error) {
  WriteIMLog(L"IM disconnected: " + std::to_wstring(error));
  // The general state comes first and is replaced below by kKickedOut when the server closed the
  // stream with a conflict, which it does when another login takes over the same address and
  // resource.
  m_linkState = kDisconnected;
  if (error == gloox::ConnAuthenticationFailed && m_client) {
    WriteIMLog(L"auth failed. reason: " + std::to_wstring(m_client->authError()));
  } else if (error == gloox::ConnStreamError && m_client && m_client->streamError() == gloox::StreamErrorConflict) {
    m_linkState = kKickedOut;
    WriteIMLog(L"IM Kickout by another ! ");
  }
  ReportLinkState();
  // Cleared only after the report, so while callbacks are being told of the end, Connect still
  // returns at once and starts nothing.
  g_imOnline = false;
  // Only parks the rooms and sessions: gloox is still in the middle of this notice, and the
  // objects are freed later by ReleaseDead.
  ClearMaps();
}

bool CZTIMClient::onTLSConnect(const gloox::CertInfo& info) {
  WriteIMLog(L"status: " + std::to_wstring(info.status) + L"\nissuer: " + W(info.issuer) + L"\npeer: " +
             W(info.server) + L"\nprotocol: " + W(info.protocol) + L"\nmac: " + W(info.mac) + L"\ncipher: " +
             W(info.cipher) + L"\ncompression: " + W(info.compression));
  // The status is a set of problem bits, and CertOk means none is set. Returning false makes gloox
  // give up the connection.
  return info.status == gloox::CertOk;
}

void CZTIMClient::handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string& message) {
  // The stream's raw XML carries the login exchange and every chat text: never logged.
  if (area & (gloox::LogAreaXmlIncoming | gloox::LogAreaXmlOutgoing)) return;
  WriteIMLog(L"[" + std::to_wstring(level) + L", " + std::to_wstring(area) + L"] " + W(message));
}

// Frees nothing, so it can be called from inside a gloox notice. It takes m_mapLock itself, which
// the caller must therefore not hold.
void CZTIMClient::ClearMaps() {
  std::lock_guard<std::mutex> lock(m_mapLock);
  for (auto& [name, room] : m_rooms) m_deadRooms.push_back(room);
  m_rooms.clear();
  for (auto& [name, entry] : m_sessions) m_deadSessions.push_back(entry.session);
  m_sessions.clear();
}

// Call it with m_clientLock held and before the client is deleted, never from a notice of a room
// that may be on the list, since that room would be deleted under its caller.
void CZTIMClient::ReleaseDead() {
  std::vector<ZTMUCRoom*> rooms;
  std::vector<ZTMessageSession*> sessions;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    // The lists are swapped out so that the map lock is free during leave and dispose; a handler
    // called from there could need it.
    rooms.swap(m_deadRooms);
    sessions.swap(m_deadSessions);
  }
  for (auto* room : rooms) {
    room->leave();
    delete room;
  }
  for (auto* session : sessions) {
    // The session belongs to the client, which deletes it here together with its registration; a
    // plain delete would bypass that.
    if (m_client) m_client->disposeMessageSession(session);
  }
}

// The caller must hold m_mapLock. The pointer leads into the map and is good only while the entry
// stays there.
CZTIMClient::SessionEntry* CZTIMClient::FindSession(const std::string& user) {
  auto it = m_sessions.find(user);
  return it == m_sessions.end() ? nullptr : &it->second;
}

bool CZTIMClient::IsServiceAddress(const gloox::JID& jid) const {
  const std::string bare = jid.bare();
  for (const auto& service : m_settings.serviceJids) {
    if (bare == service) return true;
  }
  return false;
}

// {"type":"queue"} is control content; {"type":"text"}, broken JSON and JSON that is not an object
// are not, and travel on as ordinary custom content.
bool CZTIMClient::IsControlContent(const std::string& content) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  std::string errors;
  if (!ParseOutsideJson(builder, content.data(), content.data() + content.size(), &root, &errors)) return false;
  // The object test must come first, because jsoncpp does not allow a lookup by name on an array
  // or a plain value.
  if (!root.isObject() || !root["type"].isString()) return false;
  for (const char* type : kControlTypes) {
    if (root["type"].asString() == type) return true;
  }
  return false;
}

// ---- One-to-one sessions and messages ----

void CZTIMClient::handleMessageSession(gloox::MessageSession* session) {
  WriteIMLog(L"recv new session:" + W(session->target().full()));
  auto* own = static_cast<ZTMessageSession*>(session);
  // Replies keep going to the bare JID whatever resource the peer writes from.
  own->SetTrackRes(false);
  SessionEntry entry;
  entry.session = own;
  session->registerMessageHandler(this);
  // The gloox filters attach themselves to the session they are given, so these raw pointers are
  // good only as long as the session is.
  entry.events = new gloox::MessageEventFilter(session);
  entry.events->registerMessageEventHandler(this);
  entry.states = new gloox::ChatStateFilter(session);
  entry.states->registerChatStateHandler(this);
  entry.custom = new ZTCustomFilter(session);
  std::lock_guard<std::mutex> lock(m_mapLock);
  auto it = m_sessions.find(session->target().username());
  // The key is the user name alone, so a new session for the same user replaces the old one. The
  // old one is parked, not deleted, as it may be in use at this moment.
  if (it != m_sessions.end() && it->second.session != own) m_deadSessions.push_back(it->second.session);
  m_sessions[session->target().username()] = entry;
}

bool CZTIMClient::OpenSession(const std::string& user) {
  // SendChatMessage calls this with the lock already held, and handleMessage calls it from within
  // the loop's read, so the lock has to allow the same thread in again.
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  if (!m_client) return false;
  {
    std::lock_guard<std::mutex> maps(m_mapLock);
    // The map lock ends with this block because handleMessageSession takes it again to store the
    // entry.
    if (FindSession(user)) return true;
  }
  gloox::JID peer(user + "@" + m_domain);
  if (!peer) return false;
  // Only sessions made here are ever handed to handleMessageSession.
  handleMessageSession(
      new ZTMessageSession(m_client, peer.bareJID(), gloox::Message::Chat | gloox::Message::Normal));
  return true;
}

// True means that the message was handed to gloox, not that it arrived. False means no client, an
// empty name or a name that makes no valid address.
bool CZTIMClient::SendChatMessage(const std::wstring& user, const std::wstring& body,
                                  const std::wstring& customContent) {
  const std::string name = WideToUtf8(user);
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  if (!m_client || name.empty()) return false;
  SessionEntry entry;
  {
    std::unique_lock<std::mutex> maps(m_mapLock);
    if (!FindSession(name)) {
      // OpenSession takes the map lock itself, so it is let go here; the lookup is then repeated,
      // as the session may not have been made.
      maps.unlock();
      OpenSession(name);
      maps.lock();
    }
    SessionEntry* found = FindSession(name);
    if (!found) return false;
    // The entry is copied so that the map lock is not held while sending. The session itself
    // cannot go away meanwhile, since ReleaseDead needs m_clientLock.
    entry = *found;
  }
  // The payload travels percent-encoded, as the receiving side decodes it.
  if (customContent.empty()) entry.custom->SetCustom(std::string(), std::string());
  else entry.custom->SetCustom("chat", WideToUtf8(customContent));
  // Sending passes the message through the session's filters, which is where the payload set above
  // is added. The filter object stays with the session, so it is set for every message, with an
  // empty pair when there is no payload.
  entry.session->send(WideToUtf8(body));
  return true;
}

void CZTIMClient::handleMessage(const gloox::Message& message, gloox::MessageSession* session) {
  if (!session) {
    // A first message from a peer: it gets a session of ours (bare JID, no resource tracking),
    // which then hands the message back here.
    const auto type = message.subtype();
    // Only chat and normal messages from a named user of our own domain open a session; errors,
    // group chat and messages from other servers stop here.
    const gloox::JID& from = message.from();
    if ((type != gloox::Message::Chat && type != gloox::Message::Normal) || from.username().empty() ||
        from.server() != m_domain) {
      WriteIMLog(L"message without session ignored, type " + std::to_wstring(type) + L" from " + W(from.full()));
      return;
    }
    if (!OpenSession(from.username())) return;
    SessionEntry* entry;
    {
      std::lock_guard<std::mutex> maps(m_mapLock);
      entry = FindSession(from.username());
    }
    if (entry) entry->session->handleMessage(const_cast<gloox::Message&>(message));
    return;
  }

  const std::string user = message.from().username();
  {
    std::lock_guard<std::mutex> maps(m_mapLock);
    // The displayed event is raised as soon as the message comes in, before the checks below and
    // before a callback has seen it.
    if (SessionEntry* entry = FindSession(user)) entry->events->raiseMessageEvent(gloox::MessageEventDisplayed);
  }
  const auto* custom = message.findExtension<ZTCustomExtension>(kExtZTCustom);
  if (custom && !custom->IsValid()) {
    WriteIMLog(L"malformed custom payload from " + W(message.from().full()));
    // A payload that cannot be read counts as none: the text, if there is one, still goes through.
    custom = nullptr;
  }
  if (!custom && message.body().empty()) {
    WriteIMLog(L"handle empty chat msg:Custom=0,msg=");
    return;
  }
  gloox::CZTIMChatMessage record(1);
  if (custom) {
    std::string type, content;
    custom->GetValue(type, content);
    // A refused control message is dropped whole, its text included. Ordinary custom content is
    // accepted from anyone.
    if (IsControlContent(content) && !IsServiceAddress(message.from())) {
      WriteIMLog(L"control message refused from " + W(message.from().full()));
      return;
    }
    record.SetCustom(type, content);
  }
  record.SetClientKindFromJid(message.from());
  record.SetSender(user);
  record.userName = user;
  record.body = message.body();
  record.bodyW = W(message.body());
  // The offline event is looked at only for plain messages, those with neither a client kind nor
  // custom content. The event value is a set of bits, hence the mask.
  if (record.clientKind.empty() && record.customContent.empty()) {
    const auto* event = message.findExtension<gloox::MessageEvent>(gloox::ExtMessageEvent);
    if (event && (event->event() & gloox::MessageEventOffline)) record.offline = true;
  }
  OfferChat(record);
  // The text is the visitor's and stays out of the log; its size tells enough.
  WriteIMLog(L"Chat Message:from [" + W(message.from().full()) + L"], msg [" + std::to_wstring(record.body.size()) +
             L" bytes], Custom [" + record.customContentW + L"] ");
}

void CZTIMClient::handleMessageEvent(const gloox::JID& from, gloox::MessageEventType event) {
  WriteIMLog(L"received event: " + std::to_wstring(event) + L" from: " + W(from.full()));
}

void CZTIMClient::handleChatState(const gloox::JID& from, gloox::ChatStateType state) {
  WriteIMLog(L"received state: " + std::to_wstring(state) + L" from: " + W(from.full()));
}

// ---- Presence ----

void CZTIMClient::handlePresence(const gloox::Presence& presence) {
  const gloox::JID& from = presence.from();
  const std::string user = from.username();
  const std::string status = presence.status();
  const auto type = presence.subtype();
  // Presence of others goes out as kind 3: available or chat gives state 0, away gives 3, and
  // anything else, do-not-disturb included, gives 2. Our own account is reported, as kind 4, only
  // for its web resource and in plugin mode.
  if (user != m_userName) {
    gloox::CZTIMChatMessage record(3);
    if (type == gloox::Presence::Available || type == gloox::Presence::Chat) record.state = 0;
    else if (type == gloox::Presence::Away) record.state = 3;
    else record.state = 2;
    record.SetClientKindFromJid(from);
    record.sender = user;
    record.userName = user;
    record.body = status;
    record.bodyW = W(status);
    OfferChat(record);
  } else if (from.resource() == kWebResource && CZTConfig::GetInstance().IsPluginMode()) {
    gloox::CZTIMChatMessage record(4);
    if (type == gloox::Presence::Unavailable) {
      // When the web client goes offline, our own presence is set to away. This runs inside the
      // loop's read, so the lock is taken a second time by the same thread.
      SetPresenceStatus(L"im", L"0", L"1");
      record.state = 4;
    } else if (type == gloox::Presence::Available) {
      record.state = 0;
    }
    record.SetClientKindFromJid(from);
    record.sender = user;
    record.userName = user;
    OfferChat(record);
  }
  WriteIMLog(L"received Presence from=" + W(user) + L", type=" + std::to_wstring(type) + L", state=" + W(status));
}

// Value "1" is sent as chat with status "1", "0" as away with status "4", and others as
// unavailable with status "4". Key "im" with value "0" thus puts {"im":"4"} under "status". While
// offline the call does nothing, and the value is not kept for the next login.
void CZTIMClient::SetPresenceStatus(const std::wstring& key, const std::wstring& value, const std::wstring& remote) {
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  if (!g_imOnline || !m_client) return;
  gloox::Presence::PresenceType type;
  std::string statusValue = "4";
  if (value == L"1") {
    type = gloox::Presence::Chat;
    statusValue = "1";
  } else if (value == L"0") {
    type = gloox::Presence::Away;
  } else {
    // "-1" and every value the service does not know: the agent is not available.
    type = gloox::Presence::Unavailable;
  }
  ZTJsonText status;
  status.Add(key.empty() ? "" : WideToUtf8(key), statusValue);
  ZTJsonText text;
  text.Add("aId", m_aId).Add("sId", m_sId).AddNumber("timestamp", static_cast<long long>(std::time(nullptr)));
  text.AddObject("status", status).Add("remote", WideToUtf8(remote));
  // The JSON travels percent-encoded as the presence's status text, so a reader has to decode it
  // first.
  m_client->setPresence(type, 0, UrlEncode(text.str()));
}

// ---- Rooms ----

ZTMUCRoom* CZTIMClient::NewRoom(const gloox::JID& nick) { return new ZTMUCRoom(m_client, nick, this, this); }

// A different room under the same name is parked for release. Storing the same room again must not
// park it, or it would be deleted while still in the map.
void CZTIMClient::StoreRoom(const std::string& name, ZTMUCRoom* room) {
  std::lock_guard<std::mutex> maps(m_mapLock);
  auto it = m_rooms.find(name);
  if (it != m_rooms.end() && it->second != room) m_deadRooms.push_back(it->second);
  m_rooms[name] = room;
}

// The name is looked up exactly as given, here and in IsRoomEntered; JoinRoom stores its rooms
// under lower-case names.
bool CZTIMClient::HasRoom(const std::string& roomName) {
  std::lock_guard<std::mutex> maps(m_mapLock);
  return m_rooms.count(roomName) != 0;
}

bool CZTIMClient::IsRoomEntered(const std::string& roomName) {
  // The map lock alone is not enough, because the room object itself is read and ReleaseDead
  // deletes rooms under this lock.
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  std::lock_guard<std::mutex> maps(m_mapLock);
  auto it = m_rooms.find(roomName);
  return it != m_rooms.end() && it->second->IsEntered();
}

// Returns true in every case, so the result says nothing about entry; IsRoomEntered turns true
// once the room has sent our own presence. A room already in the map is used again.
bool CZTIMClient::JoinRoom(const std::wstring& roomName, const std::wstring& since) {
  const std::string name = LowerUtf8(roomName);
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  if (!m_client) return true;
  ZTMUCRoom* room = nullptr;
  {
    std::lock_guard<std::mutex> maps(m_mapLock);
    auto it = m_rooms.find(name);
    if (it != m_rooms.end()) room = it->second;
  }
  if (!room) {
    gloox::JID nick(name + "@" + RoomDomain() + "/" + m_userName);
    if (!nick) {
      WriteIMLog(L"JoinRoom: bad room name " + roomName);
      return true;
    }
    room = NewRoom(nick);
    StoreRoom(name, room);
  }
  // The local time text is converted to UTC, and the room is asked for its history from then on.
  // It must be set before join, whose presence carries the request.
  if (!since.empty()) room->setRequestHistory(LocalTimeToUtcStamp(since));
  room->join(gloox::Presence::Available, "", 0);
  WriteIMLog(L"JoinRoom:" + W(name) + L", " + since);
  return true;
}

// True does not mean sent: for a room that is not in the map nothing happens.
bool CZTIMClient::SendRoomMessage(const std::wstring& roomName, const std::wstring& text) {
  const std::string name = LowerUtf8(roomName);
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  ZTMUCRoom* room = nullptr;
  {
    std::lock_guard<std::mutex> maps(m_mapLock);
    auto it = m_rooms.find(name);
    if (it != m_rooms.end()) room = it->second;
  }
  if (room) room->SendWithExtension(WideToUtf8(text), nullptr);
  return true;
}

// With notify, the room is sent an "end" message and stays in the map; without it, the room is
// left and freed at once and nothing is announced. A typical end is therefore two calls, and an
// unknown name is simply ignored.
bool CZTIMClient::EndRoomService(const std::wstring& roomName, bool notify) {
  const std::string name = LowerUtf8(roomName);
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  ZTMUCRoom* room = nullptr;
  {
    std::lock_guard<std::mutex> maps(m_mapLock);
    auto it = m_rooms.find(name);
    if (it == m_rooms.end()) return true;
    room = it->second;
    if (!notify) {
      m_rooms.erase(it);
      m_deadRooms.push_back(room);
    }
  }
  if (!notify) {
    // Runs after the block above because ReleaseDead takes the map lock itself.
    ReleaseDead();
    return true;
  }
  ZTJsonText content;
  content.Add("operation", "end").Add("username", name);
  ZTJsonText text;
  // For room "r12" the payload is
  // {"type":"service_control","content":{"operation":"end","username":"r12"}}, sent with an empty
  // body.
  text.Add("type", "service_control").AddObject("content", content);
  auto* extension = new ZTCustomExtension();
  extension->SetValue("chat", text.str());
  room->SendWithExtension(std::string(), extension);
  return true;
}

void CZTIMClient::handleMUCMessage(gloox::MUCRoom* room, const gloox::Message& message, bool priv) {
  const auto* custom = message.findExtension<ZTCustomExtension>(kExtZTCustom);
  if (custom && !custom->IsValid()) custom = nullptr;
  if (!custom && message.body().empty()) return;
  gloox::CZTIMRoomMessage record;
  record.roomJid = message.from().bare();
  record.roomName = room->name();
  // In a room the resource of the sender is its nick; it is empty when the room itself speaks.
  record.userName = message.from().resource();
  record.body = message.body();
  record.bodyW = W(message.body());
  record.SetClientKindFromName(room->name());
  // Only delayed messages, such as the room's history, carry a stamp; for a live one the field
  // keeps its default.
  if (const gloox::DelayedDelivery* delay = message.when()) record.stamp = DelayStampToLocalText(delay->stamp());
  if (custom) {
    std::string type, content;
    custom->GetValue(type, content);
    // In a room anyone present can write; the service speaks as the room itself or as one of
    // its own accounts.
    const std::string& nick = record.userName;
    bool fromService = nick.empty();
    for (const auto& service : m_settings.serviceJids) fromService = fromService || gloox::JID(service).username() == nick;
    if (IsControlContent(content) && !fromService) {
      WriteIMLog(L"MUCMessage: control message refused in " + W(room->name()) + L" from " + W(nick));
      return;
    }
    record.SetCustom(type, content);
  }
  OfferRoom(record);
  WriteIMLog(L"MUCMessage: " + W(room->name()) + L", " + std::to_wstring(priv) + L", msg:" +
             std::to_wstring(record.body.size()) + L" bytes, custom:" + record.customContentW);
}

// Turns the error into a service_control record shaped like one from the service, so that room
// callbacks can handle both in the same way.
void CZTIMClient::handleMUCError(gloox::MUCRoom* room, gloox::StanzaError error) {
  const std::string name = room->name();
  gloox::CZTIMRoomMessage record;
  record.roomJid = name + "@" + room->service();
  record.roomName = name;
  record.userName = name;
  record.SetClientKindFromName(name);
  const std::string logText = "MUCError: [" + name + "] [" + std::to_string(error) + "]";
  ZTJsonText content;
  content.Add("operation", IsFatalRoomError(error) ? "error" : "reentry").Add("username", name).Add("message", logText);
  ZTJsonText text;
  text.Add("type", "service_control").AddObject("content", content);
  record.SetCustom("groupchat", text.str());
  {
    // The room is inside its own notice here: it is left and deleted once the notice is over.
    std::lock_guard<std::mutex> maps(m_mapLock);
    // Searched by pointer, not by name: if the room was already replaced under its name, its
    // successor must stay in the map.
    for (auto it = m_rooms.begin(); it != m_rooms.end(); ++it) {
      if (it->second == room) {
        m_deadRooms.push_back(it->second);
        m_rooms.erase(it);
        break;
      }
    }
  }
  // Offered after the room has left the map, so a callback that answers "reentry" with JoinRoom
  // gets a new room object and not the failed one.
  OfferRoom(record);
  WriteIMLog(W(logText));
}

bool CZTIMClient::handleMUCRoomCreation(gloox::MUCRoom* room) {
  WriteIMLog(L"MUCRoomCreation: " + W(room->name()));
  // True tells gloox to accept the new room with its default configuration.
  return true;
}

void CZTIMClient::handleMUCParticipantPresence(gloox::MUCRoom* room, const gloox::MUCRoomParticipant participant,
                                               const gloox::Presence& presence) {
  // Our own presence coming back is the sign that the room let us in. An unavailable one means
  // leaving, so it must not set the flag.
  if ((participant.flags & gloox::UserSelf) && presence.subtype() != gloox::Presence::Unavailable) {
    static_cast<ZTMUCRoom*>(room)->SetEntered(true);
  }
  WriteIMLog(L"MUCParticipantPresence: " + W(room->name()) + L", jid:" +
             W(participant.jid ? participant.jid->full() : std::string()) + L", nick:" +
             W(participant.nick ? participant.nick->full() : std::string()) + L", flag:" +
             std::to_wstring(participant.flags) + L", reason:" + W(participant.reason) + L", status:" +
             W(participant.status) + L", nick:" + W(participant.newNick) + L", role:" +
             std::to_wstring(participant.role) + L", affiliation:" + std::to_wstring(participant.affiliation));
}

// This notice and those that follow, down to handleMUCRequest, are only logged; gloox's handler
// interfaces require them to exist.
void CZTIMClient::handleMUCSubject(gloox::MUCRoom* room, const std::string& nick, const std::string& subject) {
  WriteIMLog(L"MUCSubject: " + W(room->name()) + L", msg:" + W(nick) + L" " + W(subject));
}

void CZTIMClient::handleMUCInviteDecline(gloox::MUCRoom* room, const gloox::JID& invitee, const std::string& reason) {
  WriteIMLog(L"MUCInviteDecline: " + W(room->name()) + L", invitee:" + W(invitee.full()) + L", reason:" + W(reason));
}

void CZTIMClient::handleMUCInfo(gloox::MUCRoom* room, int, const std::string& name, const gloox::DataForm*) {
  WriteIMLog(L"MUCInfo: " + W(room->name()) + L", name:" + W(name));
}

void CZTIMClient::handleMUCItems(gloox::MUCRoom* room, const gloox::Disco::ItemList& items) {
  WriteIMLog(L"MUCItems: " + W(room->name()) + L", count:" + std::to_wstring(items.size()));
}

void CZTIMClient::handleMUCConfigList(gloox::MUCRoom* room, const gloox::MUCListItemList& items,
                                      gloox::MUCOperation operation) {
  WriteIMLog(L"MUCConfigList:[" + W(room->name()) + L"][" + std::to_wstring(operation) + L"][" +
             std::to_wstring(items.size()) + L"]");
}

void CZTIMClient::handleMUCConfigForm(gloox::MUCRoom* room, const gloox::DataForm& form) {
  WriteIMLog(L"MUCConfigForm:[" + W(room->name()) + L"][" + W(form.title()) + L"][" +
             std::to_wstring(form.fields().size()) + L"]");
}

void CZTIMClient::handleMUCConfigResult(gloox::MUCRoom* room, bool success, gloox::MUCOperation operation) {
  WriteIMLog(L"MUCConfigResult:[" + W(room->name()) + L"][" + std::to_wstring(success) + L"][" +
             std::to_wstring(operation) + L"]");
}

void CZTIMClient::handleMUCRequest(gloox::MUCRoom* room, const gloox::DataForm& form) {
  WriteIMLog(L"MUCRequest:[" + W(room->name()) + L"][" + W(form.title()) + L"][" +
             std::to_wstring(form.fields().size()) + L"]");
}

// Checks who invites and where to, then joins under our own nick with a new room object.
void CZTIMClient::OnMUCInvitation(const gloox::JID& room, const gloox::JID& from, const std::string& reason,
                                  const std::string&, const std::string& password, bool continued,
                                  const std::string& thread) {
  // Visitor rooms are the service's: an invitation from anyone else, or to a room elsewhere, is
  // not followed.
  // In a room that is not public about real JIDs the room names the inviter by its nick there.
  bool fromService = IsServiceAddress(from);
  for (const auto& service : m_settings.serviceJids) {
    fromService = fromService || (from.bare() == room.bare() && from.resource() == gloox::JID(service).username());
  }
  if (!fromService || room.server() != RoomDomain() || room.username().empty()) {
    WriteIMLog(L"MUCInvitation refused: from=" + W(from.full()) + L", room=" + W(room.bare()));
    return;
  }
  std::lock_guard<ZTLibraryLock> lock(m_clientLock);
  if (!m_client) return;
  ZTMUCRoom* joined = NewRoom(gloox::JID(room.bare() + "/" + m_userName));
  // A room already held under this name is parked here and left later by ReleaseDead.
  StoreRoom(room.username(), joined);
  // The password and the history request are part of the join presence, so both have to be set
  // before join.
  if (!password.empty()) joined->setPassword(password);
  if (continued) joined->setRequestHistory(kInvitationHistorySeconds, gloox::MUCRoom::HistorySeconds);
  joined->join(gloox::Presence::Available, "", 0);
  WriteIMLog(L"MUCInvitation:from=" + W(from.full()) + L",reason=" + W(reason) + L",msg=,old=" +
             std::to_wstring(continued) + L",id=" + W(thread));
}
