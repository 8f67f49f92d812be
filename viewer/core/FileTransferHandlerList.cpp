/*
 * Turns a reply code into one operation of FileTransferEventHandler and calls it on the handlers
 * in list order. The code only selects the operation and is not passed on.
 */
#include "viewer/core/FileTransferHandlerList.h"

#include "viewer/core/AutoLock.h"

namespace {

// A pointer to a virtual member: a call through it reaches the override of the handler at hand.
typedef void (FileTransferEventHandler::*ReplyOperation)();

struct ReplyRow {
  uint32_t code;
  ReplyOperation operation;
};

// One row per reply code; 0xFC000103, for example, leads to onFileListReply. A new reply needs a
// row here as well as an operation in the interface.
const ReplyRow kReplies[] = {
    {0xFC000101, &FileTransferEventHandler::onCompressionSupportReply},
    {0xFC000103, &FileTransferEventHandler::onFileListReply},
    {0xFC000105, &FileTransferEventHandler::onMd5SumReply},
    {0xFC000107, &FileTransferEventHandler::onUploadReply},
    {0xFC000109, &FileTransferEventHandler::onUploadDataReply},
    {0xFC00010B, &FileTransferEventHandler::onUploadEndReply},
    {0xFC00010D, &FileTransferEventHandler::onDownloadReply},
    {0xFC00010F, &FileTransferEventHandler::onDownloadDataReply},
    {0xFC000110, &FileTransferEventHandler::onDownloadEndReply},
    {0xFC000112, &FileTransferEventHandler::onMkdirReply},
    {0xFC000114, &FileTransferEventHandler::onRmReply},
    {0xFC000116, &FileTransferEventHandler::onRenameReply},
    {0xFC000118, &FileTransferEventHandler::onDirSizeReply},
    {0xFC000119, &FileTransferEventHandler::onLastRequestFailedReply},
};

}  // namespace

void FileTransferHandlerList::dispatch(uint32_t code) {
  ReplyOperation operation = nullptr;
  for (const ReplyRow& row : kReplies) {
    if (row.code == code) {
      operation = row.operation;
      break;
    }
  }
  // Unknown codes leave before the lock is taken.
  if (!operation) return;
  // Held across all the calls, so other threads that take the list's lock wait until the last
  // handler has returned.
  AutoLock guard(this);
  // size() is read again on each turn, since a handler may change the list during its own call.
  for (size_t i = 0; i < size(); ++i) {
    FileTransferEventHandler* handler = (*this)[i];
    (handler->*operation)();
  }
}
