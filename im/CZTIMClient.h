// The agent's connection to the IM service over XMPP: login and link states, one-to-one chats,
// presence, visitor rooms and invitations. Everything received is offered to the registered
// CZTIMClientCallback objects as CZTIMMessage records.
//
// Threads: Connect and AddCallback run on the IM request worker, Disconnect, the destructor and
// the sending operations on the main thread; the message loop, and with it every library notice
// and every record, runs on a thread of its own per login. The library itself is only ever used
// under one lock, so a send from the main thread never runs inside the loop's reading.
#pragma once

#include <gloox/chatstatehandler.h>
#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/iqhandler.h>
#include <gloox/loghandler.h>
#include <gloox/messageeventhandler.h>
#include <gloox/messagehandler.h>
#include <gloox/messagesessionhandler.h>
#include <gloox/mucroomconfighandler.h>
#include <gloox/mucroomhandler.h>
#include <gloox/presencehandler.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "im/CZTIMMessage.h"
#include "im/CZTMUCInvitation.h"
#include "im/ZTLibraryLock.h"

namespace gloox {
class MessageEventFilter;
class ChatStateFilter;
class MessageSession;
class MUCRoom;
}  // namespace gloox
class ZTCustomFilter;
class ZTMessageSession;
class ZTMUCRoom;
class ZTXmppClient;
class ZTKeepAliveConnection;

// Where the IM service lives and whom it speaks through. Set before Connect.
struct ZTIMSettings {
  // Host to connect to; empty: the IM domain itself.
  std::string serverHost;
  // Domain of the visitor rooms; empty: "conference." + the IM domain.
  std::string roomDomain;
  // Certificate authorities that sign the server's certificate.
  std::string caFile = "./cacert.crt";
  // The one host (a test server) with which the link may stay unencrypted when the server offers
  // no TLS; every other host must speak TLS with a valid certificate.
  std::string plainTextHost;
  // Bare JIDs of the service: only they may send control messages and invitations.
  std::vector<std::string> serviceJids;
};

// True from the start of a login until the link is lost or dropped.
bool IsIMOnline();

void WriteIMLog(const std::wstring& text);

class CZTIMClient : public gloox::ConnectionListener,
                    public gloox::MessageSessionHandler,
                    public gloox::MessageHandler,
                    public gloox::MessageEventHandler,
                    public gloox::PresenceHandler,
                    public gloox::IqHandler,
                    public gloox::ChatStateHandler,
                    public gloox::LogHandler,
                    public gloox::MUCRoomHandler,
                    public gloox::MUCRoomConfigHandler,
                    public gloox::CZTMUCInvitationCallback {
 public:
  enum LinkState { kIdle = 1, kConnecting = 2, kConnected = 3, kDisconnected = 4, kKickedOut = 5, kDestroyed = 6 };

  CZTIMClient();
  ~CZTIMClient() override;
  CZTIMClient(const CZTIMClient&) = delete;
  CZTIMClient& operator=(const CZTIMClient&) = delete;

  void SetSettings(const ZTIMSettings& settings);

  // Starts a login; true when one was started or is already under way or up.
  bool Connect(const std::wstring& domain, int port, const std::wstring& account, const std::wstring& password,
               const std::wstring& aId, const std::wstring& sId);
  // Forgets rooms, sessions and callbacks, then drops the link (its notice reaches no one).
  void Disconnect();
  void AddCallback(gloox::CZTIMClientCallback* callback);
  int GetState() const { return m_linkState; }

  bool SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring& customContent);
  bool OpenSession(const std::string& user);
  bool JoinRoom(const std::wstring& roomName, const std::wstring& since);
  bool SendRoomMessage(const std::wstring& roomName, const std::wstring& text);
  bool EndRoomService(const std::wstring& roomName, bool notify);
  // value "1" online, "0" away; "-1" and any other value offline.
  void SetPresenceStatus(const std::wstring& key, const std::wstring& value, const std::wstring& remote);

  // Whether a room is in the room map, and whether the room has confirmed our presence.
  bool HasRoom(const std::string& roomName);
  bool IsRoomEntered(const std::string& roomName);

  // gloox::ConnectionListener
  void onConnect() override;
  void onDisconnect(gloox::ConnectionError error) override;
  bool onTLSConnect(const gloox::CertInfo& info) override;
  // gloox::MessageSessionHandler
  void handleMessageSession(gloox::MessageSession* session) override;
  // gloox::MessageHandler
  void handleMessage(const gloox::Message& message, gloox::MessageSession* session = nullptr) override;
  // gloox::MessageEventHandler
  void handleMessageEvent(const gloox::JID& from, gloox::MessageEventType event) override;
  // gloox::PresenceHandler
  void handlePresence(const gloox::Presence& presence) override;
  // gloox::IqHandler
  bool handleIq(const gloox::IQ&) override { return true; }
  void handleIqID(const gloox::IQ&, int) override {}
  // gloox::ChatStateHandler
  void handleChatState(const gloox::JID& from, gloox::ChatStateType state) override;
  // gloox::LogHandler
  void handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string& message) override;
  // gloox::MUCRoomHandler
  void handleMUCParticipantPresence(gloox::MUCRoom* room, const gloox::MUCRoomParticipant participant,
                                    const gloox::Presence& presence) override;
  void handleMUCMessage(gloox::MUCRoom* room, const gloox::Message& message, bool priv) override;
  bool handleMUCRoomCreation(gloox::MUCRoom* room) override;
  void handleMUCSubject(gloox::MUCRoom* room, const std::string& nick, const std::string& subject) override;
  void handleMUCInviteDecline(gloox::MUCRoom* room, const gloox::JID& invitee, const std::string& reason) override;
  void handleMUCError(gloox::MUCRoom* room, gloox::StanzaError error) override;
  void handleMUCInfo(gloox::MUCRoom* room, int features, const std::string& name,
                     const gloox::DataForm* infoForm) override;
  void handleMUCItems(gloox::MUCRoom* room, const gloox::Disco::ItemList& items) override;
  // gloox::MUCRoomConfigHandler
  void handleMUCConfigList(gloox::MUCRoom* room, const gloox::MUCListItemList& items,
                           gloox::MUCOperation operation) override;
  void handleMUCConfigForm(gloox::MUCRoom* room, const gloox::DataForm& form) override;
  void handleMUCConfigResult(gloox::MUCRoom* room, bool success, gloox::MUCOperation operation) override;
  void handleMUCRequest(gloox::MUCRoom* room, const gloox::DataForm& form) override;
  // gloox::CZTMUCInvitationCallback
  void OnMUCInvitation(const gloox::JID& room, const gloox::JID& from, const std::string& reason,
                       const std::string& body, const std::string& password, bool continued,
                       const std::string& thread) override;

 private:
  struct SessionEntry {
    ZTMessageSession* session = nullptr;
    gloox::MessageEventFilter* events = nullptr;
    gloox::ChatStateFilter* states = nullptr;
    ZTCustomFilter* custom = nullptr;
  };

  void MessageLoop(ZTXmppClient* client, ZTKeepAliveConnection* connection);
  // Offers a record to the callbacks in order until one takes it.
  void OfferIM(const gloox::CZTIMMessage& message);
  void OfferChat(const gloox::CZTIMChatMessage& message);
  void OfferRoom(const gloox::CZTIMRoomMessage& message);
  void ReportLinkState();
  // Moves every room and session out of the maps; they are released by ReleaseDead.
  void ClearMaps();
  // Leaves and deletes dropped rooms and disposes dropped sessions, outside every library notice.
  // Needs the client lock.
  void ReleaseDead();
  SessionEntry* FindSession(const std::string& user);
  ZTMUCRoom* NewRoom(const gloox::JID& nick);
  void StoreRoom(const std::string& name, ZTMUCRoom* room);
  bool IsServiceAddress(const gloox::JID& jid) const;
  // A payload of the IM control protocol, which only the service may send.
  static bool IsControlContent(const std::string& content);
  std::string RoomDomain() const;

  // Serialises Connect, Disconnect and the destructor.
  std::mutex m_loginLock;
  // Guards every use of the library client, its sessions and rooms.
  ZTLibraryLock m_clientLock;
  // Guards m_sessions and m_rooms.
  std::mutex m_mapLock;
  int m_port = 0;
  std::string m_domain;
  std::string m_account;
  std::string m_userName;
  std::string m_password;
  std::string m_aId;
  std::string m_sId;
  std::atomic<int> m_linkState{kIdle};
  std::map<std::string, SessionEntry> m_sessions;
  ZTXmppClient* m_client = nullptr;
  std::map<std::string, ZTMUCRoom*> m_rooms;
  std::vector<gloox::CZTIMClientCallback*> m_callbacks;
  // Guards m_callbacks and is held while a record is offered.
  std::mutex m_callbackLock;

  ZTIMSettings m_settings;
  std::unique_ptr<gloox::CZTMUCInvitationHandler> m_invitationHandler;
  std::thread m_loopThread;
  std::atomic<bool> m_stopLoop{false};
  // Dropped rooms and sessions waiting for ReleaseDead (under m_mapLock).
  std::vector<ZTMUCRoom*> m_deadRooms;
  std::vector<ZTMessageSession*> m_deadSessions;
};
