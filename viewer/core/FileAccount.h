// The viewer's log file "<folder>\agentdesk.log": UTF-16LE with a byte-order mark and a header,
// one CR LF line per message. The first switch-on of the process keeps the five previous logs as
// agentdesk.1.log (newest) to agentdesk.5.log; later switch-ons in the same folder append. Level 0
// switches the file off. One lock serialises settings changes, opening and every line.
#pragma once

#include <atomic>
#include <cstdint>

#include "viewer/core/DateTime.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/LogDump.h"
#include "viewer/core/StringStorage.h"

class WinFile;

class FileAccount : public LogDump {
 public:
  FileAccount(const wchar_t* folder, int level);
  ~FileAccount() override;
  FileAccount(const FileAccount&) = delete;
  FileAccount& operator=(const FileAccount&) = delete;

  // Writes the line when the file is open and level is not above the current level.
  void flush(unsigned int processId, unsigned int threadId, const DateTime& time, int level,
             const wchar_t* text) override;
  virtual void print(unsigned int processId, unsigned int threadId, const DateTime& time, int level,
                     const wchar_t* text);

  // Never throws; a file that cannot be opened leaves logging off until the next change.
  void updateSettings(const wchar_t* folder, int level);

  bool acceptsLevel(int level) const { return level >= 0 && level <= m_levelForReaders.load(); }

 private:
  void applySettings(const wchar_t* folder, int level);
  void openFile();
  void closeFile();
  void rotate();
  void writeText(const std::wstring& text, bool withByteOrderMark = false);
  void printNow(int level, const wchar_t* text);

  StringStorage m_folder;
  StringStorage m_name;
  uint8_t m_level = 0;
  // A copy of the level that writers on other threads may read without the lock.
  std::atomic<int> m_levelForReaders{0};
  bool m_firstOpen = true;
  WinFile* m_file = nullptr;
  LocalMutex m_lock;
};
