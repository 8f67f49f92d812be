/*
 * Fills a list of FileInfo records by asking File twice, first for the count and then for the
 * names, and swaps it into m_entries as the last step, so that a failure before it leaves the old
 * list alone.
 */
#include "viewer/core/FolderListing.h"

#include "viewer/core/File.h"

FolderListing::FolderListing(const wchar_t* path) : m_path(path) {}

FolderListing::~FolderListing() = default;

bool FolderListing::list() {
  uint32_t count = 0;
  if (m_path.isEmpty()) {
    if (!File::listRoots(nullptr, &count)) return false;
    std::vector<StringStorage> roots(count);
    if (!File::listRoots(roots.data(), &count)) return false;
    std::vector<FileInfo> entries;
    for (uint32_t i = 0; i < count; ++i) entries.emplace_back(0, 0, FileInfo::kDirectory, roots[i].getString());
    m_entries.swap(entries);
    return true;
  }
  File folder(m_path.getString());
  if (!folder.list(nullptr, &count)) return false;
  std::vector<StringStorage> names(count);
  // An empty folder skips the second call and ends as a success with no entries.
  if (count > 0 && !folder.list(names.data(), &count)) return false;
  std::vector<FileInfo> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    File entry(m_path.getString(), names[i].getString());
    entries.emplace_back(&entry);
  }
  m_entries.swap(entries);
  return true;
}
