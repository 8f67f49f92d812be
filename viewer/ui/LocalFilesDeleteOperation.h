// Deletes local entries with their content on a thread of its own. Links are removed, never
// followed. The operation waits for its thread before it goes away.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/FileInfo.h"
#include "viewer/core/StringStorage.h"
#include "viewer/core/Thread.h"
#include "viewer/ui/FileTransferOperation.h"

class LocalFilesDeleteOperation : public FileTransferOperation, public Thread {
 public:
  LocalFilesDeleteOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* folderPath);
  ~LocalFilesDeleteOperation() override;

  void start() override;
  void terminate() override;
  bool isTerminating() const override { return FileTransferOperation::isTerminating(); }
  // Waits for no reply: the server's announcement is only kept.
  void onCompressionSupportReply() override {}
  // Its work is local: it goes on.
  void onConnectionEnded(const wchar_t*) override {}

 protected:
  void execute() override;

 private:
  bool deleteRecursive(const StringStorage& path);

  StringStorage m_folder;
  std::vector<FileInfo> m_files;
  bool m_started = false;
};
