// Session ids of processes.
#include <unistd.h>

#include <cerrno>

#include "core.h"
#include "win32/session.h"

// Answers with the POSIX session id from getsid(), where process id 0 means the caller; a null
// output pointer and an unknown process both give ERROR_INVALID_PARAMETER.
BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
  if (sessionId == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pid_t session = getsid(static_cast<pid_t>(processId));
  if (session < 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : win32::ErrorFromErrno(errno));
    return FALSE;
  }
  *sessionId = static_cast<DWORD>(session);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
