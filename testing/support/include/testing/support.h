// Helpers for tests that start processes, use loopback ports and wait for things to happen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A fresh temporary folder, removed with its contents when the object goes. While it lives,
// AGENTDESK_DRIVE_ROOT, AGENTDESK_RUNTIME_DIR and AGENTDESK_STATE_DIR point into it (for this
// process and the children it starts), so drive C:, named objects and the registry are private
// to the test. A root made while another lives (a test's own, inside the test program's) keeps
// the runtime folder of the first: the Win32 layer finds it once, at its first use, and this
// process's windows and named objects stay there.
class TempRoot {
 public:
  explicit TempRoot(bool setEnvironment = true);
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  // Native path of a file under the root, e.g. file("agentdesk/config.ini").
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
  std::map<std::string, std::string> saved_;
};

// A child process in a process group of its own. Killed (SIGKILL) and reaped when the object
// goes; with endDescendantsWithIt, so is whatever it started that still runs in its group (a
// watchdog copy; not a service, which a service manager starts apart). It also gets SIGKILL when
// this process ends without ending it (killed by a test runner's time-out, crashed, aborted).
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  // Starts program with args (args[0] is not the program). Extra environment entries "K=V" are
  // added to this process's environment. stdout and stderr go to outputFile when given.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {}, const std::string& outputFile = "");
  // Starts this test program again in child mode `name` (see TEST_CHILD_MODE).
  bool startChild(const std::string& name, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& extraEnv = {}, const std::string& outputFile = "");

  // Waits for the exit; returns the exit code, 128 + signal when killed, or -1 on time-out.
  int wait(std::chrono::milliseconds timeout);
  void kill(int signal = 9);
  void endDescendantsWithIt() { endGroup_ = true; }
  bool running();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  bool endGroup_ = false;
};

// Registers a child mode: the test program runs `fn(args)` instead of the tests when started
// as "<test program> --child <name> args...", and exits with its result.
using ChildMain = std::function<int(const std::vector<std::string>&)>;
bool RegisterChildMode(const std::string& name, ChildMain fn);
int RunChildModeIfAsked(int argc, char** argv);  // -1 when not in child mode

#define TEST_CHILD_MODE(name)                                                         \
  static int ChildMode_##name(const std::vector<std::string>& args);                  \
  static const bool kChildModeRegistered_##name =                                     \
      ::testing_support::RegisterChildMode(#name, &ChildMode_##name);                 \
  static int ChildMode_##name([[maybe_unused]] const std::vector<std::string>& args)

// Path of the running executable, and of a program built into the bin folder.
std::string SelfExe();
std::string BinDir();             // $AGENTDESK_BIN_DIR, else the folder of SelfExe()/../bin
std::string BinPath(const std::string& name);
std::string SourceDir();          // $AGENTDESK_SOURCE_DIR, else the source tree it was built from

// Whether a socket of type (SOCK_STREAM, SOCK_DGRAM) can bind 127.0.0.1:port right now.
bool CanBindLoopback(int type, int port);
// A loopback port that was free a moment ago (TCP or UDP), below the system's range for sockets
// that bind none.
int FreeTcpPort();
int FreeUdpPort();

// Polls cond every few milliseconds until it holds or the time-out passes.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
             std::chrono::milliseconds poll = std::chrono::milliseconds(5));

// Copies built programs and vendor libraries (names as in the bin folder, e.g. "agentdesk",
// "VMTBase.so") into folder (a native path, created when missing), so that a test gets a private
// program folder: "config.ini", "log" and the rest land beside the copy, not in the build tree.
// Returns false when one of them is missing.
bool InstallPrograms(const std::string& folder, const std::vector<std::string>& names);

// Removes what folder holds (a native path) and keeps the folder; true when it is empty then.
// For a fixture whose folder outlives its test: a test repeated in one process must not read
// what an earlier test left there (logs, databases, the files that gate a peer's steps) as its own.
bool EmptyFolder(const std::string& folder);

std::string ReadFile(const std::string& path);
// Whole or not at all: a reader in another process sees the old file, none, or all of bytes.
bool WriteFile(const std::string& path, const std::string& bytes);

// What action writes to the process's standard error, which is restored afterwards.
std::string CaptureStderr(const std::function<void()>& action);

// The first `most` processors this process may run on (fewer where it may use fewer).
std::vector<int> AllowedProcessors(size_t most);
// Holds the calling thread (and the threads it starts afterwards) to cpus; false where it could
// not be held, or cpus is empty.
bool HoldThisThreadTo(const std::vector<int>& cpus);
// What answer() says on a thread of its own held to the first n of cpus, for n = 1 up to all of
// them, in that order; the answers stop early where the thread could not be held.
std::vector<uint64_t> AnswersHeldToProcessors(const std::vector<int>& cpus, const std::function<uint64_t()>& answer);

}  // namespace testing_support
