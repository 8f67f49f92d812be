/*
 * Copies local files and folders to the remote side, one request at a time. start() adds up the
 * sizes and asks for the target folder's listing; after that each reply handler checks m_awaiting,
 * does its step and either sends the next request or moves on through gotoNext(). A file goes
 * through upload start, data chunks and upload end; a folder is created, listed and then entered.
 * m_remoteListing is fetched again on entering or leaving a folder, because uploadFile() looks
 * there for files that already exist.
 */
#include "viewer/ui/UploadOperation.h"

#include <cwctype>

#include "viewer/core/EOFException.h"
#include "viewer/core/Exception.h"
#include "viewer/core/File.h"
#include "viewer/core/FolderListing.h"
#include "viewer/core/IOException.h"
#include "viewer/core/WinFile.h"
#include "viewer/ui/FileTransferMessages.h"
#include "windows.h"

namespace {

bool IsLink(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Bytes under a local path: a file's length, a folder's content (links to folders not entered).
uint64_t LocalSize(const StringStorage& path) {
  File file(path.getString());
  if (!file.isDirectory()) return file.exists() ? static_cast<uint64_t>(file.length()) : 0;
  if (IsLink(path.getString())) return 0;
  uint32_t count = 0;
  // The first call asks for the number of names alone, the second fills an array of that size. A
  // folder that cannot be listed counts as 0 bytes.
  if (!file.list(nullptr, &count) || count == 0) return 0;
  std::vector<StringStorage> names(count);
  if (!file.list(names.data(), &count)) return 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    StringStorage child(path);
    child.appendChar(L'\\');
    child.appendString(names[i].getString());
    total += LocalSize(child);
  }
  return total;
}

bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  // Equal only if both names ended together: "ab" against "abc" stops at the terminator and c,
  // which differ.
  return *a == *b;
}

}  // namespace

UploadOperation::UploadOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* localFolder,
                                 const wchar_t* remoteFolder)
    : CopyOperation(log, files, count, localFolder, remoteFolder, false), m_piece(ft::kPieceBytes) {}

UploadOperation::~UploadOperation() { closeChannel(); }

// A failing close is swallowed so that the channel is still deleted. The pointer is then cleared,
// which makes repeated calls harmless; many paths call this without knowing whether a file is
// open.
void UploadOperation::closeChannel() {
  if (!m_channel) return;
  try {
    m_channel->close();
  } catch (const Exception&) {
  }
  delete m_channel;
  m_channel = nullptr;
}

void UploadOperation::abandon() {
  closeChannel();
  killOp();
}

void UploadOperation::start() {
  m_descending = false;
  m_ascending = false;
  notifyStart();
  m_totalBytes = 0;
  // Visits just the top-level entries, as LocalSize() goes down into folders itself. The total has
  // to be ready before the first chunk reports its progress.
  for (FileTreeNode* node = m_cursor; node; node = node->getNext()) {
    StringStorage path;
    getLocalPath(m_sourceFolder.getString(), node, &path);
    m_totalBytes += LocalSize(path);
  }
  m_copiedBytes = 0;
  m_initial = true;
  m_awaiting = Awaiting::kListing;
  m_sender->sendFileListRequest(m_targetFolder.getString(), m_replyBuffer->isCompressionSupported());
}

void UploadOperation::onFileListReply() {
  if (m_awaiting != Awaiting::kListing) return onUnexpectedReply(L"file list");
  m_awaiting = Awaiting::kNothing;
  // Copied out of the reply buffer because the list serves all files of this folder, across the
  // replies that their uploads bring.
  m_remoteListing.assign(m_replyBuffer->getFilesInfo(), m_replyBuffer->getFilesInfo() + m_replyBuffer->getFilesInfoCount());
  // The flags tell which step asked for the listing. After going down or up, gotoNext(false) makes
  // the move that was put off until the list arrived.
  if (m_initial) {
    m_initial = false;
    processFile();
  } else if (m_descending) {
    m_descending = false;
    gotoNext(false);
  } else if (m_ascending) {
    m_ascending = false;
    gotoNext(false);
  }
}

void UploadOperation::processFile() {
  if (!processOne()) gotoNext(true);
}

// Returns true when a request is under way or the operation has ended, so the caller must stop,
// and false when the entry was finished without a request and the caller should move on.
bool UploadOperation::processOne() {
  m_awaiting = Awaiting::kNothing;
  if (isTerminating() || !m_cursor) {
    killOp();
    return true;
  }
  if (onTopLevel()) notifyInfoFormat(L"Uploading '%s' %s", m_sourcePath.getString(), kindOfCursor());
  if (!isPlainFileName(m_cursor->getFileInfo()->getFileName())) {
    notifyErrorFormat(L"Error: failed to upload '%s' %s (%s)", m_sourcePath.getString(), kindOfCursor(),
                      L"the name cannot be used");
    return false;
  }
  if (m_cursor->getFileInfo()->isDirectory()) {
    uploadFolder();
    return true;
  }
  return uploadFile();
}

void UploadOperation::uploadFolder() {
  FolderListing listing(m_sourcePath.getString());
  // A link or an unreadable folder gets no children: the remote folder is still created, but
  // nothing is copied into it.
  if (!IsLink(m_sourcePath.getString()) && listing.list()) {
    m_cursor->setChild(listing.getEntries(), listing.getCount());
  } else {
    notifyErrorFormat(L"Error: failed to get file list in local folder '%s'", m_sourcePath.getString());
  }
  // Set before sending, since the reply may be handled before the send returns and would then be
  // refused as unexpected.
  m_awaiting = Awaiting::kMkdir;
  m_sender->sendMkdirRequest(m_targetPath.getString());
}

void UploadOperation::onMkdirReply() {
  if (m_awaiting != Awaiting::kMkdir) return onUnexpectedReply(L"mkdir");
  gotoNext(true);
}

bool UploadOperation::uploadFile() {
  closeChannel();
  m_localPath.setString(L"");
  uint64_t offset = 0;
  for (const FileInfo& entry : m_remoteListing) {
    if (!SameNameIgnoringCase(entry.getFileName(), m_cursor->getFileInfo()->getFileName())) continue;
    // Without a listener an existing file is overwritten.
    int decision = m_copyListener ? m_copyListener->onTargetFileExists(m_cursor->getFileInfo(), &entry,
                                                                       m_targetPath.getString())
                                  : CopyFileEventListener::kOverwrite;
    if (decision == CopyFileEventListener::kSkip) {
      // A skipped file counts as copied in full, so the progress can still reach the total.
      m_copiedBytes += m_cursor->getFileInfo()->getSize();
      return false;
    }
    if (decision == CopyFileEventListener::kAppend) {
      // Appending resumes after what the remote file has: with 400 of 1000 bytes there, reading
      // starts at 400, those 400 count as copied, and 600 remain to be sent.
      offset = entry.getSize();
      m_copiedBytes += entry.getSize();
    } else if (decision == CopyFileEventListener::kCancel) {
      // No request for this file: the operation ends here.
      if (!isTerminating()) terminate();
      killOp();
      // True although nothing was sent: the operation is over, and false would make the caller go
      // on to another entry.
      return true;
    }
  }
  m_localPath = m_sourcePath;
  try {
    m_channel = new WinFileChannel(m_localPath.getString(), WinFile::kRead);
    m_channel->seek(static_cast<int64_t>(offset));
  } catch (const Exception& e) {
    closeChannel();
    notifyErrorFormat(L"Error: failed to upload '%s' %s (%s)", m_sourcePath.getString(), kindOfCursor(), e.getMessage());
    return false;
  }
  m_awaiting = Awaiting::kUploadStart;
  // An offset of 0 gives the same request whether the choice was to overwrite or to append to an
  // empty remote file.
  m_sender->sendUploadRequest(m_targetPath.getString(), offset == 0, offset);
  return true;
}

// For failures on the local side, where no reply will come to drive the next step, so it moves on
// itself.
void UploadOperation::itemFailed(const wchar_t* reason) {
  closeChannel();
  notifyErrorFormat(L"Error: failed to upload '%s' %s (%s)", m_sourcePath.getString(), kindOfCursor(), reason);
  gotoNext(true);
}

void UploadOperation::onUploadReply() {
  if (m_awaiting != Awaiting::kUploadStart) return onUnexpectedReply(L"upload");
  sendFileDataChunk();
}

void UploadOperation::onUploadDataReply() {
  if (m_awaiting != Awaiting::kData) return onUnexpectedReply(L"upload data");
  // A stop during a file takes effect here, between two chunks.
  if (isTerminating()) {
    closeChannel();
    gotoNext(true);
    return;
  }
  sendFileDataChunk();
}

void UploadOperation::sendFileDataChunk() {
  size_t got = 0;
  try {
    got = m_channel->read(m_piece.data(), m_piece.size());
  } catch (const EOFException&) {
    closeChannel();
    File source(m_localPath.getString());
    m_awaiting = Awaiting::kUploadEnd;
    m_sender->sendUploadEndRequest(static_cast<uint64_t>(source.lastModified()));
    return;
  } catch (const IOException& e) {
    itemFailed(e.getMessage());
    return;
  }
  m_awaiting = Awaiting::kData;
  m_sender->sendUploadDataRequest(static_cast<uint32_t>(got), m_piece.data());
  m_copiedBytes += got;
  if (m_copyListener) m_copyListener->onChunkCopied(m_copiedBytes, m_totalBytes);
}

void UploadOperation::onUploadEndReply() {
  if (m_awaiting != Awaiting::kUploadEnd) return onUnexpectedReply(L"upload end");
  closeChannel();
  m_localPath.setString(L"");
  gotoNext(true);
}

void UploadOperation::onLastRequestFailedReply() {
  if (m_awaiting == Awaiting::kNothing) return onUnexpectedReply(L"last request failed");
  StringStorage message;
  m_replyBuffer->getLastErrorMessage(&message);
  closeChannel();
  notifyErrorFormat(L"Error: failed to upload '%s' %s (%s)", m_sourcePath.getString(), kindOfCursor(), message.getString());
  m_awaiting = Awaiting::kNothing;
  // A refused listing does not stop the copy: the step that waited for it goes ahead. Any other
  // refusal, mkdir included, moves on with gotoNext(true), so the children of a folder that could
  // not be created are still tried.
  if (m_initial) {
    m_initial = false;
    processFile();
  } else if (m_descending) {
    m_descending = false;
    gotoNext(false);
  } else if (m_ascending) {
    m_ascending = false;
    gotoNext(false);
  } else {
    gotoNext(true);
  }
}

// Moves to child, sibling or parent; with fetchListing true, a change of folder first asks for
// that folder's listing and returns. For folder a holding x, then file b: a's listing is fetched
// and x uploaded, then the listing of the folder holding a is fetched, the cursor returns to a,
// and b follows.
void UploadOperation::gotoNext(bool fetchListing) {
  // A loop, not a recursion: a folder of many skipped files must not deepen the stack.
  for (;;) {
    m_awaiting = Awaiting::kNothing;
    if (!m_cursor) return;
    if (m_cursor->getChild()) {
      if (fetchListing) {
        m_descending = true;
        m_awaiting = Awaiting::kListing;
        m_sender->sendFileListRequest(m_targetPath.getString(), m_replyBuffer->isCompressionSupported());
        return;
      }
      changeFileToCopy(m_cursor->getChild());
    } else if (m_cursor->getNext()) {
      changeFileToCopy(m_cursor->getNext());
    } else {
      FileTreeNode* parent = m_cursor->getParent();
      if (!parent) {
        killOp();
        return;
      }
      if (fetchListing) {
        m_ascending = true;
        m_awaiting = Awaiting::kListing;
        // The folder that contains the parent: the target folder itself when the parent is a
        // top-level entry.
        StringStorage holder;
        FileTreeNode* grandParent = parent->getParent();
        if (grandParent) {
          getRemotePath(m_targetFolder.getString(), grandParent, &holder);
        } else {
          holder = m_targetFolder;
        }
        m_sender->sendFileListRequest(holder.getString(), m_replyBuffer->isCompressionSupported());
        return;
      }
      changeFileToCopy(parent);
      // Only after the cursor has left them, as it stood on one of these children. With them gone,
      // the next pass goes on to the folder's sibling instead of entering it again.
      parent->deleteChild();
      fetchListing = true;
      continue;
    }
    if (processOne()) return;
    // The entry was done at once (skipped or refused): on to the next, listing on the way.
    fetchListing = true;
  }
}
