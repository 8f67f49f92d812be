/*
 * Owns the current operation and stands between it and the window. A launcher sets m_state,
 * creates the operation and gives it to executeOperation, which deletes the previous one, connects
 * the new one to sender, buffer and handler list, and starts it. Its events come back through the
 * listener methods and go on to the window; the state handed to onOperationFinished is what
 * onOperationDone later uses to choose the refresh. Where both are needed, m_operationLock is
 * taken before the handler list's lock.
 */
#include "viewer/ui/FileTransferCore.h"

#include "viewer/core/AutoLock.h"
#include "viewer/core/FolderListing.h"
#include "viewer/core/IOException.h"
#include "viewer/ui/DownloadOperation.h"
#include "viewer/ui/LocalFilesDeleteOperation.h"
#include "viewer/ui/RemoteFileListOperation.h"
#include "viewer/ui/RemoteFileOperations.h"
#include "viewer/ui/UploadOperation.h"


// The pointers are borrowed: the destructor deletes only the operation, so the other objects must
// outlive the core.
FileTransferCore::FileTransferCore(LogWriter* log, FileTransferHandlerList* handlers, FileTransferRequestSender* sender,
                                   FileTransferReplyBuffer* replyBuffer)
    : m_log(log), m_handlers(handlers), m_sender(sender), m_replyBuffer(replyBuffer) {}

FileTransferCore::~FileTransferCore() { releaseOperation(); }

void FileTransferCore::releaseOperation() {
  std::lock_guard<std::mutex> guard(m_operationLock);
  if (!m_operation) return;
  // Listener and list entry go before the object does, so that neither a late event nor a later
  // dispatch uses a deleted operation.
  m_operation->removeListener(this);
  {
    AutoLock handlers(m_handlers);
    m_handlers->removeElement(m_operation);
  }
  delete m_operation;
  m_operation = nullptr;
}

void FileTransferCore::dropFinishedOperation() {
  std::lock_guard<std::mutex> guard(m_operationLock);
  if (!m_operation || !m_operation->isFinished()) return;
  AutoLock handlers(m_handlers);
  // Only the list entry goes; the object stays until releaseOperation, which removes it from the
  // list again. removeElement therefore has to accept an element that is no longer there.
  m_handlers->removeElement(m_operation);
}

void FileTransferCore::connectionEnded(const wchar_t* reason) {
  std::lock_guard<std::mutex> guard(m_operationLock);
  if (!m_operation) return;
  AutoLock handlers(m_handlers);
  // Both locks are held during this call, so nothing it triggers on this thread may launch or
  // release an operation: m_operationLock is not recursive and would block.
  m_operation->onConnectionEnded(reason);
}

void FileTransferCore::updateSupportedOperations(const CapsContainer* clientCaps, const CapsContainer* serverCaps) {
  m_support = OperationSupport(clientCaps, serverCaps);
}

std::vector<FileInfo> FileTransferCore::getRemoteFiles() const {
  std::lock_guard<std::mutex> guard(m_remoteLock);
  return m_remoteFiles;
}

// Takes ownership: the operation is deleted by the next launch or by the destructor, even when its
// start fails.
void FileTransferCore::executeOperation(FileTransferOperation* operation) {
  releaseOperation();
  {
    std::lock_guard<std::mutex> guard(m_operationLock);
    m_operation = operation;
    // Sender, buffer and listener are set before the operation enters the handler list, because
    // from then on the protocol thread can hand it a reply.
    operation->setRequestSender(m_sender);
    operation->setReplyBuffer(m_replyBuffer);
    operation->addListener(this);
    AutoLock handlers(m_handlers);
    m_handlers->addElement(operation);
  }
  try {
    // Started with no lock held, since an operation may report or even finish inside start. An
    // IOException is shown to the window and still reaches the launcher's caller; other exceptions
    // pass without the window being told.
    operation->start();
  } catch (const IOException& e) {
    if (FileTransferInterface* window = m_window.load()) window->onException(&e);
    throw;
  }
}

void FileTransferCore::listRemoteFolder(const wchar_t* path) {
  // The state is set before the start, as here in each launcher, because operationFinished reads
  // it and may run before executeOperation returns.
  m_state = kRemoteList;
  executeOperation(new RemoteFileListOperation(m_log, path));
}

void FileTransferCore::deleteRemoteFiles(const FileInfo* files, uint32_t count, const wchar_t* remoteFolder) {
  m_state = kRemoteDelete;
  executeOperation(new RemoteFilesDeleteOperation(m_log, files, count, remoteFolder));
}

void FileTransferCore::createRemoteFolder(const FileInfo* folderInfo, const wchar_t* remoteParent) {
  m_state = kRemoteFolderCreate;
  // Both entries and folder descriptions are dereferenced without a check by the launchers that
  // take single ones, so they must not be null.
  executeOperation(new RemoteFolderCreateOperation(m_log, *folderInfo, remoteParent));
}

void FileTransferCore::renameRemoteFile(const FileInfo* oldInfo, const FileInfo* newInfo, const wchar_t* remoteFolder) {
  m_state = kRemoteRename;
  executeOperation(new RemoteFileRenameOperation(m_log, *oldInfo, *newInfo, remoteFolder));
}

void FileTransferCore::deleteLocalFiles(const FileInfo* files, uint32_t count, const wchar_t* localFolder) {
  m_state = kLocalDelete;
  executeOperation(new LocalFilesDeleteOperation(m_log, files, count, localFolder));
}

void FileTransferCore::upload(const FileInfo* files, uint32_t count, const wchar_t* localFolder,
                              const wchar_t* remoteFolder) {
  m_state = kUpload;
  auto* operation = new UploadOperation(m_log, files, count, localFolder, remoteFolder);
  // Set before the start, so that the first progress report and the first question about an
  // existing file already reach the core.
  operation->setCopyListener(this);
  executeOperation(operation);
}

void FileTransferCore::download(const FileInfo* files, uint32_t count, const wchar_t* localFolder,
                                const wchar_t* remoteFolder) {
  m_state = kDownload;
  auto* operation = new DownloadOperation(m_log, files, count, localFolder, remoteFolder);
  operation->setCopyListener(this);
  executeOperation(operation);
}

void FileTransferCore::listLocalFolder(const wchar_t* path) {
  FolderListing listing(path);
  if (!listing.list()) throw "FileTransferCore: listLocalFolder";
  // Reached only after a successful listing, so a folder that cannot be read leaves the previous
  // local listing in place.
  m_localFiles.assign(listing.getEntries(), listing.getEntries() + listing.getCount());
}

void FileTransferCore::operationStarted(FileTransferOperation*) {
  // The pointer is loaded once, so the check and the call use the same value even if the window is
  // cleared in between.
  if (FileTransferInterface* window = m_window.load()) window->onOperationStarted();
}

void FileTransferCore::operationFinished(FileTransferOperation* operation) {
  // Becomes 1 only for a remote listing that arrived. Other operations report 0 even when they
  // succeed, so 0 does not mean failure for them.
  int result = 0;
  auto* listing = dynamic_cast<RemoteFileListOperation*>(operation);
  if (m_state == kRemoteList && listing && listing->isReplyReceived() && listing->isListReceived()) {
    // The lock ends with this block, before the window is told, so the window can call
    // getRemoteFiles from its handler without blocking.
    std::lock_guard<std::mutex> guard(m_remoteLock);
    m_remoteFiles.assign(m_replyBuffer->getFilesInfo(), m_replyBuffer->getFilesInfo() + m_replyBuffer->getFilesInfoCount());
    result = 1;
  }
  if (FileTransferInterface* window = m_window.load()) window->onOperationFinished(m_state, result);
}

void FileTransferCore::operationError(FileTransferOperation*, const wchar_t* text) {
  if (FileTransferInterface* window = m_window.load()) window->showError(text);
}

void FileTransferCore::operationInfo(FileTransferOperation*, const wchar_t* text) {
  if (FileTransferInterface* window = m_window.load()) window->showInfo(text);
}

void FileTransferCore::onChunkCopied(uint64_t bytesCopied, uint64_t bytesTotal) {
  FileTransferInterface* window = m_window.load();
  // A copy whose total is 0 bytes reports no progress, which spares the window a division by zero
  // when it works out a share.
  if (m_state != kIdle && bytesTotal != 0 && window) window->setProgress(bytesCopied, bytesTotal);
}

int FileTransferCore::onTargetFileExists(const FileInfo* source, const FileInfo* target, const wchar_t* targetPath) {
  // Without a window nobody can be asked: keep what is there.
  FileTransferInterface* window = m_window.load();
  if (!window) return kSkip;
  return window->onTargetFileExists(source, target, targetPath);
}

void FileTransferCore::onOperationDone(int state, int result) {
  switch (state) {
    case kRemoteList:
      // Idle before the window is called, so a new operation launched from showRemoteFileList
      // keeps the state it sets. With result 0 the window is not asked to show a list.
      m_state = kIdle;
      if (FileTransferInterface* window = m_window.load(); result != 0 && window) window->showRemoteFileList();
      break;
    case kRemoteDelete:
    case kRemoteFolderCreate:
    case kRemoteRename:
    case kUpload:
      // The result is not looked at, since an operation that stopped halfway may have changed the
      // folder too. The state stays as it is; a listRemoteFolder launched by the refresh sets
      // kRemoteList, and its completion then sets kIdle.
      if (FileTransferInterface* window = m_window.load()) window->refreshRemoteFileList();
      break;
    case kLocalDelete:
    case kDownload:
      if (FileTransferInterface* window = m_window.load()) window->refreshLocalFileList();
      // Set after the refresh, so the refresh must not launch an operation, whose state would be
      // overwritten here. listLocalFolder leaves m_state alone and fits.
      m_state = kIdle;
      break;
    default:
      break;
  }
}
