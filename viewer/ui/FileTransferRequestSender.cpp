/*
 * Turns each file-transfer request into one message on the output gate: the lock, a log line, the
 * message type, the fields in wire order, then a flush. Logging under the same lock keeps these
 * log lines in the order of the wire. The field order differs between messages and must stay as
 * the remote side reads it. A transfer is a sequence: its start request names the file and offset,
 * and the data and end requests after it carry neither.
 */
#include "viewer/ui/FileTransferRequestSender.h"

#include "viewer/core/AutoLock.h"
#include "viewer/ui/FileTransferMessages.h"

FileTransferRequestSender::FileTransferRequestSender(LogWriter* log, RfbOutputGate* output)
    : m_log(log), m_output(output) {}

FileTransferRequestSender::~FileTransferRequestSender() {}

void FileTransferRequestSender::sendFileListRequest(const wchar_t* path, bool useCompression) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending file list request with parameters:\n\tpath = %s\n\tuse compression = %d\n", path,
                 useCompression ? 1 : 0);
  m_output->writeUInt32(ft::kFileListRequest);
  // The compression flag goes before the path here, while the upload request has its overwrite
  // flag after the path.
  m_output->writeUInt8(useCompression ? 1 : 0);
  m_output->writeUtf8(path);
  // Without the flush the request could stay buffered while the operation waits for its reply.
  m_output->flush();
}

void FileTransferRequestSender::sendDownloadRequest(const wchar_t* path, uint64_t offset) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending download request with parameters:\n\tpath = %s\n\toffset = %I64u\n", path,
                 static_cast<unsigned long long>(offset));
  m_output->writeUInt32(ft::kDownloadStartRequest);
  m_output->writeUtf8(path);
  m_output->writeUInt64(offset);
  m_output->flush();
}

// Names no file or position, so it depends on an earlier sendDownloadRequest(). The size asked for
// is fixed at ft::kPieceBytes; it has to stay within FileTransferReplyBuffer::kMaxPieceBytes, or
// full pieces would be refused on arrival.
void FileTransferRequestSender::sendDownloadDataRequest(bool useCompression) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending download data request with parameters:\n\tsize = %u\n\tuse compression = %d\n",
                 ft::kPieceBytes, useCompression ? 1 : 0);
  m_output->writeUInt32(ft::kDownloadDataRequest);
  m_output->writeUInt8(useCompression ? 1 : 0);
  m_output->writeUInt32(ft::kPieceBytes);
  m_output->flush();
}

void FileTransferRequestSender::sendRmFileRequest(const wchar_t* path) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending rm file request with parameters:\n\tpath = %s\n", path);
  m_output->writeUInt32(ft::kRemoveRequest);
  m_output->writeUtf8(path);
  m_output->flush();
}

void FileTransferRequestSender::sendMkdirRequest(const wchar_t* path) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending mkdir request with parameters:\n\tpath = %s\n", path);
  m_output->writeUInt32(ft::kMkdirRequest);
  m_output->writeUtf8(path);
  m_output->flush();
}

void FileTransferRequestSender::sendRenameFileRequest(const wchar_t* oldPath, const wchar_t* newPath) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending rename file request with parameters:\n\told path = %s\n\tnew path = %s\n", oldPath,
                 newPath);
  m_output->writeUInt32(ft::kMoveRequest);
  // Nothing marks the two paths on the wire: their order alone tells the old name from the new
  // one.
  m_output->writeUtf8(oldPath);
  m_output->writeUtf8(newPath);
  m_output->flush();
}

void FileTransferRequestSender::sendUploadRequest(const wchar_t* path, bool overwrite, uint64_t offset) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending upload request with parameters:\n\tpath = %s\n\toverwrite flag = %d\n\toffset = %I64u\n",
                 path, overwrite ? 1 : 0, static_cast<unsigned long long>(offset));
  m_output->writeUInt32(ft::kUploadStartRequest);
  m_output->writeUtf8(path);
  m_output->writeUInt8(overwrite ? 1 : 0);
  m_output->writeUInt64(offset);
  m_output->flush();
}

void FileTransferRequestSender::sendUploadDataRequest(uint32_t size, const void* data) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending upload data request with parameters:\n\tsize = %u\n\tuse compression = 0\n", size);
  m_output->writeUInt32(ft::kUploadDataRequest);
  // The block layout is the one FileTransferReplyBuffer::readPayload() reads: flag, packed size,
  // unpacked size, bytes. Uploads go uncompressed, so the flag is 0 and the sizes are equal: 100
  // bytes are sent as 0, 100, 100 and the data.
  m_output->writeUInt8(0);
  m_output->writeUInt32(size);
  m_output->writeUInt32(size);
  m_output->writeFully(data, size);
  m_output->flush();
}

void FileTransferRequestSender::sendUploadEndRequest(uint64_t modificationTime) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending upload end request with parameters:\n\tflags = 0\n\tmodification time = %I64u\n",
                 static_cast<unsigned long long>(modificationTime));
  m_output->writeUInt32(ft::kUploadEndRequest);
  // The flags take 16 bits here, while the download end reply brings 8; a narrower write would
  // shift the time that follows.
  m_output->writeUInt16(0);
  m_output->writeUInt64(modificationTime);
  m_output->flush();
}

void FileTransferRequestSender::sendFolderSizeRequest(const wchar_t* path) {
  AutoLock guard(m_output);
  m_log->logInfo(L"Sending get folder size request with parameters:\n\tpath = %s\n", path);
  m_output->writeUInt32(ft::kDirSizeRequest);
  m_output->writeUtf8(path);
  m_output->flush();
}
