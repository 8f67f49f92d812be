// The vendor's payload of an XMPP message: a child element "ZTCustField1" with a type attribute
// and a text (in practice a JSON document), percent-encoded on the wire.
#pragma once

#include <gloox/messagefilter.h>
#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

#include <string>

// The element name of the payload, one for the whole process.
extern const char* const kZTCustomElement;
// Above every type the library uses itself.
constexpr int kExtZTCustom = gloox::ExtUser + 1;

class ZTCustomExtension : public gloox::StanzaExtension {
 public:
  ZTCustomExtension();
  // Both texts stored as they travel (no encoding).
  ZTCustomExtension(const std::string& type, const std::string& content);

  // Stores the type and the content percent-encoded.
  void SetValue(const std::string& type, const std::string& content);
  // The type and the decoded content.
  void GetValue(std::string& type, std::string& content) const;
  const std::string& GetType() const { return m_type; }
  const std::string& GetRawContent() const { return m_content; }
  bool IsValid() const { return m_valid; }

  const std::string& filterString() const override;
  gloox::StanzaExtension* newInstance(const gloox::Tag* tag) const override;
  gloox::Tag* tag() const override;
  gloox::StanzaExtension* clone() const override;

 private:
  void Revalidate() { m_valid = !m_type.empty() && !m_content.empty(); }

  std::string m_type;
  std::string m_content;
};

// Adds the payload that is set for the next message to every outgoing message of its session.
// The session owns and deletes it.
class ZTCustomFilter : public gloox::MessageFilter {
 public:
  explicit ZTCustomFilter(gloox::MessageSession* session) : gloox::MessageFilter(session) {}

  // An empty type: messages go without payload. The content goes as it is given.
  void SetCustom(const std::string& type, const std::string& content) {
    m_type = type;
    m_content = content;
  }

  void decorate(gloox::Message& message) override;
  void filter(gloox::Message&) override {}

 private:
  std::string m_type;
  std::string m_content;
};
