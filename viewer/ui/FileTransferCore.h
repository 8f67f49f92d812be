// Runs one file-transfer operation at a time for the window, keeps the last remote and local
// folder listings and passes the operation's progress, questions and messages to the window.
// Launchers, listLocalFolder, onOperationDone and the accessors run on the window's thread; the
// listener operations on the thread of the operation's step.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "viewer/core/CapsContainer.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FileTransferHandlerList.h"
#include "viewer/core/LogWriter.h"
#include "viewer/ui/FileTransferInterface.h"
#include "viewer/ui/FileTransferListeners.h"
#include "viewer/ui/FileTransferOperation.h"
#include "viewer/ui/FileTransferReplyBuffer.h"
#include "viewer/ui/FileTransferRequestSender.h"
#include "viewer/ui/OperationSupport.h"

class FileTransferCore : public OperationEventListener, public CopyFileEventListener {
 public:
  enum State {
    kIdle = 0,
    kRemoteList = 1,
    kRemoteDelete = 2,
    kRemoteFolderCreate = 3,
    kRemoteRename = 4,
    kLocalDelete = 5,
    kUpload = 6,
    kDownload = 7,
  };

  FileTransferCore(LogWriter* log, FileTransferHandlerList* handlers, FileTransferRequestSender* sender,
                   FileTransferReplyBuffer* replyBuffer);
  virtual ~FileTransferCore();

  void operationStarted(FileTransferOperation* operation) override;
  void operationFinished(FileTransferOperation* operation) override;
  void operationError(FileTransferOperation* operation, const wchar_t* text) override;
  void operationInfo(FileTransferOperation* operation, const wchar_t* text) override;
  void onChunkCopied(uint64_t bytesCopied, uint64_t bytesTotal) override;
  int onTargetFileExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath) override;

  void setInterface(FileTransferInterface* window) { m_window = window; }
  void updateSupportedOperations(const CapsContainer* clientCaps, const CapsContainer* serverCaps);
  OperationSupport getSupportedOperations() const { return m_support; }

  int getState() const { return m_state; }
  FileTransferOperation* getCurrentOperation() const { return m_operation; }
  // Copies: the protocol thread replaces the remote listing when a listing finishes.
  std::vector<FileInfo> getRemoteFiles() const;
  std::vector<FileInfo> getLocalFiles() const { return m_localFiles; }
  FileTransferHandlerList* getHandlerList() const { return m_handlers; }

  void listRemoteFolder(const wchar_t* path);
  void deleteRemoteFiles(const FileInfo* files, uint32_t count, const wchar_t* remoteFolder);
  void createRemoteFolder(const FileInfo* folderInfo, const wchar_t* remoteParent);
  void renameRemoteFile(const FileInfo* oldInfo, const FileInfo* newInfo, const wchar_t* remoteFolder);
  void deleteLocalFiles(const FileInfo* files, uint32_t count, const wchar_t* localFolder);
  void upload(const FileInfo* files, uint32_t count, const wchar_t* localFolder, const wchar_t* remoteFolder);
  void download(const FileInfo* files, uint32_t count, const wchar_t* localFolder, const wchar_t* remoteFolder);
  // Raises the narrow text "FileTransferCore: listLocalFolder" when the folder cannot be listed.
  void listLocalFolder(const wchar_t* path);

  void onOperationDone(int state, int result);

  // Protocol thread, before each reply: a finished operation leaves the handler list, so that
  // a late reply reaches only the reply buffer.
  void dropFinishedOperation();
  // Protocol thread, when the connection has failed: the operation in progress ends with the
  // reason instead of waiting for a reply that cannot come.
  void connectionEnded(const wchar_t* reason);

 private:
  void executeOperation(FileTransferOperation* operation);
  void releaseOperation();

  LogWriter* m_log;
  std::atomic<int> m_state{kIdle};
  FileTransferOperation* m_operation = nullptr;
  FileTransferHandlerList* m_handlers;
  FileTransferRequestSender* m_sender;
  FileTransferReplyBuffer* m_replyBuffer;
  OperationSupport m_support;
  // Serialises the window thread's replacing of the operation with the protocol thread's dropping
  // of a finished one; always taken before the handler list's lock.
  std::mutex m_operationLock;
  mutable std::mutex m_remoteLock;
  std::vector<FileInfo> m_remoteFiles;
  std::vector<FileInfo> m_localFiles;
  // Set and cleared on the window's thread, read by every thread that reports.
  std::atomic<FileTransferInterface*> m_window{nullptr};
};
