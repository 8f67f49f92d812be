// Tokens as the user and group of a process, and the process list of /proc.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core.h"
#include "win32/security.h"

namespace {

// An immutable pair of ids, reached through the handle table as a KernelObject; it holds no link
// to the process it was read from.
class Token : public win32::KernelObject {
 public:
  Token(uid_t uid, gid_t gid) : uid_(uid), gid_(gid) {}
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

 private:
  uid_t uid_;
  gid_t gid_;
};

// The real user and group of a process from its status file.
bool ReadIdentity(DWORD pid, uid_t* uid, gid_t* gid) {
  // If the process has gone, the stream does not open, the loop never runs and the result is
  // false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool haveUid = false, haveGid = false;
  while (std::getline(status, line)) {
    unsigned long value = 0;
    // The line lists the real, effective, saved and file system ids in this order; the single %lu
    // takes the first. The blank in the format also matches the tab that the kernel writes.
    if (std::sscanf(line.c_str(), "Uid: %lu", &value) == 1) {
      *uid = static_cast<uid_t>(value);
      haveUid = true;
    } else if (std::sscanf(line.c_str(), "Gid: %lu", &value) == 1) {
      *gid = static_cast<gid_t>(value);
      haveGid = true;
    }
  }
  return haveUid && haveGid;
}

// Makes a Windows-like image name from the link to the executable: "/usr/bin/bash" gives
// "bash.exe". The pid is passed as text, since it is used just as a path component.
std::string ProgramName(const std::string& pid) {
  char target[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for it.
  ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
  std::string name;
  if (n > 0) {
    target[n] = 0;
    name = target;
    // The kernel appends this to the link target when the executable was removed or replaced while
    // running. Without the cut, "/opt/app (deleted)" would become "app (deleted).exe".
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
      name.resize(name.size() - deleted.size());
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
  } else {
    // Another user's process: only the kernel's short name can be read.
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, name);
  }
  // An unreadable name stays empty rather than turning into a bare ".exe".
  return name.empty() ? name : name + ".exe";
}

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  if (token == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(process, &exitCode)) return FALSE;  // no process, or no query right
  uid_t uid = 0;
  gid_t gid = 0;
  // An ended process can still have a valid handle, but its id may be gone from /proc or belong to
  // another process, so the exit code is checked before the id is looked up.
  if (exitCode != STILL_ACTIVE || !ReadIdentity(GetProcessId(process), &uid, &gid)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *token = win32::AddHandle(std::make_shared<Token>(uid, gid));
  return TRUE;
}

// Never changes user: the token merely has to match the effective user and group of the caller,
// and then the call goes on to CreateProcessA. Even a root process gets ERROR_PRIVILEGE_NOT_HELD
// for another user's token.
BOOL CreateProcessAsUserA(HANDLE tokenHandle, LPCSTR applicationName, LPSTR commandLine,
                          LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                          BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                          LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  auto token = win32::HandleAs<Token>(tokenHandle);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (token->uid() != geteuid() || token->gid() != getegid()) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  return CreateProcessA(applicationName, commandLine, processAttributes, threadAttributes, inheritHandles,
                        creationFlags, environment, currentDirectory, startupInfo, processInformation);
}

// On success the caller owns one malloc block and releases it with WTSFreeMemory. Both outputs are
// left untouched on failure.
BOOL WTSEnumerateProcessesA(HANDLE server, DWORD, DWORD version, PWTS_PROCESS_INFOA* processInfo, DWORD* count) {
  if (server != WTS_CURRENT_SERVER_HANDLE || version != 1 || processInfo == nullptr || count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The entries are collected first, because the block cannot be sized until the length of each
  // name is known.
  struct Found {
    DWORD pid;
    DWORD session;
    std::string name;
  };
  std::vector<Found> found;
  DIR* proc = opendir("/proc");
  if (!proc) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Skips entries that are not processes: "self" parses as 0, and a name with anything after its
    // digits leaves end short of the terminator.
    if (pid == 0 || *end != 0) continue;
    uid_t uid = 0;
    gid_t gid = 0;
    if (!ReadIdentity(static_cast<DWORD>(pid), &uid, &gid)) continue;  // ended meanwhile
    // The user id stands in for the session, so processes of one user share a session number.
    found.push_back({static_cast<DWORD>(pid), static_cast<DWORD>(uid), ProgramName(entry->d_name)});
  }
  closedir(proc);
  // One block: the records, then the names they point to.
  size_t bytes = found.size() * sizeof(WTS_PROCESS_INFOA);
  for (const Found& f : found) bytes += f.name.size() + 1;
  // malloc(0) may return null, which would be mistaken for a lack of memory.
  auto* block = static_cast<char*>(std::malloc(bytes ? bytes : 1));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  auto* records = reinterpret_cast<WTS_PROCESS_INFOA*>(block);
  // The names start right behind the last record. For "a.exe" and "bc.exe" that is after two
  // records, and they take 6 and 7 bytes with their zeros.
  char* names = block + found.size() * sizeof(WTS_PROCESS_INFOA);
  for (size_t i = 0; i < found.size(); ++i) {
    records[i].SessionId = found[i].session;
    records[i].ProcessId = found[i].pid;
    // No SID is supplied, so callers must expect null here.
    records[i].pUserSid = nullptr;
    records[i].pProcessName = names;
    std::memcpy(names, found[i].name.c_str(), found[i].name.size() + 1);
    names += found[i].name.size() + 1;
  }
  *processInfo = records;
  *count = static_cast<DWORD>(found.size());
  return TRUE;
}

// One free releases the records and their names together, as they share a block; a name must not
// be freed or used on its own afterwards.
void WTSFreeMemory(PVOID memory) { std::free(memory); }
