/*
 * Parses and writes direct room invitations, and passes invitations on to the owner's callback.
 * The handler registers an empty CZTMUCInvitation as a prototype, whose filterString and
 * newInstance let the library turn matching message elements into extension objects.
 * handleMUCInvitation takes its values from the library's call, not from these objects.
 */
#include "im/CZTMUCInvitation.h"

#include <gloox/clientbase.h>

namespace gloox {

const std::string XMLNS_MUC_INVITATION = "jabber:x:conference";

CZTMUCInvitation::CZTMUCInvitation(const Tag* tag) : StanzaExtension(kExtZTMUCInvitation) {
  if (!tag || tag->name() != "x" || tag->xmlns() != XMLNS_MUC_INVITATION) return;
  // Without a room address nothing is read, so an empty GetJID() marks an unusable element, as it
  // does for a prototype made from a null tag.
  if (tag->findAttribute("jid").empty()) return;
  m_jid = tag->findAttribute("jid");
  m_reason = tag->findAttribute("reason");
  m_password = tag->findAttribute("password");
  m_thread = tag->findAttribute("thread");
  const std::string continued = tag->findAttribute("continue");
  // A "continue" of "true" without a thread counts as not continued. This matches tag(), which
  // writes the two attributes only together.
  m_continued = !continued.empty() && continued != "false" && continued != "0" && !m_thread.empty();
}

CZTMUCInvitation::CZTMUCInvitation(const std::string& jid, const std::string& password, const std::string& reason,
                                   bool continued, const std::string& thread)
    : StanzaExtension(kExtZTMUCInvitation),
      m_continued(continued),
      m_jid(jid),
      m_thread(thread),
      m_reason(reason),
      m_password(password) {}

const std::string& CZTMUCInvitation::filterString() const {
  static const std::string filter = "/message/x[@xmlns='" + XMLNS_MUC_INVITATION + "']";
  return filter;
}

// XEP-0249: "continue" is a boolean of its own and the thread goes in its own attribute.
Tag* CZTMUCInvitation::tag() const {
  // The caller takes over the returned element.
  auto* element = new Tag("x");
  element->setXmlns(XMLNS_MUC_INVITATION);
  element->addAttribute("jid", m_jid);
  if (!m_password.empty()) element->addAttribute("password", m_password);
  if (!m_reason.empty()) element->addAttribute("reason", m_reason);
  if (m_continued && !m_thread.empty()) {
    element->addAttribute("continue", "true");
    element->addAttribute("thread", m_thread);
  }
  return element;
}

CZTMUCInvitationHandler::CZTMUCInvitationHandler(CZTMUCInvitationCallback* callback, ClientBase* client)
    : MUCInvitationHandler(client), m_callback(callback) {
  // The client takes ownership of the prototype.
  if (client) client->registerStanzaExtension(new CZTMUCInvitation());
}

void CZTMUCInvitationHandler::handleMUCInvitation(const JID& room, const JID& from, const std::string& reason,
                                                  const std::string& body, const std::string& password,
                                                  bool continued, const std::string& thread) {
  // m_callback is not owned; when it is null the invitation is dropped.
  if (m_callback) m_callback->OnMUCInvitation(room, from, reason, body, password, continued, thread);
}

}  // namespace gloox
