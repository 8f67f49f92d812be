/*
 * Deletes the chosen entries of one local folder on a worker thread, going depth first so that a
 * folder's content goes before the folder. The entries are copied at construction, so the caller's
 * array need not outlive it. Failures are reported and the work goes on; a stop request is noticed
 * between entries, not inside a single removal.
 */
#include "viewer/ui/LocalFilesDeleteOperation.h"

#include "viewer/core/File.h"
#include "viewer/ui/FileTreeNode.h"
#include "windows.h"

namespace {

// A link (or any reparse point) is removed as the link itself.
bool IsLink(const wchar_t* path) {
  // A failed query returns a value with all bits set, which would pass the reparse test, so it is
  // ruled out first.
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// DeleteFileW removes links to files and RemoveDirectoryW links to folders, so the second is tried
// when the first fails.
bool RemoveLink(const wchar_t* path) { return DeleteFileW(path) != FALSE || RemoveDirectoryW(path) != FALSE; }

}  // namespace

LocalFilesDeleteOperation::LocalFilesDeleteOperation(LogWriter* log, const FileInfo* files, uint32_t count,
                                                     const wchar_t* folderPath)
    : FileTransferOperation(log), m_folder(folderPath), m_files(files, files + count) {}

LocalFilesDeleteOperation::~LocalFilesDeleteOperation() {
  // The thread reads this object to its end.
  terminate();
  if (m_started) wait();
}

void LocalFilesDeleteOperation::start() {
  // Reported before the thread runs, to come ahead of the thread's own messages. If the thread
  // does not start, execute never reports the finish, so it is done here.
  notifyStart();
  m_started = resume();
  if (!m_started) notifyFinish();
}

// The loops ask the thread's flag while the public isTerminating answers from the operation's, so
// both are set.
void LocalFilesDeleteOperation::terminate() {
  FileTransferOperation::terminate();
  Thread::terminate();
}

void LocalFilesDeleteOperation::execute() {
  for (const FileInfo& entry : m_files) {
    if (Thread::isTerminating()) break;
    StringStorage path(m_folder);
    if (!path.endsWith(L'\\')) path.appendChar(L'\\');
    path.appendString(entry.getFileName());
    if (!isPlainFileName(entry.getFileName())) {
      notifyErrorFormat(L"Error: failed to remove local '%s' %s", path.getString(), L"file");
      continue;
    }
    File file(path.getString());
    notifyInfoFormat(L"Deleting local '%s' %s", path.getString(), file.isDirectory() ? L"folder" : L"file");
    deleteRecursive(path);
  }
  notifyFinish();
}

bool LocalFilesDeleteOperation::deleteRecursive(const StringStorage& path) {
  if (Thread::isTerminating()) return false;
  File file(path.getString());
  // Must come before the listing: a link to a folder would otherwise have its target's content
  // deleted.
  if (IsLink(path.getString())) {
    bool removed = RemoveLink(path.getString());
    if (!removed) notifyErrorFormat(L"Error: failed to remove local '%s' %s", path.getString(), L"file");
    return removed;
  }
  bool folder = file.isDirectory();
  if (folder) {
    uint32_t count = 0;
    if (!file.list(nullptr, &count)) {
      notifyErrorFormat(L"Error: failed to get file list in local folder '%s'", path.getString());
    } else {
      std::vector<StringStorage> names(count);
      if (count > 0 && !file.list(names.data(), &count)) count = 0;
      for (uint32_t i = 0; i < count; ++i) {
        if (Thread::isTerminating()) return false;
        StringStorage child(path);
        child.appendChar(L'\\');
        child.appendString(names[i].getString());
        // The result is not used: a failed child has been reported, and its siblings are still
        // tried.
        deleteRecursive(child);
      }
    }
  }
  bool removed = file.remove();
  if (!removed) notifyErrorFormat(L"Error: failed to remove local '%s' %s", path.getString(), folder ? L"folder" : L"file");
  return removed;
}
