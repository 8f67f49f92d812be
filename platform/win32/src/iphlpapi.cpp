// TCP tables from procfs: the rows of /proc/net/tcp and tcp6, and the owner of each socket found
// by its inode among the descriptors under /proc/<pid>/fd.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "win32/iphlpapi.h"

namespace {

// The kernel's state numbers (include/net/tcp_states.h) to the table's.
DWORD StateOf(unsigned kernelState) {
  // The two numberings differ, so a cast would not do: established is 1 in the kernel but 5 in the
  // table, and listening is 10 against 2.
  switch (kernelState) {
    case 1: return MIB_TCP_STATE_ESTAB;
    case 2: return MIB_TCP_STATE_SYN_SENT;
    case 3: return MIB_TCP_STATE_SYN_RCVD;
    case 4: return MIB_TCP_STATE_FIN_WAIT1;
    case 5: return MIB_TCP_STATE_FIN_WAIT2;
    case 6: return MIB_TCP_STATE_TIME_WAIT;
    case 7: return MIB_TCP_STATE_CLOSED;
    case 8: return MIB_TCP_STATE_CLOSE_WAIT;
    case 9: return MIB_TCP_STATE_LAST_ACK;
    case 10: return MIB_TCP_STATE_LISTEN;
    case 11: return MIB_TCP_STATE_CLOSING;
    default: return MIB_TCP_STATE_CLOSED;
  }
}

// Addresses are held as bytes in network order, an IPv4 one in the first four; ports are plain
// numbers in host order.
struct Row {
  BYTE local[16] = {};
  BYTE remote[16] = {};
  unsigned localPort = 0;
  unsigned remotePort = 0;
  unsigned state = 0;
  unsigned long long inode = 0;
};

// procfs writes each 32-bit word of an address in host order as 8 hex digits; on this
// (little-endian) machine the bytes of the word then are the address bytes in network order.
bool ParseAddress(const std::string& hex, BYTE* out, size_t bytes) {
  // The exact length keeps each substr in range and the writes inside out: 8 digits for IPv4, 32
  // for IPv6.
  if (hex.size() != bytes * 2) return false;
  for (size_t word = 0; word < bytes / 4; ++word) {
    uint32_t value = 0;
    // For example "0100007F" reads as 0x0100007F, which lies in memory as 7F 00 00 01, that is
    // 127.0.0.1.
    if (std::sscanf(hex.substr(word * 8, 8).c_str(), "%8x", &value) != 1) return false;
    std::memcpy(out + word * 4, &value, 4);
  }
  return true;
}

// A file that cannot be opened gives no rows, the same as an empty table, and a line that does not
// parse is skipped without ending the read.
std::vector<Row> ReadRows(const char* path, size_t addressBytes) {
  std::vector<Row> rows;
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);  // the column titles
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    Row row;
    // The two queue sizes are joined by a colon and so are the timer fields, so each pair is one
    // word here and the inode is the tenth.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> row.inode))
      continue;
    size_t localColon = local.find(':'), remoteColon = remote.find(':');
    if (localColon == std::string::npos || remoteColon == std::string::npos) continue;
    if (!ParseAddress(local.substr(0, localColon), row.local, addressBytes) ||
        !ParseAddress(remote.substr(0, remoteColon), row.remote, addressBytes))
      continue;
    // Ports are hexadecimal and follow the colon found above: "0050" is port 80.
    if (std::sscanf(local.c_str() + localColon + 1, "%x", &row.localPort) != 1 ||
        std::sscanf(remote.c_str() + remoteColon + 1, "%x", &row.remotePort) != 1 ||
        std::sscanf(state.c_str(), "%x", &row.state) != 1)
      continue;
    rows.push_back(row);
  }
  return rows;
}

// Socket inode to the first process (in /proc order) that holds a descriptor of it.
std::map<unsigned long long, DWORD> SocketOwners() {
  std::map<unsigned long long, DWORD> owners;
  DIR* proc = opendir("/proc");
  if (!proc) return owners;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Keeps only names that are numbers throughout; "self" yields 0, and a name with trailing
    // letters leaves end short of the terminator.
    if (pid == 0 || *end != 0) continue;
    const std::string folder = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds) continue;  // another user's process, or it has just ended
    while (dirent* fd = readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      char target[64];
      // readlinkat writes no terminator, so one byte of the buffer is held back for the zero added
      // below.
      ssize_t n = readlinkat(dirfd(fds), fd->d_name, target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      unsigned long long inode = 0;
      // Links to files or pipes do not match the pattern. emplace leaves an existing entry alone,
      // which is what makes the first process win when a socket is shared.
      if (std::sscanf(target, "socket:[%llu]", &inode) == 1) owners.emplace(inode, static_cast<DWORD>(pid));
    }
    closedir(fds);
  }
  closedir(proc);
  return owners;
}

// Swaps the two low bytes and leaves the upper half zero: port 80, 0x0050, becomes 0x5000.
DWORD NetworkPort(unsigned port) {
  return static_cast<DWORD>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

// Callers ask twice: a null or short table gets the size needed, then a large enough one gets
// filled. The rows are read afresh on each call, so the table may have grown in between and the
// second call can fail for size too.
template <typename Table, typename Fill>
ULONG CopyTable(Table* table, PULONG size, const std::vector<Row>& rows, Fill fill) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  const size_t rowBytes = sizeof(table->table[0]);
  // Room for one row is asked for even when there are none.
  const size_t needed = offsetof(Table, table) + rowBytes * (rows.empty() ? 1 : rows.size());
  if (table == nullptr || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  // Walking every process's descriptors is the costly part, so it waits until the buffer is known
  // to be large enough.
  const std::map<unsigned long long, DWORD> owners = SocketOwners();
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    auto owner = owners.find(rows[i].inode);
    // Inode 0 names no socket, and a socket whose holder could not be found has no entry; both
    // report process 0.
    fill(table->table[i], rows[i], owner == owners.end() || rows[i].inode == 0 ? 0 : owner->second);
  }
  return NO_ERROR;
}

}  // namespace

// The order flag is ignored: rows come in the order procfs lists them.
ULONG GetTcpTable2(PMIB_TCPTABLE2 table, PULONG size, BOOL) {
  const std::vector<Row> rows = ReadRows("/proc/net/tcp", 4);
  return CopyTable(table, size, rows, [](MIB_TCPROW2& out, const Row& row, DWORD pid) {
    // The caller's buffer may hold anything, so the row is cleared first and fields not assigned
    // below read as zero.
    out = MIB_TCPROW2{};
    out.dwState = StateOf(row.state);
    std::memcpy(&out.dwLocalAddr, row.local, 4);
    std::memcpy(&out.dwRemoteAddr, row.remote, 4);
    out.dwLocalPort = NetworkPort(row.localPort);
    out.dwRemotePort = NetworkPort(row.remotePort);
    out.dwOwningPid = pid;
  });
}

// Takes the same path as the IPv4 table, with 16 address bytes in place of 4.
ULONG GetTcp6Table2(PMIB_TCP6TABLE2 table, PULONG size, BOOL) {
  const std::vector<Row> rows = ReadRows("/proc/net/tcp6", 16);
  return CopyTable(table, size, rows, [](MIB_TCP6ROW2& out, const Row& row, DWORD pid) {
    out = MIB_TCP6ROW2{};
    out.State = StateOf(row.state);
    std::memcpy(out.LocalAddr, row.local, 16);
    std::memcpy(out.RemoteAddr, row.remote, 16);
    out.dwLocalPort = NetworkPort(row.localPort);
    out.dwRemotePort = NetworkPort(row.remotePort);
    out.dwOwningPid = pid;
  });
}
