/*
 * Checks Windows-style file calls that work on a native POSIX folder tree, in which drive C: is a
 * folder on disk. Many tests act through the Windows call and then look at the same file natively,
 * with stat, chmod or a plain read, so that a mistake in the path mapping cannot hide behind
 * itself. Small helpers write, read back and list files through the calls under test. The
 * last-error code, the current folder and the environment belong to the process or thread rather
 * than to a test, so a code is read straight after the call it describes, and a changed current
 * folder is set back to C:\.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core.h"
#include "files_internal.h"
#include "testing/support.h"
#include "platform/win32/standin/native_path.h"
#include "windows.h"

namespace {

// Native folder behind C:\, so C:\a.txt is Root() + "/a.txt". Tests use it to prepare or inspect
// files without the calls under test.
std::string Root() { return win32::DriveRoot(); }

// Replaces the whole file, because CREATE_ALWAYS empties an existing one. The folder must already
// exist, or the open fails and the result is false; a write that stores fewer bytes than asked
// also counts as failure.
bool PutFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

// Returns "<missing>" whenever the open fails, whatever the reason, which keeps that case apart
// from an empty file, which gives "". The buffer is sized from the file first and then cut to the
// count actually read.
std::string GetFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD read = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(h);
  return bytes.substr(0, read);
}

TEST(Win32Files, WindowsPathsReachTheMappedFolder) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\data", nullptr));
  // The lower-case drive letter must reach the same folder as C:. The two wide characters become
  // six UTF-8 bytes in the native name, which the native read below spells out.
  ASSERT_TRUE(CreateDirectoryW(L"c:\\data\\\x4e2d\x6587", nullptr));
  const std::wstring file = L"C:\\data\\\x4e2d\x6587\\note.txt";
  ASSERT_TRUE(PutFile(file, "hello"));
  EXPECT_EQ(testing_support::ReadFile(Root() + "/data/\xe4\xb8\xad\xe6\x96\x87/note.txt"), "hello");
  EXPECT_EQ(GetFile(file), "hello");

  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\data\\\x4e2d\x6587"));
  wchar_t cwd[MAX_PATH];
  // The count leaves out the NUL: "C:\data\" is 8 characters and the folder name adds 2, which
  // makes 10.
  ASSERT_EQ(GetCurrentDirectoryW(MAX_PATH, cwd), 10u);
  EXPECT_STREQ(cwd, L"C:\\data\\\x4e2d\x6587");
  EXPECT_EQ(GetFile(L"note.txt"), "hello");  // relative to the current folder
  // The current folder is shared by the whole process, so it goes back to the root here. A root
  // keeps its trailing backslash, hence the length of 3, while the deeper folder above has none.
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
  ASSERT_EQ(GetCurrentDirectoryW(MAX_PATH, cwd), 3u);
  EXPECT_STREQ(cwd, L"C:\\");

  wchar_t exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(win32::ToNativePath(exe), testing_support::SelfExe());
  // Callers split such names at backslashes, so no native separator may be left in the answer.
  EXPECT_EQ(std::wstring(exe).find(L'/'), std::wstring::npos);

  wchar_t temp[MAX_PATH];
  DWORD t = GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(t, 0u);
  // t does not count the NUL, so t - 1 is the last character. The closing backslash lets callers
  // append a file name directly.
  EXPECT_EQ(temp[t - 1], L'\\');
  EXPECT_EQ(GetFileAttributesW(temp) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST(Win32Files, StringAnswersFollowTheBufferRules) {
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
  // When the buffer is too small the answer is the size needed with the NUL, 4 for "C:\"; when it
  // fits, the answer is the length without it, 3. A caller detects failure by a result larger than
  // the buffer it passed.
  wchar_t small[2] = {L'x', L'x'};
  EXPECT_EQ(GetCurrentDirectoryW(2, small), 4u);  // "C:\" and its NUL
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), 4u);

  wchar_t exe[MAX_PATH];
  DWORD full = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_GT(full, 4u);
  wchar_t cut[4];
  // This call follows another rule: it cuts the name and returns the buffer size instead of the
  // size needed. Four places hold 3 characters and a NUL, and building a string from cut below
  // relies on that NUL being written.
  EXPECT_EQ(GetModuleFileNameW(nullptr, cut, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(cut), std::wstring(exe, 3));

  // The value is three bytes in the native environment but one wide character. A buffer of 1
  // therefore gets the size needed, 2 with the NUL, and a buffer of 8 gets the length, 1.
  setenv("WIN32_FILES_TEST", "\xe4\xb8\xad", 1);
  wchar_t value[8];
  EXPECT_EQ(GetEnvironmentVariableW(L"WIN32_FILES_TEST", value, 1), 2u);
  EXPECT_EQ(GetEnvironmentVariableW(L"WIN32_FILES_TEST", value, 8), 1u);
  EXPECT_STREQ(value, L"\x4e2d");
  EXPECT_EQ(GetEnvironmentVariableW(L"WIN32_FILES_TEST_MISSING", value, 8), 0u);
  // An empty variable also has length 0, so the error code is what tells a caller that the
  // variable does not exist.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST(Win32Files, ModuleFileNamesOfTheProgramAndItsLibraries) {
  wchar_t self[MAX_PATH], viaHandle[MAX_PATH], library[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  ASSERT_GT(GetModuleFileNameW(GetModuleHandleW(nullptr), viaHandle, MAX_PATH), 0u);
  EXPECT_STREQ(self, viaHandle);

  // The library is asked for by its .dll name, but the file that gets loaded is the .so beside it,
  // and the module must report the file really loaded.
  const std::string native = testing_support::BinPath("win32_testlib.dll");
  HMODULE module = LoadLibraryW(win32::ToWindowsPath(native).c_str());
  ASSERT_NE(module, nullptr);
  ASSERT_GT(GetModuleFileNameW(module, library, MAX_PATH), 0u);
  EXPECT_EQ(win32::ToNativePath(library), testing_support::BinPath("win32_testlib.so"));
  EXPECT_TRUE(FreeLibrary(module));

  // The address of a local variable is a readable pointer that belongs to no module, so the call
  // has to look the handle up and refuse it instead of trusting any non-null value.
  int notAModule = 0;
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&notAModule), library, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Win32Files, CreateFileDispositionsGiveWindowsResultsAndCodes) {
  // One row is a starting state, a call and its expected outcome. Success can still carry a code:
  // CREATE_ALWAYS on an existing file opens it, empties it and reports ERROR_ALREADY_EXISTS, which
  // is how callers learn that the file was there. Refused rows with "old" also prove that the
  // failed call left the contents alone.
  struct Case {
    DWORD disposition;
    DWORD access;
    bool exists;
    bool opens;
    DWORD error;            // GetLastError after the call
    const char* contents;   // of the file afterwards; nullptr when it must not exist
  } cases[] = {
      {CREATE_NEW, GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, GENERIC_WRITE, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, GENERIC_WRITE, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, GENERIC_READ, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, GENERIC_READ, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, GENERIC_WRITE, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, GENERIC_WRITE, true, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, GENERIC_READ, true, false, ERROR_INVALID_PARAMETER, "old"},
      {42, GENERIC_READ, true, false, ERROR_INVALID_PARAMETER, "old"},
  };
  const std::wstring path = L"C:\\disposition.bin";
  const std::string native = Root() + "/disposition.bin";
  for (const auto& c : cases) {
    // Earlier rows leave the file behind, so each row starts by removing it and then recreates it
    // natively if it should exist.
    unlink(native.c_str());
    if (c.exists) {
      ASSERT_TRUE(testing_support::WriteFile(native, "old"));
    }
    // A marker that no row expects: rows with ERROR_SUCCESS pass only if the call itself resets
    // the code, not if it merely leaves the old one in place.
    SetLastError(0xdead);
    HANDLE h = CreateFileW(path.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr);
    // Taken before the label is built and before the checks run, since library code in between may
    // change the last error.
    DWORD error = GetLastError();
    const std::string label = "disposition " + std::to_string(c.disposition) + (c.exists ? " existing" : " missing");
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << label;
    EXPECT_EQ(error, c.error) << label;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    struct stat st;
    if (c.contents) {
      EXPECT_EQ(testing_support::ReadFile(native), c.contents) << label;
    } else {
      EXPECT_NE(stat(native.c_str(), &st), 0) << label;
    }
  }

  // A missing folder on the way gives ERROR_PATH_NOT_FOUND, while a missing last name gave
  // ERROR_FILE_NOT_FOUND in the table above. Callers can use the difference to decide whether to
  // create folders.
  HANDLE h = CreateFileW(L"C:\\no\\such\\folder.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\adir", nullptr));
  // The folder exists, but a plain open is for files, so the answer is a refusal of access and not
  // "not found".
  h = CreateFileW(L"C:\\adir", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Win32Files, ReadWriteSeekAndTruncate) {
  HANDLE h = CreateFileW(L"C:\\seek.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Four back from the end of 10 bytes is position 6, so the read below gets the last 4 bytes
  // although it asks for 16.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "6789");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  // The position is 10, so 20 back would be -10. The failure value is also a possible low half of
  // a large position, which is why the error code is checked as well.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER to, now;
  to.QuadPart = 3;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 3);
  // The file ends where the pointer stands, at 3, so "012" is what remains of the ten digits.
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 3);

  // Growing by seeking past the end, as preallocating callers do.
  to.QuadPart = (1LL << 32) + 5;
  ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD high = 0;
  // The size 2^32 + 5 does not fit in 32 bits: the low half is returned, 5, and the high half, 1,
  // goes through the pointer.
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 1u);
  LONG moveHigh = 0;
  // moveHigh is both input and output: it goes in as the high half of the distance, 0, and comes
  // back as the high half of the new position, 1.
  EXPECT_EQ(SetFilePointer(h, 0, &moveHigh, FILE_END), 5u);
  EXPECT_EQ(moveHigh, 1);
  ASSERT_TRUE(FlushFileBuffers(h));

  FILETIME written;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  // A whole second, so a file system that keeps no fractions of a second can still return both
  // halves exactly.
  FILETIME old = {0x256D4000u, 0x01BF53EBu};  // 2000-01-01 00:00:00 UTC
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
  EXPECT_EQ(written.dwHighDateTime, old.dwHighDateTime);
  EXPECT_EQ(written.dwLowDateTime, old.dwLowDateTime);
  ASSERT_TRUE(CloseHandle(h));

  h = CreateFileW(L"C:\\seek.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The offset in the structure decides where the read starts, not the handle's own position,
  // which is 0 after the open. The file begins with "012", so two bytes from offset 1 are "12".
  OVERLAPPED at = {};
  at.u.s.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buffer, 2, &n, &at));
  EXPECT_EQ(std::string(buffer, n), "12");
  ASSERT_TRUE(CloseHandle(h));
  // The handle was closed just above, so its old value must be recognised as invalid and not reach
  // another open file.
  EXPECT_FALSE(ReadFile(h, buffer, 2, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Win32Files, ReservedSpaceKeepsTheEndAndIsGivenBackOnClose) {
  const std::string native = Root() + "/reserved.bin";
  // Measures the space held on disk, not the length: st_blocks counts units of 512 bytes. A
  // missing file gives -1.
  auto allocated = [&] {
    struct stat st {};
    return stat(native.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
  };
  HANDLE h = CreateFileW(L"C:\\reserved.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  FILE_ALLOCATION_INFO info{};
  // 8 MiB, far more than the 13 bytes written in the end, so that reserved space stands out
  // clearly from ordinary block rounding.
  info.AllocationSize.QuadPart = 8 << 20;
  if (!SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info)) {
    // A file system that cannot reserve says so, and the file is as it was.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    CloseHandle(h);
    EXPECT_EQ(GetFile(L"C:\\reserved.bin"), "0123456789");
    GTEST_SKIP() << "this file system reserves no space";
  }
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 10);  // the end stays where the writes put it
  EXPECT_GE(allocated(), 8 << 20);
  // Reserving must not move the file pointer either: these 3 bytes follow the first 10 directly.
  ASSERT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(GetFile(L"C:\\reserved.bin"), "0123456789abc");
  // The limit is a loose 1 MiB because even 13 bytes take up whole blocks, whose size depends on
  // the file system.
  EXPECT_LT(allocated(), 1 << 20);  // the rest was given back

  // Below the end it truncates; bad requests fail with Windows' codes.
  h = CreateFileW(L"C:\\reserved.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The file is 13 bytes long, so an allocation of 4 lies below its end and cuts it to "0123". The
  // two refused requests that follow, a negative size and a structure one byte short, must leave
  // those 4 bytes as they are.
  info.AllocationSize.QuadPart = 4;
  ASSERT_TRUE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  info.AllocationSize.QuadPart = -1;
  EXPECT_FALSE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info - 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(GetFile(L"C:\\reserved.bin"), "0123");
  // Reserving changes the file, so a handle opened for reading alone is refused.
  h = CreateFileW(L"C:\\reserved.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  info.AllocationSize.QuadPart = 1 << 20;
  EXPECT_FALSE(SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

// A process killed mid-write never closes its handle: the space it reserved is given back by a
// later process, and only for the files of processes that no longer run.
TEST(Win32Files, SpaceReservedByAProcessThatDiedIsGivenBackLater) {
  auto allocated = [](const std::string& native) {
    struct stat st {};
    return stat(native.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
  };
  // Writes 10 bytes, reserves 8 MiB and returns the handle still open, because closing it would
  // give the space back. INVALID_HANDLE_VALUE means that the reservation could not be made.
  auto reserve = [](const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = 8 << 20;
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, "0123456789", 10, &n, nullptr) ||
        !SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info)) {
      return INVALID_HANDLE_VALUE;
    }
    return h;
  };
  // This process's own first trim (its first CreateFileW) is behind it; the later one is asked for.
  EXPECT_EQ(GetFile(L"C:\\none.fbs"), "<missing>");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit runs no destructors or exit handlers, so nothing gets a chance to close the handle, and
  // the child does not go on into the test framework. Exit code 1 tells the parent that no space
  // could be reserved, which turns into a skip.
  if (child == 0) _exit(reserve(L"C:\\crashed.fbs") == INVALID_HANDLE_VALUE ? 1 : 0);  // ends with the handle open
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) != 0) GTEST_SKIP() << "this file system reserves no space";
  const std::string crashed = Root() + "/crashed.fbs";
  EXPECT_GE(allocated(crashed), 8 << 20) << "the dead process's space is still held";
  // A second reservation, held by this running process, so that the trim has to tell the two
  // owners apart.
  HANDLE live = reserve(L"C:\\live.fbs");
  ASSERT_NE(live, INVALID_HANDLE_VALUE);

  // The result counts the files trimmed: crashed.fbs is one, and live.fbs is passed over because
  // its process still runs.
  EXPECT_EQ(win32::TrimFilesLeftReserved(), 1);
  EXPECT_LT(allocated(crashed), 1 << 20);
  EXPECT_EQ(GetFile(L"C:\\crashed.fbs"), "0123456789");
  EXPECT_GE(allocated(Root() + "/live.fbs"), 8 << 20) << "a running process keeps its reserve";
  EXPECT_EQ(win32::TrimFilesLeftReserved(), 0) << "each is trimmed once";
  ASSERT_TRUE(CloseHandle(live));
  EXPECT_LT(allocated(Root() + "/live.fbs"), 1 << 20);
  EXPECT_EQ(win32::TrimFilesLeftReserved(), 0) << "a closed handle leaves no marker";
}

TEST(Win32Files, AppendOnlyHandlesWriteAtTheEndWhateverOthersWrote) {
  ASSERT_TRUE(PutFile(L"C:\\append.log", "start;"));
  // Append rights without general write access. Both handles are opened before anything is
  // written, and each shares writing, or the second open would conflict with the first.
  HANDLE first = CreateFileW(L"C:\\append.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, 0, nullptr);
  HANDLE second = CreateFileW(L"C:\\append.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(first, "a1;", 3, &n, nullptr));
  ASSERT_TRUE(WriteFile(second, "b1;", 3, &n, nullptr));  // its own position would overwrite "a1;"
  // The first handle last wrote before "b1;" was added, so this write also has to find the new
  // end: after "start;a1;b1;" comes "a2;".
  ASSERT_TRUE(WriteFile(first, "a2;", 3, &n, nullptr));
  char buffer[4];
  EXPECT_FALSE(ReadFile(first, buffer, sizeof buffer, &n, nullptr)) << "append rights do not read";
  CloseHandle(first);
  CloseHandle(second);
  EXPECT_EQ(GetFile(L"C:\\append.log"), "start;a1;b1;a2;");
}

TEST(Win32Files, NewFilesAndFoldersAreTheOwnersOnly) {
  ASSERT_TRUE(PutFile(L"C:\\private.txt", "x"));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\private", nullptr));
  struct stat st;
  // The mode is read natively, since the Windows calls used here do not show who else may enter.
  ASSERT_EQ(stat((Root() + "/private.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((Root() + "/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder that others could enter is narrowed on request, and says it was.
  ASSERT_EQ(chmod((Root() + "/private").c_str(), 0755), 0);
  BOOL wider = FALSE;
  ASSERT_TRUE(RestrictToOwnerW(L"C:\\private", &wider));
  EXPECT_TRUE(wider);
  ASSERT_EQ(stat((Root() + "/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The flag is still TRUE from the call before, so this shows that the call writes FALSE itself
  // when there was nothing to narrow.
  ASSERT_TRUE(RestrictToOwnerW(L"C:\\private", &wider));
  EXPECT_FALSE(wider);
  EXPECT_FALSE(RestrictToOwnerW(L"C:\\missing", &wider));
}

TEST(Win32Files, TemporariesOfKilledWritersGoWithTheNextWrite) {
  ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"1", L"C:\\temps.ini"));
  // Pids above the system's limit never run; this process does.
  const std::string stale = Root() + "/.temps.ini.999999999.0.tmp";
  // The same form of name, but with the process id of this test. The id decides whether the file
  // goes, so a writer that is still running does not lose its half-written file.
  const std::string live = Root() + "/.temps.ini." + std::to_string(getpid()) + ".999.tmp";
  ASSERT_TRUE(testing_support::WriteFile(stale, "cut off"));
  ASSERT_TRUE(testing_support::WriteFile(live, "being written"));
  // This write does the clearing: it removes the left-over of the process that is gone before the
  // checks below look for both files.
  ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"2", L"C:\\temps.ini"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  // Removed by hand because its process is still running. The move and copy test expects no match
  // for C:\.*.tmp and would count this file if it ran on the same drive folder.
  std::filesystem::remove(live);
}

// Collects the names into a set, since the order of a listing is not fixed. If nothing can be
// opened the set is empty and error says why; after a full listing error holds the code that ended
// the loop. It is read before FindClose, which could change it.
std::set<std::wstring> Find(const std::wstring& pattern, DWORD* error = nullptr) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do {
    names.insert(data.cFileName);
  } while (FindNextFileW(h, &data));
  if (error) *error = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST(Win32Files, FindFirstFileMatchesPatternsWithoutRegardToCase) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\find", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\find\\sub", nullptr));
  // The names cover differences in case, a name without a dot, a leading dot and characters
  // outside ASCII. Each file holds 5 bytes, which the size check further down relies on.
  for (const wchar_t* name : {L"a.txt", L"B.TXT", L"ab.ini", L"abc", L".hidden", L"L_\x4e2d\x6587.ini"}) {
    ASSERT_TRUE(PutFile(std::wstring(L"C:\\find\\") + name, "12345"));
  }
  // The expected names are spelled as stored, not as asked for: SUB finds "sub". By the Windows
  // rule "*.*" also matches names without a dot, such as "abc", and "ab?" takes exactly one more
  // character, so it finds "abc" but not "ab.ini".
  struct Case {
    const wchar_t* pattern;
    std::set<std::wstring> names;
  } cases[] = {
      {L"C:\\find\\*", {L".", L"..", L"sub", L"a.txt", L"B.TXT", L"ab.ini", L"abc", L".hidden", L"L_\x4e2d\x6587.ini"}},
      {L"C:\\find\\*.*", {L".", L"..", L"sub", L"a.txt", L"B.TXT", L"ab.ini", L"abc", L".hidden", L"L_\x4e2d\x6587.ini"}},
      {L"C:\\find\\*.txt", {L"a.txt", L"B.TXT"}},
      {L"c:/find/*.INI", {L"ab.ini", L"L_\x4e2d\x6587.ini"}},
      {L"C:\\find\\ab?", {L"abc"}},
      {L"C:\\find\\?.txt", {L"a.txt", L"B.TXT"}},
      {L"C:\\find\\L_*.ini", {L"L_\x4e2d\x6587.ini"}},
      {L"C:\\find\\SUB", {L"sub"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.pattern), c.names) << utf::Utf8FromWide(c.pattern);
  }
  DWORD error = 0;
  // No match in an existing folder and a missing folder both give an empty set; the code tells
  // them apart.
  EXPECT_TRUE(Find(L"C:\\find\\*.doc", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Find(L"C:\\nowhere\\*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Find(L"C:\\*").count(L"."), 0u);  // a drive root has no "." entry

  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(L"C:\\find\\ab.ini", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  // FILE_ATTRIBUTE_NORMAL stands alone: it means that no other attribute is set.
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  // The first close ended the search handle, so a second one must fail instead of releasing it
  // twice.
  EXPECT_FALSE(FindClose(h));
}

TEST(Win32Files, AttributesAndFolderCalls) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\attr", nullptr));
  EXPECT_FALSE(CreateDirectoryW(L"C:\\attr", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(L"C:\\missing\\attr", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(PutFile(L"C:\\attr\\.dot", "x"));
  ASSERT_TRUE(PutFile(L"C:\\attr\\locked", "x"));
  // Takes away the write bits, which is what the table below expects to see as
  // FILE_ATTRIBUTE_READONLY. The leading dot of the other file is what makes it hidden.
  ASSERT_EQ(chmod((Root() + "/attr/locked").c_str(), 0444), 0);

  struct Case {
    const wchar_t* path;
    DWORD attributes;
    DWORD error;
  } cases[] = {
      {L"C:\\attr", FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"C:\\attr\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"C:\\attr\\.dot", FILE_ATTRIBUTE_HIDDEN, 0},
      {L"C:\\attr\\locked", FILE_ATTRIBUTE_READONLY, 0},
      {L"C:\\attr\\none", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {L"C:\\nothere\\none", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD a = GetFileAttributesW(c.path);
    EXPECT_EQ(a, c.attributes) << utf::Utf8FromWide(c.path);
    // The last error is compared only after a failure, so the 0 in the successful rows is a filler
    // and is not checked.
    if (a == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), c.error) << utf::Utf8FromWide(c.path);
    }
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(L"C:\\attr\\.dot", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 1u);

  // The order matters: the folder must still hold its two files for ERROR_DIR_NOT_EMPTY, and it
  // can be removed at the end only after both are deleted.
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\attr"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\attr\\.dot"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(L"C:\\attr"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileW(L"C:\\attr\\.dot"));
  // The file without write bits can be deleted too: on POSIX systems removal depends on the rights
  // to the folder, not on those of the file.
  EXPECT_TRUE(DeleteFileW(L"C:\\attr\\locked"));
  EXPECT_FALSE(DeleteFileW(L"C:\\attr\\locked"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\attr"));

  ULARGE_INTEGER available, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  // Space available to the caller may be less than the free space, for example where blocks are
  // kept for root, so the checks allow equality but fix the order.
  EXPECT_LE(available.QuadPart, free.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"C:\\nothere\\deeper", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Win32Files, MoveAndCopyKeepOrReplaceTargetsAsAsked) {
  ASSERT_TRUE(PutFile(L"C:\\one", "one"));
  ASSERT_TRUE(PutFile(L"C:\\two", "two"));

  EXPECT_FALSE(MoveFileExW(L"C:\\one", L"C:\\two", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFile(L"C:\\two"), "two");
  EXPECT_FALSE(MoveFileW(L"C:\\one", L"C:\\two"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // TRUE asks the copy to fail if the target exists. The code is ERROR_FILE_EXISTS here, while the
  // moves above gave ERROR_ALREADY_EXISTS for the same situation.
  EXPECT_FALSE(CopyFileW(L"C:\\one", L"C:\\two", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(GetFile(L"C:\\two"), "two");
  EXPECT_FALSE(CopyFileW(L"C:\\one", L"C:\\one", FALSE));  // must not truncate its own source
  EXPECT_EQ(GetFile(L"C:\\one"), "one");
  EXPECT_TRUE(CopyFileW(L"C:\\one", L"C:\\two", FALSE));
  EXPECT_EQ(GetFile(L"C:\\two"), "one");
  EXPECT_TRUE(CopyFileW(L"C:\\one", L"C:\\three", TRUE));
  EXPECT_EQ(GetFile(L"C:\\three"), "one");
  EXPECT_FALSE(CopyFileW(L"C:\\none", L"C:\\four", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(L"C:\\one", L"C:\\nofolder\\four", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // After the copies both files hold "one", so the source gets new contents first; otherwise a
  // move that did nothing would leave the target looking right.
  ASSERT_TRUE(PutFile(L"C:\\one", "new"));
  EXPECT_TRUE(MoveFileExW(L"C:\\one", L"C:\\two", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetFile(L"C:\\two"), "new");
  EXPECT_EQ(GetFileAttributesW(L"C:\\one"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(MoveFileExW(L"C:\\one", L"C:\\five", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The left-over temporary files of the copies must not stay behind.
  EXPECT_EQ(Find(L"C:\\.*.tmp").size(), 0u);
}

TEST(Win32Files, MoveToAnotherDriveCopiesOnlyWhenAllowed) {
  // Different device numbers mean different file systems, where a plain rename cannot work.
  // Without a writable second one there is nothing to test.
  struct stat here, shm;
  if (stat(Root().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move across";
  }
  testing_support::TempRoot other(false);
  // The process id keeps test runs at the same time from sharing a folder.
  std::string drive = "/dev/shm/win32-files-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(drive.c_str(), 0700), 0);
  // Maps D: to the new folder for this process; the drive list and the moves below depend on it.
  setenv("AGENTDESK_DRIVE_D", drive.c_str(), 1);

  wchar_t drives[32];
  DWORD n = GetLogicalDriveStringsW(32, drives);
  // Each root ends in its own NUL, so "C:\" and "D:\" take 4 places each and n is 8, without the
  // final extra NUL. The explicit 8 is needed because a string built from the literal alone would
  // stop at the first NUL.
  EXPECT_EQ(std::wstring(drives, n), std::wstring(L"C:\\\0D:\\\0", 8));

  ASSERT_TRUE(PutFile(L"C:\\move.txt", "payload"));
  EXPECT_FALSE(MoveFileExW(L"C:\\move.txt", L"D:\\move.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  // Across file systems the move becomes a copy followed by removal of the source, so both are
  // checked: the contents on D: and the absence on C:.
  EXPECT_TRUE(MoveFileExW(L"C:\\move.txt", L"D:\\move.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(testing_support::ReadFile(drive + "/move.txt"), "payload");
  EXPECT_EQ(GetFileAttributesW(L"C:\\move.txt"), INVALID_FILE_ATTRIBUTES);

  // The folder lies outside the drive C: folder and is cleaned up here, file first, since rmdir
  // needs it empty. Unsetting the variable keeps D: from appearing in later tests of the process.
  unlink((drive + "/move.txt").c_str());
  rmdir(drive.c_str());
  unsetenv("AGENTDESK_DRIVE_D");
}

}  // namespace
