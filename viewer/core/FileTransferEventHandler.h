// The receiver of file-transfer replies: one operation per server reply. The reply's data is in
// the reply buffer, not in arguments. Called on the viewer's protocol thread.
#pragma once

class FileTransferEventHandler {
 public:
  virtual ~FileTransferEventHandler() {}
  virtual void onCompressionSupportReply() = 0;
  virtual void onFileListReply() = 0;
  virtual void onMd5SumReply() = 0;
  virtual void onUploadReply() = 0;
  virtual void onUploadDataReply() = 0;
  virtual void onUploadEndReply() = 0;
  virtual void onDownloadReply() = 0;
  virtual void onDownloadDataReply() = 0;
  virtual void onDownloadEndReply() = 0;
  virtual void onMkdirReply() = 0;
  virtual void onRmReply() = 0;
  virtual void onRenameReply() = 0;
  virtual void onDirSizeReply() = 0;
  virtual void onLastRequestFailedReply() = 0;
};
