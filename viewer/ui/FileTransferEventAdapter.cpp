/*
 * Turns a reply no receiver overrode into an exception, ignoring the name passed.
 */
#include "viewer/ui/FileTransferEventAdapter.h"

#include "viewer/core/OperationNotPermittedException.h"

void FileTransferEventAdapter::onUnexpectedReply(const wchar_t*) {
  throw OperationNotPermittedException(L"Current message is not permitted by current file transfer operation");
}
