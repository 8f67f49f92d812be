#include "core.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace win32 {
namespace {

thread_local DWORD t_lastError = 0;

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: handles may close during exit
  return *table;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? std::string(value) : fallback;
}

// The runtime and state folders hold the user's named objects, message sockets, clipboard and
// registry, so each must be a real folder of this user that nobody else can enter: a folder
// another user made first under /tmp would let them read the shared memory, post messages or
// plant links that our writes follow. That holds for root too: a folder owned by someone else
// is theirs to tamper with.
bool IsOwnPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0) {
    if (chmod(path.c_str(), 0700) != 0) return false;
    std::fprintf(stderr, "win32: folder %s could be entered by other users; it is now its owner's only\n",
                 path.c_str());
  }
  return true;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // released outside the lock: destructors may take handles
  HandleTable& table = Handles();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) return false;
    doomed = std::move(it->second);
    table.objects.erase(it);
  }
  return true;
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash), mode);
  if (mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFoldersBelow(const std::string& root, const std::string& path, unsigned mode) {
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return MakeFolders(path, mode);
}

const std::string& RuntimeFolder() {
  static const std::string folder = [] {
    std::string fallback = "/tmp/agentdesk-" + std::to_string(getuid());
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) fallback = std::string(xdg) + "/agentdesk";
    std::string f = EnvOr("AGENTDESK_RUNTIME_DIR", fallback);
    // The folder itself only: its parent (the user's runtime folder, /tmp, or the folder a
    // session was given) is not ours to bring back.
    mkdir(f.c_str(), 0700);
    if (IsOwnPrivateFolder(f)) return f;
    const char* home = std::getenv("HOME");
    std::string own = (home && *home) ? std::string(home) + "/.agentdesk-runtime" : std::string();
    if (!own.empty()) MakeFolders(own, 0700);
    if (own.empty() || !IsOwnPrivateFolder(own)) {
      // Nowhere shared is safe: objects of this process stay private to it.
      char unique[] = "/tmp/agentdesk-private-XXXXXX";
      own = mkdtemp(unique) ? unique : std::string();
    }
    std::fprintf(stderr, "win32: runtime folder %s is not this user's private folder; using %s\n", f.c_str(),
                 own.c_str());
    return own;
  }();
  return folder;
}

namespace {

std::string FindStateFolder() {
    const char* home = std::getenv("HOME");
    std::string fallback = (home && *home) ? std::string(home) + "/.local/state/agentdesk" : RuntimeFolder() + "/state";
    const char* given = std::getenv("AGENTDESK_STATE_DIR");
    const bool isGiven = given && *given;
    std::string f = isGiven ? std::string(given) : fallback;
    if (isGiven) {
      mkdir(f.c_str(), 0700);
    } else {
      MakeFolders(f, 0700);
    }
    if (IsOwnPrivateFolder(f)) return f;
    // The hives are not kept where another user could read or replace them.
    std::string own = RuntimeFolder() + "/state";
    MakeFolders(own, 0700);
    std::fprintf(stderr, "win32: state folder %s is not this user's private folder; using %s\n", f.c_str(),
                 own.c_str());
    return own;
}

}  // namespace

// Found again when AGENTDESK_STATE_DIR changes: the registry is read from its files at every
// call, so a test that gives itself a fresh state folder gets a fresh registry, also when an
// earlier test of the same process used another.
std::string StateFolder() {
  static std::mutex lock;
  static std::string given = "\x01";
  static std::string folder;
  const char* now = std::getenv("AGENTDESK_STATE_DIR");
  const std::string current = now ? now : "";
  std::lock_guard<std::mutex> guard(lock);
  if (current != given) {
    folder = FindStateFolder();
    given = current;
  }
  return folder;
}

std::string DriveRoot() {
  std::string root = EnvOr("AGENTDESK_DRIVE_ROOT", "/");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string ToNativePath(const std::wstring& windowsPath) {
  std::string path = utf::Utf8FromWide(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                  ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  if (!hasDrive) return path;
  char letter = static_cast<char>(path[0] | 0x20);
  std::string rest = path.substr(2);
  if (rest.empty() || rest[0] != '/') rest = "/" + rest;
  std::string root;
  if (letter == 'c') {
    root = DriveRoot();
  } else {
    std::string var = std::string("AGENTDESK_DRIVE_") + static_cast<char>(letter - 0x20);
    root = EnvOr(var.c_str(), DriveRoot() + "/drive_" + letter);
  }
  if (root == "/") return rest;
  return root + rest;
}

std::wstring ToWindowsPath(const std::string& nativePath) {
  std::string path = nativePath;
  if (!path.empty() && path[0] == '/') {
    std::string root = DriveRoot();
    if (root == "/") {
      path = "C:" + path;
    } else if (path.compare(0, root.size(), root) == 0 &&
               (path.size() == root.size() || path[root.size()] == '/')) {
      path = "C:" + (path.size() == root.size() ? std::string("/") : path.substr(root.size()));
    } else {
      // Outside the mapped drive: keep the path reachable as a drive-less absolute path.
    }
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return utf::WideFromUtf8(path);
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace win32

DWORD GetLastError() { return win32::t_lastError; }
void SetLastError(DWORD code) { win32::t_lastError = code; }

BOOL CloseHandle(HANDLE handle) {
  if (!win32::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
