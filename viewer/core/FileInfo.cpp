/*
 * Makes listing entries from given values or from a local file.
 */
#include "viewer/core/FileInfo.h"

#include "viewer/core/File.h"

FileInfo::FileInfo() = default;

FileInfo::FileInfo(uint64_t size, uint64_t lastModified, uint16_t flags, const wchar_t* name)
    : m_size(size), m_lastModified(lastModified), m_flags(flags), m_name(name) {}

FileInfo::FileInfo(const File* file) {
  file->getName(&m_name);
  if (file->isDirectory()) {
    m_flags = kDirectory;
    return;
  }
  // Each value is a new query, so a path that is missing by now gives size and time 0 without an
  // error.
  m_size = static_cast<uint64_t>(file->length());
  m_lastModified = static_cast<uint64_t>(file->lastModified());
}
