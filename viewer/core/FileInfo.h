// One entry of a file listing: size, modification time (DateTime milliseconds, UTC), flags and the
// last path component as name.
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"

class File;

class FileInfo {
 public:
  static constexpr uint16_t kDirectory = 1;

  FileInfo();
  FileInfo(uint64_t size, uint64_t lastModified, uint16_t flags, const wchar_t* name);
  // From a local file: its length and last-write time, or, for a folder, flags 1 with size and
  // time 0.
  explicit FileInfo(const File* file);

  bool isDirectory() const { return (m_flags & kDirectory) != 0; }
  uint64_t getSize() const { return m_size; }
  uint64_t lastModified() const { return m_lastModified; }
  uint16_t getFlags() const { return m_flags; }
  const wchar_t* getFileName() const { return m_name.getString(); }

  void setSize(uint64_t size) { m_size = size; }
  void setLastModified(uint64_t time) { m_lastModified = time; }
  void setFlags(uint16_t flags) { m_flags = flags; }
  void setFileName(const wchar_t* name) { m_name.setString(name); }

 private:
  uint64_t m_size = 0;
  uint64_t m_lastModified = 0;
  uint16_t m_flags = 0;
  StringStorage m_name;
};
