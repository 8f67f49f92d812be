/*
 * Takes reply bodies off the connection in the field order of the wire and stores what the
 * operations will ask for. Listings and downloaded pieces go through readPayload(), which checks
 * the announced sizes, reads the block and inflates it if needed; the other bodies it reads are a
 * few plain fields. One inflater serves both kinds, so its state carries over from block to block,
 * and losing one compressed block costs all later ones. An injected failure takes the place of a
 * body in the next failure reply.
 */
#include "viewer/ui/FileTransferReplyBuffer.h"

#include <algorithm>

#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/DataInputStream.h"
#include "viewer/core/IOException.h"
#include "viewer/core/OperationNotSupportedException.h"
#include "viewer/core/ZLibException.h"

namespace {

constexpr size_t kSkipPieceBytes = 64 * 1024;

}  // namespace

FileTransferReplyBuffer::FileTransferReplyBuffer(RfbInputGate* input, LogWriter* log)
    : m_input(input), m_log(log), m_inflater(L"file-transfer") {}

FileTransferReplyBuffer::~FileTransferReplyBuffer() {}

// Reads into a scratch piece and forgets it, so dropping a block takes at most 64 KiB of memory:
// 150000 bytes go as 65536, 65536 and 18928. Zero bytes read nothing.
void FileTransferReplyBuffer::skip(uint64_t bytes) {
  std::vector<char> piece(static_cast<size_t>(std::min<uint64_t>(bytes, kSkipPieceBytes)));
  while (bytes > 0) {
    size_t now = static_cast<size_t>(std::min<uint64_t>(bytes, piece.size()));
    m_input->readFully(piece.data(), now);
    bytes -= now;
  }
}

void FileTransferReplyBuffer::readPayload(const wchar_t* what, uint32_t limit, std::vector<char>& out,
                                          uint32_t* compressedSize, bool* compressed) {
  uint8_t flag = m_input->readUInt8();
  uint32_t k = m_input->readUInt32();
  uint32_t n = m_input->readUInt32();
  *compressedSize = k;
  *compressed = flag != 0;
  StringStorage text;
  // Dividing k avoids the overflow that multiplying the limit could bring. With a limit of
  // 1048576, a k of 2097153 still halves to 1048576 and goes on to the next check, while 2097154
  // throws here with its body unread.
  if (k / kSkippableLimits > limit) {
    m_log->logError(L"File transfer: a reply block of %u bytes is announced; the connection cannot be followed\n", k);
    text.format(L"Error in protocol: %s announces a block of %u bytes", what, k);
    throw Exception(text.getString());
  }
  // Compressed data that does not shrink grows a little, so a limit of 1048576 allows k up to
  // 1048576 + 10485 + 1024 = 1060085. Uncompressed, both sizes must be equal, which holds k to the
  // plain limit too.
  bool fits = n <= limit && k <= limit + limit / 100 + 1024 && (flag != 0 || k == n);
  if (!fits || (flag != 0 && m_inflaterLost)) {
    m_log->logError(L"File transfer: a reply block of %u bytes (%u unpacked) is refused\n", k, n);
    // The body is consumed before the throw, or the next message would be read from the middle of
    // this block.
    skip(k);
    // The inflater never saw these bytes, and later blocks of the stream may refer back to them.
    if (flag != 0) m_inflaterLost = true;
    text.format(fits ? L"%s is compressed after the compressed data could no longer be followed"
                     : L"%s is larger than it may be",
                what);
    throw MalformedReplyException(text.getString());
  }
  std::vector<char> bytes(k);
  if (k > 0) m_input->readFully(bytes.data(), k);
  if (flag == 0) {
    out.swap(bytes);
    return;
  }
  m_inflater.setUnpackedSize(n);
  m_inflater.setInput(bytes.data(), bytes.size());
  try {
    m_inflater.inflate();
  } catch (const ZLibException& e) {
    // The stream's state is unknown from here on: later compressed blocks are refused.
    m_inflaterLost = true;
    m_log->logError(L"File transfer: a compressed block cannot be inflated: %s\n", e.getMessage());
    text.format(L"%s cannot be inflated: %s", what, e.getMessage());
    throw MalformedReplyException(text.getString());
  }
  // The copy below takes n bytes from the output, so a shorter one must not reach it.
  if (m_inflater.getOutputSize() != n) {
    m_log->logError(L"File transfer: a compressed block gave %u bytes, not %u\n",
                    static_cast<unsigned>(m_inflater.getOutputSize()), n);
    text.format(L"%s unpacks to %u bytes where %u were announced", what,
                static_cast<unsigned>(m_inflater.getOutputSize()), n);
    throw MalformedReplyException(text.getString());
  }
  out.assign(m_inflater.getOutput(), m_inflater.getOutput() + n);
}

void FileTransferReplyBuffer::onCompressionSupportReply() {
  m_compressionSupported = m_input->readUInt8() == 1;
  m_log->logInfo(L"Received compression support reply: %s\n", m_compressionSupported ? L"supported" : L"not supported");
}

void FileTransferReplyBuffer::onFileListReply() {
  std::vector<char> data;
  uint32_t k = 0;
  bool compressed = false;
  readPayload(L"the file list reply", kMaxListingBytes, data, &k, &compressed);
  ByteArrayInputStream bytes(data.data(), data.size());
  DataInputStream reader(&bytes);
  std::vector<FileInfo> files;
  try {
    uint32_t count = reader.readUInt32();
    // Checked before reserve(), so a short reply cannot claim memory for millions of entries. The
    // 4 bytes are the count itself: 48 bytes leave 44, room for two entries of at least 22, and a
    // count of 3 is refused.
    if (count > (data.size() - 4) / kMinEntryBytes) {
      m_log->logError(L"File transfer: a listing of %u entries in %u bytes is refused\n", count,
                      static_cast<unsigned>(data.size()));
      throw MalformedReplyException(L"the file list reply announces more entries than it holds");
    }
    files.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t size = reader.readUInt64();
      uint64_t time = reader.readUInt64();
      uint16_t flags = reader.readUInt16();
      StringStorage name;
      reader.readUtf8(&name);
      files.emplace_back(size, time, flags, name.getString());
    }
  } catch (const MalformedReplyException&) {
    // Caught ahead of its base class, whose handler would replace the precise message with the
    // general one.
    throw;
  } catch (const Exception& e) {
    m_log->logError(L"File transfer: a listing cannot be read: %s\n", e.getMessage());
    throw MalformedReplyException(L"the file list reply cannot be read");
  }
  // Swapped in only after the last entry was read, so a refused listing leaves the former m_files
  // whole.
  m_files.swap(files);
  m_log->logInfo(L"Received file list reply: \n\t files count = %d\n\t use compression = %d\n",
                 static_cast<int>(m_files.size()), compressed ? 1 : 0);
}

void FileTransferReplyBuffer::onMd5SumReply() { throw OperationNotSupportedException(L"Operation not supported"); }

void FileTransferReplyBuffer::onUploadReply() { m_log->logInfo(L"Received upload reply\n"); }

void FileTransferReplyBuffer::onUploadDataReply() { m_log->logInfo(L"Received upload data reply\n"); }

void FileTransferReplyBuffer::onUploadEndReply() { m_log->logInfo(L"Received upload end reply\n"); }

void FileTransferReplyBuffer::onDownloadReply() { m_log->logInfo(L"Received download reply\n"); }

void FileTransferReplyBuffer::onDownloadDataReply() {
  uint32_t k = 0;
  bool compressed = false;
  std::vector<char> data;
  // Emptied first, so that after a refused piece the buffer holds nothing rather than the piece
  // before.
  m_downloadData.clear();
  readPayload(L"the download data reply", kMaxPieceBytes, data, &k, &compressed);
  m_downloadData.swap(data);
  m_log->logInfo(L"Received download data reply:\n\tcompressed size: %d\n\tuncompressed size: %d\n\tuse compression: %d\n",
                 static_cast<int>(k), static_cast<int>(m_downloadData.size()), compressed ? 1 : 0);
}

void FileTransferReplyBuffer::onDownloadEndReply() {
  m_downloadFlags = m_input->readUInt8();
  m_downloadTime = m_input->readUInt64();
  m_log->logInfo(L"Received download end reply:\n\tfile flags: %d\n\tmodification time: %I64u\n",
                 static_cast<int>(m_downloadFlags), static_cast<unsigned long long>(m_downloadTime));
}

void FileTransferReplyBuffer::onMkdirReply() { m_log->logInfo(L"Received mkdir reply\n"); }

void FileTransferReplyBuffer::onRmReply() { m_log->logInfo(L"Received rm reply\n"); }

void FileTransferReplyBuffer::onRenameReply() { m_log->logInfo(L"Received rename reply\n"); }

void FileTransferReplyBuffer::onDirSizeReply() {
  m_dirSize = m_input->readUInt64();
  m_log->logInfo(L"Received dirsize reply\n");
}

void FileTransferReplyBuffer::setInjectedFailure(const wchar_t* message) {
  m_lastErrorMessage.setString(message);
  m_injected = true;
}

void FileTransferReplyBuffer::onLastRequestFailedReply() {
  // An injected failure has no body on the wire: reading one would take bytes of the next message.
  // Clearing the flag lets the following failure reply be read normally.
  if (m_injected) {
    m_injected = false;
  } else {
    m_input->readUtf8(&m_lastErrorMessage);
  }
  m_log->logInfo(L"Received last request failed reply:\n\terror message: %s\n", m_lastErrorMessage.getString());
}
