#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "testing/support.h"

extern char** environ;

namespace testing_support {

namespace {

// Runs jobs on one thread that lives as long as the process. A child's parent-death signal
// follows the thread that forked it, not the process, and a test may start a server from a
// worker thread that ends long before the server should.
class SpawnThread {
 public:
  static SpawnThread& Get() {
    // Never destroyed: the thread waits on these until the process ends.
    static SpawnThread* thread = new SpawnThread;
    return *thread;
  }
  // Runs job there and returns when it is done.
  void Run(const std::function<void()>& job) {
    std::lock_guard<std::mutex> one(m_callers);
    std::unique_lock<std::mutex> lock(m_lock);
    m_job = &job;
    m_wake.notify_all();
    m_wake.wait(lock, [&] { return m_job == nullptr; });
  }

 private:
  SpawnThread() { std::thread([this] { Loop(); }).detach(); }
  void Loop() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [&] { return m_job != nullptr; });
      (*m_job)();
      m_job = nullptr;
      m_wake.notify_all();
    }
  }
  std::mutex m_lock;
  std::mutex m_callers;
  std::condition_variable m_wake;
  const std::function<void()>* m_job = nullptr;
};

// Forks and executes program in a process group of its own (so that its descendants can be
// ended with it) that gets SIGKILL when this process ends, however it ends: killed by a test
// runner's time-out, crashed or aborted, a server it started must not outlive it. Returns the
// child's id, or -1 when it could not be started (the reason comes back through a pipe that
// the successful exec closes).
pid_t Spawn(const std::string& program, char* const* argv, char* const* envp, const std::string& outputFile) {
  pid_t pid = -1;
  SpawnThread::Get().Run([&] {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    // A test may stand in a folder an earlier test removed (listing a folder makes it the
    // current one); the child starts where it can find itself then, in the drive root.
    char cwd[4096];
    const bool cwdGone = getcwd(cwd, sizeof cwd) == nullptr && errno == ENOENT;
    const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
    const std::string fallback = root && *root ? root : "/";
    pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls from here: other threads may have held locks at the fork.
      setpgid(0, 0);
      // The signals the spawning thread happened to block are not the program's business.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the parent ended before the signal was asked for
      if (cwdGone && chdir(fallback.c_str()) != 0) (void)!chdir("/");
      int in = open("/dev/null", O_RDONLY);
      if (in >= 0 && in != 0) {
        dup2(in, 0);
        close(in);
      }
      if (!outputFile.empty()) {
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out < 0) {
          const int error = errno;
          (void)!write(report[1], &error, sizeof error);
          _exit(127);
        }
        dup2(out, 1);
        dup2(out, 2);
        if (out > 2) close(out);
      }
      execve(program.c_str(), argv, envp);
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    close(report[1]);
    if (pid > 0) {
      int error = 0;
      ssize_t n;
      do n = read(report[0], &error, sizeof error);
      while (n < 0 && errno == EINTR);
      if (n > 0) {
        waitpid(pid, nullptr, 0);
        pid = -1;
      }
    }
    close(report[0]);
  });
  return pid;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  // What the child started (a watchdog copy) goes with it when asked: left running, it would
  // write into the test's folders after they were removed. The group outlives its leader's
  // reaping only while members remain, so its id cannot name anyone else.
  if (endGroup_) ::killpg(pid_, SIGKILL);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), status_(other.status_), reaped_(other.reaped_), endGroup_(other.endGroup_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    this->~ChildProcess();
    pid_ = other.pid_;
    status_ = other.status_;
    reaped_ = other.reaped_;
    endGroup_ = other.endGroup_;
    other.pid_ = -1;
  }
  return *this;
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, const std::string& outputFile) {
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    env[entry.substr(0, eq)] = entry;
  }
  for (const auto& entry : extraEnv) env[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> envStore;
  for (auto& [k, v] : env) envStore.push_back(v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = Spawn(program, argv.data(), envp.data(), outputFile);
  if (pid <= 0) return false;
  pid_ = pid;
  reaped_ = false;
  return true;
}

bool ChildProcess::startChild(const std::string& name, const std::vector<std::string>& args,
                              const std::vector<std::string>& extraEnv, const std::string& outputFile) {
  std::vector<std::string> all = {"--child", name};
  all.insert(all.end(), args.begin(), args.end());
  return start(SelfExe(), all, extraEnv, outputFile);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

void ChildProcess::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  return wait(std::chrono::milliseconds(0)) == -1;
}

namespace {
std::map<std::string, ChildMain>& Modes() {
  static std::map<std::string, ChildMain> modes;
  return modes;
}
}  // namespace

bool RegisterChildMode(const std::string& name, ChildMain fn) {
  Modes()[name] = std::move(fn);
  return true;
}

int RunChildModeIfAsked(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--child") != 0) return -1;
  auto it = Modes().find(argv[2]);
  if (it == Modes().end()) return 99;
  std::vector<std::string> args(argv + 3, argv + argc);
  return it->second(args);
}

std::string SelfExe() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string BinDir() {
  const char* dir = getenv("AGENTDESK_BIN_DIR");
  if (dir && *dir) return dir;
  return std::filesystem::path(SelfExe()).parent_path().parent_path().string() + "/bin";
}

std::string BinPath(const std::string& name) { return BinDir() + "/" + name; }

std::string SourceDir() {
  const char* dir = getenv("AGENTDESK_SOURCE_DIR");
  return (dir && *dir) ? dir : AGENTDESK_SOURCE_DIR_DEFAULT;
}

bool InstallPrograms(const std::string& folder, const std::vector<std::string>& names) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const auto& name : names) {
    std::filesystem::path from = std::filesystem::path(BinDir()) / name;
    std::filesystem::path to = std::filesystem::path(folder) / name;
    std::filesystem::remove(to, ec);
    ec.clear();
    std::filesystem::create_hard_link(from, to, ec);
    if (!ec) continue;
    ec.clear();
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec)) return false;
  }
  return true;
}

bool EmptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry.path(), ec);
  return std::filesystem::is_empty(folder, ec) || ec == std::errc::no_such_file_or_directory;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  // Whole or not at all: another process that waits for the file (a ping, a pid, a step's gate)
  // and reads it once it is there must never see it empty or half written. So the bytes go to a
  // file beside it first, which then takes its name.
  static std::atomic<unsigned> counter{0};
  const std::string temporary = path + ".part." + std::to_string(getpid()) + "." + std::to_string(++counter);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace testing_support
