// Named kernel objects: where their files live, and the lock protocol that tells whether a name
// is held by any living process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/base/utf.h"
#include "kernel_internal.h"

namespace win32 {
namespace {

// A mutex or mapping name is at most MAX_PATH characters on Windows; longer escaped forms are
// shortened with a hash so that the file name stays within the file system's 255 bytes.
constexpr size_t kMaxNameChars = MAX_PATH;
constexpr size_t kMaxEscapedBytes = 180;
constexpr int kOpenAttempts = 64;

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    wchar_t a = text[i], b = prefix[i];
    if (a >= L'A' && a <= L'Z') a = static_cast<wchar_t>(a + 32);
    if (b >= L'A' && b <= L'Z') b = static_cast<wchar_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

std::string Escape(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() <= kMaxEscapedBytes) return out;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the whole escaped name
  for (unsigned char c : out) hash = (hash ^ c) * 1099511628211ull;
  char tail[24];
  std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
  return out.substr(0, kMaxEscapedBytes) + tail;
}

bool SetLock(int fd, short type, off_t byte, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Does another open file description (in any process) hold a lock on the byte?
bool OthersHold(int fd, off_t byte) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;  // cannot tell: never discard a live object
  return lock.l_type != F_UNLCK;
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened, named;
  if (fstat(fd, &opened) != 0 || stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::string NamedObjectFile::PathFor(const char* kind, const std::wstring& name) {
  std::wstring rest = name;
  const char* space = "local";
  if (StartsWithNoCase(name, L"Global\\")) {
    space = "global";
    rest = name.substr(7);
  } else if (StartsWithNoCase(name, L"Local\\")) {
    rest = name.substr(6);
  }
  if (rest.empty() || name.size() > kMaxNameChars) {
    SetLastError(ERROR_INVALID_NAME);
    return "";
  }
  std::string folder = RuntimeFolder() + "/objects/" + space;
  if (!MakeFoldersBelow(RuntimeFolder(), folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return "";
  }
  return folder + "/" + kind + "." + Escape(utf::Utf8FromWide(rest));
}

std::unique_ptr<NamedObjectFile> NamedObjectFile::OpenImpl(const std::string& path, bool create, bool* fresh,
                                                           bool (*init)(int fd, void* ctx), void* ctx) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
      return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SetLock(fd, F_WRLCK, kGuardByte, true)) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // The last holder may have removed the file between our open and the guard: start over.
    if (!SameFile(fd, path)) {
      close(fd);
      continue;
    }
    bool held = OthersHold(fd, kPresenceByte);
    if (!held && !create) {
      close(fd);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (!held) {
      // Left over by a process that died: reuse the file as a new object.
      fchmod(fd, 0600);
      if (!init(fd, ctx)) {
        DWORD error = GetLastError();
        close(fd);
        SetLastError(error ? error : ERROR_INVALID_FUNCTION);
        return nullptr;
      }
    }
    if (!SetLock(fd, F_RDLCK, kPresenceByte, false)) {
      close(fd);
      SetLastError(ErrorFromErrno(errno));
      return nullptr;
    }
    SetLock(fd, F_UNLCK, kGuardByte, false);
    *fresh = !held;
    return std::unique_ptr<NamedObjectFile>(new NamedObjectFile(path, fd));
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

NamedObjectFile::~NamedObjectFile() {
  if (SetLock(fd_, F_WRLCK, kGuardByte, true)) {
    SetLock(fd_, F_UNLCK, kPresenceByte, false);
    if (!OthersHold(fd_, kPresenceByte) && SameFile(fd_, path_)) unlink(path_.c_str());
  }
  close(fd_);  // drops every lock of this description
}

bool NamedObjectFile::TryLockByte(off_t byte) { return SetLock(fd_, F_WRLCK, byte, false); }

void NamedObjectFile::UnlockByte(off_t byte) { SetLock(fd_, F_UNLCK, byte, false); }

namespace {
std::map<std::string, std::weak_ptr<KernelObject>>& NamedObjects() {
  static auto* objects = new std::map<std::string, std::weak_ptr<KernelObject>>;
  return *objects;
}
}  // namespace

std::mutex& NamedObjectsLock() {
  static auto* lock = new std::mutex;  // never destroyed: handles may close during exit
  return *lock;
}

std::shared_ptr<KernelObject> FindNamedObject(const std::string& path) {
  auto& objects = NamedObjects();
  auto it = objects.find(path);
  if (it == objects.end()) return nullptr;
  std::shared_ptr<KernelObject> object = it->second.lock();
  if (!object) objects.erase(it);
  return object;
}

void RememberNamedObject(const std::string& path, const std::shared_ptr<KernelObject>& object) {
  auto& objects = NamedObjects();
  for (auto it = objects.begin(); it != objects.end();) {
    it = it->second.expired() ? objects.erase(it) : std::next(it);
  }
  objects[path] = object;
}

}  // namespace win32
