// File handles: CreateFileW and the calls on an open file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "files_internal.h"

namespace win32 {
namespace {

// FILETIME counts 100 ns ticks from 1601-01-01; Unix time counts from 1970-01-01.
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;
// Seconds times this gives ticks, and one tick is 100 ns, which is why the nanosecond parts below
// are divided or multiplied by 100.
constexpr int64_t kTicksPerSecond = 10000000LL;

// Common first step of the handle calls below: it returns null with ERROR_INVALID_HANDLE already
// set, so callers just return FALSE. The shared pointer keeps the object, and with it the
// descriptor, alive until the calling function ends.
std::shared_ptr<FileObject> FileFromHandle(HANDLE handle) {
  auto file = HandleAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Files hold the user's data (logs, settings, hives): only the owner may read them, as a
// user's own folders are on Windows.
constexpr mode_t kNewFileMode = 0600;

// Lets a BOOL function set the error and return in one statement; the false becomes FALSE.
bool FailWith(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

// Trailing slashes are dropped first, so "/a/b/" gives "/a". A bare "b" gives ".", and both "/b"
// and "/" give "/", so the result is never empty and can be passed straight to stat or opendir.
std::string ParentFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string::size_type slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// The copy sits in the same folder as its target because rename cannot cross file systems. The
// process id and a counter keep names apart between processes and threads: for "/data/app.ini" in
// process 812, the first name is "/data/.app.ini.812.0.tmp". RemoveStaleTempSiblings parses this
// form, so the two must change together.
std::string TempSibling(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = path.substr(path.find_last_of('/') + 1);
  return ParentFolder(path) + "/." + name + "." + std::to_string(getpid()) + "." +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

// Cleans up best effort: a folder that cannot be opened or a file that cannot be removed is passed
// over silently, since the write that follows does not depend on it.
void RemoveStaleTempSiblings(const std::string& path) {
  const std::string prefix = "." + path.substr(path.find_last_of('/') + 1) + ".";
  DIR* folder = opendir(ParentFolder(path).c_str());
  if (!folder) return;
  while (struct dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // The length test comes first so that the prefix and the four characters of ".tmp" cannot
    // overlap and the suffix position cannot go below zero.
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    // ".<name>.<pid>.<counter>.tmp": a copy of a process that is gone was cut off mid-write.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || !end || *end != '.') continue;
    // Signal 0 sends nothing and only asks whether the process exists. Success means it runs,
    // possibly still writing its copy; an error other than ESRCH, such as EPERM, means it exists
    // but belongs to someone else. Only ESRCH allows removal.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(folder), name.c_str(), 0);
  }
  closedir(folder);
}

namespace {

// Markers of the files that hold space reserved past their end, one per handle: a process that
// ends without closing such a handle leaves its marker behind, and with it the file to trim.
std::string ReservedMarkerFolder() { return StateFolder() + "/reserved"; }

// A running process's start time (in clock ticks since boot), so that a process that took over
// the id of one that ended is not taken for it; empty when no process of that id runs.
std::string ProcessStartTime(long pid) {
  std::string stat;
  int err = 0;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", 4096, stat, err)) return std::string();
  // The name in parentheses may hold blanks and parentheses: the fields are counted after the last ')'.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  // The first field after the name is number 3 of the stat line, the process state, so counting
  // starts at 3 and field 22 is the start time. A line that ends early falls through to the empty
  // result.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return std::string();
}

}  // namespace

// Takes over the descriptor, which the destructor closes. Whether it is a regular file is looked
// up once here, since ReadFile needs it on each pass of its loop; a failed fstat counts as not
// regular.
FileObject::FileObject(int fd, bool canRead, bool canWrite) : fd_(fd), canRead_(canRead), canWrite_(canWrite) {
  struct stat st;
  regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The marker is removed last. If the process dies before that point, the marker is still there and
// a later TrimFilesLeftReserved can finish the work.
FileObject::~FileObject() {
  if (fd_ < 0) return;
  struct stat st;
  if (reservedPastEnd_ && fstat(fd_, &st) == 0) (void)ftruncate(fd_, st.st_size);  // frees the blocks past it
  close(fd_);
  if (!reservedMarker_.empty()) unlink(reservedMarker_.c_str());
}

// Called after space has been reserved beyond the file's length. It makes the destructor trim the
// file and leaves a marker on disk in case the destructor never runs. Failing to write the marker
// is not reported: the trim on close still happens, and only the recovery after a crash is lost.
void FileObject::setReservedPastEnd() {
  if (reservedPastEnd_) return;
  reservedPastEnd_ = true;
  static std::atomic<unsigned> serial{0};
  const std::string folder = ReservedMarkerFolder();
  char target[PATH_MAX];
  // The object keeps no path, so it is read back from the descriptor's link in /proc. readlink
  // adds no terminator, which is why the length is passed on when the string is built.
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd_)).c_str(), target, sizeof target - 1);
  struct stat st;
  if (length <= 0 || fstat(fd_, &st) != 0 || !MakeFoldersBelow(StateFolder(), folder)) return;
  const long pid = static_cast<long>(getpid());
  const std::string marker = folder + "/" + std::to_string(pid) + "." + ProcessStartTime(pid) + "." +
                             std::to_string(++serial);
  // Device and inode identify the file even if its path is reused later. The path comes last
  // because it may hold blanks: the reader takes two numbers and then the rest of the line.
  const std::string text = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                           std::string(target, static_cast<size_t>(length));
  int err = 0;
  if (ReplaceFileContents(marker, text, err)) reservedMarker_ = marker;
}

// Goes through the markers of processes that have ended, gives back the space their files still
// hold, and returns how many files were trimmed. A missing marker folder means nothing was ever
// reserved and gives 0.
int TrimFilesLeftReserved() {
  const std::string folder = ReservedMarkerFolder();
  DIR* markers = opendir(folder.c_str());
  if (!markers) return 0;
  // Names are collected before any marker is removed, so the folder does not change while it is
  // being listed.
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(markers)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(markers);
  int trimmed = 0;
  for (const std::string& name : names) {
    // "<pid>.<start time>.<serial>": left by a process that no longer runs.
    const size_t firstDot = name.find('.');
    const size_t secondDot = firstDot == std::string::npos ? firstDot : name.find('.', firstDot + 1);
    if (secondDot == std::string::npos) continue;
    const long pid = std::strtol(name.c_str(), nullptr, 10);
    const std::string started = name.substr(firstDot + 1, secondDot - firstDot - 1);
    const std::string running = pid > 0 ? ProcessStartTime(pid) : std::string();
    // Same id and same start time means the owner still runs and may be using the space. The same
    // id with another start time is a newer process that was given a reused number, so the marker
    // is stale.
    if (!running.empty() && running == started) continue;
    const std::string marker = folder + "/" + name;
    std::string text;
    int err = 0;
    // The extra 64 bytes leave room for the two numbers and their separators: at most 20 digits
    // each plus two blanks makes 42.
    if (ReadWholeFile(marker, PATH_MAX + 64, text, err)) {
      std::istringstream fields(text);
      unsigned long long device = 0, inode = 0;
      std::string path;
      if (fields >> device >> inode && std::getline(fields >> std::ws, path)) {
        // Only the file the marker was made for: a file put at its path since is left alone.
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st;
        // Truncating to the present length changes no data; it only releases blocks beyond the
        // end. O_NONBLOCK in the open keeps a pipe put at that path from blocking the call, and
        // O_NOFOLLOW refuses a link in its place.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode &&
            ftruncate(fd, st.st_size) == 0) {
          ++trimmed;
        }
        if (fd >= 0) close(fd);
      }
    }
    unlink(marker.c_str());
  }
  return trimmed;
}

// Gives -1 for a handle that is not a file and, unlike FileFromHandle, sets no error itself. The
// descriptor still belongs to the file object, so callers must not close it or keep it beyond the
// handle's life.
int FileDescriptor(HANDLE handle) {
  auto file = HandleAs<FileObject>(handle);
  return file ? file->fd() : -1;
}

// ENOENT does not say which part of the path is missing, so the parent is checked. If "/tmp"
// exists, "/tmp/x" gives ERROR_FILE_NOT_FOUND, while "/tmp/none/x" gives ERROR_PATH_NOT_FOUND. The
// error comes in as a value because stat here may change errno.
DWORD FileError(int err, const std::string& nativePath) {
  if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  if (err != ENOENT) return ErrorFromErrno(err);
  if (nativePath.empty()) return ERROR_PATH_NOT_FOUND;
  struct stat st;
  std::string parent = ParentFolder(nativePath);
  return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Unix time 0 becomes 116444736000000000 ticks. Anything finer than 100 ns is dropped, so 250 ns
// comes back as 200 ns after a round trip, and times before 1601 are held at 0 because the tick
// count is unsigned.
FILETIME FileTimeFromTimespec(const struct timespec& time) {
  int64_t ticks = (static_cast<int64_t>(time.tv_sec) + kEpochDifferenceSeconds) * kTicksPerSecond + time.tv_nsec / 100;
  if (ticks < 0) ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// The division is done on the unsigned count and the epoch is subtracted afterwards as a signed
// value, so dates before 1970 give negative seconds with a nanosecond part that is still positive.
struct timespec TimespecFromFileTime(const FILETIME& time) {
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochDifferenceSeconds);
  ts.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
  return ts;
}

// Read-only means that nobody has a write bit, not that the present user cannot write. Names
// starting with a dot count as hidden, except "." and "..". FILE_ATTRIBUTE_NORMAL is returned only
// when no other bit is set, so a folder ".config" gives directory plus hidden.
DWORD AttributesOf(const struct stat& st, const std::string& name) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Writes a complete temporary copy and renames it over the target, so a reader sees either the old
// contents or the new, never a half-written file. On failure the target is untouched, the copy is
// removed and err holds the errno of the step that failed.
bool ReplaceFileContents(const std::string& nativePath, const std::string& bytes, int& err) {
  std::string target = nativePath;
  // Links are resolved first; otherwise the rename would replace the link itself and leave the
  // file it points to unchanged. If the target does not exist yet, realpath fails and the given
  // path is used.
  if (char* real = realpath(nativePath.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old;
  const bool existed = stat(target.c_str(), &old) == 0;

  RemoveStaleTempSiblings(target);
  std::string temp = TempSibling(target);
  // O_EXCL and O_NOFOLLOW make sure a new file is created rather than something already at that
  // name being opened. It starts private to its owner, before any bytes are in it.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    err = errno;
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && existed) {
    // The owner's rights are kept; a file others could read is narrowed to its owner.
    if ((old.st_mode & 077) != 0) {
      std::fprintf(stderr, "win32: %s could be read by other users; it is now its owner's only\n", target.c_str());
    }
    // Only the owner's three bits are carried over: an old mode of 0644 becomes 0600, and 0755
    // becomes 0700.
    fchmod(fd, old.st_mode & 0700);
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may hand a file to another owner; the file then stays ours.
    }
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file whose contents were never written.
  if (ok && fsync(fd) != 0) {
    err = errno;
    ok = false;
  }
  close(fd);
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

namespace {

// Guards the set below, which holds the paths already reported as corrupt.
std::mutex g_corruptLock;
std::set<std::string>& CorruptReported() {
  static std::set<std::string>* reported = new std::set<std::string>;  // lives through exit
  return *reported;
}

}  // namespace

// Prints one message per path however often the file is read; the insert fails for a path already
// in the set. MoveCorruptAside takes the path out again.
void ReportCorrupt(const char* what, const std::string& nativePath, const std::string& problem) {
  std::lock_guard<std::mutex> guard(g_corruptLock);
  if (!CorruptReported().insert(nativePath).second) return;
  std::fprintf(stderr, "win32: %s %s is corrupt (%s); read as empty\n", what, nativePath.c_str(), problem.c_str());
}

// Renames the file to the same name with ".bad" added, replacing an earlier one. The path is then
// forgotten, so if a new file there turns out corrupt too, it is reported again.
bool MoveCorruptAside(const char* what, const std::string& nativePath, int& err) {
  std::string aside = nativePath + ".bad";
  if (rename(nativePath.c_str(), aside.c_str()) != 0) {
    err = errno;
    return false;
  }
  std::fprintf(stderr, "win32: %s %s was corrupt; moved to %s\n", what, nativePath.c_str(), aside.c_str());
  std::lock_guard<std::mutex> guard(g_corruptLock);
  CorruptReported().erase(nativePath);
  return true;
}

// Fails with EFBIG above maxSize; a file of exactly that size is accepted. bytes is left alone if
// the checks before reading fail, but may hold a partial result after a read error, so use it only
// on success.
bool ReadWholeFile(const std::string& nativePath, size_t maxSize, std::string& bytes, int& err) {
  int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    err = errno;
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return false;
  }
  // An early refusal for files whose size is known. It cannot replace the check in the loop: files
  // in /proc report size 0 yet have contents, and ProcessStartTime reads one of those.
  if (static_cast<uint64_t>(st.st_size) > maxSize) {
    err = EFBIG;
    close(fd);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > maxSize) {  // grew while we read
      err = EFBIG;
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace win32

using win32::FailWith;

// Maps the Windows access and creation arguments to open flags and wraps the descriptor in a
// FileObject behind a handle. Failure gives INVALID_HANDLE_VALUE, not null. The last error is set
// on success too, because two of the creation modes report through it.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
  // Space that files of processes killed mid-write still hold past their end goes back first.
  static std::once_flag trimmed;
  // Runs once per process, on the first call, before any file is opened here and so before this
  // process can reserve space through such a handle.
  std::call_once(trimmed, [] { win32::TrimFilesLeftReserved(); });
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool canRead = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
  const bool canOverwrite = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
  const bool canWrite = canOverwrite || (dwDesiredAccess & FILE_APPEND_DATA) != 0;
  int flags = O_CLOEXEC;
  // Append access without general write access means data may be added but existing bytes may not
  // be changed, which O_APPEND gives by moving each write to the end.
  if (canWrite && !canOverwrite) flags |= O_APPEND;
  // Descriptors are closed on exec unless the caller asked for an inheritable handle.
  if (lpSecurityAttributes && lpSecurityAttributes->bInheritHandle) flags &= ~O_CLOEXEC;
  flags |= canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;

  const std::string path = win32::ToNativePath(lpFileName);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int fd = -1;
  DWORD successCode = ERROR_SUCCESS;
  switch (dwCreationDisposition) {
    case CREATE_NEW:
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, win32::kNewFileMode);
      // Answered here rather than through FileError, so that an existing file is reported as
      // ERROR_FILE_EXISTS.
      if (fd < 0 && errno == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: {
      const int extra = dwCreationDisposition == CREATE_ALWAYS ? O_TRUNC : 0;
      // Try to create first, so that we know whether the file was there.
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, win32::kNewFileMode);
      // The file was already there, so it is opened again, and emptied for CREATE_ALWAYS. O_CREAT
      // stays in the flags in case the file is deleted between the two calls.
      if (fd < 0 && errno == EEXIST) {
        fd = open(path.c_str(), flags | O_CREAT | extra, win32::kNewFileMode);
        successCode = ERROR_ALREADY_EXISTS;
      }
      break;
    }
    case OPEN_EXISTING:
      fd = open(path.c_str(), flags);
      break;
    case TRUNCATE_EXISTING:
      if (!canWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      fd = open(path.c_str(), flags | O_TRUNC);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    SetLastError(win32::FileError(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // open accepts a folder for reading, so the check has to follow it. A folder is let through only
  // with FILE_FLAG_BACKUP_SEMANTICS, as on Windows.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = win32::AddHandle(std::make_shared<win32::FileObject>(fd, canRead, canWrite));
  // Set after the handle is made, so nothing done on the way can overwrite it. OPEN_ALWAYS on an
  // existing file returns a valid handle together with ERROR_ALREADY_EXISTS.
  SetLastError(successCode);
  return handle;
}

// The count is cleared first, so a call refused early reports 0 bytes. End of file is a success
// with a short count, possibly 0; a read error reports the bytes that arrived before it.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  if (!file->canRead()) return FailWith(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToRead) return FailWith(ERROR_INVALID_PARAMETER);
  off_t offset = -1;
  if (lpOverlapped) {
    // Joins the two halves into a 64-bit position: high 1 and low 16 give 4294967312. Widening
    // before the shift matters, as shifting a 32-bit value by 32 is undefined. Reads at such a
    // position use pread and leave the file pointer where it was.
    offset = static_cast<off_t>((static_cast<uint64_t>(lpOverlapped->u.s.OffsetHigh) << 32) | lpOverlapped->u.s.Offset);
  }
  char* out = static_cast<char*>(lpBuffer);
  DWORD total = 0;
  while (total < nNumberOfBytesToRead) {
    ssize_t n = offset >= 0 ? pread(file->fd(), out + total, nNumberOfBytesToRead - total, offset + total)
                            : read(file->fd(), out + total, nNumberOfBytesToRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
      return FailWith(win32::ErrorFromErrno(errno));
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
    // A regular file is read until the request is filled or the file ends. A pipe or terminal
    // returns what came first, since asking again could block until more data arrives.
    if (!file->isRegular()) break;
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
  if (lpOverlapped) lpOverlapped->InternalHigh = total;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  if (!file->canWrite()) return FailWith(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToWrite) return FailWith(ERROR_INVALID_PARAMETER);
  off_t offset = -1;
  if (lpOverlapped) {
    offset = static_cast<off_t>((static_cast<uint64_t>(lpOverlapped->u.s.OffsetHigh) << 32) | lpOverlapped->u.s.Offset);
  }
  const char* in = static_cast<const char*>(lpBuffer);
  DWORD total = 0;
  while (total < nNumberOfBytesToWrite) {
    // A write may take only part of the data, so each pass continues after the bytes already
    // written: with 10 requested and 4 taken, the next pass sends 6 from offset 4.
    ssize_t n = offset >= 0 ? pwrite(file->fd(), in + total, nNumberOfBytesToWrite - total, offset + total)
                            : write(file->fd(), in + total, nNumberOfBytesToWrite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
      return FailWith(win32::ErrorFromErrno(errno));
    }
    total += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
  if (lpOverlapped) lpOverlapped->InternalHigh = total;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  // EINVAL means the descriptor is of a kind that cannot be synced, such as a pipe, and counts as
  // success.
  if (fsync(file->fd()) != 0 && errno != EINVAL) return FailWith(win32::ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  if (!lpFileSize) return FailWith(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return FailWith(win32::ErrorFromErrno(errno));
  lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

// Splits the 64-bit size in two. A size of 0x1FFFFFFFF has the low part 0xFFFFFFFF, equal to
// INVALID_FILE_SIZE, so callers must look at the last error to tell it from a failure.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  SetLastError(NO_ERROR);  // INVALID_FILE_SIZE can be a real low part
  return static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) & 0xFFFFFFFFu);
}

// Works out the absolute target before moving, so overflowing and negative positions are refused
// with the pointer still in place. A target beyond the end is allowed and does not change the
// file's length.
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  int64_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    off_t here = lseek(file->fd(), 0, SEEK_CUR);
    if (here < 0) return FailWith(win32::ErrorFromErrno(errno));
    base = here;
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    if (fstat(file->fd(), &st) != 0) return FailWith(win32::ErrorFromErrno(errno));
    base = st.st_size;
  } else if (dwMoveMethod != FILE_BEGIN) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  int64_t distance = liDistanceToMove.QuadPart;
  // Only a positive distance can overflow, since the base is never negative.
  if ((distance > 0 && base > INT64_MAX - distance)) return FailWith(ERROR_INVALID_PARAMETER);
  int64_t target = base + distance;
  if (target < 0) return FailWith(ERROR_NEGATIVE_SEEK);
  if (lseek(file->fd(), static_cast<off_t>(target), SEEK_SET) < 0) return FailWith(win32::ErrorFromErrno(errno));
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  LARGE_INTEGER distance;
  if (lpDistanceToMoveHigh) {
    // With a high part present, the low part is plain bits and must not be sign-extended. High -1
    // and low -10 join to -10, while high 0 and low -10 mean 4294967286.
    distance.QuadPart = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                             static_cast<uint32_t>(lDistanceToMove));
  } else {
    distance.QuadPart = lDistanceToMove;  // a lone low part is signed
  }
  LARGE_INTEGER now;
  if (!SetFilePointerEx(hFile, distance, &now, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) {
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(now.QuadPart) >> 32);
  } else if (now.QuadPart > static_cast<int64_t>(UINT32_MAX) - 1) {
    SetLastError(ERROR_INVALID_PARAMETER);  // beyond what the low part alone can say
    return INVALID_SET_FILE_POINTER;
  }
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(static_cast<uint64_t>(now.QuadPart) & 0xFFFFFFFFu);
}

// Makes the current file pointer the new end. This cuts the file or, if the pointer lies beyond
// the end, extends it with zeros.
BOOL SetEndOfFile(HANDLE hFile) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  if (!file->canWrite()) return FailWith(ERROR_ACCESS_DENIED);
  off_t here = lseek(file->fd(), 0, SEEK_CUR);
  if (here < 0 || ftruncate(file->fd(), here) != 0) return FailWith(win32::ErrorFromErrno(errno));
  return TRUE;
}

// Handles FileAllocationInfo only. For a file of 100 bytes, a size of 40 cuts it to 40, 100
// changes nothing, and 4096 reserves blocks while the length stays 100.
BOOL SetFileInformationByHandle(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                LPVOID lpFileInformation, DWORD dwBufferSize) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  if (FileInformationClass != FileAllocationInfo) return FailWith(ERROR_INVALID_PARAMETER);
  if (!lpFileInformation || dwBufferSize < sizeof(FILE_ALLOCATION_INFO)) return FailWith(ERROR_INVALID_PARAMETER);
  if (!file->canWrite()) return FailWith(ERROR_ACCESS_DENIED);
  const int64_t size = static_cast<const FILE_ALLOCATION_INFO*>(lpFileInformation)->AllocationSize.QuadPart;
  if (size < 0) return FailWith(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return FailWith(win32::ErrorFromErrno(errno));
  if (!S_ISREG(st.st_mode)) return FailWith(ERROR_INVALID_PARAMETER);
  if (size <= st.st_size) {
    if (size < st.st_size && ftruncate(file->fd(), static_cast<off_t>(size)) != 0) {
      return FailWith(win32::ErrorFromErrno(errno));
    }
    return TRUE;
  }
  // FALLOC_FL_KEEP_SIZE leaves the visible length alone, so GetFileSizeEx and readers do not see
  // the reserved space. The file must then be marked so that unused blocks are given back when it
  // is closed.
  if (fallocate(file->fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    return FailWith(errno == EOPNOTSUPP ? ERROR_NOT_SUPPORTED : win32::ErrorFromErrno(errno));
  }
  file->setReservedPastEnd();
  return TRUE;
}

// Any of the three outputs may be null and is then skipped. The creation time is answered with the
// last write time.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return FailWith(win32::ErrorFromErrno(errno));
  if (lpCreationTime) *lpCreationTime = win32::FileTimeFromTimespec(st.st_mtim);
  if (lpLastAccessTime) *lpLastAccessTime = win32::FileTimeFromTimespec(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = win32::FileTimeFromTimespec(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME* /*lpCreationTime*/, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  auto file = win32::FileFromHandle(hFile);
  if (!file) return FALSE;
  struct timespec times[2];
  // UTIME_OMIT leaves a time unchanged, so a null argument keeps the file's present value; the
  // seconds field is ignored in that case. Entry 0 is the access time and entry 1 the write time,
  // the order futimens expects.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lpLastAccessTime) times[0] = win32::TimespecFromFileTime(*lpLastAccessTime);
  if (lpLastWriteTime) times[1] = win32::TimespecFromFileTime(*lpLastWriteTime);
  if (futimens(file->fd(), times) != 0) return FailWith(win32::ErrorFromErrno(errno));
  return TRUE;
}
