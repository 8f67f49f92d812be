// The remote operations that move no file data: create a folder, rename an entry, and delete
// entries with their content (depth first, each folder after its content).
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"
#include "viewer/ui/FileTransferOperation.h"
#include "viewer/ui/FileTreeNode.h"

// Makes one folder; a name that is not plain fails in start() without a request.
class RemoteFolderCreateOperation : public FileTransferOperation {
 public:
  RemoteFolderCreateOperation(LogWriter* log, const FileInfo& folderInfo, const wchar_t* parentPath);
  void start() override;
  void onMkdirReply() override;
  void onLastRequestFailedReply() override;

 private:
  StringStorage m_path;
  // Tested once in the constructor, since only the joined path is kept.
  bool m_plainName;
};

// Renames an entry within one folder: both paths are built from the same folderPath.
class RemoteFileRenameOperation : public FileTransferOperation {
 public:
  RemoteFileRenameOperation(LogWriter* log, const FileInfo& oldInfo, const FileInfo& newInfo, const wchar_t* folderPath);
  void start() override;
  void onRenameReply() override;
  void onLastRequestFailedReply() override;

 private:
  StringStorage m_oldPath;
  StringStorage m_newPath;
  // True only when the old and the new name are both plain.
  bool m_plainNames;
};

// Has one request under way at a time; its reply decides where m_cursor goes next.
class RemoteFilesDeleteOperation : public FileTransferOperation {
 public:
  RemoteFilesDeleteOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* folderPath);
  ~RemoteFilesDeleteOperation() override;

  void start() override;
  void onFileListReply() override;
  void onRmReply() override;
  void onLastRequestFailedReply() override;

 protected:
  void abandon() override { killOp(); }

 private:
  void remove(bool afterContent);
  void gotoNext();
  void killOp();

  // Owned, together with the whole tree around it. It may point at any node, so freeing starts
  // from getRoot(); null once the operation has ended.
  FileTreeNode* m_cursor = nullptr;
  StringStorage m_folder;
};
