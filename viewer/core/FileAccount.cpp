/*
 * Formats log messages and appends them to a file whose folder and level can change while the
 * program runs. A message goes from print through flush to writeText; a settings change goes
 * through applySettings, which closes, opens or rotates files and logs the change itself through
 * printNow. The public methods that write or change settings take m_lock, and some of them run
 * inside one another, so the same thread must be able to enter that lock again.
 */
#include "viewer/core/FileAccount.h"

#include <string>

#include "platform/base/utf.h"
#include "viewer/core/AutoLock.h"
#include "viewer/core/Exception.h"
#include "viewer/core/WinFile.h"
#include "viewer/core/wide_format.h"
#include "windows.h"

namespace {

// The highest number a rotated log can have; the log that holds it is deleted at the next
// rotation.
const int kRotatedCopies = 5;
// Indexed by level & 15, so the marks repeat every 16 levels: level 1 gives '!', and so does level
// 17.
const wchar_t kLevelMarks[16] = {L'@', L'!', L'*', L'+', L'-', L':', L' ', L' ',
                                 L' ', L' ', L'x', L'x', L'x', L'x', L'x', L'x'};

// Keeps the level within uint8_t: 300 becomes 255 and -1 becomes 0, which means off. A plain cast
// would turn 300 into 44.
uint8_t clampLevel(int level) {
  if (level < 0) return 0;
  if (level > 255) return 255;
  return static_cast<uint8_t>(level);
}

}  // namespace

FileAccount::FileAccount(const wchar_t* folder, int level) : m_name(L"agentdesk") {
  AutoLock guard(&m_lock);
  applySettings(folder, level);
}

FileAccount::~FileAccount() { closeFile(); }

void FileAccount::updateSettings(const wchar_t* folder, int level) {
  try {
    AutoLock guard(&m_lock);
    applySettings(folder, level);
  } catch (...) {
  }
}

void FileAccount::print(unsigned int processId, unsigned int threadId, const DateTime& time, int level,
                        const wchar_t* text) {
  AutoLock guard(&m_lock);
  try {
    // flush takes m_lock a second time on this thread, because it can also be called directly.
    flush(processId, threadId, time, level, text);
  } catch (const Exception&) {
    // A line that cannot be written is lost; logging must not fail its caller.
  }
}

void FileAccount::flush(unsigned int processId, unsigned int threadId, const DateTime& time, int level,
                        const wchar_t* text) {
  AutoLock guard(&m_lock);
  // m_file is null while logging is off or after a failed open; the line is then dropped without
  // an error.
  if (!m_file || level < 0 || level > m_level) return;
  SYSTEMTIME st;
  time.toSystemTime(&st);
  // Milliseconds appear only when the configured level is above 8, whatever the level of the
  // message.
  std::wstring clock = m_level > 8 ? wide_format::format(L"%.2d:%.2d:%.2d:%.3d", st.wHour, st.wMinute, st.wSecond,
                                                         st.wMilliseconds)
                                   : wide_format::format(L"%.2d:%.2d:%.2d", st.wHour, st.wMinute, st.wSecond);
  std::wstring line = wide_format::format(L"[%4d/%4d] %s %c %s", processId, threadId, clock.c_str(),
                                          kLevelMarks[level & 15], text ? text : L"");
  // One message is one line, whatever breaks it carried.
  std::wstring kept;
  kept.reserve(line.size() + 2);
  // Breaks are removed, not replaced: "a\r\nb" is written as "ab". The one CR LF added below then
  // ends the line.
  for (wchar_t c : line) {
    if (c != L'\r' && c != L'\n') kept.push_back(c);
  }
  kept += L"\r\n";
  writeText(kept);
}

void FileAccount::printNow(int level, const wchar_t* text) {
  print(GetCurrentProcessId(), GetCurrentThreadId(), DateTime::now(), level, text);
}

void FileAccount::applySettings(const wchar_t* folder, int level) {
  // Both settings are compared with the current ones before anything is stored, since the messages
  // below need the old values and the old file.
  uint8_t newLevel = clampLevel(level);
  StringStorage newFolder(folder);
  bool levelChanged = newLevel != m_level;
  bool folderChanged = !newFolder.isEqualTo(&m_folder);
  bool wasOff = m_level == 0;

  // Written under the old level, so it shows only when the old level kept errors.
  if (levelChanged && !m_firstOpen) {
    printNow(1, wide_format::format(L"Log verbosity level has been changed from %d to %d", m_level, newLevel).c_str());
  }
  if (!levelChanged && !folderChanged) return;
  if (folderChanged && !m_firstOpen) {
    // The old file is still open here, so the old log's last line names the folder where logging
    // goes on.
    printNow(1, wide_format::format(L"Log directory has been changed from \"%s\" to \"%s\"", m_folder.getString(),
                                    newFolder.getString())
                    .c_str());
  }
  m_level = newLevel;
  // Kept in step with m_level, so that acceptsLevel can answer without the lock.
  m_levelForReaders = newLevel;
  m_folder = newFolder;

  // The folder is already stored, and m_firstOpen stays set if no file was opened yet, so a later
  // switch-on still rotates and writes the header.
  if (newLevel == 0) {
    closeFile();
    return;
  }
  // A change from one nonzero level to another in the same folder keeps the open file.
  if (!m_file || folderChanged) {
    // A new folder counts as a first opening: its old logs are rotated and a new file is begun.
    m_firstOpen = m_firstOpen || folderChanged;
    // Must be read before openFile, which clears m_firstOpen.
    bool startedAfresh = m_firstOpen;
    openFile();
    // When logging was off, the message above had no file to go to, so it is written now that one
    // is open. A file begun afresh has its header instead.
    if (wasOff && levelChanged && !startedAfresh) {
      printNow(1, wide_format::format(L"Log verbosity level has been changed from 0 to %d", newLevel).c_str());
    }
  }
}

void FileAccount::closeFile() {
  delete m_file;
  m_file = nullptr;
}

void FileAccount::openFile() {
  closeFile();
  StringStorage path;
  path.format(L"%s\\%s.log", m_folder.getString(), m_name.getString());
  try {
    if (m_firstOpen) {
      CreateDirectoryW(m_folder.getString(), nullptr);
      // Cleared before the steps that can throw, so that a failure does not shift the old logs a
      // second time at the next opening.
      m_firstOpen = false;
      rotate();
      // rotate has just moved the previous log away, so creating the file does not overwrite it.
      m_file = new WinFile(path.getString(), WinFile::kCreate, WinFile::kAppendOnly);
      SYSTEMTIME st;
      DateTime::now().toSystemTime(&st);
      std::wstring stars(56, L'*');
      std::wstring header = L"\n" + stars + L"\n" +
                            wide_format::format(L"[%5d] %.4d-%.2d-%.2d %.2d:%.2d:%.2d:%.3d New Program Log Begin",
                                                GetCurrentProcessId(), st.wYear, st.wMonth, st.wDay, st.wHour,
                                                st.wMinute, st.wSecond, st.wMilliseconds) +
                            L"\n" + stars + L"\n\n";
      // Only a new file gets the byte-order mark; when appending, it would land in the middle of
      // the text.
      writeText(header, true);
    } else {
      m_file = new WinFile(path.getString(), WinFile::kAppend, WinFile::kAppendOnly);
    }
  } catch (...) {
    // Also reached when writing the header fails. m_file is then null and flush drops lines until
    // a settings change opens a file again.
    closeFile();
  }
}

void FileAccount::rotate() {
  auto numbered = [this](int n) {
    StringStorage path;
    path.format(L"%s\\%s.%d.log", m_folder.getString(), m_name.getString(), n);
    return path;
  };
  // Runs from the highest number down, so each name is free before the next older log needs it: 5
  // is deleted, 4 becomes 5, 3 becomes 4, and so on until the current log becomes 1. MoveFileW
  // does not replace an existing file, hence the delete before each move. Missing logs only make
  // the calls fail, which is ignored.
  for (int n = kRotatedCopies - 1; n >= 1; --n) {
    DeleteFileW(numbered(n + 1).getString());
    MoveFileW(numbered(n).getString(), numbered(n + 1).getString());
  }
  StringStorage current;
  current.format(L"%s\\%s.log", m_folder.getString(), m_name.getString());
  DeleteFileW(numbered(1).getString());
  MoveFileW(current.getString(), numbered(1).getString());
}

void FileAccount::writeText(const std::wstring& text, bool withByteOrderMark) {
  // One write per line: other processes append to the same file between our lines, never inside.
  std::string bytes = withByteOrderMark ? std::string("\xff\xfe") : std::string();
  utf::AppendUtf16Le(text.c_str(), text.size(), bytes, utf::Surrogates::kJoinPairs);
  // A write may take only part of the bytes, so the loop goes on from there. m_file must not be
  // null: flush tests it and openFile has just set it.
  size_t done = 0;
  while (done < bytes.size()) done += m_file->write(bytes.data() + done, bytes.size() - done);
}
