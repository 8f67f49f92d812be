/*
 * Turns Windows and socket error codes into message text and decides which language that text is
 * in. A lookup first settles the language: the caller's own if it names one, otherwise a
 * process-wide default worked out once from the environment or the code page. Chinese requests
 * search a small table of socket errors first and fall back to the English table, so a Chinese
 * caller can still get English text. Results go into the caller's buffer and failures go through
 * the last-error value. The tables are constant, and the stored error mode is atomic.
 */
#include "win32/errortext.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "win32/errors.h"
#include "win32/text.h"

namespace {

// One row of a message table. Rows are found by a linear search on the code, so a table needs no
// particular order, but if a code appeared twice the first row would win.
struct MessageText {
  DWORD code;
  // Points to a string literal, so it stays valid for the whole run and must not be freed or
  // written to.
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

// The socket errors in Chinese, as a user of a Chinese system reads them.
const MessageText kChineseMessages[] = {
    {WSAEINTR, L"阻止操作被取消阻止调用中断。\r\n"},
    {WSAEBADF, L"提供的文件句柄无效。\r\n"},
    {WSAEACCES, L"以访问权限不允许的方式做了一个访问套接字的尝试。\r\n"},
    {WSAEFAULT, L"系统检测到在一个调用中尝试使用指针参数时的无效指针地址。\r\n"},
    {WSAEINVAL, L"提供了一个无效的参数。\r\n"},
    {WSAEMFILE, L"打开的套接字太多。\r\n"},
    {WSAEWOULDBLOCK, L"无法立即完成一个非阻止性套接字操作。\r\n"},
    {WSAEINPROGRESS, L"目前正在执行一个阻止性操作。\r\n"},
    {WSAENOTSOCK, L"在一个非套接字上尝试了一个操作。\r\n"},
    {WSAEMSGSIZE, L"一个在数据报套接字上发送的消息大于内部消息缓冲区或其他一些网络限制，或该用户用于接收数据报的缓冲区比数据报小。\r\n"},
    {WSAEADDRINUSE, L"通常每个套接字地址(协议/网络地址/端口)只允许使用一次。\r\n"},
    {WSAEADDRNOTAVAIL, L"在其上下文中，该请求的地址无效。\r\n"},
    {WSAENETDOWN, L"套接字操作遇到了一个已死的网络。\r\n"},
    {WSAENETUNREACH, L"向一个无法连接的网络尝试了一个套接字操作。\r\n"},
    {WSAECONNABORTED, L"你的主机中的软件中止了一个已建立的连接。\r\n"},
    {WSAECONNRESET, L"远程主机强迫关闭了一个现有的连接。\r\n"},
    {WSAENOBUFS, L"由于系统缓冲区空间不足或队列已满，不能执行套接字上的操作。\r\n"},
    {WSAENOTCONN, L"由于套接字没有连接并且(当使用一个 sendto 调用发送数据报套接字时)没有提供地址，发送或接收数据的请求没有被接受。\r\n"},
    {WSAESHUTDOWN, L"由于以前的关闭调用，套接字在那个方向已经关闭，发送或接收数据的请求没有被接受。\r\n"},
    {WSAETIMEDOUT, L"由于连接方在一段时间后没有正确答复或连接的主机没有反应，连接尝试失败。\r\n"},
    {WSAECONNREFUSED, L"由于目标计算机积极拒绝，无法连接。\r\n"},
    {WSAEHOSTUNREACH, L"套接字操作尝试一个无法连接的主机。\r\n"},
    {WSANOTINITIALISED, L"应用程序没有调用 WSAStartup，或者 WSAStartup 失败。\r\n"},
    {WSAHOST_NOT_FOUND, L"不知道这样的主机。\r\n"},
};

// Process-wide mode shared by all threads, starting at 0, which is therefore what the first
// SetErrorMode call returns.
std::atomic<UINT> g_errorMode{0};

// Looks only at the primary language bits, so both 0 and 1024 (a neutral primary language with a
// sublanguage) give the user's default. Other ids are cut to 16 bits and used as they are, even
// when there is no table for that language.
LANGID ResolveLanguage(DWORD languageId) {
  return PRIMARYLANGID(languageId) == LANG_NEUTRAL ? GetUserDefaultUILanguage() : static_cast<LANGID>(languageId);
}

// Returns the table's own string, not a copy. The count must be the real number of rows, since
// there is no end marker; callers get it from std::size.
const wchar_t* FindText(const MessageText* table, size_t count, DWORD code) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].code == code) return table[i].text;
  }
  // Null means "not in this table" and is not yet an error: FormatMessageW uses it to move on from
  // the Chinese table to the English one.
  return nullptr;
}

}  // namespace

// The default language of the process. AGENTDESK_LANGID decides if it holds a usable decimal id;
// otherwise the ANSI code page does. The result is never neutral, which ResolveLanguage relies on
// when it replaces a neutral id.
LANGID GetUserDefaultUILanguage() {
  // Worked out on the first call and then kept. Initialising a local static is thread-safe, so the
  // warning below is printed at most once, and changing the variable later in the run has no
  // effect.
  static const LANGID language = [] {
    const char* value = std::getenv("AGENTDESK_LANGID");
    if (value && *value) {
      char* end = nullptr;
      unsigned long parsed = std::strtoul(value, &end, 10);
      // The whole value must be a number: "2052x" fails because parsing stops at the x. The upper
      // bound keeps the cast to LANGID from cutting bits off and also rejects "-1" and overflowing
      // input, which strtoul turns into huge values. 2052 passes with primary language 4, Chinese;
      // 1024 fails because its primary language is neutral.
      if (*end == '\0' && parsed > 0 && parsed <= 0xFFFF && PRIMARYLANGID(parsed) != LANG_NEUTRAL) {
        return static_cast<LANGID>(parsed);
      }
      // A bad value is reported but not fatal; control goes on to the code page choice below.
      std::fprintf(stderr, "win32: language id \"%s\" from AGENTDESK_LANGID is not usable; using the code page's\n",
                   value);
    }
    // Code pages 936 and 54936 choose Simplified Chinese; every other one gives US English, the
    // language of the full table.
    const UINT codePage = GetACP();
    return static_cast<LANGID>(codePage == 936 || codePage == 54936
                                   ? MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)
                                   : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  }();
  return language;
}

// Gives the same answer as the UI language, so the two calls cannot disagree within one process.
LANGID GetUserDefaultLangID() { return GetUserDefaultUILanguage(); }

// Exchange stores the new mode and returns the old one in a single step, so two threads calling at
// once cannot both be handed the same previous value and a caller can restore what it got.
UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

// Returns the number of characters copied, without the terminator, or 0 with the last error set.
// The source and the arguments are ignored, so markers such as %1 in a text are copied unexpanded.
DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list*) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer, so
  // writing text to it would overwrite the caller's memory; that form is refused before anything
  // is touched.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t* text = nullptr;
  // The sublanguage plays no part, so every Chinese variant reads the same table.
  if (PRIMARYLANGID(ResolveLanguage(languageId)) == LANG_CHINESE) {
    text = FindText(kChineseMessages, std::size(kChineseMessages), messageId);
  }
  // Reached for other languages and for codes the Chinese table lacks. With Chinese chosen,
  // WSAECONNRESET is answered in Chinese, while ERROR_ACCESS_DENIED is found only here and comes
  // out in English.
  if (!text) text = FindText(kMessages, std::size(kMessages), messageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const size_t length = wcslen(text);
  // The size counts characters and must include room for the terminator. "Access is denied." plus
  // its line break is 19 characters, so a size of 19 fails and 20 succeeds with a result of 19. A
  // text that does not fit is not cut short: the buffer is left as it was.
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  wmemcpy(buffer, text, length + 1);
  return static_cast<DWORD>(length);
}
