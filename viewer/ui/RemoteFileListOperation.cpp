#include "viewer/ui/RemoteFileListOperation.h"

RemoteFileListOperation::RemoteFileListOperation(LogWriter* log, const wchar_t* path)
    : FileTransferOperation(log), m_path(path) {}

void RemoteFileListOperation::start() {
  m_replyReceived = false;
  m_listReceived = false;
  // Started before the request goes out, so that its end can never be reported first.
  notifyStart();
  m_sender->sendFileListRequest(m_path.getString(), m_replyBuffer->isCompressionSupported());
}

void RemoteFileListOperation::onFileListReply() {
  m_replyReceived = true;
  m_listReceived = true;
  notifyFinish();
}

void RemoteFileListOperation::onLastRequestFailedReply() {
  m_replyReceived = true;
  m_listReceived = false;
  notifyErrorFormat(L"Error: failed to get file list in remote folder '%s'", m_path.getString());
  notifyFinish();
}
