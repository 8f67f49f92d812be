// A plain XMPP client for tests and the demo, on a thread of its own: the web visitor of the
// vendor's site (it makes its room and talks in it) or the IM service (it sends the agent client
// its control messages). It records what it receives.
#pragma once

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/mucroom.h>
#include <gloox/mucroomhandler.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "im/ZTLibraryLock.h"

namespace testing_support {

struct XmppTestMessage {
  std::string from;  // the full JID; in a room, the room JID and the speaker's nick
  bool inRoom = false;
  std::string body;
  std::string customType;
  std::string customContent;  // decoded
};

class XmppTestClient : public gloox::ConnectionListener, public gloox::MessageHandler, public gloox::MUCRoomHandler {
 public:
  // jid with resource; the server is 127.0.0.1 at that port.
  XmppTestClient(const std::string& jid, const std::string& password, int port);
  ~XmppTestClient() override;
  XmppTestClient(const XmppTestClient&) = delete;
  XmppTestClient& operator=(const XmppTestClient&) = delete;

  // Connects and waits up to 10 s for the login.
  bool Start();
  void Stop();

  void SendChat(const std::string& to, const std::string& body, const std::string& customType = "",
                const std::string& customContent = "");
  // Joins (and so makes) the room "room@service" under the nick; waits up to 10 s to be in it.
  bool EnterRoom(const std::string& roomJid, const std::string& nick);
  void SayInRoom(const std::string& body);
  // A room message with the vendor's payload and no body.
  void SendRoomCustom(const std::string& customType, const std::string& customContent);
  void LeaveRoom();

  std::vector<XmppTestMessage> Messages();
  // Waits up to timeoutMs for a message that matches.
  bool WaitFor(const std::function<bool(const XmppTestMessage&)>& match, int timeoutMs = 10000);
  bool HasOccupant(const std::string& nick);
  bool WaitOccupant(const std::string& nick, int timeoutMs = 10000);

  // The control message text of the IM service.
  static std::string ControlText(const std::string& type, const std::string& username, const std::string& operation);

  // gloox.
  void onConnect() override { m_connected = true; }
  void onDisconnect(gloox::ConnectionError) override { m_connected = false; }
  bool onTLSConnect(const gloox::CertInfo&) override { return true; }  // the test certificate
  void handleMessage(const gloox::Message& message, gloox::MessageSession*) override { Record(message, false); }
  void handleMUCParticipantPresence(gloox::MUCRoom*, const gloox::MUCRoomParticipant participant,
                                    const gloox::Presence& presence) override;
  void handleMUCMessage(gloox::MUCRoom*, const gloox::Message& message, bool) override { Record(message, true); }
  bool handleMUCRoomCreation(gloox::MUCRoom*) override { return true; }
  void handleMUCSubject(gloox::MUCRoom*, const std::string&, const std::string&) override {}
  void handleMUCInviteDecline(gloox::MUCRoom*, const gloox::JID&, const std::string&) override {}
  void handleMUCError(gloox::MUCRoom*, gloox::StanzaError) override {}
  void handleMUCInfo(gloox::MUCRoom*, int, const std::string&, const gloox::DataForm*) override {}
  void handleMUCItems(gloox::MUCRoom*, const gloox::Disco::ItemList&) override {}

 private:
  void Record(const gloox::Message& message, bool inRoom);

  std::unique_ptr<gloox::Client> m_client;
  std::unique_ptr<gloox::MUCRoom> m_room;
  ZTLibraryLock m_lock;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_inRoom{false};
  std::mutex m_recordLock;
  std::vector<XmppTestMessage> m_messages;
  std::vector<std::string> m_occupants;
};

}  // namespace testing_support
