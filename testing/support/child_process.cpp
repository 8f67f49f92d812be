#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "testing/support.h"

extern char** environ;

namespace testing_support {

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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // A process group of its own, so that its descendants can be ended with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace testing_support
