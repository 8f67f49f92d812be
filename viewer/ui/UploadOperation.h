// Copies entries of a local folder into a remote folder, one piece of at most 8192 bytes per
// request. Before it enters or leaves a remote folder it lists that folder, and compares each
// local name with the listing, without regard to letter case as the customer's file system does.
// A linked local folder is not entered.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/WinFileChannel.h"
#include "viewer/ui/CopyOperation.h"

class UploadOperation : public CopyOperation {
 public:
  UploadOperation(LogWriter* log, const FileInfo* files, uint32_t count, const wchar_t* localFolder,
                  const wchar_t* remoteFolder);
  ~UploadOperation() override;

  void start() override;
  void onFileListReply() override;
  void onUploadReply() override;
  void onUploadDataReply() override;
  void onUploadEndReply() override;
  void onMkdirReply() override;
  void onLastRequestFailedReply() override;

 protected:
  void abandon() override;

 private:
  enum class Awaiting { kNothing, kListing, kMkdir, kUploadStart, kData, kUploadEnd };

  void processFile();
  // One entry: true when the walk was handed on (a request sent, or the operation ended), false
  // when the entry is done at once and the walk goes on with the next.
  bool processOne();
  void uploadFolder();
  // As processOne.
  bool uploadFile();
  void sendFileDataChunk();
  void gotoNext(bool fetchListing);
  void closeChannel();
  void itemFailed(const wchar_t* reason);

  StringStorage m_localPath;
  WinFileChannel* m_channel = nullptr;
  std::vector<FileInfo> m_remoteListing;
  bool m_descending = false;
  bool m_ascending = false;
  bool m_initial = true;
  Awaiting m_awaiting = Awaiting::kNothing;
  std::vector<char> m_piece;
};
