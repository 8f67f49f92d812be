// Internals shared by the pieces of the layer: the handle table, the folders where named objects
// and the registry live, and the drive mapping of Windows paths. Not part of the
// API that the application sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/utf.h"
#include "windows.h"

namespace win32 {

// Base of every object a HANDLE can name. Waitable objects derive from it too (see kernel.cpp).
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> HandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Per-user folder (mode 0700) for named kernel objects and per-process message sockets:
// $AGENTDESK_RUNTIME_DIR, else $XDG_RUNTIME_DIR/agentdesk, else /tmp/agentdesk-<uid>.
const std::string& RuntimeFolder();
// Folder for persistent state such as the registry hives:
// $AGENTDESK_STATE_DIR, else $HOME/.local/state/agentdesk, else RuntimeFolder()/state; found
// again when the variable changes (the runtime folder is found once).
std::string StateFolder();
// Makes a folder and its parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0700);
// Makes the missing folders of path below root, which must exist: once a session's runtime or
// state folder is removed (its tests ended), a process that lingers does not bring it back.
bool MakeFoldersBelow(const std::string& root, const std::string& path, unsigned mode = 0700);

// Drive C: maps to $AGENTDESK_DRIVE_ROOT (default "/"); another drive X: maps to
// $AGENTDESK_DRIVE_X when set, else to <root>/drive_x. Backslashes become slashes; relative paths
// stay relative (to the process's current folder).
std::string ToNativePath(const std::wstring& windowsPath);
std::wstring ToWindowsPath(const std::string& nativePath);
std::string DriveRoot();

// errno to the nearest Win32 error code.
DWORD ErrorFromErrno(int err);

}  // namespace win32
