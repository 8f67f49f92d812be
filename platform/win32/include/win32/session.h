// Logon sessions: which session a process runs in, for names that are kept per session
// ("Local\<name><session id>").
#pragma once

#include "win32/types.h"

// The process's session id: the id of its session of the system (getsid), so processes started
// from one login share it. Fails with ERROR_INVALID_PARAMETER when no such process runs.
BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
