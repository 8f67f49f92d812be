// Direct room invitations (the "x" element of "jabber:x:conference"), their handler and the
// interface through which the XMPP client receives both direct and mediated invitations.
#pragma once

#include <gloox/jid.h>
#include <gloox/mucinvitationhandler.h>
#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

#include <string>

namespace gloox {

extern const std::string XMLNS_MUC_INVITATION;  // "jabber:x:conference"

// Above every type the library uses itself (the library's own ping has a low number).
constexpr int kExtZTMUCInvitation = ExtUser + 2;

class CZTMUCInvitation : public StanzaExtension {
 public:
  explicit CZTMUCInvitation(const Tag* tag = nullptr);
  CZTMUCInvitation(const std::string& jid, const std::string& password, const std::string& reason, bool continued,
                   const std::string& thread);
  CZTMUCInvitation(const CZTMUCInvitation&) = default;
  CZTMUCInvitation& operator=(const CZTMUCInvitation&) = default;

  const std::string& GetJID() const { return m_jid; }
  const std::string& GetPassword() const { return m_password; }
  const std::string& GetReason() const { return m_reason; }
  const std::string& GetThread() const { return m_thread; }
  bool IsContinued() const { return m_continued; }

  const std::string& filterString() const override;
  StanzaExtension* newInstance(const Tag* tag) const override { return new CZTMUCInvitation(tag); }
  Tag* tag() const override;
  StanzaExtension* clone() const override { return new CZTMUCInvitation(*this); }

 private:
  bool m_continued = false;
  std::string m_jid;
  std::string m_thread;
  std::string m_reason;
  std::string m_password;
};

// Receives invitations on the XMPP client's message-loop thread. room: the room to join; from:
// the party that invited.
class CZTMUCInvitationCallback {
 public:
  virtual ~CZTMUCInvitationCallback() = default;
  virtual void OnMUCInvitation(const JID& room, const JID& from, const std::string& reason, const std::string& body,
                               const std::string& password, bool continued, const std::string& thread) = 0;
};

class CZTMUCInvitationHandler : public MUCInvitationHandler {
 public:
  // Registers the mediated and the direct invitation extensions with the client.
  CZTMUCInvitationHandler(CZTMUCInvitationCallback* callback, ClientBase* client);

  void handleMUCInvitation(const JID& room, const JID& from, const std::string& reason, const std::string& body,
                           const std::string& password, bool continued, const std::string& thread) override;

 private:
  CZTMUCInvitationCallback* m_callback;
};

}  // namespace gloox
