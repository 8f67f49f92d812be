/*
 * Runs remote folder creation, renaming and deletion as request and reply steps. Creating and
 * renaming send one request, and its reply, good or bad, ends the operation. Deleting walks a tree
 * with m_cursor: start() calls remove(), which asks for a folder's listing or sends the delete,
 * and the reply handlers attach children or move the cursor through gotoNext() and call remove()
 * again. The walk ends in killOp(), which frees the tree and reports the finish.
 */
#include "viewer/ui/RemoteFileOperations.h"

#include <vector>

namespace {

// Wraps the entry in a temporary node without a parent, so the path is joined by the same
// getRemotePath() that the delete uses for nodes deep in its tree.
StringStorage PathOf(const wchar_t* folder, const FileInfo& info) {
  FileTreeNode node(info);
  StringStorage path;
  getRemotePath(folder, &node, &path);
  return path;
}

const wchar_t* KindOf(const FileInfo* info) { return info->isDirectory() ? L"folder" : L"file"; }

}  // namespace

RemoteFolderCreateOperation::RemoteFolderCreateOperation(LogWriter* log, const FileInfo& folderInfo,
                                                         const wchar_t* parentPath)
    : FileTransferOperation(log), m_path(PathOf(parentPath, folderInfo)),
      m_plainName(isPlainFileName(folderInfo.getFileName())) {}

void RemoteFolderCreateOperation::start() {
  notifyInfoFormat(L"Creating remote folder '%s'", m_path.getString());
  notifyStart();
  // The constructor only records whether the name is plain; the refusal waits until here so that
  // it is reported between a start and a finish, like a refusal by the server, with no request
  // sent.
  if (!m_plainName) {
    notifyErrorFormat(L"Error: failed to create remote folder '%s'", m_path.getString());
    notifyFinish();
    return;
  }
  m_sender->sendMkdirRequest(m_path.getString());
}

void RemoteFolderCreateOperation::onMkdirReply() { notifyFinish(); }

void RemoteFolderCreateOperation::onLastRequestFailedReply() {
  notifyErrorFormat(L"Error: failed to create remote folder '%s'", m_path.getString());
  notifyFinish();
}

RemoteFileRenameOperation::RemoteFileRenameOperation(LogWriter* log, const FileInfo& oldInfo, const FileInfo& newInfo,
                                                     const wchar_t* folderPath)
    : FileTransferOperation(log), m_oldPath(PathOf(folderPath, oldInfo)), m_newPath(PathOf(folderPath, newInfo)),
      m_plainNames(isPlainFileName(oldInfo.getFileName()) && isPlainFileName(newInfo.getFileName())) {}

void RemoteFileRenameOperation::start() {
  notifyInfoFormat(L"Renaming remote file '%s' to '%s'", m_oldPath.getString(), m_newPath.getString());
  notifyStart();
  if (!m_plainNames) {
    notifyErrorFormat(L"Error: failed to rename remote '%s' file", m_oldPath.getString());
    notifyFinish();
    return;
  }
  m_sender->sendRenameFileRequest(m_oldPath.getString(), m_newPath.getString());
}

void RemoteFileRenameOperation::onRenameReply() { notifyFinish(); }

void RemoteFileRenameOperation::onLastRequestFailedReply() {
  notifyErrorFormat(L"Error: failed to rename remote '%s' file", m_oldPath.getString());
  notifyFinish();
}

RemoteFilesDeleteOperation::RemoteFilesDeleteOperation(LogWriter* log, const FileInfo* files, uint32_t count,
                                                       const wchar_t* folderPath)
    : FileTransferOperation(log), m_cursor(FileTreeNode::buildChain(files, count)), m_folder(folderPath) {}

RemoteFilesDeleteOperation::~RemoteFilesDeleteOperation() {
  if (m_cursor) delete m_cursor->getRoot();
}

// Also reached when the walk is over, not just on a stop. The cursor is cleared before the finish
// is reported, so the destructor cannot free the tree a second time.
void RemoteFilesDeleteOperation::killOp() {
  if (m_cursor) delete m_cursor->getRoot();
  m_cursor = nullptr;
  notifyFinish();
}

void RemoteFilesDeleteOperation::start() {
  notifyStart();
  remove(false);
}

// Handles the entry under the cursor. A folder comes here twice: with afterContent false to ask
// for its listing, then with true to be deleted once its content has been dealt with.
void RemoteFilesDeleteOperation::remove(bool afterContent) {
  // A name that is no plain name would reach outside the folder: report it and go on.
  while (m_cursor && !isTerminating() && !isPlainFileName(m_cursor->getFileInfo()->getFileName())) {
    notifyErrorFormat(L"Error: %s ('%s')", L"the name cannot be used", m_cursor->getFileInfo()->getFileName());
    if (m_cursor->getNext()) {
      m_cursor = m_cursor->getNext();
      continue;
    }
    FileTreeNode* parent = m_cursor->getParent();
    if (!parent) {
      killOp();
      return;
    }
    // The refused entry was the last of its siblings, so the folder above is next and its content
    // counts as done. That folder's own name passed this check before it was listed, so the loop
    // can stop.
    m_cursor = parent;
    afterContent = true;
    break;
  }
  if (isTerminating()) {
    killOp();
    return;
  }
  if (!m_cursor) return;
  StringStorage path;
  getRemotePath(m_folder.getString(), m_cursor, &path);
  const FileInfo* info = m_cursor->getFileInfo();
  bool topLevel = m_cursor->getParent() == nullptr;
  // Announces a top-level entry once: a file when it is deleted, a folder on its first visit.
  // Nested entries are not announced.
  if (topLevel && (!info->isDirectory() || !afterContent)) {
    notifyInfoFormat(L"Deleting remote '%s' %s", path.getString(), KindOf(info));
  }
  if (info->isDirectory() && !afterContent) {
    if (m_cursor->getDepth() >= FileTreeNode::kMaxDepth) {
      notifyErrorFormat(L"Error: '%s' lies %u folders deep, more than a delete enters; the delete is stopped",
                        path.getString(), m_cursor->getDepth());
      terminate();
      killOp();
      return;
    }
    m_sender->sendFileListRequest(path.getString(), m_replyBuffer->isCompressionSupported());
    return;
  }
  // The reply may be handled on the protocol thread before the send returns.
  if (info->isDirectory()) m_cursor->deleteChild();
  m_sender->sendRmFileRequest(path.getString());
}

void RemoteFilesDeleteOperation::onFileListReply() {
  m_cursor->setChild(m_replyBuffer->getFilesInfo(), m_replyBuffer->getFilesInfoCount());
  // A folder without children is deleted at once; otherwise the walk goes down to the first child.
  if (m_cursor->getChild()) {
    m_cursor = m_cursor->getChild();
    remove(false);
  } else {
    remove(true);
  }
}

void RemoteFilesDeleteOperation::onRmReply() { gotoNext(); }

void RemoteFilesDeleteOperation::onLastRequestFailedReply() {
  StringStorage path, message;
  getRemotePath(m_folder.getString(), m_cursor, &path);
  m_replyBuffer->getLastErrorMessage(&message);
  notifyErrorFormat(L"Error: %s ('%s')", message.getString(), path.getString());
  // A refused listing leaves the folder and its content alone.
  m_cursor->deleteChild();
  gotoNext();
}

// Picks the next entry: child, then sibling, then parent. With folder a holding x and y, followed
// by file b, the deletes go out as x, y, a, b. remove() drops a folder's children before sending
// its delete; if they stayed, the reply would lead back down into them here.
void RemoteFilesDeleteOperation::gotoNext() {
  if (m_cursor->getChild()) {
    m_cursor = m_cursor->getChild();
    remove(false);
  } else if (m_cursor->getNext()) {
    m_cursor = m_cursor->getNext();
    remove(false);
  } else if (m_cursor->getParent()) {
    m_cursor = m_cursor->getParent();
    remove(true);
  } else {
    killOp();
  }
}
