// A service run in the foreground of a test child: the platform's stop signal reaches its
// control handler, also when it comes while the service is still starting.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "testing/support.h"
#include "windows.h"

namespace {

constexpr char kServiceName[] = "W32TestService";
constexpr DWORD kStopWaitMs = 60000;

HANDLE g_stopped = nullptr;
SERVICE_STATUS_HANDLE g_status = nullptr;
int g_result = 1;

void Report(DWORD state, DWORD accepted) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = accepted;
  SetServiceStatus(g_status, &status);
}

void WINAPI Handler(DWORD control) {
  if (control == SERVICE_CONTROL_SHUTDOWN) SetEvent(g_stopped);
}

void WINAPI SignalledWhileStarting(DWORD, LPSTR*) {
  g_status = RegisterServiceCtrlHandlerA(kServiceName, &Handler);
  if (!g_status) return;
  Report(SERVICE_START_PENDING, 0);
  kill(getpid(), SIGTERM);
  // The dispatcher has taken the signal while nothing was accepted yet.
  const bool taken = testing_support::WaitFor(
      [] {
        sigset_t pending;
        sigpending(&pending);
        return !sigismember(&pending, SIGTERM);
      },
      std::chrono::seconds(60));
  if (!taken) return;
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_SHUTDOWN);
  if (WaitForSingleObject(g_stopped, kStopWaitMs) == WAIT_OBJECT_0) g_result = 0;
  Report(SERVICE_STOPPED, 0);
}

TEST_CHILD_MODE(service_signalled_while_starting) {
  g_stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char name[sizeof kServiceName];
  std::memcpy(name, kServiceName, sizeof name);
  SERVICE_TABLE_ENTRYA table[] = {{name, &SignalledWhileStarting}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherA(table)) return 2;
  return g_result;
}

TEST(Win32Services, AStopSignalWhileStartingReachesTheServiceOnceItAcceptsIt) {
  testing_support::ChildProcess child;
  ASSERT_TRUE(child.startChild("service_signalled_while_starting", {}));
  EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0);
}

}  // namespace
