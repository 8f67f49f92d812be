// The library's client, sessions and rooms with the few additions the IM client needs: direct
// room invitations delivered before any session sees the message, a one-to-one session whose
// resource tracking can be switched off, and a room that sends a message with one extension.
#pragma once

#include <gloox/client.h>
#include <gloox/message.h>
#include <gloox/messagesession.h>
#include <gloox/mucinvitationhandler.h>
#include <gloox/mucroom.h>

class ZTXmppClient : public gloox::Client {
 public:
  ZTXmppClient(const gloox::JID& jid, const std::string& password, int port) : gloox::Client(jid, password, port) {}

  // Receives direct invitations (jabber:x:conference) as its mediated ones: the room to join
  // first, then the party that invited. Not owned.
  void SetInvitationHandler(gloox::MUCInvitationHandler* handler) { m_invitations = handler; }

  void handleTag(gloox::Tag* tag) override;

 private:
  gloox::MUCInvitationHandler* m_invitations = nullptr;
};

// A one-to-one session whose resource tracking can be switched: when on, a message from another
// resource of the peer makes the session write to that resource; when off, the session keeps
// writing to the target it has (the IM client uses the peer's bare JID, tracking off).
class ZTMessageSession : public gloox::MessageSession {
 public:
  ZTMessageSession(gloox::ClientBase* parent, const gloox::JID& jid, int types)
      : gloox::MessageSession(parent, jid, false, types, true) {}
  void SetTrackRes(bool track) { m_trackRes = track; }
  bool GetTrackRes() const { return m_trackRes; }

  void handleMessage(gloox::Message& message) override {
    if (m_trackRes && message.from().resource() != m_target.resource()) m_target.setResource(message.from().resource());
    gloox::MessageSession::handleMessage(message);
  }

 private:
  bool m_trackRes = false;
};

class ZTMUCRoom : public gloox::MUCRoom {
 public:
  ZTMUCRoom(gloox::ClientBase* parent, const gloox::JID& nick, gloox::MUCRoomHandler* handler,
            gloox::MUCRoomConfigHandler* configHandler)
      : gloox::MUCRoom(parent, nick, handler, configHandler) {}

  // Set once the room has confirmed our own presence in it.
  void SetEntered(bool entered) { m_entered = entered; }
  bool IsEntered() const { return m_joined && m_entered; }
  // A groupchat message with an optional extension (owned from here on); nothing is sent before
  // the room has been entered.
  bool SendWithExtension(const std::string& body, gloox::StanzaExtension* extension);

 private:
  bool m_entered = false;
};
