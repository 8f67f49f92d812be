// The layer's own files that hold one document each (registry hives, ini files): read whole and
// parsed, or reported corrupt and read as empty; changed under an exclusive lock that every
// process of the user takes, and written back by replacing the file in one rename. A corrupt file
// is moved aside before its replacement is written, so that no bytes are lost.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace win32 {

enum class Loaded { kMissing, kFine, kCorrupt, kFailed };

// Parses the bytes of the file; false with the problem as a short text when they are corrupt.
using ParseDocument = std::function<bool(const std::string& bytes, std::string& problem)>;

// what names the kind of file in the messages ("registry hive"). A file above maxBytes is
// corrupt; kFailed leaves the reason in err.
Loaded LoadDocument(const char* what, const std::string& path, size_t maxBytes, const ParseDocument& parse,
                    int& err);

// Writes the changed document over what LoadDocument found at path.
bool StoreDocument(const char* what, const std::string& path, Loaded loaded, const std::string& bytes, int& err);

// An exclusive flock on lockPath (created 0600) for as long as it lives.
class DocumentLock {
 public:
  explicit DocumentLock(const std::string& lockPath);
  ~DocumentLock();
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace win32
