// The start-up and error calls of the socket library, and its host lookup. The socket library of
// this system needs no start-up, so WSAStartup only counts its callers; gethostbyname is the
// system resolver's own call, with its error mapped to the socket error codes.
#pragma once

#include <netdb.h>

#include "windows.h"

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// 0, or WSAVERNOTSUPPORTED for a version below 2.0.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// 0, or SOCKET_ERROR with WSANOTINITIALISED when there is no start-up to release.
int WSACleanup();
// The calling thread's last socket error; after a failed gethostbyname, its WSAHOST_NOT_FOUND,
// WSATRY_AGAIN, WSANO_RECOVERY or WSANO_DATA.
int WSAGetLastError();
void WSASetLastError(int iError);

#ifndef SOCKET_ERROR
#define SOCKET_ERROR (-1)
#endif
