// The program's folder and version, and helpers over files, folders and drives. Paths are
// Windows paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

// The folder of the running program with a trailing backslash, computed once.
std::wstring GetModuleFolder();
// The full path of the running program.
std::wstring GetModulePath();
// Points GetModuleFolder at another folder (trailing backslash added when missing), so that a
// test gets its own "config.ini", "log" and "language" without copying the program. An empty
// folder goes back to the process's program folder (see UsePrivateModuleFolderForTest).
void SetModuleFolderForTest(const std::wstring& folder);
// Creates the folder and makes it the program folder of this process in place of the program's
// own, for good: GetModuleFolder returns it whenever SetModuleFolderForTest sets nothing else. The
// test main calls it before any test runs, since the process-wide settings bind to the folder at
// their first use and the folder beside the test binary is shared by every test process ctest
// runs at once. An empty folder goes back to the program's own.
void UsePrivateModuleFolderForTest(const std::wstring& folder);

// The program's file version as "%d.%d.%d.%d" and its legal notice.
std::wstring GetAppVersion();
std::wstring GetAppCopyright();

// True at once when the path exists; false without a drive part (":\"). Otherwise creates, from
// left to right, every missing folder whose name ends at a backslash after the drive part, so a
// last component without a trailing backslash is not created. False when a creation fails.
bool CreateDirectories(const std::wstring& path);
// Takes every right of other users from a file or folder that holds the user's data (a log or
// crash folder made before, or by someone with a wider mask). True when it had to.
bool MakeOwnerOnly(const std::wstring& path);
// A file or a folder.
bool FileExists(const std::wstring& path);
// An existing folder; a trailing backslash is allowed.
bool IsDirectory(const std::wstring& path);

// The whole file; false when it cannot be opened or read (or is larger than kMaxReadFileBytes).
constexpr uint64_t kMaxReadFileBytes = 1ull << 30;
bool ReadFileToString(const std::wstring& path, std::string& bytes);
// Creates the file, emptying it first unless append is set.
bool WriteStringToFile(const std::wstring& path, const char* bytes, size_t length, bool append);
bool WriteStringToFile(const std::wstring& path, const std::string& bytes, bool append = false);
// Writes the text as UTF-16LE, with the byte-order mark FF FE first when the file is new.
bool WriteWTextFile(const std::wstring& path, const wchar_t* text, size_t length, bool append);
// Appends bytes in one write at the end of the file, whole even while other processes append to
// it too. A file that does not exist yet is created holding header first (none when empty).
bool AppendToFile(const std::wstring& path, const std::string& bytes, const std::string& header);

struct ZTFileRecord {
  std::wstring name;
  std::wstring path;
  uint64_t size = 0;
  FILETIME time = {0, 0};
};
// Appends a record for every file of folder (with a trailing backslash) in file-system order,
// skipping names that begin with "."; subfolders are walked only with recurse. False when the
// folder cannot be searched.
bool ListFolder(const std::wstring& folder, bool recurse, std::vector<ZTFileRecord>& records);

struct ZTFolderEntry {
  static constexpr uint64_t kFolderSize = ~0ull;
  std::wstring name;
  std::wstring path;
  uint64_t size = 0;  // kFolderSize for a folder
};
// Lists one folder, "." and ".." left out. Makes the folder the process's current directory
// first and fails (no entries) when it cannot, or when path is empty.
bool ListFolderEntries(const std::wstring& path, std::vector<ZTFolderEntry>& entries);

// The logical drive roots ("C:\") in the system's order.
void ListDrives(std::vector<std::wstring>& roots);
// Bytes free for the caller on the drive of path ("C:" or "C:\...").
bool GetFreeDiskBytes(const std::wstring& path, uint64_t& bytes);
