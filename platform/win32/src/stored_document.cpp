/*
 * Loads, replaces and locks files that hold one document. LoadDocument condenses reading and
 * parsing into a Loaded value, which the caller passes on to StoreDocument so that a corrupt file
 * is moved away before it is replaced. Loading, changing and storing belong under one held
 * DocumentLock, or another process's change could be lost in between.
 */
#include "stored_document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"

namespace win32 {

Loaded LoadDocument(const char* what, const std::string& path, size_t maxBytes, const ParseDocument& parse,
                    int& err) {
  std::string bytes;
  if (!ReadWholeFile(path, maxBytes, bytes, err)) {
    // The shift turns bytes into whole MiB: 67108864 gives 64.
    if (err == EFBIG) {
      ReportCorrupt(what, path, "larger than " + std::to_string(maxBytes >> 20) + " MiB");
      return Loaded::kCorrupt;
    }
    return err == ENOENT ? Loaded::kMissing : Loaded::kFailed;
  }
  std::string problem;
  if (!parse(bytes, problem)) {
    ReportCorrupt(what, path, problem);
    return Loaded::kCorrupt;
  }
  return Loaded::kFine;
}

bool StoreDocument(const char* what, const std::string& path, Loaded loaded, const std::string& bytes, int& err) {
  // If the move fails nothing is written, so the corrupt bytes stay where they are.
  if (loaded == Loaded::kCorrupt && !MoveCorruptAside(what, path, err)) return false;
  return ReplaceFileContents(path, bytes, err);
}

DocumentLock::DocumentLock(const std::string& lockPath) {
  m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A signal can interrupt the wait, which is then taken up again.
  while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

DocumentLock::~DocumentLock() {
  if (m_fd >= 0) close(m_fd);
}

}  // namespace win32
