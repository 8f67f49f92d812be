// The file-transfer extension of the RFB engine: registers its messages, and once per connection
// creates the request sender, the reply buffer, the handler list and the core over the
// connection's streams. Server messages are dispatched on the protocol thread.
#pragma once

#include <cstdint>

#include "viewer/core/FileTransferHandlerList.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/MsgCapability.h"
#include "viewer/ui/FileTransferReplyBuffer.h"
#include "viewer/ui/FileTransferRequestSender.h"

class FileTransferCore;
class FileTransferInterface;

class FileTransferCapability : public MsgCapability {
 public:
  explicit FileTransferCapability(Logger* logger = nullptr);
  ~FileTransferCapability() override;

  bool isAvailable() override { return true; }
  void setInterfaces(RfbInputGate* input, RfbOutputGate* output) override;
  // A malformed reply (see FileTransferReplyBuffer) fails the operation waiting for it as a
  // refused request would, and the connection goes on; any other exception ends it.
  void onServerMessage(RfbInputGate* input, uint32_t code) override;
  // Ends the operation in progress with the reason.
  void onConnectionEnded(const wchar_t* reason) override;

  virtual FileTransferCore* getCore() { return m_core; }
  // Whether the server has announced compression (and it can still be followed); operations
  // read it on any thread when they send a request.
  bool isCompressionSupported() const { return m_replyBuffer && m_replyBuffer->isCompressionSupported(); }
  virtual void setInterface(FileTransferInterface* window);

  void addServerMessage(uint32_t code, const char* vendor, const char* signature, const wchar_t* description);

  // The capability lists, so that what the server announces can be enabled.
  CapsContainer* getClientMessageCaps() { return &m_clientMsgCaps; }
  CapsContainer* getServerMessageCaps() { return &m_serverMsgCaps; }

 private:
  void registerClientMessages();
  void registerServerMessages();

  LogWriter m_log;
  FileTransferRequestSender* m_sender = nullptr;
  FileTransferReplyBuffer* m_replyBuffer = nullptr;
  FileTransferHandlerList* m_handlers = nullptr;
  FileTransferCore* m_core = nullptr;
};
