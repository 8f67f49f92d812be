// Writes the file-transfer requests. Each request is written whole under the output gate's lock,
// so it never interleaves with another request or an RFB client message. Called on the window's
// thread (an operation's start) and on the protocol thread (reply handlers); a write failure
// raises the stream's IOException to the caller.
#pragma once

#include <cstdint>

#include "viewer/core/LogWriter.h"
#include "viewer/core/RfbOutputGate.h"

class FileTransferRequestSender {
 public:
  FileTransferRequestSender(LogWriter* log, RfbOutputGate* output);
  virtual ~FileTransferRequestSender();

  void sendFileListRequest(const wchar_t* path, bool useCompression);
  void sendDownloadRequest(const wchar_t* path, uint64_t offset);
  void sendDownloadDataRequest(bool useCompression);
  void sendRmFileRequest(const wchar_t* path);
  void sendMkdirRequest(const wchar_t* path);
  void sendRenameFileRequest(const wchar_t* oldPath, const wchar_t* newPath);
  void sendUploadRequest(const wchar_t* path, bool overwrite, uint64_t offset);
  void sendUploadDataRequest(uint32_t size, const void* data);
  void sendUploadEndRequest(uint64_t modificationTime);
  void sendFolderSizeRequest(const wchar_t* path);

 private:
  LogWriter* m_log;
  RfbOutputGate* m_output;
};
