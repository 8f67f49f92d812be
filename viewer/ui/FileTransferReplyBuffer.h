// Reads the body of every file-transfer reply and keeps its data for the operations, which read
// it in their own handler of the same reply. Always the first handler of the list. Runs on the
// protocol thread.
//
// Sizes from the other side are checked before memory is taken: a block larger than the limits
// below, a compressed block that does not inflate to exactly its announced size, or a listing
// whose entry count cannot fit in its data, is read past and dropped, and raises
// MalformedReplyException once the whole body has been consumed, so the connection stays in step
// and the capability can fail the operation instead of the session. A block far beyond its limit
// is not read past (the view would wait for it): it ends the connection at once.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/Exception.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FileTransferEventHandler.h"
#include "viewer/core/Inflater.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/StringStorage.h"

class MalformedReplyException : public Exception {
 public:
  explicit MalformedReplyException(const wchar_t* message) : Exception(message) {}
};

class FileTransferReplyBuffer : public FileTransferEventHandler {
 public:
  // A listing's data; far above any folder a person keeps.
  static constexpr uint32_t kMaxListingBytes = 32u << 20;
  // A piece of a downloaded file; the client asks for 8192 bytes.
  static constexpr uint32_t kMaxPieceBytes = 1u << 20;
  // The smallest entry on the wire: size, time, flags and an empty name's count.
  static constexpr uint32_t kMinEntryBytes = 8 + 8 + 2 + 4;
  // Beyond this many times its limit a block is not read past.
  static constexpr uint32_t kSkippableLimits = 2;

  FileTransferReplyBuffer(RfbInputGate* input, LogWriter* log);
  ~FileTransferReplyBuffer() override;

  void onCompressionSupportReply() override;
  void onFileListReply() override;
  void onMd5SumReply() override;
  void onUploadReply() override;
  void onUploadDataReply() override;
  void onUploadEndReply() override;
  void onDownloadReply() override;
  void onDownloadDataReply() override;
  void onDownloadEndReply() override;
  void onMkdirReply() override;
  void onRmReply() override;
  void onRenameReply() override;
  void onDirSizeReply() override;
  void onLastRequestFailedReply() override;

  // The next "last request failed" dispatch reads nothing and carries this message: how a
  // malformed reply reaches the operation waiting for it.
  void setInjectedFailure(const wchar_t* message);

  // False once the connection's zlib stream was lost: compressed replies could not be read.
  bool isCompressionSupported() const { return m_compressionSupported && !m_inflaterLost; }
  uint32_t getFilesInfoCount() const { return static_cast<uint32_t>(m_files.size()); }
  const FileInfo* getFilesInfo() const { return m_files.data(); }
  const std::vector<char>& getDownloadBuffer() const { return m_downloadData; }
  uint32_t getDownloadBufferSize() const { return static_cast<uint32_t>(m_downloadData.size()); }
  uint8_t getDownloadFileFlags() const { return m_downloadFlags; }
  uint64_t getDownloadLastModified() const { return m_downloadTime; }
  uint64_t getDirSize() const { return m_dirSize; }
  void getLastErrorMessage(StringStorage* out) const { *out = m_lastErrorMessage; }

 private:
  // Reads one compressed block of `what` ("the file list reply") into out; throws
  // MalformedReplyException, after reading past it, when it breaks a limit or does not inflate
  // to its announced size.
  void readPayload(const wchar_t* what, uint32_t limit, std::vector<char>& out, uint32_t* compressedSize,
                   bool* compressed);
  void skip(uint64_t bytes);

  RfbInputGate* m_input;
  LogWriter* m_log;
  Inflater m_inflater;
  // Once a compressed block was dropped, the connection's zlib stream cannot be followed.
  bool m_inflaterLost = false;
  bool m_compressionSupported = false;
  std::vector<FileInfo> m_files;
  StringStorage m_lastErrorMessage;
  std::vector<char> m_downloadData;
  uint8_t m_downloadFlags = 0;
  uint64_t m_downloadTime = 0;
  uint64_t m_dirSize = 0;
  bool m_injected = false;
};
