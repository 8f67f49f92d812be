// The TCP owner tables, the process list and process tokens, against real sockets and processes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "testing/support.h"
#include "windows.h"

namespace {

// Turns a port as the TCP table stores it, in network byte order in the low 16 bits, into a host
// number. Port 8080 is 0x1F90 and is stored as 0x901F: the low byte 0x1F moves up to 0x1F00, the
// high byte 0x90 moves down, and the two join to 0x1F90. The upper 16 bits must be zero, since
// bits 16 to 23 would land in the result's high byte.
uint16_t HostPort(DWORD networkPort) { return static_cast<uint16_t>(((networkPort & 0xFF) << 8) | (networkPort >> 8)); }

TEST(Win32TcpTable, ListsALoopbackConnectionWithItsOwner) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // The bind asked for port 0, so the system picked a free one; it is read back here for the
  // connect and for the row search.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // This completes without an accept, because the kernel finishes the handshake for a connection
  // waiting in the backlog.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  sockaddr_in local{};
  length = sizeof local;
  getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);

  ULONG size = 0;
  ASSERT_EQ(GetTcpTable2(nullptr, &size, FALSE), static_cast<ULONG>(ERROR_INSUFFICIENT_BUFFER));
  // Connections opened by other programs between the two calls can make the table grow, so the
  // size from the query gets some slack.
  size += 4096;
  std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
  auto* table = reinterpret_cast<MIB_TCPTABLE2*>(buffer.get());
  ASSERT_EQ(GetTcpTable2(table, &size, FALSE), static_cast<ULONG>(NO_ERROR));
  bool listed = false, listening = false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW2& row = table->table[i];
    // Both ends of the connection belong to this process. Matching local and remote port in this
    // order picks the client's row; the server end has the two swapped.
    if (HostPort(row.dwLocalPort) == ntohs(local.sin_port) && HostPort(row.dwRemotePort) == ntohs(address.sin_port)) {
      listed = true;
      EXPECT_EQ(row.dwState, static_cast<DWORD>(MIB_TCP_STATE_ESTAB));
      EXPECT_EQ(row.dwOwningPid, GetCurrentProcessId());
      EXPECT_EQ(row.dwLocalAddr, htonl(INADDR_LOOPBACK));
    }
    if (HostPort(row.dwLocalPort) == ntohs(address.sin_port) && row.dwState == MIB_TCP_STATE_LISTEN) listening = true;
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(listening);
  close(client);
  close(listener);
}

TEST(Win32ProcessList, NamesProgramsAsWindowsFilesWithTheUserAsSession) {
  PWTS_PROCESS_INFOA records = nullptr;
  DWORD count = 0;
  ASSERT_TRUE(WTSEnumerateProcessesA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &records, &count));
  bool found = false;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].ProcessId != GetCurrentProcessId()) continue;
    found = true;
    // The name is the program's file name without its folder and with .exe added.
    EXPECT_EQ(std::string(records[i].pProcessName), "win32_tests.exe");
    EXPECT_EQ(records[i].SessionId, static_cast<DWORD>(getuid()));
  }
  WTSFreeMemory(records);
  EXPECT_TRUE(found);
  // The same call with level 2 in place of 1 must fail. The records were already freed above, so
  // they are not read again.
  EXPECT_FALSE(WTSEnumerateProcessesA(WTS_CURRENT_SERVER_HANDLE, 0, 2, &records, &count));
}

TEST(Win32Token, StartsProgramsAsItsOwnUserOnly) {
  HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(self, TOKEN_ALL_ACCESS, &token));
  // The token has to stay usable after the process handle it came from is closed.
  CloseHandle(self);
  char line[] = "/bin/true";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessAsUserA(token, nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &started));
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  CloseHandle(token);

  // A process of another user: as root one started as nobody, else process 1 (root's).
  testing_support::ChildProcess other;
  DWORD otherPid = 1;
  if (getuid() == 0) {
    ASSERT_TRUE(other.start("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sleep", "30"}));
    otherPid = static_cast<DWORD>(other.pid());
    // setpriv changes the user before it runs sleep.
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return testing_support::ReadFile("/proc/" + std::to_string(otherPid) + "/comm") == "sleep\n"; },
        std::chrono::seconds(20)));
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, otherPid);
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(OpenProcessToken(process, TOKEN_ALL_ACCESS, &token));
  CloseHandle(process);
  // The token opens without trouble; the refusal comes when a program is started with it, even if
  // this test runs as root.
  EXPECT_FALSE(CreateProcessAsUserA(token, nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                    &started));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  CloseHandle(token);
}

}  // namespace
