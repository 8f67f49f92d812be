// The TCP connection tables with the owning process of each row, read from the system's socket
// tables (/proc/net/tcp and tcp6, and the descriptors of every process this one may look at).
#pragma once

#include "win32/types.h"
#include "win32/errors.h"

typedef ULONG* PULONG;

#define MIB_TCP_STATE_CLOSED 1
#define MIB_TCP_STATE_LISTEN 2
#define MIB_TCP_STATE_SYN_SENT 3
#define MIB_TCP_STATE_SYN_RCVD 4
#define MIB_TCP_STATE_ESTAB 5
#define MIB_TCP_STATE_FIN_WAIT1 6
#define MIB_TCP_STATE_FIN_WAIT2 7
#define MIB_TCP_STATE_CLOSE_WAIT 8
#define MIB_TCP_STATE_CLOSING 9
#define MIB_TCP_STATE_LAST_ACK 10
#define MIB_TCP_STATE_TIME_WAIT 11
#define MIB_TCP_STATE_DELETE_TCB 12

// Addresses and ports in network byte order, as the system keeps them.
typedef struct _MIB_TCPROW2 {
  DWORD dwState;
  DWORD dwLocalAddr;
  DWORD dwLocalPort;   // the port in the low 16 bits
  DWORD dwRemoteAddr;
  DWORD dwRemotePort;
  DWORD dwOwningPid;   // 0 when no process of this user owns the socket
  DWORD dwOffloadState;
} MIB_TCPROW2, *PMIB_TCPROW2;

typedef struct _MIB_TCPTABLE2 {
  DWORD dwNumEntries;
  MIB_TCPROW2 table[1];
} MIB_TCPTABLE2, *PMIB_TCPTABLE2;

typedef struct _MIB_TCP6ROW2 {
  BYTE LocalAddr[16];
  DWORD dwLocalScopeId;
  DWORD dwLocalPort;
  BYTE RemoteAddr[16];
  DWORD dwRemoteScopeId;
  DWORD dwRemotePort;
  DWORD State;
  DWORD dwOwningPid;
  DWORD dwOffloadState;
} MIB_TCP6ROW2, *PMIB_TCP6ROW2;

typedef struct _MIB_TCP6TABLE2 {
  DWORD dwNumEntries;
  MIB_TCP6ROW2 table[1];
} MIB_TCP6TABLE2, *PMIB_TCP6TABLE2;

// ERROR_INSUFFICIENT_BUFFER with *size set when the table does not fit (or table is null);
// NO_ERROR and the table otherwise. Rows are in the order of the system's table.
ULONG GetTcpTable2(PMIB_TCPTABLE2 table, PULONG size, BOOL order);
ULONG GetTcp6Table2(PMIB_TCP6TABLE2 table, PULONG size, BOOL order);

#ifndef NO_ERROR
#define NO_ERROR 0L
#endif
