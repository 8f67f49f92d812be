// What the file-transfer window offers the core. Called on the protocol thread (and the local
// delete's thread) unless said otherwise; the window moves the work to its own thread.
#pragma once

#include <cstdint>

#include "viewer/core/Exception.h"
#include "viewer/core/FileInfo.h"

class FileTransferInterface {
 public:
  virtual ~FileTransferInterface() {}
  // 0 overwrite, 1 skip, 2 append, 3 cancel.
  virtual int onTargetFileExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath) = 0;
  virtual void setProgress(uint64_t bytesCopied, uint64_t bytesTotal) = 0;
  virtual void showError(const wchar_t* text) = 0;
  virtual void showInfo(const wchar_t* text) = 0;
  virtual void onOperationStarted() = 0;
  virtual void onOperationFinished(int state, int result) = 0;
  // On the window's thread, from onOperationDone.
  virtual void showRemoteFileList() = 0;
  virtual void refreshLocalFileList() = 0;
  virtual void refreshRemoteFileList() = 0;
  // On the window's thread, when an operation cannot be started.
  virtual void onException(const Exception* exception) = 0;
};
