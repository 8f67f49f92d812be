// An open local file. Every file is opened shared for reading only: other openers may read it but
// not write or delete it. Failures throw (SystemException when opening, IOException family when
// reading or writing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/core/StringStorage.h"
#include "windows.h"

class WinFile {
 public:
  // kAppendOnly writes each buffer whole at the end of the file, also while other processes
  // append to it (a log shared by several programs).
  enum Access { kRead = 0, kWrite = 1, kReadWrite = 2, kAppendOnly = 3 };
  enum Creation {
    kAppend = 0,        // open, creating when missing, with the pointer at the end
    kCreate = 1,        // always a new empty file
    kCreateNew = 2,     // fail when the file exists
    kOpenExisting = 3,  // fail when missing
    kOpenAlways = 4,    // open, creating when missing
    kTruncate = 5,      // empty an existing file; fail when missing
  };

  WinFile(const wchar_t* path, int creation, int access);
  virtual ~WinFile();
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;

  // Throws EOFException "End of file reached" at the end of the file.
  virtual size_t read(void* buffer, size_t count);
  virtual size_t write(const void* buffer, size_t count);
  // Moves to offset bytes from the start; throws Exception when offset lies past the end.
  void seek(int64_t offset);
  void close();

  bool isOpened() const { return m_handle != INVALID_HANDLE_VALUE; }
  const wchar_t* getPath() const { return m_path.getString(); }

 private:
  HANDLE m_handle;
  StringStorage m_path;
};
