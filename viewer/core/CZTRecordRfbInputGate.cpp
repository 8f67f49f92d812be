#include "viewer/core/CZTRecordRfbInputGate.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/base/byte_order.h"
#include "viewer/core/AutoLock.h"
#include "viewer/core/Exception.h"
#include "viewer/core/StreamCopy.h"
#include "viewer/core/system_error_text.h"

namespace {

// ServerInit as it follows the 16 fixed bytes: u16 width, u16 height, then the pixel format.
constexpr size_t kServerInitScreenSize = 2 + 2 + 16;
constexpr uint8_t kInitPrefix[CZTRecordRfbInputGate::kInitPrefixSize] = {'R', 'F', 'B', ' ', '0', '0', '3', '.',
                                                                         '0', '0', '8', '\n', 0,   0,   0,   1};
constexpr size_t kMaxCompressWorkers = 8;
constexpr size_t kSpareBuffers = 8;
// Inflate buffers the workers keep ready for the decoder.
constexpr size_t kReadyInflateBuffers = 4;
// Recorded Tight and ZRLE data is compressed at zlib's fastest level: the file grows a little (see
// the README) and the recording costs the viewer's cores far less. While the recording is behind,
// it is stored: a copy, with five bytes of framing per 64 KB.
constexpr int kCompressionLevel = Z_BEST_SPEED;
constexpr int kBehindLevel = Z_NO_COMPRESSION;
constexpr size_t kAssembleBelowBytes = 64 * 1024;
constexpr size_t kWritePiece = 256 * 1024;
// The disk space reserved ahead of the writes.
constexpr uint64_t kReserveStep = 64 * 1024 * 1024;
// The most a Tight length (three bytes of seven, seven and eight bits) can say. A rectangle larger
// than that stored (one of 1920x1080 is) is compressed even while the recording is behind.
constexpr size_t kMaxTightLength = 0x3FFFFF;
// Compression gives way to the viewer's threads after each piece of this size (a quarter of a
// millisecond at the fastest level): a thread at the lowest priority still keeps a core it runs on
// until the next tick, unless it yields.
constexpr size_t kCompressPiece = 64 * 1024;

// The protocol thread reads a large teed read in pieces of this size, so that the copier can copy
// one while the next is read; the last ones in the copier's own pieces, so that little is left to
// copy when the read is done.
constexpr size_t kTeeReadPiece = 256 * 1024;
// How long a side of a tee job waits for the other before it sleeps: from memory or a fast link a
// piece is read or copied in some tens of microseconds, less than a sleep and a wake-up take. It
// spins briefly, then gives its core to whatever else waits for it (when cores are short, that may
// be the very thread it waits for), then sleeps: on a slow link the pieces come milliseconds apart,
// and a wake-up each costs less than waiting awake.
constexpr int kTeeSpins = 256;
constexpr int kTeeYields = 100;
// How long the copier stays awake for the next large read after one is done.
constexpr int kTeeLingerYields = 1000;

uint64_t SteadyNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Waits until value differs from seen, or the caller's own condition `ready` holds.
template <typename T, typename Ready>
T WaitForChange(std::atomic<T>& value, T seen, Ready ready) {
  T now = seen;
  for (int i = 0; i < kTeeSpins + kTeeYields; ++i) {
    now = value.load(std::memory_order_acquire);
    if (now != seen || ready(now)) return now;
#if defined(__x86_64__) || defined(__i386__)
    if (i < kTeeSpins) {
      _mm_pause();
      continue;
    }
#endif
    std::this_thread::yield();
  }
  while ((now = value.load(std::memory_order_acquire)) == seen && !ready(now)) value.wait(seen, std::memory_order_acquire);
  return now;
}

void AppendCompactLength(std::vector<uint8_t>* out, size_t n) {
  out->push_back(static_cast<uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
  if (n > 0x7F) out->push_back(static_cast<uint8_t>(((n >> 7) & 0x7F) | (n > 0x3FFF ? 0x80 : 0)));
  if (n > 0x3FFF) out->push_back(static_cast<uint8_t>(n >> 14));
}

}  // namespace

// One block on its way to the file: bytes as read, and inflated data still to be compressed.
struct CZTRecordRfbInputGate::Block {
  enum Kind { kRaw, kTight, kZrle };
  struct Segment {
    Kind kind;
    std::vector<uint8_t> bytes;
    size_t used = 0;  // of a Tight segment's bytes, or of `large`: the buffer may be larger
    LargeBuffer large;  // the bytes of one large read, in place of `bytes`

    const uint8_t* data() const { return large.data ? large.data.get() : bytes.data(); }
    size_t size() const { return large.data || kind == kTight ? used : bytes.size(); }
  };
  std::vector<Segment> segments;
  // Inflate buffers of its Tight segments once compressed, on their way back to the decoder.
  std::vector<std::vector<uint8_t>> inflateBuffers;
  size_t inputBytes = 0;
  uint32_t time = 0;
  bool claimed = false;     // a worker compresses its Tight data
  bool compressed = false;  // its Tight data is compressed
  uint32_t teeJob = 0;      // the copier's job that fills its last large segment, if any

  bool empty() const { return inputBytes == 0; }
  // spare: buffers to take before allocating.
  void add(Kind kind, const void* bytes, size_t size, std::vector<std::vector<uint8_t>>* spare) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    if (kind != kRaw || segments.empty() || segments.back().kind != kRaw || segments.back().large.data) {
      segments.push_back(Segment{kind, {}, 0, {}});
      if (!spare->empty()) {
        segments.back().bytes.swap(spare->back());
        spare->pop_back();
      }
    }
    segments.back().bytes.insert(segments.back().bytes.end(), b, b + size);
    if (kind == kTight) segments.back().used = segments.back().bytes.size();
    inputBytes += size;
  }
  // Takes the buffer the copier copied a large read into.
  void take(LargeBuffer* buffer, size_t size) {
    segments.push_back(Segment{kRaw, {}, size, {}});
    segments.back().large = std::move(*buffer);
    inputBytes += size;
  }
  // Takes the buffer of a Tight rectangle's data as it is.
  void take(std::vector<uint8_t>* buffer, size_t size) {
    segments.push_back(Segment{kTight, {}, size, {}});
    segments.back().bytes.swap(*buffer);
    inputBytes += size;
  }
};

CZTRecordRfbInputGate::CZTRecordRfbInputGate(InputStream* stream)
    : RfbInputGate(stream), m_captureBuffer(kInitPrefix, kInitPrefix + kInitPrefixSize) {}

// The engine hands over each update's block when the update is whole; bytes still pending here
// belong to an update the session did not finish, and would only make the recording's end
// unreadable.
CZTRecordRfbInputGate::~CZTRecordRfbInputGate() {
  finishKeptRead();
  m_pending.reset();
  closeFile();
}

size_t CZTRecordRfbInputGate::read(void* buffer, size_t size) {
  size_t got = RfbInputGate::read(buffer, size);
  afterRead(buffer, got);
  return got;
}

bool CZTRecordRfbInputGate::teesOffThread(size_t size) const {
  // A message boundary, the captured start and requests are all small reads: a large one only tees.
  return size >= kOffThreadTeeBytes && size <= std::numeric_limits<uint32_t>::max() && !m_capture &&
         !m_messageBoundary.load() && isTeeing() && m_copier.joinable();
}

void CZTRecordRfbInputGate::readFully(void* buffer, size_t size) {
  if (teesOffThread(size)) {
    readFullyTeedOffThread(static_cast<uint8_t*>(buffer), size, false);
    return;
  }
  RfbInputGate::readFully(buffer, size);
  afterRead(buffer, size);
}

void CZTRecordRfbInputGate::readFullyKept(void* buffer, size_t size) {
  if (teesOffThread(size)) {
    readFullyTeedOffThread(static_cast<uint8_t*>(buffer), size, true);
    return;
  }
  RfbInputGate::readFully(buffer, size);
  afterRead(buffer, size);
}

void CZTRecordRfbInputGate::finishKeptRead() {
  if (!m_keptJobOpen) return;
  m_keptJobOpen = false;
  const uint32_t pieces = m_teePieces.load(std::memory_order_relaxed);
  copyTeePieces(m_teeJob, true);
  uint32_t done = m_teeDone.load(std::memory_order_acquire);
  if (done >= pieces) return;
  const uint64_t start = SteadyNs();
  while (done < pieces) done = WaitForChange(m_teeDone, done, [&](uint32_t d) { return d >= pieces; });
  countThreadWait(start);
}

void CZTRecordRfbInputGate::readFullyTeedOffThread(uint8_t* buffer, size_t size, bool kept) {
  // One job at a time: the last kept read's copy ends before this one's begins.
  finishKeptRead();
  // A kept read is read whole, as without a recording, and copied afterwards: its copy need not
  // keep pace with the reading. A read that fails leaves nothing of itself in the block.
  if (kept) RfbInputGate::readFully(buffer, size);
  // The block's buffer for these bytes: a kept one large enough, or a new one, left uninitialised
  // (its pages are first touched by the copy).
  LargeBuffer target;
  std::vector<LargeBuffer>& share = m_largeSpares.share;
  for (auto it = share.begin(); it != share.end(); ++it) {
    if (it->capacity < size) continue;
    target = std::move(*it);
    share.erase(it);
    m_largeSpares.tookFromShare(target.capacity);
    break;
  }
  if (!target.data) {
    target.data.reset(new uint8_t[size]);
    target.capacity = size;
  }
  const uint32_t pieces = static_cast<uint32_t>((size + kTeePiece - 1) / kTeePiece);
  m_teeSource.store(buffer, std::memory_order_relaxed);
  m_teeTarget.store(target.data.get(), std::memory_order_relaxed);
  m_teeSize.store(size, std::memory_order_relaxed);
  m_teePieces.store(pieces, std::memory_order_relaxed);
  m_teeRead.store(kept ? static_cast<uint32_t>(size) : 0, std::memory_order_relaxed);
  m_teeDone.store(0, std::memory_order_relaxed);
  const uint32_t job = ++m_teeJob;
  m_teeClaim.store(uint64_t(job) << 32, std::memory_order_release);
  {
    std::unique_lock<std::mutex> guard = lockCounted(m_teeLock);
    m_teeStartedJob = job;
  }
  m_teeStarted.notify_one();

  auto waitForTheCopier = [&] {
    uint32_t done = m_teeDone.load(std::memory_order_acquire);
    if (done >= pieces) return;
    const uint64_t start = SteadyNs();
    while (done < pieces) done = WaitForChange(m_teeDone, done, [&](uint32_t d) { return d >= pieces; });
    countThreadWait(start);
  };
  if (kept) {
    // The copier copies from the caller's buffer, which stays as it is until the caller releases
    // it; the writer waits for the job before it writes the block.
    pending().take(&target, size);
    m_pending->teeJob = job;
    m_keptJobOpen = true;
    return;
  }
  try {
    for (size_t at = 0; at < size;) {
      const size_t piece = std::min(size - at, size - at > 2 * kTeeReadPiece ? kTeeReadPiece : kTeePiece);
      RfbInputGate::readFully(buffer + at, piece);
      at += piece;
      m_teeRead.store(static_cast<uint32_t>(at), std::memory_order_release);
      m_teeRead.notify_one();
    }
  } catch (...) {
    // The update is lost with the read: its pieces are dropped, and the copier, which may wait for
    // bytes that never come, finds nothing left to claim.
    copyTeePieces(job, false);
    m_teeRead.store(static_cast<uint32_t>(size), std::memory_order_release);
    m_teeRead.notify_one();
    waitForTheCopier();
    throw;
  }
  // What the copier has not claimed yet is copied here: the read returns with every byte in the block.
  copyTeePieces(job, true);
  waitForTheCopier();
  pending().take(&target, size);
}

void CZTRecordRfbInputGate::copyTeePieces(uint32_t job, bool copy) {
  for (;;) {
    uint64_t claim = m_teeClaim.load(std::memory_order_acquire);
    // Another job: this one's pieces are all done.
    if (static_cast<uint32_t>(claim >> 32) != job) return;
    const uint32_t next = static_cast<uint32_t>(claim);
    if (next >= m_teePieces.load(std::memory_order_relaxed)) return;
    const size_t begin = size_t(next) * kTeePiece;
    const size_t end = std::min(m_teeSize.load(std::memory_order_relaxed), begin + kTeePiece);
    if (copy) {
      const uint32_t read = m_teeRead.load(std::memory_order_acquire);
      if (read < end) {
        WaitForChange(m_teeRead, read, [&](uint32_t r) { return r >= end; });
        continue;
      }
    }
    if (!m_teeClaim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
    if (copy) {
      streamcopy::Copy(m_teeTarget.load(std::memory_order_relaxed) + begin,
                       m_teeSource.load(std::memory_order_relaxed) + begin, end - begin);
    }
    // Acquire as well: whoever counts the last piece tells the writer the job is complete, and the
    // pieces the other thread copied must be seen to happen before that.
    const uint32_t done = m_teeDone.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_teeDone.notify_one();
    if (done == m_teePieces.load(std::memory_order_relaxed)) {
      m_teeCompletedJob.store(job, std::memory_order_release);
      m_teeCompletedJob.notify_all();
    }
  }
}

void CZTRecordRfbInputGate::teeWork() {
  uint32_t seen = 0;
  std::unique_lock<std::mutex> guard(m_teeLock);
  for (;;) {
    m_teeStarted.wait(guard, [&] { return m_stopTee || m_teeStartedJob != seen; });
    if (m_stopTee) return;
    seen = m_teeStartedJob;
    guard.unlock();
    copyTeePieces(seen, true);
    // Full-screen updates come one after the other: awake, the copier takes the next one's first
    // piece at once, where a wake-up would leave the protocol thread a few pieces ahead and
    // copying them itself at the end.
    for (int i = 0; i < kTeeLingerYields; ++i) {
      const uint32_t job = static_cast<uint32_t>(m_teeClaim.load(std::memory_order_acquire) >> 32);
      if (job != seen) {
        seen = job;
        copyTeePieces(seen, true);
        i = 0;
        continue;
      }
      std::this_thread::yield();
    }
    guard.lock();
  }
}

void CZTRecordRfbInputGate::afterRead(const void* bytes, size_t size) {
  if (m_capture) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    m_captureBuffer.insert(m_captureBuffer.end(), b, b + size);
  }
  // Pause and resume, like a start, wait for a message boundary: a block must never hold part of
  // an update, and the pending block is empty there.
  if (m_messageBoundary.load()) {
    failIfTheWriterFailed();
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

CZTRecordRfbInputGate::Block& CZTRecordRfbInputGate::pending() {
  if (!m_pending) m_pending = std::make_unique<Block>();
  return *m_pending;
}

void CZTRecordRfbInputGate::appendToBlock(const void* bytes, size_t size) {
  if (!isRecording() || m_paused || size == 0) return;
  pending().add(Block::kRaw, bytes, size, &m_spare);
}

void CZTRecordRfbInputGate::appendTightData(const void* inflated, size_t size) {
  if (!isRecording() || m_paused) return;
  pending().add(Block::kTight, inflated, size, &m_spare);
}

void CZTRecordRfbInputGate::takeTightData(std::vector<uint8_t>* inflated, size_t size) {
  if (!isRecording() || m_paused) return;
  if (inflated->size() < size) return;
  pending().take(inflated, size);
  std::vector<std::vector<uint8_t>>& share = m_inflateSpares.share;
  if (share.empty()) {
    // The buffers the workers made and the writer handed back since the last update.
    std::unique_lock<std::mutex> guard = lockCounted(m_queueLock);
    m_inflateSpares.takeHandedBack();
  }
  if (!share.empty()) {
    inflated->swap(share.back());
    share.pop_back();
    m_inflateSpares.tookFromShare(inflated->capacity());
  }
}

void CZTRecordRfbInputGate::appendZrleData(const void* inflated, size_t size) {
  if (!isRecording() || m_paused) return;
  pending().add(Block::kZrle, inflated, size, &m_spare);
}

size_t CZTRecordRfbInputGate::bytesHeld() const {
  return m_queuedBytes + m_inflateSpares.bytes() + m_largeSpares.bytes();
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
  // A start on an open, paused recording goes on recording from the next update.
  m_paused = false;
  m_startRequest = true;
}

std::vector<uint8_t> CZTRecordRfbInputGate::firstBlockData() const {
  std::vector<uint8_t> data = m_captureBuffer;
  if (!m_haveScreen || data.size() < kInitPrefixSize + kServerInitScreenSize) return data;
  uint8_t* screen = data.data() + kInitPrefixSize;
  byte_order::StoreBe16(screen, static_cast<uint32_t>(m_screenDimension.width));
  byte_order::StoreBe16(screen + 2, static_cast<uint32_t>(m_screenDimension.height));
  uint8_t* pf = screen + 4;
  pf[0] = static_cast<uint8_t>(m_screenFormat.bitsPerPixel);
  pf[1] = static_cast<uint8_t>(m_screenFormat.colorDepth);
  pf[2] = m_screenFormat.bigEndian ? 1 : 0;
  pf[3] = 1;
  byte_order::StoreBe16(pf + 4, m_screenFormat.redMax);
  byte_order::StoreBe16(pf + 6, m_screenFormat.greenMax);
  byte_order::StoreBe16(pf + 8, m_screenFormat.blueMax);
  pf[10] = static_cast<uint8_t>(m_screenFormat.redShift);
  pf[11] = static_cast<uint8_t>(m_screenFormat.greenShift);
  pf[12] = static_cast<uint8_t>(m_screenFormat.blueShift);
  pf[13] = pf[14] = pf[15] = 0;
  return data;
}

CZTRecordRfbInputGate::Waits CZTRecordRfbInputGate::getWaits() const {
  Waits waits;
  waits.queueFull = m_queueFullWaits.load(std::memory_order_relaxed);
  waits.queueFullNs = m_queueFullWaitNs.load(std::memory_order_relaxed);
  waits.threads = m_threadWaits.load(std::memory_order_relaxed);
  waits.threadsNs = m_threadWaitNs.load(std::memory_order_relaxed);
  return waits;
}

std::unique_lock<std::mutex> CZTRecordRfbInputGate::lockCounted(std::mutex& lock) {
  std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
  if (guard.owns_lock()) return guard;
  const uint64_t start = SteadyNs();
  guard.lock();
  countThreadWait(start);
  return guard;
}

void CZTRecordRfbInputGate::countThreadWait(uint64_t startNs) {
  m_threadWaits.fetch_add(1, std::memory_order_relaxed);
  m_threadWaitNs.fetch_add(SteadyNs() - startNs, std::memory_order_relaxed);
}

void CZTRecordRfbInputGate::openRecording() {
  m_queueFullWaits = m_queueFullWaitNs = m_threadWaits = m_threadWaitNs = 0;
  StringStorage path;
  {
    AutoLock guard(&m_pathLock);
    path = m_path;
  }
  m_file = CreateFileW(path.getString(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    fail(L"create", GetLastError());
    return;
  }
  m_pending.reset();
  m_reservedBytes = 0;
  m_reserving = true;
  m_startTick = now();
  m_totalPausedMs = 0;
  m_paused = false;
  m_writeFailed = false;
  // Each recording has a ZRLE stream of its own, begun with its first ZRLE rectangle.
  m_zrleStream.reset();
  // The header and the first block go out at once, before any writer thread runs.
  std::vector<uint8_t> first = firstBlockData();
  const uint32_t length = static_cast<uint32_t>(first.size());
  std::vector<uint8_t> bytes(kFileHeader, kFileHeader + kFileHeaderSize);
  bytes.resize(kFileHeaderSize + 4);
  byte_order::StoreBe32(bytes.data() + kFileHeaderSize, length);
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.resize(bytes.size() + ((4 - length % 4) % 4) + 4, 0);
  const uint32_t time = now() - m_startTick;
  byte_order::StoreBe32(bytes.data() + bytes.size() - 4, time);
  if (!writeFile(bytes.data(), bytes.size())) {
    fail(L"write", GetLastError());
    return;
  }
  m_fileLength = bytes.size();
  if (m_callback) m_callback->recordingProgress(time, m_fileLength.load());
  startThreads();
}

void CZTRecordRfbInputGate::flushBlock() {
  failIfTheWriterFailed();
  if (!isRecording() || m_paused || !m_pending || m_pending->empty()) return;
  if (m_restartClock) {
    m_startTick = now();
    m_restartClock = false;
  }
  m_pending->time = now() - m_totalPausedMs - m_startTick;
  bool hasTight = false;
  for (const Block::Segment& segment : m_pending->segments) hasTight = hasTight || segment.kind == Block::kTight;
  // Nothing to compress: the block goes to the writer as it is.
  m_pending->claimed = m_pending->compressed = !hasTight;
  std::unique_lock<std::mutex> guard = lockCounted(m_queueLock);
  auto hasRoom = [&] { return m_queuedBytes < kMaxQueuedBytes || m_queue.empty(); };
  if (!hasRoom()) {
    const uint64_t start = SteadyNs();
    m_spaceFreed.wait(guard, hasRoom);
    m_queueFullWaits.fetch_add(1, std::memory_order_relaxed);
    m_queueFullWaitNs.fetch_add(SteadyNs() - start, std::memory_order_relaxed);
  }
  m_queuedBytes += m_pending->inputBytes;
  const bool atFront = m_queue.empty();
  m_queue.push_back(std::move(m_pending));
  if (m_spare.empty()) m_spare.swap(m_spareBuffers);
  if (m_inflateSpares.share.empty()) m_inflateSpares.takeHandedBack();
  if (m_largeSpares.share.empty()) m_largeSpares.takeHandedBack();
  if (hasTight) {
    m_workReady.notify_one();
  } else if (atFront) {
    m_writeReady.notify_one();
  }
}

void CZTRecordRfbInputGate::close() {
  if (!isRecording()) return;
  flushBlock();
  closeFile();
  failIfTheWriterFailed();
}

void CZTRecordRfbInputGate::closeFile() {
  // The copier must be done with the pending block's buffer, and the writer with its wait.
  finishKeptRead();
  stopThreads();
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_pending.reset();
  m_paused = false;
  m_zrleStream.reset();
}

void CZTRecordRfbInputGate::failIfTheWriterFailed() {
  if (!m_writeFailed.load()) return;
  m_writeFailed = false;
  fail(L"write", m_writeError);
}

void CZTRecordRfbInputGate::fail(const wchar_t* what, DWORD error) {
  StringStorage path, reason, message;
  {
    AutoLock guard(&m_pathLock);
    path = m_path;
  }
  system_error_text::lookup(error, 1024, &reason);
  message.format(L"The recording \"%s\" failed (%s): %s", path.getString(), what, reason.getString());
  closeFile();
  m_writeFailed = false;
  if (m_callback) m_callback->recordingFailed(&message);
}

bool CZTRecordRfbInputGate::writeFile(const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    // In pieces: the kernel copies a write into the page cache without giving way (it does not
    // preempt), so a thread woken on the writer's core (the viewer's, or the one that receives
    // its updates) waits for the whole write; a 2.7 MB one kept it waiting about 0.4 ms here,
    // a piece of kWritePiece about 0.1 ms.
    DWORD piece = size > kWritePiece ? static_cast<DWORD>(kWritePiece) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(m_file, p, piece, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The writer and its compression workers

void CZTRecordRfbInputGate::startThreads() {
  m_stopThreads = false;
  const size_t workers = compressWorkers();
  for (size_t i = 0; i < workers; ++i) m_workers.emplace_back([this] { compressWork(); });
  m_writer = std::thread([this] { writeWork(); });
  {
    std::lock_guard<std::mutex> guard(m_teeLock);
    m_stopTee = false;
  }
  m_copier = std::thread([this] { teeWork(); });
}

size_t CZTRecordRfbInputGate::compressWorkers() {
  // The processors this thread may run on, which the recording's threads inherit: a process
  // held to a few of the machine's has that many, not the machine's count.
  size_t processors = std::thread::hardware_concurrency();
  DWORD_PTR allowed = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system) && allowed != 0) {
    processors = static_cast<size_t>(__builtin_popcountll(static_cast<unsigned long long>(allowed)));
  }
  return compressWorkersFor(processors);
}

size_t CZTRecordRfbInputGate::compressWorkersFor(size_t processors) {
  // One per processor but the one the viewer decodes on.
  return std::max<size_t>(1, std::min<size_t>(kMaxCompressWorkers, processors > 1 ? processors - 1 : 1));
}

void CZTRecordRfbInputGate::stopThreads() {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_stopThreads = true;
    m_workReady.notify_all();
    m_writeReady.notify_all();
  }
  // No tee job runs here: a job begins and ends within one read of the protocol thread.
  {
    std::lock_guard<std::mutex> guard(m_teeLock);
    m_stopTee = true;
  }
  m_teeStarted.notify_all();
  if (m_copier.joinable()) m_copier.join();
  // The writer leaves when the queue is empty; the workers when nothing is left to compress.
  if (m_writer.joinable()) m_writer.join();
  for (auto& worker : m_workers) worker.join();
  m_workers.clear();
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_queue.clear();
  m_queuedBytes = 0;
  m_spareBuffers.clear();
  m_spare.clear();
  m_inflateSpares.clear();
  m_largeSpares.clear();
  m_writeBuffer = std::vector<uint8_t>();
}

void CZTRecordRfbInputGate::compressWork() {
  // Compression gives way to the viewer's own threads (the lowest priority, and a yield after
  // each piece), and runs in one stream per worker, reset for each rectangle (which the recording
  // needs on its own anyway).
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  std::unique_ptr<Deflater> deflater;
  std::vector<std::vector<uint8_t>> outputs;  // spare buffers for the compressed data
  std::unique_lock<std::mutex> guard(m_queueLock);
  for (;;) {
    Block* block = nullptr;
    for (auto& queued : m_queue) {
      if (!queued->claimed) {
        block = queued.get();
        break;
      }
    }
    if (!block) {
      if (m_stopThreads) return;
      m_workReady.wait(guard);
      continue;
    }
    block->claimed = true;
    const int level = isBehind(*block) ? kBehindLevel : kCompressionLevel;
    for (const Block::Segment& segment : block->segments) {
      if (segment.kind != Block::kTight || m_spareBuffers.empty()) continue;
      outputs.push_back(std::move(m_spareBuffers.back()));
      m_spareBuffers.pop_back();
    }
    guard.unlock();
    for (Block::Segment& segment : block->segments) {
      if (segment.kind != Block::kTight) continue;
      std::vector<uint8_t> packed;
      if (!outputs.empty()) {
        packed.swap(outputs.back());
        outputs.pop_back();
        packed.clear();
      }
      // A segment left as Tight data fails the recording at the writer: so does data that even
      // compressed is longer than a Tight length says.
      const size_t stored = Deflater::storedStreamSize(segment.used);
      if (level == kBehindLevel && stored <= kMaxTightLength) {
        // Stored, framed here: one copy of the data, where zlib would copy it twice and sum it.
        AppendCompactLength(&packed, stored);
        Deflater::appendStoredStream(segment.bytes.data(), segment.used, &packed);
      } else {
        try {
          if (!deflater) deflater = std::make_unique<Deflater>(kCompressionLevel);
          deflater->reset();
          deflater->setInput(reinterpret_cast<const char*>(segment.bytes.data()), segment.used);
          // In pieces, the worker making way after each for a thread that waits for its core.
          deflater->deflate(kCompressPiece, [] { Sleep(0); });
        } catch (const Exception&) {
          continue;
        }
        if (deflater->getOutputSize() > kMaxTightLength) continue;
        packed.reserve(deflater->getOutputSize() + 3);
        AppendCompactLength(&packed, deflater->getOutputSize());
        // As unsigned char, the segment's own type: an insert of char would copy byte by byte.
        const uint8_t* output = reinterpret_cast<const uint8_t*>(deflater->getOutput());
        packed.insert(packed.end(), output, output + deflater->getOutputSize());
      }
      // The inflated data's buffer goes back to the decoder with the block.
      block->inflateBuffers.push_back(std::move(segment.bytes));
      segment.bytes = std::move(packed);
      segment.kind = Block::kRaw;
    }
    guard.lock();
    block->compressed = true;
    if (block == m_queue.front().get()) m_writeReady.notify_one();
    // With no spare inflate buffer left, the decoder would allocate its next one itself, and
    // zero and fault in its pages on its own thread: a few are made here instead, while the
    // queue has room for them. Until the writer hands buffers back (a backlog's worth of blocks
    // after a recording starts), the decoder takes one per update.
    const size_t size = block->inflateBuffers.empty() ? 0 : block->inflateBuffers.back().size();
    // Both shares count: the protocol thread takes all the spares at once, and a worker that saw
    // none left then would make fresh ones while the decoder still holds enough, and the writer
    // would soon drop the buffers it hands back for want of room, round after round.
    while (size > 0 && m_inflateSpares.count() < kReadyInflateBuffers &&
           bytesHeld() + size <= kMaxQueuedBytes && !m_stopThreads) {
      guard.unlock();
      std::vector<uint8_t> fresh(size);
      guard.lock();
      const size_t capacity = fresh.capacity();
      m_inflateSpares.handBack(std::move(fresh), capacity);
    }
  }
}

void CZTRecordRfbInputGate::writeWork() {
  // Below the viewer's threads, above the workers: the writer must keep up, but a core it shares
  // with the viewer is mostly the viewer's.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  std::unique_lock<std::mutex> guard(m_queueLock);
  for (;;) {
    m_writeReady.wait(guard, [&] {
      return (!m_queue.empty() && m_queue.front()->compressed) || (m_stopThreads && m_queue.empty());
    });
    if (m_queue.empty()) return;
    Block* block = m_queue.front().get();
    const bool behind = isBehind(*block);
    guard.unlock();
    // A kept read's bytes may still be on their way into the block.
    if (block->teeJob != 0) {
      uint32_t completed = m_teeCompletedJob.load(std::memory_order_acquire);
      while (static_cast<int32_t>(completed - block->teeJob) < 0) {
        m_teeCompletedJob.wait(completed, std::memory_order_acquire);
        completed = m_teeCompletedJob.load(std::memory_order_acquire);
      }
    }
    if (!m_writeFailed.load()) writeBlock(*block, behind);
    guard.lock();
    m_queuedBytes -= block->inputBytes;
    for (Block::Segment& segment : block->segments) {
      if (segment.large.data) {
        // Kept as inflate buffers are (below): a count would drop those of a backlog deeper than
        // it, and the protocol thread would take fresh memory for each update while it lasts.
        if (bytesHeld() + segment.large.capacity <= kMaxQueuedBytes) {
          const size_t capacity = segment.large.capacity;
          m_largeSpares.handBack(std::move(segment.large), capacity);
        }
        continue;
      }
      if (m_spareBuffers.size() >= kSpareBuffers) continue;
      segment.bytes.clear();
      m_spareBuffers.push_back(std::move(segment.bytes));
    }
    // Inflate buffers are kept while they and the queue hold no more than the queue may: a
    // backlog that comes and goes then takes them back instead of fresh memory (on the
    // decoder's thread, where zeroing and faulting in 2.7 MB costs it a third of a frame).
    for (std::vector<uint8_t>& buffer : block->inflateBuffers) {
      if (bytesHeld() + buffer.capacity() > kMaxQueuedBytes) break;
      const size_t capacity = buffer.capacity();
      m_inflateSpares.handBack(std::move(buffer), capacity);
    }
    m_queue.pop_front();
    m_spaceFreed.notify_one();
  }
}

void CZTRecordRfbInputGate::reserveSpace(uint64_t end) {
  if (end <= m_reservedBytes || !m_reserving) return;
  FILE_ALLOCATION_INFO info{};
  info.AllocationSize.QuadPart = static_cast<LONGLONG>(end + kReserveStep);
  if (!SetFileInformationByHandle(m_file, FileAllocationInfo, &info, sizeof info)) {
    // Not a failure of the recording: its writes find their space as they go.
    m_reserving = false;
    return;
  }
  m_reservedBytes = end + kReserveStep;
}

bool CZTRecordRfbInputGate::isBehind(const Block& block) const {
  return m_queuedBytes - block.inputBytes > m_behindBytes;
}

void CZTRecordRfbInputGate::writeBlock(Block& block, bool behind) {
  size_t length = 0;
  for (Block::Segment& segment : block.segments) {
    if (segment.kind == Block::kZrle) {
      try {
        if (!m_zrleStream) m_zrleStream = std::make_unique<Deflater>(kCompressionLevel);
        m_zrleStream->setLevel(behind ? kBehindLevel : kCompressionLevel);
        m_zrleStream->setInput(reinterpret_cast<const char*>(segment.bytes.data()), segment.bytes.size());
        m_zrleStream->deflate();
      } catch (const Exception&) {
        m_writeError = ERROR_INVALID_DATA;
        m_writeFailed = true;
        return;
      }
      const size_t n = m_zrleStream->getOutputSize();
      segment.bytes.resize(4 + n);
      byte_order::StoreBe32(segment.bytes.data(), static_cast<uint32_t>(n));
      std::memcpy(segment.bytes.data() + 4, m_zrleStream->getOutput(), n);
      segment.kind = Block::kRaw;
    }
    if (segment.kind != Block::kRaw) {
      m_writeError = ERROR_INVALID_DATA;
      m_writeFailed = true;
      return;
    }
    length += segment.size();
  }
  const size_t padded = (length + 3) & ~size_t(3);
  if (length > UINT32_MAX - 3) {
    m_writeError = ERROR_INVALID_DATA;
    m_writeFailed = true;
    return;
  }
  reserveSpace(m_fileLength.load() + 4 + padded + 4);
  uint8_t head[4], tail[7] = {0, 0, 0, 0, 0, 0, 0};
  byte_order::StoreBe32(head, static_cast<uint32_t>(length));
  const size_t fill = padded - length;
  byte_order::StoreBe32(tail + fill, block.time);
  bool written;
  if (length <= kAssembleBelowBytes) {
    // A small block goes out in one write.
    std::vector<uint8_t>& bytes = m_writeBuffer;
    bytes.assign(head, head + 4);
    for (const Block::Segment& segment : block.segments) {
      bytes.insert(bytes.end(), segment.data(), segment.data() + segment.size());
    }
    bytes.insert(bytes.end(), tail, tail + fill + 4);
    written = writeFile(bytes.data(), bytes.size());
  } else {
    // A large one in its pieces: copying it together would cost more than the calls.
    written = writeFile(head, 4);
    for (const Block::Segment& segment : block.segments) {
      if (written && segment.size() > 0) written = writeFile(segment.data(), segment.size());
    }
    written = written && writeFile(tail, fill + 4);
  }
  if (!written) {
    m_writeError = GetLastError();
    m_writeFailed = true;
    return;
  }
  m_fileLength += 4 + padded + 4;
  if (m_callback) m_callback->recordingProgress(block.time, m_fileLength.load());
}
