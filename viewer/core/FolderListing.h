// The entries of one local folder, or the drives when the path is empty.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/FileInfo.h"
#include "viewer/core/StringStorage.h"

class FolderListing {
 public:
  explicit FolderListing(const wchar_t* path);
  virtual ~FolderListing();

  // False when the folder cannot be read; the previous entries then stay.
  bool list();
  uint32_t getCount() const { return static_cast<uint32_t>(m_entries.size()); }
  const FileInfo* getEntries() const { return m_entries.data(); }

 private:
  StringStorage m_path;
  std::vector<FileInfo> m_entries;
};
