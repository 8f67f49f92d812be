/*
 * Finds the program's folder and version, and wraps Win32 calls that read, write, create and list
 * files. The folder lookup consults two process-wide settings under one lock before it falls back
 * to the executable's path, and its result ends in a backslash so that a file name can be added
 * directly. Both text writers send appends through AppendToFile, which alone decides whether a
 * header is needed, and all bytes leave through WriteAll. The readers and writers close their
 * handle before returning and report failure as false.
 */
#include "foundation/file_helpers.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/native_path.h"

#ifndef AGENTDESK_FILE_VERSION
// Four comma-separated numbers, not a string, because the macro expands inside the array
// initialiser below.
#define AGENTDESK_FILE_VERSION 0, 0, 0, 0
#endif

namespace {

// The version resource of this build.
constexpr int kFileVersion[4] = {AGENTDESK_FILE_VERSION};
const wchar_t kLegalCopyright[] = L"Copyright (C) zanthe. All rights reserved.";

// Guards FolderOverride and PrivateFolder, which must be touched only while it is held. All three
// are function-local statics, so they are constructed on first use, even when another file's
// static initialiser asks for the folder.
std::mutex& FolderLock() {
  static std::mutex lock;
  return lock;
}

std::wstring& FolderOverride() {
  static std::wstring folder;
  return folder;
}

std::wstring& PrivateFolder() {
  static std::wstring folder;
  return folder;
}

// An empty path stays empty, which lets the two folder setters treat it as "not set" instead of
// turning it into the root "\".
std::wstring WithBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

// A result that fills the buffer means the path was cut off, so the buffer doubles and the call is
// repeated: 260, 520 and so on up to 33280, the first size past the 32768 limit and the last one
// tried. Empty on failure.
std::wstring ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return std::wstring();
    if (size < buffer.size()) return std::wstring(buffer.data(), size);
    if (buffer.size() >= 32768) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

HANDLE OpenForWrite(const std::wstring& path, bool append) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                     append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, const char* bytes, size_t length) {
  while (length > 0) {
    // WriteFile counts in a DWORD, so a longer text goes out in pieces of at most 1 GiB and the
    // cast cannot drop high bits.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    DWORD written = 0;
    // A successful write of zero bytes also counts as failure, since the loop would otherwise
    // never advance.
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= written;
  }
  return true;
}

// Joins the two 32-bit halves; high 1 and low 5 give 4294967301. The cast must come before the
// shift, which would otherwise overflow 32 bits.
uint64_t FindSize(const WIN32_FIND_DATAW& data) {
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Needs folder to end in a backslash, as both the search pattern and the record paths are built by
// plain joining. Records are added depth first, at the point where each subfolder turns up.
bool ListFolderLevel(const std::wstring& folder, bool recurse, int depth,
                     std::vector<ZTFileRecord>& records) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = data.cFileName;
    // Besides hidden-style names this drops "." and "..", which would otherwise send the recursion
    // back into the same folder or its parent. In a do-while, continue still runs FindNextFileW,
    // so the search moves on.
    if (name.empty() || name[0] == L'.') continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The depth bound keeps a link loop from walking for ever.
      if (recurse && depth < 64) ListFolderLevel(folder + name + L"\\", recurse, depth + 1, records);
      continue;
    }
    ZTFileRecord record;
    record.name = name;
    record.path = folder + name;
    record.size = FindSize(data);
    record.time = data.ftLastWriteTime;
    records.push_back(std::move(record));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

}  // namespace

std::wstring GetModulePath() {
  static const std::wstring path = ProgramPath();
  return path;
}

// The test override wins over the private folder, and that over the executable's own folder. Only
// the last is cached, so a change to either setting takes effect at the next call. The result is
// empty when the program path is unknown.
std::wstring GetModuleFolder() {
  {
    std::lock_guard<std::mutex> guard(FolderLock());
    if (!FolderOverride().empty()) return FolderOverride();
    if (!PrivateFolder().empty()) return PrivateFolder();
  }
  static const std::wstring folder = [] {
    const std::wstring path = GetModulePath();
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  }();
  return folder;
}

void SetModuleFolderForTest(const std::wstring& folder) {
  std::lock_guard<std::mutex> guard(FolderLock());
  FolderOverride() = WithBackslash(folder);
}

void UsePrivateModuleFolderForTest(const std::wstring& folder) {
  const std::wstring path = WithBackslash(folder);
  // Created before the lock is taken, so file-system work does not hold up other threads asking
  // for the folder.
  if (!path.empty()) CreateDirectories(path);
  std::lock_guard<std::mutex> guard(FolderLock());
  PrivateFolder() = path;
}

std::wstring GetAppVersion() {
  static const std::wstring version = FormatWStr(L"%d.%d.%d.%d", kFileVersion[0], kFileVersion[1],
                                                 kFileVersion[2], kFileVersion[3]);
  return version;
}

std::wstring GetAppCopyright() { return kLegalCopyright; }

// For "C:\a\b\" the search starts after "C:\" and creates "C:\a", then "C:\a\b"; for "C:\a\b" it
// stops after "C:\a".
bool CreateDirectories(const std::wstring& path) {
  if (FileExists(path)) return true;
  const size_t drive = path.find(L":\\");
  if (drive == std::wstring::npos) return false;
  for (size_t pos = path.find(L'\\', drive + 2); pos != std::wstring::npos;
       pos = path.find(L'\\', pos + 1)) {
    const std::wstring folder = path.substr(0, pos);
    if (FileExists(folder)) continue;
    // ERROR_ALREADY_EXISTS is accepted because another process may create the folder between the
    // check and this call.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

// False covers both a failed call and one that found nothing wider to take away, so it is no error
// signal. The length test keeps the backslash of a root such as "C:\", since "C:" alone means the
// current folder on that drive.
bool MakeOwnerOnly(const std::wstring& path) {
  std::wstring target = path;
  if (target.size() > 3 && target.back() == L'\\') target.pop_back();
  BOOL wasWider = FALSE;
  return RestrictToOwnerW(target.c_str(), &wasWider) && wasWider;
}

bool FileExists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring folder = path;
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// On failure bytes is left empty, never holding a partial file. Sharing for writing lets a file be
// read while another process, such as one appending to a log, has it open.
bool ReadFileToString(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // Refuses an oversized file before anything is read; the check inside the loop catches one that
  // grows past the limit later. Exactly kMaxReadFileBytes is still accepted.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            static_cast<uint64_t>(size.QuadPart) <= kMaxReadFileBytes;
  if (ok) {
    // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      bytes.append(buffer, got);
      if (bytes.size() > kMaxReadFileBytes) {
        ok = false;
        break;
      }
    }
  }
  CloseHandle(file);
  if (!ok) bytes.clear();
  return ok;
}

// Without append the file is emptied on opening, so a write that fails afterwards leaves it empty
// or partial.
bool WriteStringToFile(const std::wstring& path, const char* bytes, size_t length, bool append) {
  if (append) return AppendToFile(path, std::string(bytes ? bytes : "", bytes ? length : 0), std::string());
  HANDLE file = OpenForWrite(path, false);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (length > 0) ok = bytes != nullptr && WriteAll(file, bytes, length);
  CloseHandle(file);
  return ok;
}

bool AppendToFile(const std::wstring& path, const std::string& bytes, const std::string& header) {
  if (!header.empty() && !FileExists(path)) {
    // The file comes into being with its header: written aside, then moved in unless another
    // process was first. So no record ever lands before the header.
    const std::wstring temp = path + FormatWStr(L".%lu.%lu.new", static_cast<unsigned long>(GetCurrentProcessId()),
                                                static_cast<unsigned long>(GetCurrentThreadId()));
    // The process and thread ids in the name keep concurrent writers from sharing one temporary
    // file.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(file, header.data(), header.size());
    CloseHandle(file);
    // Without a replace flag the move fails when the target already exists. The loser then deletes
    // its own copy and appends to the winner's file below.
    if (!written || !MoveFileExW(temp.c_str(), path.c_str(), 0)) DeleteFileW(temp.c_str());
  }
  // Append-only access: each write goes whole to the end of the file, wherever other writers are.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = bytes.empty() || WriteAll(file, bytes.data(), bytes.size());
  CloseHandle(file);
  return ok;
}

bool WriteStringToFile(const std::wstring& path, const std::string& bytes, bool append) {
  return WriteStringToFile(path, bytes.data(), bytes.size(), append);
}

// Null or empty text still leaves a new file holding the byte-order mark. When appending, the mark
// is passed as the header, so it is not repeated in the middle of an existing file.
bool WriteWTextFile(const std::wstring& path, const wchar_t* text, size_t length, bool append) {
  const std::string utf16 = text && length > 0 ? utf::Utf16LeFromWide(std::wstring(text, length)) : std::string();
  if (append) return AppendToFile(path, utf16, "\xff\xfe");
  HANDLE file = OpenForWrite(path, false);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string bytes = "\xff\xfe" + utf16;
  const bool ok = WriteAll(file, bytes.data(), bytes.size());
  CloseHandle(file);
  return ok;
}

bool ListFolder(const std::wstring& folder, bool recurse, std::vector<ZTFileRecord>& records) {
  if (folder.empty()) return false;
  return ListFolderLevel(WithBackslash(folder), recurse, 0, records);
}

// Unlike ListFolder it keeps names that begin with a dot, includes folders as entries and never
// descends. The change of current directory affects relative paths across the whole process.
bool ListFolderEntries(const std::wstring& path, std::vector<ZTFolderEntry>& entries) {
  if (path.empty() || !SetCurrentDirectoryW(path.c_str())) return false;
  const std::wstring folder = WithBackslash(path);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    ZTFolderEntry entry;
    entry.name = name;
    entry.path = folder + name;
    entry.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ZTFolderEntry::kFolderSize
                                                                   : FindSize(data);
    entries.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

void ListDrives(std::vector<std::wstring>& roots) {
  std::vector<wchar_t> buffer(256);
  DWORD size = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small the call returns the size it needs instead of a length, so one
  // retry follows; if the list has outgrown that too, roots is left unchanged.
  if (size >= buffer.size()) {
    buffer.resize(size + 2);
    size = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (size >= buffer.size()) return;
  }
  // The buffer holds NUL-terminated strings back to back, closed by an empty one. A failed call
  // returns 0 and the loop does not run.
  for (const wchar_t* p = buffer.data(); p < buffer.data() + size && *p; p += wcslen(p) + 1) {
    roots.emplace_back(p);
  }
}

bool GetFreeDiskBytes(const std::wstring& path, uint64_t& bytes) {
  bytes = 0;
  std::wstring root = path;
  // "C:" becomes "C:\" so that it names the root, not the current folder of that drive.
  if (root.size() == 2 && root[1] == L':') root += L'\\';
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}
