// Every reply operation of FileTransferEventHandler, each reporting the reply as one the receiver
// does not expect; receivers override the replies they do expect.
#pragma once

#include "viewer/core/FileTransferEventHandler.h"

class FileTransferEventAdapter : public FileTransferEventHandler {
 public:
  ~FileTransferEventAdapter() override {}
  void onCompressionSupportReply() override { onUnexpectedReply(L"compression support"); }
  void onFileListReply() override { onUnexpectedReply(L"file list"); }
  void onMd5SumReply() override { onUnexpectedReply(L"md5 sum"); }
  void onUploadReply() override { onUnexpectedReply(L"upload"); }
  void onUploadDataReply() override { onUnexpectedReply(L"upload data"); }
  void onUploadEndReply() override { onUnexpectedReply(L"upload end"); }
  void onDownloadReply() override { onUnexpectedReply(L"download"); }
  void onDownloadDataReply() override { onUnexpectedReply(L"download data"); }
  void onDownloadEndReply() override { onUnexpectedReply(L"download end"); }
  void onMkdirReply() override { onUnexpectedReply(L"mkdir"); }
  void onRmReply() override { onUnexpectedReply(L"rm"); }
  void onRenameReply() override { onUnexpectedReply(L"rename"); }
  void onDirSizeReply() override { onUnexpectedReply(L"dirsize"); }
  void onLastRequestFailedReply() override { onUnexpectedReply(L"last request failed"); }

 protected:
  // Raises OperationNotPermittedException "Current message is not permitted by current file
  // transfer operation"; operations report and end themselves instead (FileTransferOperation).
  virtual void onUnexpectedReply(const wchar_t* reply);
};
