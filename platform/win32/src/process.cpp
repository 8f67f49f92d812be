// Processes: CreateProcessW over posix_spawn, process handles over pidfds. A child is reaped by
// whichever wait or query sees it end first; the state then stays with its handles. Children
// whose handles were all closed while they ran are reaped later, at the next start or close.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>

#include "platform/base/utf.h"
#include "kernel_internal.h"
#include "process_internal.h"

// Starts, opens, queries and kills processes, with the handles to a child sharing one state that
// remembers how it ended. CreateProcessW resolves the program, spawns it and registers the state
// by pid; OpenProcess picks up that state or builds one for a process not found there. Waits and
// queries go through Ended(), which reaps a child and stores its exit code, so it must run before
// ExitCode(). The state's destructor takes the lock of the children table, so a last reference
// must not be dropped while that lock is held.
extern char** environ;

namespace win32 {

namespace {

// What is known of one process. waitpid hands out a child's status a single time, so it is kept
// here for later queries; lock_ guards the fields declared after it. The pidfd is owned, and is
// negative where none could be opened.
class ProcessState {
 public:
  ProcessState(pid_t pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}
  ~ProcessState();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  bool Ended();
  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(lock_);
    return exitCode_;
  }
  // Sends SIGKILL; false when the process has already ended.
  bool Terminate(DWORD exitCode);

 private:
  void NoteStatus(int status);
  const pid_t pid_;
  const int pidfd_;
  // Only a child can be waited for; for others the end is read from the pidfd or by probing the
  // pid.
  const bool child_;
  std::mutex lock_;
  bool ended_ = false;
  DWORD exitCode_ = 0;
  // The code given to Terminate, reported in place of the signal once SIGKILL has ended the child.
  std::optional<DWORD> terminateCode_;
};

struct Children {
  std::mutex lock;
  // Weak, so the table keeps no state alive and closing the last handle still runs the destructor.
  std::map<pid_t, std::weak_ptr<ProcessState>> running;
  std::vector<pid_t> orphans;  // ended or running children without handles, still to be reaped
};

Children& TheChildren() {
  static auto* children = new Children;
  return *children;
}

// Tries each orphan without blocking and drops those reaped now or no longer ours to wait for
// (ECHILD); running ones stay listed.
void ReapOrphans() {
  Children& children = TheChildren();
  std::lock_guard<std::mutex> guard(children.lock);
  auto& orphans = children.orphans;
  orphans.erase(std::remove_if(orphans.begin(), orphans.end(),
                               [](pid_t pid) {
                                 int status;
                                 pid_t r = waitpid(pid, &status, WNOHANG);
                                 return r == pid || (r < 0 && errno == ECHILD);
                               }),
                orphans.end());
}

// A child still running becomes an orphan, since without a later wait it would stay a zombie after
// its end. Ended() is called before the table's lock is taken.
ProcessState::~ProcessState() {
  if (child_ && !Ended()) {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    children.orphans.push_back(pid_);
  }
  if (child_) {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    auto it = children.running.find(pid_);
    // Once reaped, a pid can go to a new child whose live state already sits under this key;
    // expired() spares that entry.
    if (it != children.running.end() && it->second.expired()) children.running.erase(it);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

// The caller holds lock_. An exit with 3 gives 3, death by SIGSEGV gives 128 + 11 = 139, and
// SIGKILL after Terminate(7) gives 7, but 137 when no code was set.
void ProcessState::NoteStatus(int status) {
  ended_ = true;
  if (WIFEXITED(status)) {
    exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    exitCode_ = terminateCode_ && WTERMSIG(status) == SIGKILL ? *terminateCode_ : 128u + WTERMSIG(status);
  }
}

// Does not block. Once true, the answer is kept without asking the system again, as a second
// waitpid on a reaped child would fail.
bool ProcessState::Ended() {
  std::lock_guard<std::mutex> guard(lock_);
  if (ended_) return true;
  if (child_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) NoteStatus(status);
    if (r < 0 && errno == ECHILD) ended_ = true;  // reaped elsewhere: the status is lost
    return ended_;
  }
  if (pidfd_ >= 0) {
    struct pollfd readable = {pidfd_, POLLIN, 0};
    // A pidfd turns readable when its process ends; the timeout of 0 makes this a mere look.
    ended_ = poll(&readable, 1, 0) == 1;
  } else {
    // Signal 0 only tests the pid. EPERM still means that the process exists, so only ESRCH counts
    // as ended.
    ended_ = kill(pid_, 0) != 0 && errno == ESRCH;
  }
  return ended_;
}

bool ProcessState::Terminate(DWORD exitCode) {
  // Must come before the guard below, because Ended() takes the same non-recursive lock.
  if (Ended()) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Stored before the signal goes out, so whichever thread reaps the child finds it.
    terminateCode_ = exitCode;
  }
  // The pidfd stays bound to this process even if the pid is reused. ESRCH means it ended in
  // between, which counts as success.
  if (pidfd_ >= 0) return syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0 || errno == ESRCH;
  return kill(pid_, SIGKILL) == 0 || errno == ESRCH;
}

// One handle to a process, or to its main thread. The access rights belong to the handle.
class ProcessHandle : public Waitable {
 public:
  ProcessHandle(std::shared_ptr<ProcessState> state, DWORD access, bool mainThread)
      : state_(std::move(state)), access_(access), mainThread_(mainThread) {}

  bool IsSignaled(DWORD) override { return state_->Ended(); }
  // Acquiring takes nothing away: an ended process satisfies later waits too.
  Acquire TryAcquire(DWORD) override { return state_->Ended() ? Acquire::kYes : Acquire::kNo; }
  int PollFd() const override { return state_->pidfd(); }
  // Without a pidfd there is no descriptor to poll for the end.
  bool ChangesElsewhere() const override { return state_->pidfd() < 0; }
  bool MayWait() const override { return (access_ & SYNCHRONIZE) != 0; }

  ProcessState& state() { return *state_; }
  // All bits of right must be present, not just one.
  bool Allows(DWORD right) const { return (access_ & right) == right; }
  bool mainThread() const { return mainThread_; }

 private:
  std::shared_ptr<ProcessState> state_;
  DWORD access_;
  bool mainThread_;
};

int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A main-thread handle has the same class, so it is turned away by its flag, with the same error
// as a wrong handle.
std::shared_ptr<ProcessHandle> ProcessOf(HANDLE handle) {
  auto process = HandleAs<ProcessHandle>(handle);
  if (!process || process->mainThread()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return process;
}

// Copies our environment, replacing any inherited command line with the child's own. The "=" in
// the prefix keeps variables whose names merely begin alike.
std::vector<std::string> ChildEnvironment(const std::wstring& commandLine) {
  const std::string prefix = std::string(kCommandLineVariable) + "=";
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string(*entry).compare(0, prefix.size(), prefix) != 0) entries.push_back(*entry);
  }
  entries.push_back(prefix + utf::Utf8FromWide(commandLine));
  return entries;
}

// The program of a command line: the quoted first item; unquoted, the shortest run of words
// that names a program, as "C:\\Program Files\\x.exe -a" must find x.exe.
std::string ProgramOfLine(const std::wstring& line) {
  if (!line.empty() && line[0] == L'"') {
    size_t close = line.find(L'"', 1);
    // For "a b" c the closing quote is at index 4, so 3 characters are taken; without a closing
    // quote, the rest of the line.
    return FindModuleFile(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1),
                          ModuleKind::kProgram);
  }
  // The example above is tried as C:\Program, then as C:\Program Files\x.exe. The last try is the
  // whole line, whose result is returned even when empty, which ends the loop.
  for (size_t end = line.find_first_of(L" \t");; end = line.find_first_of(L" \t", end + 1)) {
    std::string program = FindModuleFile(line.substr(0, end), ModuleKind::kProgram);
    if (!program.empty() || end == std::wstring::npos) return program;
  }
}

// posix_spawn with the working folder, argv and environment; the error code on failure.
DWORD Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& folder, pid_t* pid) {
  // These arrays borrow the strings' buffers, so args and env must stay unchanged until
  // posix_spawn returns.
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // nothing of ours leaks into the child
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Blocked and ignored signals would survive the exec; without these flags the two sets above
  // have no effect.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawn(pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) return ERROR_SUCCESS;
  // posix_spawn returns its error code directly, so rc is used and not errno.
  return rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ErrorFromErrno(rc);
}

}  // namespace
}  // namespace win32

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation) {
  using namespace win32;
  if ((applicationName == nullptr || *applicationName == 0) && (commandLine == nullptr || *commandLine == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (environment != nullptr || (creationFlags & CREATE_SUSPENDED)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Takes the table's lock itself, so it has to run before the lock below.
  ReapOrphans();
  const std::wstring line = commandLine && *commandLine ? std::wstring(commandLine) : std::wstring(applicationName);
  const std::string program = applicationName && *applicationName
                                  ? FindModuleFile(applicationName, ModuleKind::kProgram)
                                  : ProgramOfLine(line);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string folder;
  if (currentDirectory && *currentDirectory) {
    folder = ToNativePath(currentDirectory);
    struct stat st;
    // Checked ahead of the spawn, where a missing folder would give the same ENOENT as a missing
    // program.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  // argv[0] is the resolved path; the first item of the line is not passed on.
  std::vector<std::string> args = {program};
  std::vector<std::wstring> items = SplitCommandLine(line);
  for (size_t i = 1; i < items.size(); ++i) args.push_back(utf::Utf8FromWide(items[i]));

  Children& children = TheChildren();
  std::unique_lock<std::mutex> guard(children.lock);  // the pid is registered before anyone can reap it
  pid_t pid = -1;
  DWORD error = Spawn(program, args, ChildEnvironment(line), folder, &pid);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  auto state = std::make_shared<ProcessState>(pid, OpenPidfd(pid), true);
  // Overwrites a stale entry left under a reused pid.
  children.running[pid] = state;
  // Without processInformation, state is the last reference and its destructor locks the table on
  // return, so the lock must be free by then.
  guard.unlock();
  if (processInformation) {
    // Both handles share one state, so either keeps it alive after the other is closed.
    processInformation->hProcess = AddHandle(std::make_shared<ProcessHandle>(state, PROCESS_ALL_ACCESS, false));
    processInformation->hThread = AddHandle(std::make_shared<ProcessHandle>(state, PROCESS_ALL_ACCESS, true));
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
  }
  return TRUE;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  using namespace win32;
  const pid_t pid = static_cast<pid_t>(processId);
  // Zero and negative pids address process groups in kill(). Ids above 0x7FFFFFFF turn negative in
  // the cast and end here too.
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<ProcessState> state;
  {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    auto it = children.running.find(pid);
    // Sharing the registered state keeps the exit code, which only one wait can collect, visible
    // to this handle. lock() yields null when the last handle is just going away.
    if (it != children.running.end()) state = it->second.lock();
  }
  if (!state) {
    int pidfd = OpenPidfd(pid);
    if (pidfd < 0 && errno != ENOSYS) {
      SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
      return nullptr;
    }
    // Reached when the kernel lacks pidfd_open (ENOSYS): the pid is probed instead, and the state
    // works without a pidfd.
    if (pidfd < 0 && kill(pid, 0) != 0 && errno == ESRCH) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    state = std::make_shared<ProcessState>(pid, pidfd, false);
  }
  return AddHandle(std::make_shared<ProcessHandle>(std::move(state), desiredAccess, false));
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  auto process = win32::ProcessOf(handle);
  if (!process) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Either of the two query rights is enough.
  if (!process->Allows(PROCESS_QUERY_INFORMATION) && !process->Allows(PROCESS_QUERY_LIMITED_INFORMATION)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *exitCode = process->state().Ended() ? process->state().ExitCode() : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) {
  auto process = win32::ProcessOf(handle);
  if (!process) return FALSE;
  // A process that has already ended fails with the same error as a missing right.
  if (!process->Allows(PROCESS_TERMINATE) || !process->state().Terminate(exitCode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Asks for no access right; 0 means failure, with the last error set by ProcessOf.
DWORD GetProcessId(HANDLE handle) {
  auto process = win32::ProcessOf(handle);
  return process ? static_cast<DWORD>(process->state().pid()) : 0;
}
