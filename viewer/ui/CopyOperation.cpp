/*
 * Keeps the state of a walk through a tree of entries. m_cursor is the current node, and the whole
 * tree is owned and freed through that node's root. changeFileToCopy is the one place that moves
 * the cursor, so both paths stay in step with it.
 */
#include "viewer/ui/CopyOperation.h"

#include <vector>

CopyOperation::CopyOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* sourceFolder,
                             const wchar_t* targetFolder, bool remoteSource)
    : FileTransferOperation(log), m_sourceFolder(sourceFolder), m_targetFolder(targetFolder),
      m_remoteSource(remoteSource) {
  changeFileToCopy(FileTreeNode::buildChain(files, count));
}

CopyOperation::~CopyOperation() {
  if (m_cursor) delete m_cursor->getRoot();
}

void CopyOperation::changeFileToCopy(FileTreeNode* node) {
  m_cursor = node;
  // A null node leaves the paths of the previous entry in place.
  if (!node) return;
  if (m_remoteSource) {
    getRemotePath(m_sourceFolder.getString(), node, &m_sourcePath);
    getLocalPath(m_targetFolder.getString(), node, &m_targetPath);
  } else {
    getLocalPath(m_sourceFolder.getString(), node, &m_sourcePath);
    getRemotePath(m_targetFolder.getString(), node, &m_targetPath);
  }
}

void CopyOperation::killOp() {
  if (m_cursor) delete m_cursor->getRoot();
  // Cleared so that the destructor does not delete the tree a second time.
  m_cursor = nullptr;
  notifyFinish();
}

void CopyOperation::setChildFromListing(FileTreeNode* node, const FileInfo* files, uint32_t count) {
  std::vector<FileInfo> usable;
  usable.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (isPlainFileName(files[i].getFileName())) {
      usable.push_back(files[i]);
      continue;
    }
    m_log->logError(L"File transfer: the listed name '%s' in '%s' is refused\n", files[i].getFileName(),
                    m_sourcePath.getString());
    notifyErrorFormat(L"Error: the name '%s' in '%s' cannot be used", files[i].getFileName(), m_sourcePath.getString());
  }
  // The node gets only the accepted entries, so the count can be lower than the listing's, even
  // zero.
  node->setChild(usable.data(), static_cast<uint32_t>(usable.size()));
}
