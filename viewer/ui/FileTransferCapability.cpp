/*
 * Connects the file-transfer messages to the objects that handle them. The constructor fills the
 * client and server capability lists from two tables; setInterfaces then builds the sender, reply
 * buffer, handler list and core on the connection's gates. From then on onServerMessage passes
 * each code through the handler list, where the reply buffer stands ahead of any operation the
 * core adds later. Until setInterfaces has run, window, connection and message calls do nothing.
 */
#include "viewer/ui/FileTransferCapability.h"

#include "viewer/ui/FileTransferCore.h"
#include "viewer/ui/FileTransferMessages.h"

namespace {

// One capability as it is registered: the message code, a signature of eight characters and a
// readable description. The vendor is the same for all rows and so is kept apart.
struct MessageRow {
  uint32_t code;
  const char* signature;
  const wchar_t* description;
};

const char kVendor[] = "TGHT";

// In the order they are registered.
const MessageRow kClientMessages[] = {
    {ft::kCompressionSupportRequest, "FTCCSRST", L"Compression support"},
    {ft::kFileListRequest, "FTCFLRST", L"File list request"},
    {ft::kMd5Request, "FTCM5RST", L"File md5 sum request"},
    {ft::kDirSizeRequest, "FTCDSRST", L"Directory size request"},
    {ft::kMoveRequest, "FTCFMRST", L"File move request"},
    {ft::kMkdirRequest, "FTCMDRST", L"Directory create request"},
    {ft::kRemoveRequest, "FTCFRRST", L"File remove request"},
    {ft::kDownloadStartRequest, "FTCFDRST", L"File download start request"},
    {ft::kDownloadDataRequest, "FTCDDRST", L"File download data request"},
    {ft::kUploadStartRequest, "FTCFURST", L"File upload start request"},
    {ft::kUploadDataRequest, "FTCUDRST", L"File upload data request"},
    {ft::kUploadEndRequest, "FTCUERST", L"File upload end request"},
};

const MessageRow kServerMessages[] = {
    {ft::kCompressionSupportReply, "FTSCSRLY", L"Compression support"},
    {ft::kFileListReply, "FTSFLRLY", L"File list reply"},
    {ft::kLastRequestFailedReply, "FTLRFRLY", L"Last request failed"},
    {ft::kMd5Reply, "FTSM5RLY", L"File md5 sum reply"},
    {ft::kDirSizeReply, "FTSDSRLY", L"Directory size reply"},
    {ft::kMoveReply, "FTSFMRLY", L"File move reply"},
    {ft::kMkdirReply, "FTSMDRLY", L"Directory create reply"},
    {ft::kRemoveReply, "FTSFTRLY", L"File remove reply"},
    {ft::kDownloadStartReply, "FTSFDRLY", L"File download start reply"},
    {ft::kDownloadDataReply, "FTSDDRLY", L"File download data reply"},
    {ft::kDownloadEndReply, "FTSDERLY", L"File download end reply"},
    {ft::kUploadStartReply, "FTSFURLY", L"File upload start reply"},
    {ft::kUploadDataReply, "FTSUDRLY", L"File upload data reply"},
    {ft::kUploadEndReply, "FTSUERLY", L"File upload end reply"},
};

}  // namespace

FileTransferCapability::FileTransferCapability(Logger* logger) : m_log(logger) {
  registerClientMessages();
  registerServerMessages();
}

FileTransferCapability::~FileTransferCapability() {
  try {
    // The core goes first, because its destructor takes the current operation out of the handler
    // list, which must still exist. The reply buffer is an element of that list and is deleted
    // after it. All four pointers are null if setInterfaces never ran, and deleting null does
    // nothing.
    delete m_core;
  } catch (...) {
  }
  delete m_handlers;
  try {
    delete m_replyBuffer;
  } catch (...) {
  }
  delete m_sender;
}

void FileTransferCapability::registerClientMessages() {
  for (const MessageRow& row : kClientMessages) m_clientMsgCaps.add(row.code, kVendor, row.signature, row.description);
}

void FileTransferCapability::registerServerMessages() {
  for (const MessageRow& row : kServerMessages) addServerMessage(row.code, kVendor, row.signature, row.description);
}

void FileTransferCapability::addServerMessage(uint32_t code, const char* vendor, const char* signature,
                                              const wchar_t* description) {
  m_serverMsgCaps.add(code, vendor, signature, description);
  // Only server codes are marked as handled, since they are the ones that arrive here; client
  // codes are merely listed by registerClientMessages.
  setHandled(code, true);
}

void FileTransferCapability::setInterfaces(RfbInputGate* input, RfbOutputGate* output) {
  MsgCapability::setInterfaces(input, output);
  m_sender = new FileTransferRequestSender(&m_log, output);
  m_replyBuffer = new FileTransferReplyBuffer(input, &m_log);
  m_handlers = new FileTransferHandlerList();
  // Added before the core exists, so the buffer precedes every operation in the list; operations
  // take the contents of a reply from it.
  m_handlers->addElement(m_replyBuffer);
  m_core = new FileTransferCore(&m_log, m_handlers, m_sender, m_replyBuffer);
  m_core->updateSupportedOperations(&m_clientMsgCaps, &m_serverMsgCaps);
}

void FileTransferCapability::setInterface(FileTransferInterface* window) {
  // A window given before setInterfaces is not remembered, so it has to be set once the core
  // exists.
  if (m_core) m_core->setInterface(window);
}

void FileTransferCapability::onConnectionEnded(const wchar_t* reason) {
  if (m_core) m_core->connectionEnded(reason);
}

void FileTransferCapability::onServerMessage(RfbInputGate*, uint32_t code) {
  // The handler list and the core are created together, so this check covers both pointers.
  if (!m_handlers) return;
  m_core->dropFinishedOperation();
  try {
    m_handlers->dispatch(code);
  } catch (const MalformedReplyException& e) {
    m_log.logError(L"File transfer: a malformed reply (code %08X) is refused: %s\n", code, e.getMessage());
    // The body has been read; the operation that asked learns of it as of a refused request.
    m_replyBuffer->setInjectedFailure(e.getMessage());
    // The server sent no such message, so the failure text must already be in the buffer when this
    // dispatch reaches it. An exception raised here is outside the try block and goes to the
    // caller.
    m_handlers->dispatch(ft::kLastRequestFailedReply);
  }
}
