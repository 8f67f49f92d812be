// Copies entries of a remote folder into a local folder, one piece of 8192 bytes per request.
// A new or overwritten file is written beside its target as "<name>.part" and takes the target's
// place only when its last piece has arrived and its bytes are as many as the listing announced,
// so a failed, cancelled or short download leaves the old file; an appended (resumed) file grows
// in place and is cut back to where it began when the download fails.
#pragma once

#include <cstdint>

#include "viewer/core/File.h"
#include "viewer/core/WinFileChannel.h"
#include "viewer/ui/CopyOperation.h"

class DownloadOperation : public CopyOperation {
 public:
  DownloadOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* localFolder,
                    const wchar_t* remoteFolder);
  ~DownloadOperation() override;

  void start() override;
  void onFileListReply() override;
  void onDownloadReply() override;
  void onDownloadDataReply() override;
  void onDownloadEndReply() override;
  void onDirSizeReply() override;
  void onLastRequestFailedReply() override;

 protected:
  void abandon() override;

 private:
  enum class Awaiting { kNothing, kDirSizes, kListing, kDownloadStart, kData };

  void processFile();
  // One entry: true when the walk was handed on (a request sent, or the operation ended), false
  // when the entry is done at once and the walk goes on with the next.
  bool processOne();
  // Each returns as processOne does.
  bool createLocalFolder();
  bool downloadFile();
  void gotoNext();
  void fileFailed(const wchar_t* reason);
  // The size the listing announced for the file at the cursor.
  uint64_t announcedBytes() const { return m_cursor->getFileInfo()->getSize(); }
  // Closes the channel; drops the file written aside unless it was put in place.
  void closeFile(bool keepAside);
  // A failed file: the file written aside goes, a resumed one is cut back to where it began.
  void dropPartialFile();

  File* m_file = nullptr;
  WinFileChannel* m_channel = nullptr;
  uint64_t m_initialOffset = 0;
  uint64_t m_fileBytes = 0;  // of the file at the cursor, its resumed part included
  unsigned m_awaitedDirSizes = 0;
  Awaiting m_awaiting = Awaiting::kNothing;
  StringStorage m_asidePath;  // empty when writing in place
};
