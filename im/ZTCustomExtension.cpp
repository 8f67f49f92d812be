/*
 * Keeps the payload in its wire form: m_content stays percent-encoded, SetValue encodes and
 * GetValue decodes. An instance is valid only when type and content are both non-empty, and tag()
 * gives null for an invalid one. Received elements come in through newInstance, while
 * ZTCustomFilter attaches the payload to outgoing messages.
 */
#include "im/ZTCustomExtension.h"

#include <gloox/message.h>

#include "foundation/encoding_helpers.h"
#include "im/PercentDecode.h"

const char* const kZTCustomElement = "ZTCustField1";

ZTCustomExtension::ZTCustomExtension() : gloox::StanzaExtension(kExtZTCustom) { m_valid = false; }

ZTCustomExtension::ZTCustomExtension(const std::string& type, const std::string& content)
    : gloox::StanzaExtension(kExtZTCustom), m_type(type), m_content(content) {
  Revalidate();
}

void ZTCustomExtension::SetValue(const std::string& type, const std::string& content) {
  m_type = type;
  m_content = UrlEncode(content);
  Revalidate();
}

void ZTCustomExtension::GetValue(std::string& type, std::string& content) const {
  type = m_type;
  content = PercentDecode(m_content, true);
}

const std::string& ZTCustomExtension::filterString() const {
  static const std::string filter = std::string("/message/") + kZTCustomElement;
  return filter;
}

gloox::StanzaExtension* ZTCustomExtension::newInstance(const gloox::Tag* tag) const {
  auto* extension = new ZTCustomExtension();
  // A mismatch yields an invalid object, not null; IsValid() tells the two apart.
  if (!tag || tag->name() != kZTCustomElement) return extension;
  const std::string type = tag->findAttribute("type");
  if (type.empty()) return extension;
  extension->m_type = type;
  extension->m_content = tag->cdata();
  extension->Revalidate();
  return extension;
}

gloox::Tag* ZTCustomExtension::tag() const {
  if (!m_valid) return nullptr;
  auto* element = new gloox::Tag(kZTCustomElement);
  if (!m_type.empty()) element->addAttribute("type", m_type);
  element->setCData(m_content);
  return element;
}

// The constructor stores the content as it is, whereas SetValue would encode it a second time.
gloox::StanzaExtension* ZTCustomExtension::clone() const { return new ZTCustomExtension(m_type, m_content); }

void ZTCustomFilter::decorate(gloox::Message& message) {
  if (m_type.empty()) return;
  // The content has to be percent-encoded already. The pair stays set afterwards, so later
  // messages carry it too until SetCustom changes it.
  message.addExtension(new ZTCustomExtension(m_type, m_content));
}
