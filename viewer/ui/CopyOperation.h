// The base of the two operations that copy file data: a tree of the selected entries walked one
// entry at a time, the paths of the entry on both sides, the byte totals and the copy listener.
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"
#include "viewer/ui/FileTransferListeners.h"
#include "viewer/ui/FileTransferOperation.h"
#include "viewer/ui/FileTreeNode.h"

class CopyOperation : public FileTransferOperation {
 public:
  // remoteSource: the source folder is on the remote side (a download).
  CopyOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* sourceFolder,
                const wchar_t* targetFolder, bool remoteSource);
  ~CopyOperation() override;

  void setCopyListener(CopyFileEventListener* listener) { m_copyListener = listener; }
  uint64_t getTotalBytes() const { return m_totalBytes; }
  uint64_t getCopiedBytes() const { return m_copiedBytes; }

 protected:
  void changeFileToCopy(FileTreeNode* node);
  // Deletes the tree and ends the operation.
  void killOp();
  void abandon() override { killOp(); }
  bool onTopLevel() const { return m_cursor && m_cursor->getParent() == nullptr; }
  const wchar_t* kindOfCursor() const { return m_cursor->getFileInfo()->isDirectory() ? L"folder" : L"file"; }
  // The node's children from a listing of the other side; an entry whose name is not a plain
  // name is reported and left out, so no path is ever built from it.
  void setChildFromListing(FileTreeNode* node, const FileInfo* files, uint32_t count);

  FileTreeNode* m_cursor = nullptr;
  StringStorage m_sourceFolder;
  StringStorage m_targetFolder;
  StringStorage m_sourcePath;
  StringStorage m_targetPath;
  CopyFileEventListener* m_copyListener = nullptr;
  uint64_t m_totalBytes = 0;
  uint64_t m_copiedBytes = 0;

 private:
  bool m_remoteSource;
};
