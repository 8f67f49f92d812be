// The message extensions of one engine (not owned: the viewer instance owns them).
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/MsgCapability.h"

// Holds plain pointers and frees none of them, so each extension must stay alive for as long as
// calls can still come through this container.
class ExtensionContainer {
 public:
  ExtensionContainer();
  virtual ~ExtensionContainer();

  virtual void addExtension(MsgCapability* extension);
  virtual void setInterfaces(RfbInputGate* input, RfbOutputGate* output);
  virtual void dispatchMessage(RfbInputGate* input, uint32_t code);
  virtual bool isSupported(uint32_t code);
  virtual void enableClientCapability(const RfbCapabilityInfo* capability);
  virtual void enableServerCapability(const RfbCapabilityInfo* capability);
  virtual void connectionEnded(const wchar_t* reason);

 private:
  // In order of adding and without duplicates, which addExtension ensures.
  std::vector<MsgCapability*> m_extensions;
};
