/*
 * Plays a recorded RFB session from an FBS file as if its bytes came from a live stream.
 * openRecording walks the file once, notes in m_index where the blocks of each time start, and
 * leaves the first block in m_buffer. Reads take the bytes between m_position and m_valid and load
 * further blocks in file order when these run out. seek drops the buffered bytes and moves
 * m_nextBlockOffset. Reading and seeking rely on an openRecording that succeeded.
 */
#include "viewer/core/CZTPlayRfbInputGate.h"

#include <cstdarg>
#include <cstring>

#include "platform/base/byte_order.h"
#include "viewer/core/IOException.h"
#include "viewer/core/system_error_text.h"

namespace {

constexpr char kFileHeader[] = "FBS 001.000\n";
constexpr char kFormatPrefix[] = "FBS ";
// ServerInit without its name: size, pixel format and the name's length.
constexpr size_t kServerInitFixedSize = 2 + 2 + 16 + 4;
// Larger than any framebuffer update of a frame buffer the viewer can hold.
constexpr uint32_t kMaxBlockLength = 1024u * 1024 * 1024;
// Headers are read through a window of this size while indexing, so that a file of small blocks
// costs one read per window instead of two per block.
constexpr size_t kIndexWindowBytes = 64 * 1024;

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8. Widened first, so that a length near the
// 32-bit limit does not wrap to a small one.
uint64_t Padded(uint32_t length) { return (uint64_t(length) + 3) & ~uint64_t(3); }

const wchar_t kBlockReadError[] = L"读取文件异常";

}  // namespace

CZTPlayRfbInputGate::CZTPlayRfbInputGate(InputStream* stream) : RfbInputGate(stream) {}

CZTPlayRfbInputGate::~CZTPlayRfbInputGate() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

void CZTPlayRfbInputGate::setOpenError(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  m_openError.formatList(fmt, args);
  va_end(args);
}

bool CZTPlayRfbInputGate::openRecording(const StringStorage* path) {
  m_openError.setString(L"");
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  // Write sharing lets a recording open while another program still writes it. The length is taken
  // once below, so blocks added later are not played.
  m_file = CreateFileW(path->getString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    StringStorage reason;
    system_error_text::lookup(GetLastError(), 1024, &reason);
    setOpenError(L"Cannot open the recording \"%s\": %s", path->getString(), reason.getString());
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_file, &size) || size.QuadPart < 0) {
    setOpenError(L"Cannot read the recording \"%s\"", path->getString());
    return false;
  }
  m_fileLength = static_cast<uint64_t>(size.QuadPart);
  m_index.clear();
  m_valid = m_position = 0;
  try {
    // index sets its own message before it returns false; only a thrown error gets its message
    // here.
    if (!index()) return false;
  } catch (const Exception& e) {
    setOpenError(L"Cannot read the recording \"%s\": %s", path->getString(), e.getMessage());
    return false;
  }
  // Reported after indexing, because the total time is known only then.
  if (m_callback) m_callback->playbackOpened(m_totalTime, m_fileLength);
  return true;
}

bool CZTPlayRfbInputGate::index() {
  char header[kFileHeaderSize];
  if (!readAt(0, header, kFileHeaderSize) || std::memcmp(header, kFormatPrefix, 4) != 0) {
    setOpenError(L"The file is not an FBS recording");
    return false;
  }
  if (std::memcmp(header, kFileHeader, kFileHeaderSize) != 0) {
    StringStorage version;
    // Takes what follows "FBS " up to the newline for the message, with "?" for bytes outside
    // ASCII.
    for (size_t i = 4; i < kFileHeaderSize && header[i] != '\n'; ++i) {
      version.appendChar(static_cast<unsigned char>(header[i]) < 0x80 ? wchar_t(header[i]) : L'?');
    }
    setOpenError(L"The recording is of FBS version \"%s\"; only 001.000 can be played", version.getString());
    return false;
  }

  std::vector<uint8_t> window;
  uint64_t windowOffset = 0;
  // The window restarts at the wanted offset when the 4 bytes are not wholly inside it, so a block
  // larger than the window is skipped without being read.
  auto readHeader = [&](uint64_t offset, uint8_t* out) {
    if (offset < windowOffset || offset + 4 > windowOffset + window.size()) {
      uint64_t left = m_fileLength - offset;
      window.resize(left < kIndexWindowBytes ? static_cast<size_t>(left) : kIndexWindowBytes);
      windowOffset = offset;
      if (window.size() < 4 || !readAt(offset, window.data(), window.size())) {
        throw IOException(kBlockReadError);
      }
    }
    std::memcpy(out, window.data() + (offset - windowOffset), 4);
  };

  bool haveFirstBlock = false;
  uint64_t block = kFileHeaderSize;
  while (block < m_fileLength) {
    uint8_t field[4];
    // A block that does not fit in the file is the truncated end of a recording: the blocks
    // before it still play.
    if (m_fileLength - block < 8) break;
    readHeader(block, field);
    const uint32_t length = byte_order::LoadBe32(field);
    // A block is a 4-byte length, the padded data and a 4-byte time, hence padded + 8: a length of
    // 5 takes 16 bytes of the file.
    const uint64_t padded = Padded(length);
    // Compared with what is left of the file, so no sum of offsets can overflow.
    if (length > kMaxBlockLength || padded + 8 > m_fileLength - block) break;
    readHeader(block + 4 + padded, field);
    const uint32_t time = byte_order::LoadBe32(field);
    if (!haveFirstBlock) {
      // The first block must hold the prefix, which reads skip, and the fixed part of ServerInit.
      if (length < kInitPrefixSize + kServerInitFixedSize) {
        setOpenError(L"The first block of the recording is too short (%u bytes)", length);
        return false;
      }
      m_buffer.resize(static_cast<size_t>(padded));
      if (!readAt(block + 4, m_buffer.data(), m_buffer.size())) throw IOException(kBlockReadError);
      // The padding is in the buffer too, but past m_valid, so it is not handed out.
      m_valid = length;
      m_position = kInitPrefixSize;
      m_nextBlockOffset = block + padded + 8;
      m_currentBlockTime = time;
    }
    // The first block of each time: a seek to a time plays every block of that time, and the
    // start of the recording is its first update, not whichever update shares its millisecond.
    // The initialisation block is never a place to play from.
    if (haveFirstBlock) m_index.emplace(time, block);
    haveFirstBlock = true;
    // Each complete block overwrites this, which leaves the time of the last one.
    m_totalTime = time;
    block += padded + 8;
  }
  if (!haveFirstBlock) {
    setOpenError(L"The recording has no complete block");
    return false;
  }
  return true;
}

bool CZTPlayRfbInputGate::readAt(uint64_t offset, void* buffer, size_t size) {
  // Subtracting after the first test avoids the overflow that offset + size could have.
  if (offset > m_fileLength || size > m_fileLength - offset) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) return false;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // ReadFile counts in a DWORD, so larger sizes are read in pieces.
    DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    // Zero bytes mean the end of the file; going on would loop forever.
    if (!ReadFile(m_file, p, piece, &got, nullptr) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

void CZTPlayRfbInputGate::loadNextBlock() {
  if (m_file == INVALID_HANDLE_VALUE || m_nextBlockOffset >= m_fileLength) throw IOException(L"");
  const uint64_t block = m_nextBlockOffset;
  uint8_t field[4];
  // The length is checked again here, before the buffer grows by it.
  if (m_fileLength - block < 8 || !readAt(block, field, 4)) throw IOException(kBlockReadError);
  const uint32_t length = byte_order::LoadBe32(field);
  const uint64_t padded = Padded(length);
  if (length > kMaxBlockLength || padded + 8 > m_fileLength - block) throw IOException(kBlockReadError);
  // Moves the unread bytes to the front, so the new block follows them directly and a read can
  // span both.
  if (m_position > 0) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_position, m_valid - m_position);
    m_valid -= m_position;
    m_position = 0;
  }
  m_buffer.resize(m_valid + static_cast<size_t>(padded));
  if (!readAt(block + 4, m_buffer.data() + m_valid, static_cast<size_t>(padded)) ||
      !readAt(block + 4 + padded, field, 4)) {
    throw IOException(kBlockReadError);
  }
  // Counted only after both reads worked: a failed load leaves m_valid and m_nextBlockOffset
  // alone, and the next call tries the same block. Only length is added, so the next block
  // overwrites the padding.
  m_valid += length;
  m_currentBlockTime = byte_order::LoadBe32(field);
  m_nextBlockOffset = block + padded + 8;
  if (m_callback) m_callback->blockLoaded(m_currentBlockTime, m_nextBlockOffset);
}

// Never returns a short count: it delivers all bytes or throws.
size_t CZTPlayRfbInputGate::read(void* buffer, size_t size) {
  readFully(buffer, size);
  return size;
}

void CZTPlayRfbInputGate::readFully(void* buffer, size_t size) {
  while (m_valid - m_position < size) loadNextBlock();
  std::memcpy(buffer, m_buffer.data() + m_position, size);
  m_position += size;
  // Compacts only when fewer bytes remain than were consumed, so the cost of moving stays below
  // that of the reading done.
  if (m_position >= kCompactAfterBytes && m_valid - m_position < m_position) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_position, m_valid - m_position);
    m_valid -= m_position;
    m_position = 0;
  }
}

// Goes to the first indexed time at or after ms, and to the last one when ms is negative. With
// times 100 and 250, 120 leads to 250, while 300 changes nothing.
void CZTPlayRfbInputGate::seek(int64_t ms) {
  if (m_index.empty()) return;
  auto entry = m_index.end();
  if (ms < 0) {
    entry = std::prev(m_index.end());
  } else if (ms <= UINT32_MAX) {
    entry = m_index.lower_bound(static_cast<uint32_t>(ms));
  }
  if (entry == m_index.end()) return;
  m_currentBlockTime = entry->first;
  m_nextBlockOffset = entry->second;
  // Bytes of the old place must not precede the new block; the next read finds the buffer empty
  // and loads from m_nextBlockOffset.
  m_valid = 0;
  m_position = 0;
}
