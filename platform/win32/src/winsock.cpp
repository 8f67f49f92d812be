// Start-up count and last socket error of the socket library stand-in.
#include "winsock2.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_startups{0};
thread_local int t_lastSocketError = 0;

int FromResolverError(int code) {
  switch (code) {
    case HOST_NOT_FOUND: return WSAHOST_NOT_FOUND;
    case TRY_AGAIN: return WSATRY_AGAIN;
    case NO_RECOVERY: return WSANO_RECOVERY;
    case NO_DATA: return WSANO_DATA;
    default: return 0;
  }
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  // The low byte is the major version: a request for 1.1 is refused and not counted, one for 2.0
  // passes.
  if (LOBYTE(wVersionRequested) < 2) return WSAVERNOTSUPPORTED;
  if (lpWSAData) {
    std::memset(lpWSAData, 0, sizeof(*lpWSAData));
    lpWSAData->wVersion = MAKEWORD(2, 2);
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
  }
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int count = g_startups.load();
  // Lowers the count only while it is above zero, so surplus or simultaneous calls cannot make it
  // negative; a failed exchange reloads count and tries again.
  while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
  }
  if (count <= 0) {
    t_lastSocketError = WSANOTINITIALISED;
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAGetLastError() {
  int resolver = FromResolverError(h_errno);
  return resolver != 0 ? resolver : t_lastSocketError;
}

void WSASetLastError(int iError) {
  t_lastSocketError = iError;
  // WSAGetLastError prefers a resolver error, so one left over in h_errno would hide the value
  // just set.
  h_errno = 0;
}
