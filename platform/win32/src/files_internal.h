// Internals of the file part of the layer, shared with the ini and registry parts (and with any
// area whose handles are file descriptors).
#pragma once

#include <sys/stat.h>

#include <string>

#include "core.h"

namespace win32 {

// A handle over a file descriptor, closed with the last reference. Other fd-backed handles
// (pipes) may derive from it so that ReadFile and WriteFile work on them.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, bool canRead, bool canWrite);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }
  bool canRead() const { return canRead_; }
  bool canWrite() const { return canWrite_; }
  // Regular files are read until the count or the end; pipes return what is there.
  bool isRegular() const { return regular_; }
  // Space reserved past the end (SetFileInformationByHandle): given back when the handle closes,
  // or, when the process ends without closing it, by the next process that opens a file.
  void setReservedPastEnd();

 private:
  int fd_;
  bool reservedPastEnd_ = false;
  std::string reservedMarker_;  // the marker that names this file while it holds reserved space
  bool canRead_;
  bool canWrite_;
  bool regular_;
};

// Gives back the space reserved past the end of files whose processes ended without closing
// them (killed or crashed), as Windows does when it closes a dead process's handles; returns how
// many files were trimmed. CreateFileW does it once in each process.
int TrimFilesLeftReserved();

// The descriptor behind a file handle, or -1.
int FileDescriptor(HANDLE handle);

// The error Windows gives for a failed call on nativePath: a missing file is
// ERROR_FILE_NOT_FOUND when its folder exists and ERROR_PATH_NOT_FOUND when not.
DWORD FileError(int err, const std::string& nativePath);

// The folder of a native path ("." for a bare name), and a fresh hidden name beside path for a
// file that is renamed over it once complete.
std::string ParentFolder(const std::string& path);
std::string TempSibling(const std::string& path);
// Removes the temporary siblings of path that processes which no longer run left behind.
void RemoveStaleTempSiblings(const std::string& path);

FILETIME FileTimeFromTimespec(const struct timespec& time);
struct timespec TimespecFromFileTime(const FILETIME& time);
// Attributes of a file whose name (last component) is name.
DWORD AttributesOf(const struct stat& st, const std::string& name);

// Writes bytes to a new file beside path and renames it over path, so that readers see either
// the old or the new contents, never a torn file. A symbolic link is followed, the old file's
// mode is kept, narrowed to its owner; stale temporaries of killed writers are removed. On failure path is untouched and err tells why.
bool ReplaceFileContents(const std::string& nativePath, const std::string& bytes, int& err);

// Reads a whole file of at most maxSize bytes. err is EFBIG when it is larger.
bool ReadWholeFile(const std::string& nativePath, size_t maxSize, std::string& bytes, int& err);

// The native file of a module handle: NULL or the program's handle is the program, a library
// handle from LoadLibraryW its shared object. False for a handle that names no loaded module.
bool ModuleFile(HMODULE module, std::string& path);

// Files of the layer's own formats (ini files, registry hives) that cannot be read are reported
// on stderr once, as "win32: <what> <path> is corrupt (<problem>); read as empty", and moved
// aside to "<path>.bad" before they are written again, so that no bytes are lost. After the
// move, a new corrupt file at the same path is reported again.
void ReportCorrupt(const char* what, const std::string& nativePath, const std::string& problem);
bool MoveCorruptAside(const char* what, const std::string& nativePath, int& err);

}  // namespace win32
