// A server a test starts must not outlive the test's process, however that process ends: a test
// runner's time-out kills it, a crash aborts it, or it exits without running destructors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/support.h"

namespace ts = testing_support;
using namespace std::chrono_literals;

namespace {

// Waits for folder/ping, answers folder/pong, then lives until it is killed (at most a minute,
// so that a fault of the harness does not leave it behind for good).
TEST_CHILD_MODE(answers_then_waits) {
  const std::string folder = args.at(0);
  if (!ts::WaitFor([&] { return std::filesystem::exists(folder + "/ping"); }, 60s)) return 1;
  if (!ts::WriteFile(folder + "/pong", "1")) return 2;
  ts::WaitFor([] { return false; }, 60s, 100ms);
  return 0;
}

// Starts answers_then_waits from a worker thread that ends at once, leaks its ChildProcess (no
// destructor will end it), shows that it outlived the thread, writes its id to folder/pid and then
// ends as args[1] says: "exit" without destructors once folder/go is there, else waits to be killed.
TEST_CHILD_MODE(starts_a_server) {
  const std::string folder = args.at(0);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // it may be aborted
  auto* server = new ts::ChildProcess;
  bool started = false;
  pid_t worker = 0;
  std::thread([&] {
    worker = gettid();
    started = server->startChild("answers_then_waits", {folder});
  }).join();
  if (!started) return 1;
  // Once the thread is gone from the process, a signal its end would have sent is pending in the
  // server, which then dies before it can answer.
  const std::string task = "/proc/self/task/" + std::to_string(worker);
  if (!ts::WaitFor([&] { return !std::filesystem::exists(task); }, 60s)) return 2;
  if (!ts::WriteFile(folder + "/ping", "1")) return 3;
  if (!ts::WaitFor([&] { return std::filesystem::exists(folder + "/pong"); }, 60s)) return 4;
  if (!ts::WriteFile(folder + "/pid", std::to_string(server->pid()))) return 5;
  if (args.at(1) != "exit") {
    ts::WaitFor([] { return false; }, 60s, 100ms);
    return 6;
  }
  if (!ts::WaitFor([&] { return std::filesystem::exists(folder + "/go"); }, 60s)) return 7;
  _exit(0);
}

// The start time of a running process, or "" when it is gone; a zombie counts as gone.
std::string StartTime(int pid) {
  const std::string stat = ts::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos || name + 2 >= stat.size()) return "";
  const char state = stat[name + 2];
  if (state == 'Z' || state == 'X') return "";
  // Field 22 (the start time) is the 20th after the name, field 2.
  size_t at = name + 1;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  return at == std::string::npos ? "" : stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

TEST(ChildProcesses, AServerEndsWithTheProcessThatStartedItHoweverThatEnds) {
  struct Case {
    const char* how;
    int signal;  // sent to the starter, as a test runner's time-out does; 0: it exits by itself
  } cases[] = {{"killed", SIGKILL}, {"terminated", SIGTERM}, {"aborted", SIGABRT}, {"exit", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + c.how;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ts::EmptyFolder(folder));
    ts::ChildProcess starter;
    ASSERT_TRUE(starter.startChild("starts_a_server", {folder, c.how}));
    ASSERT_TRUE(ts::WaitFor([&] { return std::filesystem::exists(folder + "/pid") || !starter.running(); }, 90s));
    const int server = std::atoi(ts::ReadFile(folder + "/pid").c_str());
    ASSERT_GT(server, 0) << "the server outlived the thread that started it; starter's exit code "
                         << starter.wait(0ms);
    const std::string started = StartTime(server);
    ASSERT_NE(started, "");
    if (c.signal) starter.kill(c.signal);
    else ASSERT_TRUE(ts::WriteFile(folder + "/go", "1"));
    ASSERT_EQ(starter.wait(60s), c.signal ? 128 + c.signal : 0);
    EXPECT_TRUE(ts::WaitFor([&] { return StartTime(server) != started; }, 60s))
        << "the server still runs";
  }
}

}  // namespace
