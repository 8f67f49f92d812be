// Lists one remote folder; the core takes the reply buffer's entries when it finished with a list.
#pragma once

#include "viewer/core/StringStorage.h"
#include "viewer/ui/FileTransferOperation.h"

class RemoteFileListOperation : public FileTransferOperation {
 public:
  RemoteFileListOperation(LogWriter* log, const wchar_t* path);

  void start() override;
  void onFileListReply() override;
  void onLastRequestFailedReply() override;

  bool isReplyReceived() const { return m_replyReceived; }
  bool isListReceived() const { return m_listReceived; }

 private:
  StringStorage m_path;
  bool m_replyReceived = false;
  bool m_listReceived = false;
};
