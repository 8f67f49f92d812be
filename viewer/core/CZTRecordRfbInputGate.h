// The input gate of every live session. While a recording is open it copies the bytes of each
// framebuffer update the engine reads into one block of an FBS 1.0 file:
//
//   "FBS 001.000\n", then blocks: u32 length L, L bytes, fill to a multiple of 4, u32 time (ms
//   since the recording began, without its pauses); all integers big-endian.
//
// The first block holds "RFB 003.008\n", the u32 1 and ServerInit, with the size and pixel format
// the recorded updates are really in (the engine tells the gate when they change); every other
// block holds one FramebufferUpdate. Compressed rectangles are rewritten through the gate
// (appendToBlock, appendZrleData) so that a recording plays from its own start.
//
// Threads: the request operations and setPath come from the window's thread; everything else runs
// on the protocol thread. Requests take effect at the protocol thread's next message boundary
// (stop: after the next framebuffer update, done by the engine).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

  explicit CZTRecordRfbInputGate(InputStream* stream);
  // Closes an open recording; bytes of an unfinished update are dropped.
  ~CZTRecordRfbInputGate() override;

  size_t read(void* buffer, size_t size) override;
  void readFully(void* buffer, size_t size) override;

  bool isRecording() const override { return m_file != INVALID_HANDLE_VALUE; }
  void setTeeFlag(bool tee) override { m_tee = tee; }
  bool getTeeFlag() const override { return m_tee; }
  void appendToBlock(const void* bytes, size_t size) override;
  // A ZRLE rectangle's inflated data: compressed into the recording's own ZRLE stream, which
  // starts with the recording, and added as u32 length and bytes.
  void appendZrleData(const void* inflated, size_t size) override;

  // Writes the pending block as one FBS block.
  void flushBlock();
  // Flushes the pending block and closes the file.
  void close();

  void setCallback(CZTRecordRfbInputGateCallback* callback) { m_callback = callback; }
  void setCaptureFlag(bool capture) { m_capture = capture; }
  void setMessageBoundary(bool boundary) { m_messageBoundary = boundary; }
  // The frame buffer's size and format as they are now; the first block's ServerInit says these.
  void setScreenProperties(const Dimension& dimension, const PixelFormat& format);
  // Where the tick count comes from (tests); GetTickCount by default.
  void setTickSource(std::function<DWORD()> ticks) { m_ticks = std::move(ticks); }

  // Requests, from the window's thread.
  void requestStart(const StringStorage* path);
  void requestPause() { m_pauseRequest = true; }
  void requestResume() { m_resumeRequest = true; }
  void requestStop() { m_stopRequest = true; }
  bool isStopRequested() const { return m_stopRequest.load(); }
  void clearStopRequest() { m_stopRequest = false; }
  bool isPaused() const { return m_paused; }
  uint64_t getFileLength() const { return m_fileLength; }

 private:
  void afterRead(const void* bytes, size_t size);
  void openRecording();
  // The captured initialisation with the current screen's size and format in its ServerInit.
  std::vector<uint8_t> firstBlockData() const;
  // Writes the pending block; a failure closes the recording and tells the window.
  void writeBlock(uint32_t time);
  bool writeFile(const void* bytes, size_t size);
  void fail(const wchar_t* what);
  void closeFile();
  DWORD now() const { return m_ticks ? m_ticks() : GetTickCount(); }

  CZTRecordRfbInputGateCallback* m_callback = nullptr;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  LocalMutex m_pathLock;
  StringStorage m_path;
  std::vector<uint8_t> m_captureBuffer;
  std::vector<uint8_t> m_block;
  uint64_t m_fileLength = 0;
  DWORD m_startTick = 0;
  DWORD m_pauseStartTick = 0;
  DWORD m_totalPausedMs = 0;
  std::unique_ptr<Deflater> m_zrleStream;
  bool m_haveScreen = false;
  Dimension m_screenDimension;
  PixelFormat m_screenFormat;
  std::function<DWORD()> m_ticks;

  std::atomic<bool> m_startRequest{false};
  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_pauseRequest{false};
  std::atomic<bool> m_resumeRequest{false};
  std::atomic<bool> m_messageBoundary{false};
  bool m_paused = false;
  bool m_capture = false;
  bool m_restartClock = false;
  bool m_tee = false;
};
