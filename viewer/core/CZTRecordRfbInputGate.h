// The input gate of every live session. While a recording is open it copies the bytes of each
// framebuffer update the engine reads into one block of an FBS 1.0 file:
//
//   "FBS 001.000\n", then blocks: u32 length L, L bytes, fill to a multiple of 4, u32 time (ms
//   since the recording began, without its pauses); all integers big-endian.
//
// The first block holds "RFB 003.008\n", the u32 1 and ServerInit, with the size and pixel format
// the recorded updates are really in (the engine tells the gate when they change); every other
// block holds one FramebufferUpdate. Compressed rectangles are handed to the gate inflated
// (appendTightData, appendZrleData) and compressed again for the recording, so that a recording
// plays from its own start: Tight data in a fresh stream per rectangle, ZRLE data in one stream
// that begins with the recording.
//
// A finished block is compressed and written off the protocol thread: Tight data by a few
// workers at once (one per processor the session may use, but the one it decodes on), then ZRLE
// data and the write by one writer thread in block order. A large read
// (kOffThreadTeeBytes or more, such as a full-screen Raw rectangle) is not copied into the block
// by the protocol thread either: a copier thread copies each piece while the protocol thread reads
// the next, and the read returns once every byte of it is in the block (the protocol thread copies
// what the copier has not taken by then itself). So the recording costs the session little more
// than handing its bytes over. At most kMaxQueuedBytes wait; past that the protocol thread waits
// for the writer.
//
// Compression runs at zlib's fastest level. While the recording is behind (more than a quarter of
// kMaxQueuedBytes waiting besides the block at hand), a block's data is stored instead (zlib level
// 0, still a zlib stream any inflater reads), so that the recording catches up instead of slowing
// the session; the file grows while it is behind. ZRLE's one stream changes its level between
// blocks.
//
// Threads: the request operations come from the window's thread; everything else runs on the
// protocol thread, but recordingProgress, which the writer thread calls. Requests take effect at
// the protocol thread's next message boundary (stop: after the next framebuffer update, done by
// the engine). The workers, the copier and the writer run only while a recording is open; the
// workers at the lowest priority, the writer below the viewer's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "viewer/core/CZTRecordRfbInputGateCallback.h"
#include "viewer/core/Deflater.h"
#include "viewer/core/Dimension.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/StringStorage.h"
#include "windows.h"

class CZTRecordRfbInputGate : public RfbInputGate {
 public:
  static constexpr const char kFileHeader[] = "FBS 001.000\n";
  static constexpr size_t kFileHeaderSize = 12;
  // "RFB 003.008\n" and the u32 1 that begin the first block.
  static constexpr size_t kInitPrefixSize = 16;
  static constexpr size_t kReservedBlockBytes = 2048;
  static constexpr size_t kMaxQueuedBytes = 64 * 1024 * 1024;
  // More than this waiting besides a block, and the block is stored instead of compressed.
  static constexpr size_t kBehindQueuedBytes = kMaxQueuedBytes / 4;
  // A teed read of at least this size is copied into the block by the copier thread.
  static constexpr size_t kOffThreadTeeBytes = 256 * 1024;

  explicit CZTRecordRfbInputGate(InputStream* stream);
  // Closes an open recording; bytes of an unfinished update are dropped.
  ~CZTRecordRfbInputGate() override;

  size_t read(void* buffer, size_t size) override;
  void readFully(void* buffer, size_t size) override;
  // A large kept read returns once its bytes are read; the copier copies them into the block
  // meanwhile, and the block is not written before it is done.
  void readFullyKept(void* buffer, size_t size) override;
  void releaseKeptReads() override { finishKeptRead(); }

  bool isRecording() const override { return m_file != INVALID_HANDLE_VALUE; }
  void setTeeFlag(bool tee) override { m_tee = tee; }
  bool getTeeFlag() const override { return m_tee; }
  void appendToBlock(const void* bytes, size_t size) override;
  void appendTightData(const void* inflated, size_t size) override;
  void takeTightData(std::vector<uint8_t>* inflated, size_t size) override;
  void appendZrleData(const void* inflated, size_t size) override;

  // Hands the pending block to the writer as one FBS block.
  void flushBlock();
  // Flushes the pending block, waits until every block is written and closes the file.
  void close();

  void setCallback(CZTRecordRfbInputGateCallback* callback) { m_callback = callback; }
  void setCaptureFlag(bool capture) { m_capture = capture; }
  void setMessageBoundary(bool boundary) { m_messageBoundary = boundary; }
  // The frame buffer's size and format as they are now; the first block's ServerInit says these.
  void setScreenProperties(const Dimension& dimension, const PixelFormat& format);
  // Where the tick count comes from (tests); GetTickCount by default.
  void setTickSource(std::function<DWORD()> ticks) { m_ticks = std::move(ticks); }
  // The backlog past which blocks are stored (tests); kBehindQueuedBytes by default. Only while
  // no recording is open.
  void setBehindThreshold(size_t bytes) { m_behindBytes = bytes; }

  // Requests, from the window's thread.
  void requestStart(const StringStorage* path);
  void requestPause() { m_pauseRequest = true; }
  void requestResume() { m_resumeRequest = true; }
  void requestStop() { m_stopRequest = true; }
  bool isStopRequested() const { return m_stopRequest.load(); }
  void clearStopRequest() { m_stopRequest = false; }
  bool isPaused() const { return m_paused; }

  // The compression workers a recording started on this thread has, for the processors it may
  // run on (its affinity, not the machine's count), and for a count of processors.
  static size_t compressWorkers();
  static size_t compressWorkersFor(size_t processors);
  uint64_t getFileLength() const { return m_fileLength.load(); }

  // How often and how long the protocol thread waited for the recording since it was opened:
  // for room in the queue (the writer behind the file system, or the workers behind the viewer),
  // and for the recording's other threads (a lock they held, a piece the copier was copying).
  struct Waits {
    uint64_t queueFull = 0;
    uint64_t queueFullNs = 0;
    uint64_t threads = 0;
    uint64_t threadsNs = 0;
  };
  Waits getWaits() const;

 private:
  struct Block;

  void afterRead(const void* bytes, size_t size);
  // Whether the bytes read now go into the pending block, past the message-boundary requests.
  bool isTeeing() const { return isRecording() && !m_paused && m_tee; }
  // Whether a read of this size goes to the copier.
  bool teesOffThread(size_t size) const;
  // readFully of a large teed read: read piece by piece, copied into the block beside the reading.
  // A kept read returns with the copy still going on (its job stays open until finishKeptRead).
  void readFullyTeedOffThread(uint8_t* buffer, size_t size, bool kept);
  // Copies what the copier has not taken of the open kept read and waits for the rest.
  void finishKeptRead();
  // Claims and copies the pieces of tee job `job`, each once it is read, until none is left to
  // claim: the copier from the start, the protocol thread once the read is done. With copy false
  // (a failed read) the pieces are only claimed.
  void copyTeePieces(uint32_t job, bool copy);
  void teeWork();
  void openRecording();
  // The captured initialisation with the current screen's size and format in its ServerInit.
  std::vector<uint8_t> firstBlockData() const;
  Block& pending();
  // The queue's bytes and the spare inflate and large buffers of both shares; under m_queueLock.
  size_t bytesHeld() const;
  bool writeFile(const void* bytes, size_t size);
  // Closes the recording and tells the window why.
  void fail(const wchar_t* what, DWORD error);
  void failIfTheWriterFailed();
  void closeFile();
  void startThreads();
  void stopThreads();
  void compressWork();
  void writeWork();
  // Whether the bytes waiting besides this queued block are more than the recording keeps up with;
  // under m_queueLock.
  bool isBehind(const Block& block) const;
  void writeBlock(Block& block, bool behind);
  // Reserves disk space past `end` (the file's length after the block at hand) in large steps, so
  // that the file system need not find space for every page as the page cache takes it: that
  // halved the rate a fresh file was written at here. Closing the file gives back the rest.
  void reserveSpace(uint64_t end);
  DWORD now() const { return m_ticks ? m_ticks() : GetTickCount(); }

  CZTRecordRfbInputGateCallback* m_callback = nullptr;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  LocalMutex m_pathLock;
  StringStorage m_path;
  std::vector<uint8_t> m_captureBuffer;
  std::unique_ptr<Block> m_pending;
  std::atomic<uint64_t> m_fileLength{0};
  DWORD m_startTick = 0;
  DWORD m_pauseStartTick = 0;
  DWORD m_totalPausedMs = 0;
  bool m_haveScreen = false;
  Dimension m_screenDimension;
  PixelFormat m_screenFormat;
  std::function<DWORD()> m_ticks;

  // The blocks on their way to the file, oldest first, and the threads that take them there.
  std::mutex m_queueLock;
  // Each side is woken only for what it waits for: a worker for a block to compress, the writer
  // for a block ready at the front, the protocol thread for room in the queue.
  std::condition_variable m_workReady;
  std::condition_variable m_writeReady;
  std::condition_variable m_spaceFreed;
  std::deque<std::unique_ptr<Block>> m_queue;
  size_t m_queuedBytes = 0;
  size_t m_behindBytes = kBehindQueuedBytes;
  bool m_stopThreads = false;
  std::vector<std::thread> m_workers;
  std::thread m_writer;
  std::unique_ptr<Deflater> m_zrleStream;  // the writer's
  uint64_t m_reservedBytes = 0;  // the writer's: the file's space reserved so far
  bool m_reserving = true;       // the writer's: false once the file system refused
  // Buffers of written blocks, kept for the next ones (the protocol thread's bytes of updates, the
  // workers' compressed data): those then cost a copy, not a fresh allocation and its page faults.
  std::vector<std::vector<uint8_t>> m_spareBuffers;
  std::vector<uint8_t> m_writeBuffer;  // the writer's
  std::vector<std::vector<uint8_t>> m_spare;  // the protocol thread's share of them
  // Large spare buffers of one kind, kept at their size: those handed back (under m_queueLock)
  // and the protocol thread's share, which it takes whole when its own runs out. The share's count
  // and capacity are kept for the workers and the writer, which hold the buffers of both, with the
  // queue, within the queue's limit.
  template <typename Buffer>
  struct SparePool {
    std::vector<Buffer> handedBack;
    size_t handedBackBytes = 0;  // their capacity
    std::vector<Buffer> share;
    std::atomic<size_t> shareCount{0};
    std::atomic<size_t> shareBytes{0};

    void handBack(Buffer buffer, size_t capacity) {
      handedBackBytes += capacity;
      handedBack.push_back(std::move(buffer));
    }
    // The protocol thread, its share empty, takes what was handed back; under m_queueLock.
    void takeHandedBack() {
      share.swap(handedBack);
      shareCount.store(share.size(), std::memory_order_relaxed);
      shareBytes.store(handedBackBytes, std::memory_order_relaxed);
      handedBackBytes = 0;
    }
    // The protocol thread took a buffer of that capacity out of its share.
    void tookFromShare(size_t capacity) {
      shareCount.fetch_sub(1, std::memory_order_relaxed);
      shareBytes.fetch_sub(capacity, std::memory_order_relaxed);
    }
    size_t count() const { return handedBack.size() + shareCount.load(std::memory_order_relaxed); }
    size_t bytes() const { return handedBackBytes + shareBytes.load(std::memory_order_relaxed); }
    void clear() {
      handedBack.clear();
      handedBackBytes = 0;
      share.clear();
      shareCount = 0;
      shareBytes = 0;
    }
  };
  // The buffers of inflated Tight data: the decoder's inflater takes one back for each buffer it
  // hands over.
  SparePool<std::vector<uint8_t>> m_inflateSpares;
  // The copier's buffers for large reads (the writer hands them back).
  struct LargeBuffer {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
  };
  SparePool<LargeBuffer> m_largeSpares;

  // The tee job of one large read, shared by the protocol thread and the copier without a lock.
  // m_teeClaim holds the job's number (upper half) and the next piece to claim (lower half), so a
  // claim succeeds only for the job it was meant for. The job's other fields are written before
  // its number is published and stay until every piece is done; a copier still looking at the
  // last job may read the next one's, and its claim then fails, so they are atomics too.
  static constexpr size_t kTeePiece = 64 * 1024;
  std::atomic<const uint8_t*> m_teeSource{nullptr};
  std::atomic<uint8_t*> m_teeTarget{nullptr};
  std::atomic<size_t> m_teeSize{0};
  std::atomic<uint32_t> m_teePieces{0};
  std::atomic<uint64_t> m_teeClaim{0};
  std::atomic<uint32_t> m_teeRead{0};  // bytes of the job read so far
  std::atomic<uint32_t> m_teeDone{0};  // pieces copied (or dropped)
  uint32_t m_teeJob = 0;
  // The last job whose pieces are all done; the writer waits for a block's job.
  std::atomic<uint32_t> m_teeCompletedJob{0};
  // A kept read whose copy may still go on (protocol thread's).
  bool m_keptJobOpen = false;
  std::mutex m_teeLock;
  std::condition_variable m_teeStarted;
  uint32_t m_teeStartedJob = 0;  // under m_teeLock
  bool m_stopTee = false;        // under m_teeLock
  std::thread m_copier;

  std::atomic<bool> m_writeFailed{false};
  DWORD m_writeError = 0;

  // The protocol thread's waits (written by it, read by anyone).
  std::atomic<uint64_t> m_queueFullWaits{0};
  std::atomic<uint64_t> m_queueFullWaitNs{0};
  std::atomic<uint64_t> m_threadWaits{0};
  std::atomic<uint64_t> m_threadWaitNs{0};
  // Takes the lock on the protocol thread, counting a wait when another thread holds it.
  std::unique_lock<std::mutex> lockCounted(std::mutex& lock);
  void countThreadWait(uint64_t startNs);

  std::atomic<bool> m_startRequest{false};
  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_pauseRequest{false};
  std::atomic<bool> m_resumeRequest{false};
  std::atomic<bool> m_messageBoundary{false};
  // Set by the protocol thread at message boundaries; a start request clears it at once, from the
  // window's thread.
  std::atomic<bool> m_paused{false};
  bool m_capture = false;
  bool m_restartClock = false;
  bool m_tee = false;
};
