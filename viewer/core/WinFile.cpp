/*
 * Wraps one Win32 file handle from opening to close. The constructor translates the creation and
 * access values into system flags and opens the file; read, write and seek then work on the
 * handle's single file pointer. One read or write may move fewer bytes than asked, so callers must
 * go by the returned count.
 */
#include "viewer/core/WinFile.h"

#include <climits>

#include "viewer/core/EOFException.h"
#include "viewer/core/SystemException.h"
#include "viewer/core/system_error_text.h"

namespace {

// Real dispositions start at 1, so 0 can stand for an unknown value, which the constructor
// rejects.
DWORD dispositionOf(int creation) {
  switch (creation) {
    case WinFile::kAppend: return OPEN_ALWAYS;
    case WinFile::kCreate: return CREATE_ALWAYS;
    case WinFile::kCreateNew: return CREATE_NEW;
    case WinFile::kOpenExisting: return OPEN_EXISTING;
    case WinFile::kOpenAlways: return OPEN_ALWAYS;
    case WinFile::kTruncate: return TRUNCATE_EXISTING;
    default: return 0;
  }
}

DWORD accessOf(int access) {
  switch (access) {
    case WinFile::kRead: return GENERIC_READ;
    case WinFile::kWrite: return GENERIC_WRITE;
    case WinFile::kReadWrite: return GENERIC_READ | GENERIC_WRITE;
    case WinFile::kAppendOnly: return FILE_APPEND_DATA;
    default: return 0;
  }
}

// Call it straight after the failure, before another system call can replace the thread's last
// error.
void throwLastErrorIO() {
  StringStorage text;
  system_error_text::lastErrorText(&text);
  throw IOException(text.getString());
}

// The system calls take 32-bit counts.
DWORD clampCount(size_t count) { return count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(count); }

}  // namespace

WinFile::WinFile(const wchar_t* path, int creation, int access) : m_handle(INVALID_HANDLE_VALUE), m_path(path) {
  DWORD disposition = dispositionOf(creation);
  DWORD desired = accessOf(access);
  if (disposition == 0 || desired == 0) throw SystemException(ERROR_INVALID_PARAMETER);
  // Append-only handles also admit other writers, as a log shared between processes needs; the
  // other modes refuse them.
  const DWORD share = access == kAppendOnly ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  m_handle = CreateFileW(m_path.getString(), desired, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_handle == INVALID_HANDLE_VALUE) throw SystemException();
  // This move is what sets kAppend apart from kOpenAlways. Append-only access skips it because the
  // system itself places such writes at the end.
  if (creation == kAppend && access != kAppendOnly) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(m_handle, zero, nullptr, FILE_END)) {
      // Saved before close, which may change the last error. The destructor does not run when a
      // constructor throws, so the handle must be closed here.
      int code = static_cast<int>(GetLastError());
      close();
      throw SystemException(code);
    }
  }
}

WinFile::~WinFile() { close(); }

void WinFile::close() {
  // Makes a second close harmless, such as the destructor's after an explicit one.
  if (m_handle == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
}

size_t WinFile::read(void* buffer, size_t count) {
  DWORD got = 0;
  if (!ReadFile(m_handle, buffer, clampCount(count), &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) throw EOFException(L"End of file reached");
    throwLastErrorIO();
  }
  // ReadFile reports the end of a file as success with zero bytes. A request for zero bytes looks
  // the same but is no end, so it returns 0.
  if (got == 0 && count != 0) throw EOFException(L"End of file reached");
  return got;
}

size_t WinFile::write(const void* buffer, size_t count) {
  DWORD written = 0;
  if (!WriteFile(m_handle, buffer, clampCount(count), &written, nullptr)) throwLastErrorIO();
  return written;
}

void WinFile::seek(int64_t offset) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_handle, &size)) throw SystemException(L"Cannot set file pointer to specified position");
  // The end itself is allowed: in a 100-byte file, 100 is accepted while 101 and -1 throw.
  if (offset < 0 || offset > size.QuadPart) throw Exception(L"Specified file pointer position is more than file length");
  // Absolute: callers seek to a resume offset they validated against the file's size.
  LARGE_INTEGER target;
  target.QuadPart = offset;
  if (!SetFilePointerEx(m_handle, target, nullptr, FILE_BEGIN)) {
    throw SystemException(L"Cannot set file pointer to specified position");
  }
}
