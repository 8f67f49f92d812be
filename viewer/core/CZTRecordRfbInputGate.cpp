#include "viewer/core/CZTRecordRfbInputGate.h"

#include <cstring>

#include "viewer/core/AutoLock.h"
#include "viewer/core/Exception.h"
#include "viewer/core/system_error_text.h"

namespace {

// ServerInit as it follows the 16 fixed bytes: u16 width, u16 height, then the pixel format.
constexpr size_t kServerInitScreenSize = 2 + 2 + 16;
constexpr uint8_t kInitPrefix[CZTRecordRfbInputGate::kInitPrefixSize] = {'R', 'F', 'B', ' ', '0', '0', '3', '.',
                                                                         '0', '0', '8', '\n', 0,   0,   0,   1};

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v >> 16);
  PutU16(p + 2, v);
}

}  // namespace

CZTRecordRfbInputGate::CZTRecordRfbInputGate(InputStream* stream)
    : RfbInputGate(stream), m_captureBuffer(kInitPrefix, kInitPrefix + kInitPrefixSize) {}

// The engine writes each update's block when the update is whole; bytes still pending here belong
// to an update the session did not finish, and would only make the recording's end unreadable.
CZTRecordRfbInputGate::~CZTRecordRfbInputGate() { closeFile(); }

size_t CZTRecordRfbInputGate::read(void* buffer, size_t size) {
  size_t got = RfbInputGate::read(buffer, size);
  afterRead(buffer, got);
  return got;
}

void CZTRecordRfbInputGate::readFully(void* buffer, size_t size) {
  RfbInputGate::readFully(buffer, size);
  afterRead(buffer, size);
}

void CZTRecordRfbInputGate::afterRead(const void* bytes, size_t size) {
  if (m_capture) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    m_captureBuffer.insert(m_captureBuffer.end(), b, b + size);
  }
  // Pause and resume, like a start, wait for a message boundary: a block must never hold part of
  // an update, and the pending block is empty there.
  if (m_messageBoundary.load()) {
    if (m_startRequest.load()) {
      if (!isRecording()) openRecording();
      m_restartClock = true;
      m_startRequest = false;
    }
    if (m_pauseRequest.load()) {
      if (!m_paused) {
        m_pauseStartTick = now();
        m_paused = true;
      }
      m_pauseRequest = false;
    }
    if (m_resumeRequest.load()) {
      if (m_paused) {
        m_paused = false;
        m_totalPausedMs += now() - m_pauseStartTick;
      }
      m_resumeRequest = false;
    }
  }
  if (isRecording() && !m_paused && m_tee) appendToBlock(bytes, size);
}

void CZTRecordRfbInputGate::appendToBlock(const void* bytes, size_t size) {
  if (!isRecording() || m_paused || size == 0) return;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  m_block.insert(m_block.end(), b, b + size);
}

void CZTRecordRfbInputGate::appendZrleData(const void* inflated, size_t size) {
  if (!isRecording() || m_paused) return;
  try {
    if (!m_zrleStream) m_zrleStream = std::make_unique<Deflater>();
    m_zrleStream->setInput(static_cast<const char*>(inflated), size);
    m_zrleStream->deflate();
  } catch (const Exception& e) {
    fail(e.getMessage());
    return;
  }
  uint8_t length[4];
  PutU32(length, static_cast<uint32_t>(m_zrleStream->getOutputSize()));
  appendToBlock(length, 4);
  appendToBlock(m_zrleStream->getOutput(), m_zrleStream->getOutputSize());
}

void CZTRecordRfbInputGate::setScreenProperties(const Dimension& dimension, const PixelFormat& format) {
  m_haveScreen = true;
  m_screenDimension = dimension;
  m_screenFormat = format;
}

void CZTRecordRfbInputGate::requestStart(const StringStorage* path) {
  {
    AutoLock guard(&m_pathLock);
    m_path = *path;
  }
  m_startRequest = true;
}

std::vector<uint8_t> CZTRecordRfbInputGate::firstBlockData() const {
  std::vector<uint8_t> data = m_captureBuffer;
  if (!m_haveScreen || data.size() < kInitPrefixSize + kServerInitScreenSize) return data;
  uint8_t* screen = data.data() + kInitPrefixSize;
  PutU16(screen, static_cast<uint32_t>(m_screenDimension.width));
  PutU16(screen + 2, static_cast<uint32_t>(m_screenDimension.height));
  uint8_t* pf = screen + 4;
  pf[0] = static_cast<uint8_t>(m_screenFormat.bitsPerPixel);
  pf[1] = static_cast<uint8_t>(m_screenFormat.colorDepth);
  pf[2] = m_screenFormat.bigEndian ? 1 : 0;
  pf[3] = 1;
  PutU16(pf + 4, m_screenFormat.redMax);
  PutU16(pf + 6, m_screenFormat.greenMax);
  PutU16(pf + 8, m_screenFormat.blueMax);
  pf[10] = static_cast<uint8_t>(m_screenFormat.redShift);
  pf[11] = static_cast<uint8_t>(m_screenFormat.greenShift);
  pf[12] = static_cast<uint8_t>(m_screenFormat.blueShift);
  pf[13] = pf[14] = pf[15] = 0;
  return data;
}

void CZTRecordRfbInputGate::openRecording() {
  StringStorage path;
  {
    AutoLock guard(&m_pathLock);
    path = m_path;
  }
  m_file = CreateFileW(path.getString(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    fail(L"create");
    return;
  }
  if (m_block.capacity() < kReservedBlockBytes) m_block.reserve(kReservedBlockBytes);
  m_block.clear();
  m_startTick = now();
  m_totalPausedMs = 0;
  m_paused = false;
  m_fileLength = kFileHeaderSize;
  // Each recording has a ZRLE stream of its own, begun with its first ZRLE rectangle.
  m_zrleStream.reset();
  if (!writeFile(kFileHeader, kFileHeaderSize)) {
    fail(L"write");
    return;
  }
  std::vector<uint8_t> first = firstBlockData();
  m_block.assign(first.begin(), first.end());
  writeBlock(now() - m_startTick);
}

void CZTRecordRfbInputGate::flushBlock() {
  if (!isRecording() || m_paused || m_block.empty()) return;
  if (m_restartClock) {
    m_startTick = now();
    m_restartClock = false;
  }
  writeBlock(now() - m_totalPausedMs - m_startTick);
}

void CZTRecordRfbInputGate::writeBlock(uint32_t time) {
  const size_t length = m_block.size();
  const size_t padded = (length + 3) & ~size_t(3);
  if (length > UINT32_MAX - 3) {
    fail(L"write");
    return;
  }
  // One write per block: the length, the data with its fill and the time go out together.
  uint8_t header[4];
  PutU32(header, static_cast<uint32_t>(length));
  m_block.resize(padded + 4, 0);
  PutU32(m_block.data() + padded, time);
  bool written = writeFile(header, 4) && writeFile(m_block.data(), m_block.size());
  m_block.clear();
  if (!written) {
    fail(L"write");
    return;
  }
  m_fileLength += padded + 8;
  if (m_callback) m_callback->recordingProgress(time, m_fileLength);
}

bool CZTRecordRfbInputGate::writeFile(const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(m_file, p, piece, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

void CZTRecordRfbInputGate::fail(const wchar_t* what) {
  DWORD error = GetLastError();
  StringStorage path, reason, message;
  {
    AutoLock guard(&m_pathLock);
    path = m_path;
  }
  system_error_text::lookup(error, 1024, &reason);
  message.format(L"The recording \"%s\" failed (%s): %s", path.getString(), what, reason.getString());
  closeFile();
  if (m_callback) m_callback->recordingFailed(&message);
}

void CZTRecordRfbInputGate::close() {
  if (!isRecording()) return;
  flushBlock();
  closeFile();
}

void CZTRecordRfbInputGate::closeFile() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_block.clear();
  m_paused = false;
  m_zrleStream.reset();
}
