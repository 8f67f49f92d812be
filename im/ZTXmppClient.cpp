/*
 * Steps in ahead of the library at two points. handleTag() takes direct room invitations out of
 * the incoming stanzas and gives them to the invitation handler, while all others go on to
 * gloox::Client. SendWithExtension() builds and sends a room message of its own, but only once the
 * room has been entered.
 */
#include "im/ZTXmppClient.h"

#include <gloox/message.h>
#include <gloox/tag.h>

#include <memory>

#include "im/CZTMUCInvitation.h"

namespace {

bool HasMediatedInvitation(const gloox::Tag* message) {
  const gloox::Tag* user = message->findChild("x", "xmlns", gloox::XMLNS_MUC_USER);
  return user && user->findChild("invite");
}

}  // namespace

void ZTXmppClient::handleTag(gloox::Tag* tag) {
  // A mediated invitation goes the library's way; a direct one ends here and reaches no session.
  if (tag && m_invitations && authed() && tag->name() == "message" && !HasMediatedInvitation(tag)) {
    const gloox::Tag* x = tag->findChild("x", "xmlns", gloox::XMLNS_MUC_INVITATION);
    if (x) {
      const gloox::CZTMUCInvitation invitation(x);
      // An invitation that names no room is not consumed; the stanza goes on to the library like
      // any other.
      if (!invitation.GetJID().empty()) {
        m_invitations->handleMUCInvitation(gloox::JID(invitation.GetJID()), gloox::JID(tag->findAttribute("from")),
                                           invitation.GetReason(), std::string(), invitation.GetPassword(),
                                           invitation.IsContinued(), invitation.GetThread());
        return;
      }
    }
  }
  gloox::Client::handleTag(tag);
}

bool ZTMUCRoom::SendWithExtension(const std::string& body, gloox::StanzaExtension* extension) {
  // Takes ownership before the first return, so that the extension is freed when nothing is sent;
  // release() later passes it to the message.
  std::unique_ptr<gloox::StanzaExtension> owned(extension);
  if (!IsEntered() || !m_parent) return false;
  // m_nick has the nickname as its resource; a message to the whole room goes to the bare address.
  gloox::Message message(gloox::Message::Groupchat, m_nick.bareJID(), body);
  if (owned) message.addExtension(owned.release());
  m_parent->send(message);
  return true;
}
