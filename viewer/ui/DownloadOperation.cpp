/*
 * Downloads a tree of entries as a chain of requests and replies, with m_awaiting recording which
 * reply may come next. start first gathers the total size; then processOne handles an entry and
 * gotoNext moves on, depth first. For a file, the start reply opens the output, each data reply is
 * written and answered with the next request, and the end reply completes it. A fresh download
 * goes into an aside file that replaces the target only when complete, while a resumed one is
 * written in place and cut back on failure.
 */
#include "viewer/ui/DownloadOperation.h"

#include <string>

#include "viewer/core/Exception.h"
#include "viewer/core/IOException.h"
#include "viewer/core/WinFile.h"
#include "windows.h"

namespace {

constexpr const wchar_t* kAsideSuffix = L".part";
// "<name>.part", then "<name>.1.part" ...: a file of that name in the folder is someone else's.
constexpr int kAsideNameTries = 100;

// Makes a new empty file beside the target under the first free aside name; throws when none is
// free or the file cannot be made.
StringStorage CreateAsideFile(const StringStorage& target) {
  for (int n = 0; n < kAsideNameTries; ++n) {
    StringStorage aside = target;
    if (n > 0) aside.appendString((L"." + std::to_wstring(n)).c_str());
    aside.appendString(kAsideSuffix);
    // A folder of that name counts as taken too.
    if (GetFileAttributesW(aside.getString()) != INVALID_FILE_ATTRIBUTES) continue;
    WinFile created(aside.getString(), WinFile::kCreateNew, WinFile::kWrite);
    created.close();
    return aside;
  }
  throw Exception(L"no free name beside the file to download into");
}

// A resumed file that failed goes back to the length it had before, so that what stays is what
// was there.
void cutBack(const wchar_t* path, uint64_t length) {
  // Opened without sharing, so it fails while the download's own channel is open; dropPartialFile
  // closes that first.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  CloseHandle(file);
}

}  // namespace

DownloadOperation::DownloadOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* localFolder,
                                     const wchar_t* remoteFolder)
    : CopyOperation(log, files, count, remoteFolder, localFolder, true) {}

DownloadOperation::~DownloadOperation() { closeFile(false); }

void DownloadOperation::closeFile(bool keepAside) {
  if (m_channel) {
    try {
      m_channel->close();
    } catch (const Exception&) {
    }
    delete m_channel;
    m_channel = nullptr;
  }
  // Comes after the channel is closed, as Windows normally refuses to delete a file that is still
  // open.
  if (!keepAside && !m_asidePath.isEmpty()) DeleteFileW(m_asidePath.getString());
  m_asidePath.setString(L"");
  delete m_file;
  m_file = nullptr;
}

void DownloadOperation::abandon() {
  dropPartialFile();
  killOp();
}

void DownloadOperation::dropPartialFile() {
  // Must be read before closeFile, which clears both values. An open channel without an aside name
  // means a resumed file; if the channel never opened, the target was not touched and is not cut.
  const bool inPlace = m_channel && m_asidePath.isEmpty();
  closeFile(false);
  if (inPlace) cutBack(m_targetPath.getString(), m_initialOffset);
}

void DownloadOperation::start() {
  m_awaitedDirSizes = 0;
  m_totalBytes = 0;
  m_copiedBytes = 0;
  notifyStart();
  // Everything is counted before the first request goes out: its reply is handled on the
  // protocol thread, possibly before this loop would have ended.
  std::vector<StringStorage> folders;
  // The tree holds only the selected entries at this point; the contents of folders are counted by
  // the remote side.
  for (FileTreeNode* node = m_cursor; node; node = node->getNext()) {
    const FileInfo* info = node->getFileInfo();
    if (info->isDirectory()) {
      folders.emplace_back();
      getRemotePath(m_sourceFolder.getString(), node, &folders.back());
    } else {
      m_totalBytes += info->getSize();
    }
  }
  if (folders.empty()) {
    processFile();
    return;
  }
  m_awaitedDirSizes = static_cast<unsigned>(folders.size());
  m_awaiting = Awaiting::kDirSizes;
  for (const StringStorage& path : folders) m_sender->sendFolderSizeRequest(path.getString());
}

void DownloadOperation::onDirSizeReply() {
  if (m_awaiting != Awaiting::kDirSizes) return onUnexpectedReply(L"dirsize");
  m_totalBytes += m_replyBuffer->getDirSize();
  if (--m_awaitedDirSizes == 0) {
    m_awaiting = Awaiting::kNothing;
    processFile();
  }
}

void DownloadOperation::processFile() {
  if (!processOne()) gotoNext();
}

// True means that a request is under way or the operation has ended, so the caller must stop;
// false means this entry is finished and the walk goes on.
bool DownloadOperation::processOne() {
  m_awaiting = Awaiting::kNothing;
  if (isTerminating() || !m_cursor) {
    killOp();
    return true;
  }
  if (onTopLevel()) notifyInfoFormat(L"Downloading '%s' %s", m_targetPath.getString(), kindOfCursor());
  // The selected entries came in through the constructor and have not passed the name check in
  // setChildFromListing.
  if (!isPlainFileName(m_cursor->getFileInfo()->getFileName())) {
    notifyErrorFormat(L"Error: failed to download '%s' (%s)", m_sourcePath.getString(), L"the name cannot be used");
    return false;
  }
  return m_cursor->getFileInfo()->isDirectory() ? createLocalFolder() : downloadFile();
}

bool DownloadOperation::createLocalFolder() {
  if (m_cursor->getDepth() >= FileTreeNode::kMaxDepth) {
    notifyErrorFormat(L"Error: '%s' lies %u folders deep, more than a download enters; the download is stopped",
                      m_sourcePath.getString(), m_cursor->getDepth());
    terminate();
    killOp();
    return true;
  }
  File folder(m_targetPath.getString());
  // A folder that already exists is used as it is, so the download merges into it.
  if (!(folder.exists() && folder.isDirectory()) && !folder.mkdir()) {
    notifyErrorFormat(L"Error: failed to create local folder '%s'", m_targetPath.getString());
    return false;
  }
  m_awaiting = Awaiting::kListing;
  m_sender->sendFileListRequest(m_sourcePath.getString(), m_replyBuffer->isCompressionSupported());
  return true;
}

void DownloadOperation::onFileListReply() {
  if (m_awaiting != Awaiting::kListing) return onUnexpectedReply(L"file list");
  m_awaiting = Awaiting::kNothing;
  setChildFromListing(m_cursor, m_replyBuffer->getFilesInfo(), m_replyBuffer->getFilesInfoCount());
  // Enters the first new child, or passes to the next entry when the listing is empty.
  gotoNext();
}

bool DownloadOperation::downloadFile() {
  m_initialOffset = 0;
  File target(m_targetPath.getString());
  if (target.exists()) {
    FileInfo existing(&target);
    int decision = m_copyListener ? m_copyListener->onTargetFileExists(m_cursor->getFileInfo(), &existing,
                                                                       m_targetPath.getString())
                                  : CopyFileEventListener::kOverwrite;
    switch (decision) {
      case CopyFileEventListener::kSkip:
        // Skipped bytes count as copied, so that the progress can still reach the total.
        m_copiedBytes += m_cursor->getFileInfo()->getSize();
        return false;
      case CopyFileEventListener::kAppend:
        // The remote side is asked to start where the local file ends.
        m_initialOffset = existing.getSize();
        break;
      case CopyFileEventListener::kCancel:
        // No request for this file: the operation ends here.
        if (!isTerminating()) terminate();
        killOp();
        return true;
      default:
        break;
    }
  }
  m_awaiting = Awaiting::kDownloadStart;
  m_sender->sendDownloadRequest(m_sourcePath.getString(), m_initialOffset);
  return true;
}

void DownloadOperation::fileFailed(const wchar_t* reason) {
  // Must come before gotoNext, which changes m_targetPath, the path the cut-back needs.
  dropPartialFile();
  notifyErrorFormat(L"Error: failed to download '%s' (%s)", m_sourcePath.getString(), reason);
  gotoNext();
}

void DownloadOperation::onDownloadReply() {
  if (m_awaiting != Awaiting::kDownloadStart) return onUnexpectedReply(L"download");
  closeFile(false);
  m_file = new File(m_targetPath.getString());
  try {
    // Offset 0 covers a new file, an overwrite and the resuming of an empty file. In each case the
    // old target stays untouched until the download is complete.
    if (m_initialOffset == 0) {
      m_asidePath = CreateAsideFile(m_targetPath);
      m_channel = new WinFileChannel(m_asidePath.getString(), WinFile::kWrite);
    } else {
      m_channel = new WinFileChannel(m_targetPath.getString(), WinFile::kWrite);
      m_channel->seek(static_cast<int64_t>(m_initialOffset));
      m_copiedBytes += m_initialOffset;
    }
    // Includes the part already present: a 100-byte file resumed at 40 is complete after 60 more
    // bytes.
    m_fileBytes = m_initialOffset;
  } catch (const Exception& e) {
    fileFailed(e.getMessage());
    return;
  }
  m_awaiting = Awaiting::kData;
  m_sender->sendDownloadDataRequest(m_replyBuffer->isCompressionSupported());
}

void DownloadOperation::onDownloadDataReply() {
  if (m_awaiting != Awaiting::kData || !m_channel) return onUnexpectedReply(L"download data");
  if (isTerminating()) {
    closeFile(false);
    gotoNext();
    return;
  }
  const std::vector<char>& data = m_replyBuffer->getDownloadBuffer();
  const uint64_t announced = announcedBytes();
  // Subtracting keeps the sum from overflowing, and the first test keeps the subtraction from
  // wrapping. With 100 announced and 90 received, a chunk of 10 passes (90 > 90 is false) and one
  // of 20 is refused (90 > 80).
  if (data.size() > announced || m_fileBytes > announced - data.size()) {
    StringStorage reason;
    reason.format(L"the remote side sent more than the %llu bytes announced", static_cast<unsigned long long>(announced));
    fileFailed(reason.getString());
    return;
  }
  try {
    // A write may take only part of the data, so the loop continues from the count written.
    size_t written = 0;
    while (written < data.size()) written += m_channel->write(data.data() + written, data.size() - written);
  } catch (const IOException& e) {
    fileFailed(e.getMessage());
    return;
  }
  m_fileBytes += data.size();
  m_copiedBytes += data.size();
  if (m_copyListener) m_copyListener->onChunkCopied(m_copiedBytes, m_totalBytes);
  // The next chunk is requested only after this one is written, so one data request is open at a
  // time.
  m_sender->sendDownloadDataRequest(m_replyBuffer->isCompressionSupported());
}

void DownloadOperation::onDownloadEndReply() {
  if (m_awaiting != Awaiting::kData || !m_channel) return onUnexpectedReply(L"download end");
  m_awaiting = Awaiting::kNothing;
  if (m_fileBytes != announcedBytes()) {
    StringStorage reason;
    reason.format(L"the remote side sent %llu of the %llu bytes announced", static_cast<unsigned long long>(m_fileBytes),
                  static_cast<unsigned long long>(announcedBytes()));
    fileFailed(reason.getString());
    return;
  }
  // The channel has to be closed before the move, since Windows normally does not rename an open
  // file.
  try {
    m_channel->close();
  } catch (const Exception&) {
  }
  delete m_channel;
  m_channel = nullptr;
  // A resumed file already has its final name and needs no move.
  if (!m_asidePath.isEmpty()) {
    if (!MoveFileExW(m_asidePath.getString(), m_targetPath.getString(), MOVEFILE_REPLACE_EXISTING)) {
      fileFailed(L"the downloaded file could not take the place of the old one");
      return;
    }
    m_asidePath.setString(L"");
  }
  // Done after the writing, closing and moving, so that none of them can replace the remote time.
  m_file->setLastModified(static_cast<int64_t>(m_replyBuffer->getDownloadLastModified()));
  closeFile(true);
  gotoNext();
}

void DownloadOperation::onLastRequestFailedReply() {
  if (m_awaiting == Awaiting::kDirSizes) {
    // A folder whose size is unknown only makes the total too small; the download still starts
    // once each request is answered.
    if (--m_awaitedDirSizes == 0) processFile();
    return;
  }
  if (m_awaiting == Awaiting::kNothing) return onUnexpectedReply(L"last request failed");
  StringStorage message;
  m_replyBuffer->getLastErrorMessage(&message);
  // In the remaining states the failure belongs to the current entry. For a refused listing no
  // file is open, so dropping the partial file does nothing.
  fileFailed(message.getString());
}

// Goes to the child, else the next sibling, else up. Folder A with a1 and a2, followed by B, is
// visited as A, a1, a2, then B.
void DownloadOperation::gotoNext() {
  // A loop, not a recursion: a folder of many skipped files must not deepen the stack.
  for (;;) {
    m_awaiting = Awaiting::kNothing;
    if (!m_cursor) return;
    if (m_cursor->getChild()) {
      changeFileToCopy(m_cursor->getChild());
    } else if (m_cursor->getNext()) {
      changeFileToCopy(m_cursor->getNext());
    } else {
      FileTreeNode* parent = m_cursor->getParent();
      if (!parent) {
        killOp();
        return;
      }
      // The cursor leaves the children before they are deleted. The continue then skips
      // processOne, so the finished folder is not listed again and the walk looks for its sibling.
      changeFileToCopy(parent);
      parent->deleteChild();
      continue;
    }
    if (processOne()) return;
  }
}
