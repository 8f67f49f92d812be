// The input gate of a playback session: it serves the engine's reads from the blocks of an FBS
// 1.0 recording (format in CZTRecordRfbInputGate.h) in file order, so a message may span blocks
// and the engine reads a recording exactly as it would read the network. Opening indexes the
// update blocks by time, the first block of each time; seek moves to the first block at or after
// a time.
//
// Every length in the file is checked against the file before it is used: a file that is not an
// FBS 1.0 recording fails openRecording with a reason, and a block that runs past the end of the
// file fails the read that needs it. Used on the protocol thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "viewer/core/CZTPlayRfbInputGateCallback.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/StringStorage.h"
#include "windows.h"

class CZTPlayRfbInputGate : public RfbInputGate {
 public:
  static constexpr size_t kFileHeaderSize = 12;
  static constexpr size_t kInitPrefixSize = 16;
  // The buffer is compacted once this much of it has been read and less than that remains.
  static constexpr size_t kCompactAfterBytes = 513;

  // The stream is never read: the bytes come from the recording.
  explicit CZTPlayRfbInputGate(InputStream* stream);
  ~CZTPlayRfbInputGate() override;

  void setCallback(CZTPlayRfbInputGateCallback* callback) { m_callback = callback; }

  // True when the file is an FBS 1.0 recording with at least its first block; otherwise false,
  // and getOpenError() says why. The first block's ServerInit is then ready to be read.
  bool openRecording(const StringStorage* path);
  const StringStorage& getOpenError() const { return m_openError; }

  size_t read(void* buffer, size_t size) override;
  void readFully(void* buffer, size_t size) override;

  // To the first block whose time is ms or more; a negative ms means the last block. No such
  // block: nothing changes.
  void seek(int64_t ms);

  uint32_t getCurrentBlockTime() const { return m_currentBlockTime; }
  uint64_t getNextBlockOffset() const { return m_nextBlockOffset; }
  uint64_t getFileLength() const { return m_fileLength; }
  uint32_t getTotalTime() const { return m_totalTime; }
  // Whether a block remains to be loaded.
  bool hasMoreBlocks() const { return m_nextBlockOffset < m_fileLength; }
  const std::map<uint32_t, uint64_t>& getIndex() const { return m_index; }

 private:
  bool index();
  // Loads the block at the next-block offset behind the bytes still buffered.
  void loadNextBlock();
  bool readAt(uint64_t offset, void* buffer, size_t size);
  void setOpenError(const wchar_t* fmt, ...);

  CZTPlayRfbInputGateCallback* m_callback = nullptr;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint64_t m_fileLength = 0;
  uint32_t m_totalTime = 0;
  std::map<uint32_t, uint64_t> m_index;
  std::vector<uint8_t> m_buffer;
  size_t m_valid = 0;
  size_t m_position = 0;
  uint64_t m_nextBlockOffset = 0;
  uint32_t m_currentBlockTime = 0;
  StringStorage m_openError;
};
