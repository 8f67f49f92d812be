#include "win32/errortext.h"

#include <atomic>
#include <cwchar>

#include "win32/errors.h"

namespace {

struct MessageText {
  DWORD code;
  const wchar_t* text;
};

// Each text ends as the system's do, with a full stop and a line break.
const MessageText kMessages[] = {
    {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, L"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, L"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, L"An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, L"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_NO_MORE_FILES, L"There are no more files.\r\n"},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device.\r\n"},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_HANDLE_EOF, L"Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, L"The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, L"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found.\r\n"},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid.\r\n"},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists.\r\n"},
    {ERROR_ENVVAR_NOT_FOUND, L"The system could not find the environment option that was entered.\r\n"},
    {ERROR_MORE_DATA, L"More data is available.\r\n"},
    {WAIT_TIMEOUT, L"The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, L"No more data is available.\r\n"},
    {ERROR_DIRECTORY, L"The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_PARTIAL_COPY, L"Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     L"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_BADDB, L"The configuration registry database is corrupt.\r\n"},
    {ERROR_BADKEY, L"The configuration registry key is invalid.\r\n"},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, L"The configuration registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written.\r\n"},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, L"Cannot find window class.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, L"Class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, L"Class does not exist.\r\n"},
    {ERROR_INVALID_THREAD_ID, L"Invalid thread identifier.\r\n"},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired.\r\n"},
    {WSAEINTR, L"A blocking operation was interrupted by a call to WSACancelBlockingCall.\r\n"},
    {WSAEBADF, L"The file handle supplied is not valid.\r\n"},
    {WSAEACCES, L"An attempt was made to access a socket in a way forbidden by its access permissions.\r\n"},
    {WSAEFAULT,
     L"The system detected an invalid pointer address in attempting to use a pointer argument in a call.\r\n"},
    {WSAEINVAL, L"An invalid argument was supplied.\r\n"},
    {WSAEMFILE, L"Too many open sockets.\r\n"},
    {WSAEWOULDBLOCK, L"A non-blocking socket operation could not be completed immediately.\r\n"},
    {WSAEINPROGRESS, L"A blocking operation is currently executing.\r\n"},
    {WSAENOTSOCK, L"An operation was attempted on something that is not a socket.\r\n"},
    {WSAEMSGSIZE,
     L"A message sent on a datagram socket was larger than the internal message buffer or some other "
     L"network limit, or the buffer used to receive a datagram into was smaller than the datagram itself.\r\n"},
    {WSAEADDRINUSE, L"Only one usage of each socket address (protocol/network address/port) is normally permitted.\r\n"},
    {WSAEADDRNOTAVAIL, L"The requested address is not valid in its context.\r\n"},
    {WSAENETDOWN, L"A socket operation encountered a dead network.\r\n"},
    {WSAENETUNREACH, L"A socket operation was attempted to an unreachable network.\r\n"},
    {WSAECONNABORTED, L"An established connection was aborted by the software in your host machine.\r\n"},
    {WSAECONNRESET, L"An existing connection was forcibly closed by the remote host.\r\n"},
    {WSAENOBUFS,
     L"An operation on a socket could not be performed because the system lacked sufficient buffer space "
     L"or because a queue was full.\r\n"},
    {WSAENOTCONN,
     L"A request to send or receive data was disallowed because the socket is not connected and (when "
     L"sending on a datagram socket using a sendto call) no address was supplied.\r\n"},
    {WSAESHUTDOWN,
     L"A request to send or receive data was disallowed because the socket had already been shut down in "
     L"that direction with a previous shutdown call.\r\n"},
    {WSAETIMEDOUT,
     L"A connection attempt failed because the connected party did not properly respond after a period of "
     L"time, or established connection failed because connected host has failed to respond.\r\n"},
    {WSAECONNREFUSED,
     L"No connection could be made because the target machine actively refused it.\r\n"},
    {WSAEHOSTUNREACH, L"A socket operation was attempted to an unreachable host.\r\n"},
    {WSANOTINITIALISED,
     L"Either the application has not called WSAStartup, or WSAStartup failed.\r\n"},
    {WSAHOST_NOT_FOUND, L"No such host is known.\r\n"},
};

std::atomic<UINT> g_errorMode{0};

}  // namespace

UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const MessageText& m : kMessages) {
    if (m.code != messageId) continue;
    size_t length = wcslen(m.text);
    if (length + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    wmemcpy(buffer, m.text, length + 1);
    return static_cast<DWORD>(length);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
