// The other side of the IM tests: a plain XMPP client (a visitor, the service, a stranger) on a
// thread of its own, which records what it receives and sends what a test asks for.
#pragma once

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/mucroom.h>
#include <gloox/mucroomhandler.h>
#include <gloox/presence.h>
#include <gloox/presencehandler.h>
#include <gloox/tag.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "im/ZTCustomExtension.h"
#include "im/ZTLibraryLock.h"
#include "testing/support.h"

struct PeerMessage {
  std::string from;
  std::string type;  // "chat", "groupchat", ...
  std::string body;
  std::string customType;     // attribute of the payload element, when there is one
  std::string customContent;  // its text as it travelled
};

// The library calls back from inside recv, on the peer's thread and with m_lock held. The handlers
// only note what came in, under the separate m_messagesLock, so a test can read the records
// without waiting for the network round to end.
class XmppPeer : public gloox::ConnectionListener,
                 public gloox::MessageHandler,
                 public gloox::MUCRoomHandler,
                 public gloox::PresenceHandler {
 public:
  XmppPeer(const std::string& jid, const std::string& password, int port) {
    m_client = std::make_unique<gloox::Client>(gloox::JID(jid), password, port);
    // Connects to the local machine whatever the domain of the JID; the JID still names the
    // account.
    m_client->setServer("127.0.0.1");
    m_client->setTls(gloox::TLSOptional);
    m_client->registerConnectionListener(this);
    m_client->registerMessageHandler(this);
    m_client->registerPresenceHandler(this);
    // The client takes ownership of this prototype. Without it the payload element would not be
    // parsed and Record would find no extension.
    m_client->registerStanzaExtension(new ZTCustomExtension());
  }
  ~XmppPeer() override { Stop(); }

  // Runs the connection on its own thread and waits up to 10 seconds for onConnect. False means
  // that no connection came up in that time; Stop still has to join the thread.
  bool Start() {
    m_thread = std::thread([this] {
      {
        std::lock_guard<ZTLibraryLock> lock(m_lock);
        // The non-blocking form returns once the connection is opened, which leaves receiving to
        // the loop below, where the lock can be released between rounds.
        if (!m_client->connect(false)) return;
      }
      while (!m_stop) {
        gloox::ConnectionError e;
        {
          std::lock_guard<ZTLibraryLock> lock(m_lock);
          // The timeout is in microseconds, so a quiet round holds the lock for about 10 ms.
          e = m_client->recv(10000);
        }
        // Called with the lock released, so that a test thread waiting in Send or JoinRoom gets
        // its turn before the next round takes it again.
        m_lock.LetWaitersIn();
        if (e != gloox::ConnNoError) break;
      }
    });
    return testing_support::WaitFor([&] { return m_connected.load(); }, std::chrono::seconds(10));
  }
  // Does nothing when the thread was not started or is already joined, so a test may call it
  // before the destructor does.
  void Stop() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<ZTLibraryLock> lock(m_lock);
      // The room goes first because it uses the client when it is destroyed, and its leave can
      // only be sent before the disconnect.
      m_room.reset();
      m_client->disconnect();
    }
    m_stop = true;
    // Joined after the lock is released: the thread needs that lock to finish its current round.
    m_thread.join();
  }

  // A message built by the test (to, type, body and children); the peer owns nothing afterwards.
  void Send(gloox::Tag* stanza) {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    m_client->send(stanza);
  }
  void SendChat(const std::string& to, const std::string& body, const std::string& customType = "",
                const std::string& customContent = "") {
    Send(MakeMessage(to, "chat", body, customType, customContent));
  }
  static gloox::Tag* MakeMessage(const std::string& to, const std::string& type, const std::string& body,
                                 const std::string& customType = "", const std::string& customContent = "") {
    auto* message = new gloox::Tag("message");
    message->addAttribute("to", to);
    message->addAttribute("type", type);
    // A tag built with a parent is attached to it and freed with it, so only the message itself is
    // handed on. An empty body adds no element at all.
    if (!body.empty()) new gloox::Tag(message, "body", body);
    // Either value is enough for the payload element: content without a type gives the element
    // without its type attribute.
    if (!customType.empty() || !customContent.empty()) {
      auto* custom = new gloox::Tag(message, "ZTCustField1", customContent);
      if (!customType.empty()) custom->addAttribute("type", customType);
    }
    return message;
  }
  void SendPresence(const std::string& to, gloox::Presence::PresenceType type, const std::string& status) {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    gloox::Presence presence(type, gloox::JID(to), status);
    m_client->send(presence);
  }
  // Takes "room@service/nick" and returns without waiting; RoomEntered turns true when the room
  // sends back the peer's own presence.
  void JoinRoom(const std::string& roomJidWithNick) {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    m_room = std::make_unique<gloox::MUCRoom>(m_client.get(), gloox::JID(roomJidWithNick), this);
    m_room->join();
  }
  void SayInRoom(const std::string& body) {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    if (m_room) m_room->send(body);
  }
  // The invitation travels through the room, so without an earlier JoinRoom nothing is sent.
  void InviteMediated(const std::string& invitee) {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    if (m_room) m_room->invite(gloox::JID(invitee), "visitor waiting");
  }

  // Returns a copy, so the caller can go through it while new messages arrive.
  std::vector<PeerMessage> Messages() {
    std::lock_guard<std::mutex> lock(m_messagesLock);
    return m_messages;
  }
  // The count is the total since the peer was made, not the number of new messages.
  bool WaitMessages(size_t count, int timeoutMs = 10000) {
    return testing_support::WaitFor([&] { return Messages().size() >= count; }, std::chrono::milliseconds(timeoutMs));
  }
  struct SeenPresence {
    std::string from;
    gloox::Presence::PresenceType type;
    std::string status;
  };
  std::vector<SeenPresence> Presences() {
    std::lock_guard<std::mutex> lock(m_messagesLock);
    return m_presences;
  }
  bool RoomEntered() const { return m_roomEntered; }
  // Tells whether the nick was ever seen present; entries are not removed when an occupant leaves.
  bool SawOccupant(const std::string& nick) {
    std::lock_guard<std::mutex> lock(m_messagesLock);
    for (const auto& n : m_occupants) {
      if (n == nick) return true;
    }
    return false;
  }

  void onConnect() override { m_connected = true; }
  void onDisconnect(gloox::ConnectionError) override { m_connected = false; }
  bool onTLSConnect(const gloox::CertInfo&) override { return true; }  // the test certificate
  void handleMessage(const gloox::Message& message, gloox::MessageSession*) override { Record(message); }
  void handlePresence(const gloox::Presence& presence) override {
    std::lock_guard<std::mutex> lock(m_messagesLock);
    m_presences.push_back({presence.from().full(), presence.subtype(), presence.status()});
  }
  void handleMUCParticipantPresence(gloox::MUCRoom*, const gloox::MUCRoomParticipant participant,
                                    const gloox::Presence& presence) override {
    // The library marks the peer's own occupant with this flag.
    if (participant.flags & gloox::UserSelf) m_roomEntered = true;
    std::lock_guard<std::mutex> lock(m_messagesLock);
    if (participant.nick && presence.subtype() != gloox::Presence::Unavailable)
      m_occupants.push_back(participant.nick->resource());
  }
  void handleMUCMessage(gloox::MUCRoom*, const gloox::Message& message, bool) override { Record(message); }
  // Returning true accepts the default configuration of a room that this join has just created.
  bool handleMUCRoomCreation(gloox::MUCRoom*) override { return true; }
  void handleMUCSubject(gloox::MUCRoom*, const std::string&, const std::string&) override {}
  void handleMUCInviteDecline(gloox::MUCRoom*, const gloox::JID&, const std::string&) override {}
  void handleMUCError(gloox::MUCRoom*, gloox::StanzaError) override {}
  void handleMUCInfo(gloox::MUCRoom*, int, const std::string&, const gloox::DataForm*) override {}
  void handleMUCItems(gloox::MUCRoom*, const gloox::Disco::ItemList&) override {}

 private:
  // Shared by direct and room messages. The copy is filled first and the lock taken just for the
  // append.
  void Record(const gloox::Message& message) {
    PeerMessage m;
    m.from = message.from().full();
    static const char* const kTypes[] = {"", "chat", "error", "groupchat", "headline", "normal"};
    switch (message.subtype()) {
      case gloox::Message::Chat: m.type = kTypes[1]; break;
      case gloox::Message::Error: m.type = kTypes[2]; break;
      case gloox::Message::Groupchat: m.type = kTypes[3]; break;
      case gloox::Message::Headline: m.type = kTypes[4]; break;
      // Normal messages and any subtype not named above are recorded as "normal".
      default: m.type = kTypes[5]; break;
    }
    m.body = message.body();
    if (const auto* custom = message.findExtension<ZTCustomExtension>(kExtZTCustom)) {
      m.customType = custom->GetType();
      m.customContent = custom->GetRawContent();
    }
    // Content alone does not keep a message: it needs a body or a payload type.
    if (m.body.empty() && m.customType.empty()) return;  // receipts, chat states, subjects
    std::lock_guard<std::mutex> lock(m_messagesLock);
    m_messages.push_back(m);
  }

  std::unique_ptr<gloox::Client> m_client;
  // Declared after the client so that it is destroyed before it.
  std::unique_ptr<gloox::MUCRoom> m_room;
  ZTLibraryLock m_lock;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_roomEntered{false};
  std::mutex m_messagesLock;
  std::vector<PeerMessage> m_messages;
  std::vector<std::string> m_occupants;
  std::vector<SeenPresence> m_presences;
};
