// A local path. No handle is held: every query asks the file system afresh, and reports by its
// result only (false, 0).
#pragma once

#include <cstdint>

#include "viewer/core/DateTime.h"
#include "viewer/core/StringStorage.h"
#include "windows.h"

class File {
 public:
  explicit File(const wchar_t* path);
  // parent + "\" + child, without doubling a backslash the parent already ends with.
  File(const wchar_t* parent, const wchar_t* child);
  virtual ~File();

  const wchar_t* getPath() const { return m_path.getString(); }
  void getPath(StringStorage* out) const { *out = m_path; }
  // The text after the last backslash, or the whole path.
  void getName(StringStorage* out) const;

  bool getFileInfo(WIN32_FIND_DATAW* findData) const;
  bool exists() const;
  bool isDirectory() const;
  bool isFile() const;
  int64_t length() const;
  // The last-write time (UTC), or 0 when the path is missing.
  int64_t lastModified() const;

  // The names in this folder, without "." and "..". With names null only *count is set; with an
  // array, *count is its size on entry and the number filled on return.
  bool list(StringStorage* names, uint32_t* count) const;
  // The drives, each without its trailing backslash ("C:"), counted or filled as list() does.
  static bool listRoots(StringStorage* names, uint32_t* count);

  bool mkdir() const;
  bool createNewFile() const;
  bool remove() const;
  // Fails when the target exists.
  bool renameTo(const wchar_t* newPath) const;
  bool setLastModified(int64_t timeMs) const;

 private:
  StringStorage m_path;
};
