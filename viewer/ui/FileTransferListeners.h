// The observers of an operation: its start, end and messages, and the progress and questions of
// a copy. Called on the thread the operation runs its step on (the protocol thread, or the local
// delete's own thread).
#pragma once

#include <cstdint>

#include "viewer/core/FileInfo.h"

class FileTransferOperation;

class OperationEventListener {
 public:
  virtual void operationStarted(FileTransferOperation*) {}
  virtual void operationFinished(FileTransferOperation*) {}
  virtual void operationError(FileTransferOperation*, const wchar_t*) {}
  virtual void operationInfo(FileTransferOperation*, const wchar_t*) {}

 protected:
  ~OperationEventListener() {}
};

class CopyFileEventListener {
 public:
  // What to do with a target that exists already.
  enum Decision { kOverwrite = 0, kSkip = 1, kAppend = 2, kCancel = 3 };

  virtual void onChunkCopied(uint64_t bytesCopied, uint64_t bytesTotal) = 0;
  virtual int onTargetFileExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath) = 0;

 protected:
  ~CopyFileEventListener() {}
};
