/*
 * Turns the two ports of a loopback connection into the process on the caller's end, looks up
 * logon sessions, and starts the launcher there under that user's token. The TCP tables give the
 * process id; snapshots of the process list give the session and, through explorer.exe, a
 * substitute token. StartLinkopener joins the last steps: it builds the command line, then
 * StartProcessInSession gets a token, starts the program and blocks until it ends or the wait runs
 * out. Nothing is cached between calls, so a process may end between one lookup and the next.
 */
#include "linkservice/caller_process.h"

#include <cstring>
#include <memory>
#include <vector>

#include "linkservice/program_folder.h"
#include "linkservice/service_log.h"

namespace {

constexpr const char* kAgentdeskProgram = "agentdesk.exe";
constexpr const char* kExplorerProgram = "explorer.exe";
constexpr DWORD kTableSlackBytes = 256;

// Folds ASCII letters only. Both strings must end together, so "explorer" does not match
// "explorer.exe". Neither pointer may be null, which is why callers test pProcessName first.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == 0 && *b == 0;
}

// The tables keep a port in network byte order in the low 16 bits; the upper bits are masked away
// because they may hold anything. Port 38580 is 0x96B4, is read here as 0xB496, and swaps back to
// 0x96B4.
uint16_t HostPort(DWORD networkPort) {
  return static_cast<uint16_t>(((networkPort & 0xFF) << 8) | ((networkPort >> 8) & 0xFF));
}

bool IsLoopbackV4(DWORD networkAddress) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&networkAddress);
  return bytes[0] == 127;
}

// Accepts ::1 and the mapped form ::ffff:127.x.x.x.
bool IsLoopbackV6(const BYTE* address) {
  static const BYTE kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const BYTE kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(address, kLoopback, 16) == 0) return true;
  return std::memcmp(address, kMappedPrefix, 12) == 0 && address[12] == 127;
}

// The table with room for rows that appear between the two calls.
template <typename Table>
std::unique_ptr<BYTE[]> FetchTable(ULONG (*fetch)(Table*, PULONG, BOOL)) {
  ULONG size = 0;
  // With no buffer and size 0 this call just asks for the size needed. Any answer but
  // "insufficient buffer" ends the search of this table.
  if (fetch(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return nullptr;
  // On a busy machine connections open and close by the hundred between the two calls, so the
  // room added grows with the table.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // After a failed attempt size holds what that call asked for, so each retry grows from the
    // newest figure. A reported 4000 bytes becomes 4000 + 256 + 1000 = 5256.
    size += kTableSlackBytes + size / 4;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]());
    if (!buffer) {
      WriteServiceLog("Find Remote PID from port fail:%d\n", static_cast<int>(ERROR_NOT_ENOUGH_MEMORY));
      return nullptr;
    }
    const ULONG rc = fetch(reinterpret_cast<Table*>(buffer.get()), &size, FALSE);
    if (rc == NO_ERROR) return buffer;
    if (rc != ERROR_INSUFFICIENT_BUFFER) return nullptr;
  }
  WriteServiceLog("Find Remote PID from port fail:%d\n", static_cast<int>(ERROR_INSUFFICIENT_BUFFER));
  return nullptr;
}

// One snapshot of the process list, freed with the object. When the enumeration fails the list is
// empty, so the loops over it find nothing and need no error path of their own.
struct ProcessList {
  PWTS_PROCESS_INFOA records = nullptr;
  DWORD count = 0;
  ProcessList() {
    if (!WTSEnumerateProcessesA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &records, &count)) {
      records = nullptr;
      count = 0;
    }
  }
  ~ProcessList() {
    if (records) WTSFreeMemory(records);
  }
  // A copy would free the same records twice.
  ProcessList(const ProcessList&) = delete;
  ProcessList& operator=(const ProcessList&) = delete;
};

}  // namespace

// A loopback connection has a row for each end, with the ports swapped. For caller port 50123 and
// service port 38580, the row 50123 to 38580 is the caller's; the row 38580 to 50123 is the
// service's own and must not match. Rows with owner 0 name no usable process and are passed over.
long FindPidByLocalPort(uint16_t callerPort, uint16_t servicePort) {
  if (auto buffer = FetchTable<MIB_TCPTABLE2>(GetTcpTable2)) {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE2*>(buffer.get());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW2& row = table->table[i];
      if (row.dwState == MIB_TCP_STATE_ESTAB && HostPort(row.dwLocalPort) == callerPort &&
          HostPort(row.dwRemotePort) == servicePort && IsLoopbackV4(row.dwLocalAddr) &&
          IsLoopbackV4(row.dwRemoteAddr) && row.dwOwningPid != 0) {
        return static_cast<long>(row.dwOwningPid);
      }
    }
  }
  // A dual-stack socket of the caller is listed with its IPv4-mapped addresses.
  if (auto buffer = FetchTable<MIB_TCP6TABLE2>(GetTcp6Table2)) {
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE2*>(buffer.get());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCP6ROW2& row = table->table[i];
      if (row.State == MIB_TCP_STATE_ESTAB && HostPort(row.dwLocalPort) == callerPort &&
          HostPort(row.dwRemotePort) == servicePort && IsLoopbackV6(row.LocalAddr) &&
          IsLoopbackV6(row.RemoteAddr) && row.dwOwningPid != 0) {
        return static_cast<long>(row.dwOwningPid);
      }
    }
  }
  return -1;
}

long GetProcessSession(DWORD pid) {
  ProcessList list;
  for (DWORD i = 0; i < list.count; ++i) {
    if (list.records[i].ProcessId == pid) return static_cast<long>(list.records[i].SessionId);
  }
  return -1;
}

long GetAgentdeskSession() {
  ProcessList list;
  for (DWORD i = 0; i < list.count; ++i) {
    if (list.records[i].pProcessName && EqualsNoCase(list.records[i].pProcessName, kAgentdeskProgram))
      return static_cast<long>(list.records[i].SessionId);
  }
  return -1;
}

// The caller owns the returned token and must close it.
HANDLE GetExplorerToken(DWORD session) {
  ProcessList list;
  for (DWORD i = 0; i < list.count; ++i) {
    const WTS_PROCESS_INFOA& record = list.records[i];
    if (record.SessionId != session || !record.pProcessName || !EqualsNoCase(record.pProcessName, kExplorerProgram))
      continue;
    HANDLE token = nullptr;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, record.ProcessId);
    if (!process) {
      WriteServiceLog("query session [%d] programe [%s] Token fail:%d\n", static_cast<int>(session),
                      kExplorerProgram, static_cast<int>(GetLastError()));
      return nullptr;
    }
    // The token handle stays valid after the process handle is closed.
    if (!OpenProcessToken(process, TOKEN_ALL_ACCESS, &token)) token = nullptr;
    CloseHandle(process);
    return token;  // only the first match is tried
  }
  return nullptr;
}

bool StartProcessInSession(DWORD pid, DWORD session, const std::string& commandLine) {
  // Room is kept for the closing zero, so the longest line accepted is 1023 characters.
  if (commandLine.empty() || commandLine.size() >= kCommandLineBytes) return false;
  HANDLE token = nullptr;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (process) {
    if (!OpenProcessToken(process, TOKEN_ALL_ACCESS, &token)) token = nullptr;
    CloseHandle(process);
  } else {
    WriteServiceLog("query process [%d] token fail:%d\n", static_cast<int>(pid), static_cast<int>(GetLastError()));
  }
  // Reached when the process could not be opened or gave no token; the session's explorer.exe then
  // stands in as the user.
  if (!token) token = GetExplorerToken(session);
  if (!token) return false;

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // Writable arrays, because the API takes non-const pointers for both the desktop and the command
  // line. The desktop named here is the interactive one, where the user can see windows.
  char desktop[] = "winsta0\\default";
  startup.lpDesktop = desktop;
  char line[kCommandLineBytes] = {};
  std::memcpy(line, commandLine.c_str(), commandLine.size() + 1);
  PROCESS_INFORMATION started = {};
  // No application name is passed, so the program is the first item of the line; this is why it
  // has to be quoted.
  if (!CreateProcessAsUserA(token, nullptr, line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                            &startup, &started)) {
    WriteServiceLog("Start linkopener as the caller fail:%d\n", static_cast<int>(GetLastError()));
    CloseHandle(token);
    return false;
  }
  const DWORD waited = WaitForSingleObject(started.hProcess, kLinkopenerWaitMs);
  // STILL_ACTIVE is not 0, so if the exit code cannot be read the start counts as failed.
  DWORD exitCode = STILL_ACTIVE;
  if (waited == WAIT_OBJECT_0) GetExitCodeProcess(started.hProcess, &exitCode);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  CloseHandle(token);
  // A program that overruns the wait is not ended; false here can mean that it is still running.
  if (waited != WAIT_OBJECT_0) {
    WriteServiceLog("linkopener did not end within %u ms\n", static_cast<unsigned>(kLinkopenerWaitMs));
    return false;
  }
  if (exitCode != 0) {
    WriteServiceLog("linkopener ended with code %u\n", static_cast<unsigned>(exitCode));
    return false;
  }
  return true;
}

// The fixed text takes 52 characters, so an imparam of 900 leaves 71 for the folder within the
// limit of 1023. The imparam goes in unescaped and must hold no quote or blank, which text
// accepted by CheckStartParameters does not.
std::string LinkopenerCommandLine(const std::string& programFolder, const std::string& imparam) {
  // Every supported system asks for elevation ("Vista or later").
  const std::string line =
      QuotedProgram(programFolder, "linkopener.exe") + " -runas -URL=\"zidevereve://imparam=" + imparam + "\"";
  return line.size() < kCommandLineBytes ? line : std::string();
}

bool StartLinkopener(DWORD pid, DWORD session, const std::string& imparam) {
  const std::string line = LinkopenerCommandLine(GetProgramFolder(), imparam);
  if (line.empty()) {
    WriteServiceLog("linkopener command line too long, not started\n");
    return false;
  }
  return StartProcessInSession(pid, session, line);
}
