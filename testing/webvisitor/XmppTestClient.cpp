/*
 * Drives a gloox client from a background thread and lets a test thread send through it and wait
 * for what arrives. Start must come first: its thread connects and then loops on recv, which calls
 * the handlers that fill the message and occupant lists. The lock m_lock covers the client and the
 * room, while m_recordLock covers the two lists. Handlers run inside recv with m_lock already
 * held, so the order is m_lock, then m_recordLock, never the reverse. The waiting methods poll
 * without holding m_lock, since the receive thread needs it to make progress.
 */
#include "testing/XmppTestClient.h"

#include <gloox/tag.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>

#include "im/ZTCustomExtension.h"
#include "testing/support.h"

namespace testing_support {

XmppTestClient::XmppTestClient(const std::string& jid, const std::string& password, int port) {
  m_client = std::make_unique<gloox::Client>(gloox::JID(jid), password, port);
  m_client->setServer("127.0.0.1");
  m_client->setTls(gloox::TLSOptional);
  m_client->registerConnectionListener(this);
  m_client->registerMessageHandler(this);
  // The client takes ownership of this prototype and uses it to parse incoming payloads; without
  // it, findExtension in Record would find nothing.
  m_client->registerStanzaExtension(new ZTCustomExtension());
}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined here
// at the latest.
XmppTestClient::~XmppTestClient() { Stop(); }

bool XmppTestClient::Start() {
  m_thread = std::thread([this] {
    {
      std::lock_guard<ZTLibraryLock> lock(m_lock);
      if (!m_client->connect(false)) return;
    }
    while (!m_stop) {
      gloox::ConnectionError e;
      {
        std::lock_guard<ZTLibraryLock> lock(m_lock);
        // The timeout is in microseconds, so a quiet connection holds the lock for about 10 ms per
        // pass.
        e = m_client->recv(10000);
      }
      m_lock.LetWaitersIn();
      if (e != gloox::ConnNoError) break;
    }
  });
  // If connect fails, the thread ends at once but this still waits the full 10 s before returning
  // false.
  return testing_support::WaitFor([&] { return m_connected.load(); }, std::chrono::seconds(10));
}

void XmppTestClient::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    // The room holds a pointer to the client, so it goes first.
    m_room.reset();
    m_client->disconnect();
  }
  m_stop = true;
  // Joined outside the lock, because the thread may need it to finish its last pass.
  m_thread.join();
}

void XmppTestClient::SendChat(const std::string& to, const std::string& body, const std::string& customType,
                              const std::string& customContent) {
  gloox::Message message(gloox::Message::Chat, gloox::JID(to), body);
  if (!customType.empty() || !customContent.empty()) {
    auto* custom = new ZTCustomExtension();
    custom->SetValue(customType, customContent);
    // The message owns the extension from here on.
    message.addExtension(custom);
  }
  std::lock_guard<ZTLibraryLock> lock(m_lock);
  m_client->send(message);
}

bool XmppTestClient::EnterRoom(const std::string& roomJid, const std::string& nick) {
  {
    std::lock_guard<ZTLibraryLock> lock(m_lock);
    // Cleared before joining, so that a true left from an earlier room can't end the wait below.
    m_inRoom = false;
    m_room = std::make_unique<gloox::MUCRoom>(m_client.get(), gloox::JID(roomJid + "/" + nick), this);
    m_room->join();
  }
  return testing_support::WaitFor([&] { return m_inRoom.load(); }, std::chrono::seconds(10));
}

void XmppTestClient::SayInRoom(const std::string& body) {
  std::lock_guard<ZTLibraryLock> lock(m_lock);
  if (m_room) m_room->send(body);
}

void XmppTestClient::SendRoomCustom(const std::string& customType, const std::string& customContent) {
  std::lock_guard<ZTLibraryLock> lock(m_lock);
  if (!m_room) return;
  gloox::Message message(gloox::Message::Groupchat, gloox::JID(m_room->name() + "@" + m_room->service()), "");
  auto* custom = new ZTCustomExtension();
  custom->SetValue(customType, customContent);
  message.addExtension(custom);
  m_client->send(message);
}

void XmppTestClient::LeaveRoom() {
  std::lock_guard<ZTLibraryLock> lock(m_lock);
  if (m_room) m_room->leave();
  m_room.reset();
}

std::vector<XmppTestMessage> XmppTestClient::Messages() {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return m_messages;
}

bool XmppTestClient::WaitFor(const std::function<bool(const XmppTestMessage&)>& match, int timeoutMs) {
  return testing_support::WaitFor(
      [&] {
        // Polls a fresh copy of the whole list, so a message recorded before the call also
        // matches, and match runs without m_recordLock held.
        const auto messages = Messages();
        return std::any_of(messages.begin(), messages.end(), match);
      },
      std::chrono::milliseconds(timeoutMs));
}

bool XmppTestClient::HasOccupant(const std::string& nick) {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return std::find(m_occupants.begin(), m_occupants.end(), nick) != m_occupants.end();
}

bool XmppTestClient::WaitOccupant(const std::string& nick, int timeoutMs) {
  return testing_support::WaitFor([&] { return HasOccupant(nick); }, std::chrono::milliseconds(timeoutMs));
}

void XmppTestClient::handleMUCParticipantPresence(gloox::MUCRoom*, const gloox::MUCRoomParticipant participant,
                                                  const gloox::Presence& presence) {
  if (participant.flags & gloox::UserSelf) m_inRoom = true;
  if (!participant.nick) return;
  const std::string nick = participant.nick->resource();
  std::lock_guard<std::mutex> lock(m_recordLock);
  // Removing the nick first keeps it single when an occupant sends presence again, such as a
  // status change.
  m_occupants.erase(std::remove(m_occupants.begin(), m_occupants.end(), nick), m_occupants.end());
  if (presence.subtype() != gloox::Presence::Unavailable) m_occupants.push_back(nick);
}

void XmppTestClient::Record(const gloox::Message& message, bool inRoom) {
  XmppTestMessage m;
  m.from = message.from().full();
  m.inRoom = inRoom;
  m.body = message.body();
  if (const auto* custom = message.findExtension<ZTCustomExtension>(kExtZTCustom)) {
    custom->GetValue(m.customType, m.customContent);
  }
  if (m.body.empty() && m.customType.empty()) return;  // receipts, chat states, subjects
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_messages.push_back(m);
}

std::string XmppTestClient::ControlText(const std::string& type, const std::string& username,
                                        const std::string& operation) {
  Json::Value root;
  root["type"] = type;
  root["timestamp"] = static_cast<Json::Int64>(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());
  root["content"]["username"] = username;
  root["content"]["operation"] = operation;
  Json::StreamWriterBuilder writer;
  // Empty indentation puts the JSON on one line, e.g.
  // {"content":{"operation":"join","username":"bob"},"timestamp":1700000000,"type":"t"}.
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}

}  // namespace testing_support
