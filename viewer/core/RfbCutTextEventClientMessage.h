// ClientCutText (type 6): the text in the system code page, without a terminating zero. The
// caller's text must outlive the message.
#pragma once

#include "viewer/core/RfbClientToServerMessage.h"
#include "viewer/core/StringStorage.h"

class RfbCutTextEventClientMessage : public RfbClientToServerMessage {
 public:
  explicit RfbCutTextEventClientMessage(const StringStorage* text) : m_text(text) {}

 protected:
  void write(RfbOutputGate* output) override;

 private:
  const StringStorage* m_text;
};
