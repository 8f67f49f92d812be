/*
 * Passes each call on to the registered extensions, in the order in which they were added. The
 * gates from setInterfaces go only to extensions already in the list, so an extension must be
 * added before that call to receive them.
 */
#include "viewer/core/ExtensionContainer.h"

#include <algorithm>

ExtensionContainer::ExtensionContainer() = default;

ExtensionContainer::~ExtensionContainer() = default;

// Compares pointers, not contents: an extension added twice is kept once, otherwise it would get
// each message twice.
void ExtensionContainer::addExtension(MsgCapability* extension) {
  if (std::find(m_extensions.begin(), m_extensions.end(), extension) == m_extensions.end()) {
    m_extensions.push_back(extension);
  }
}

void ExtensionContainer::setInterfaces(RfbInputGate* input, RfbOutputGate* output) {
  for (MsgCapability* e : m_extensions) e->setInterfaces(input, output);
}

// The code is offered to every extension without asking handlesMessage; isSupported is the
// separate question for that.
void ExtensionContainer::dispatchMessage(RfbInputGate* input, uint32_t code) {
  for (MsgCapability* e : m_extensions) e->onServerMessage(input, code);
}

// One extension that handles the code is enough; an empty list supports nothing.
bool ExtensionContainer::isSupported(uint32_t code) {
  for (MsgCapability* e : m_extensions) {
    if (e->handlesMessage(code)) return true;
  }
  return false;
}

void ExtensionContainer::connectionEnded(const wchar_t* reason) {
  for (MsgCapability* e : m_extensions) e->onConnectionEnded(reason);
}

void ExtensionContainer::enableClientCapability(const RfbCapabilityInfo* capability) {
  for (MsgCapability* e : m_extensions) e->enableClientCapability(capability);
}

void ExtensionContainer::enableServerCapability(const RfbCapabilityInfo* capability) {
  for (MsgCapability* e : m_extensions) e->enableServerCapability(capability);
}
