// The shell as tests see it, not part of the Win32 API: a recorder that takes ShellExecuteW and
// ShellExecuteExW calls (addresses and documents included, which this platform cannot open) in
// place of the shell, and scripted answers to the file dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32/types.h"

namespace win32::testshell {

struct ShellCall {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  int show = 0;
};

// While set, every shell execution goes to the recorder instead; its result tells whether the
// call succeeds. Null restores the shell.
using ShellRecorder = std::function<bool(const ShellCall&)>;
void SetShellRecorder(ShellRecorder recorder);

// A file dialog shown to the user: what kind, its title, filter and initial file name.
struct FileDialogRequest {
  bool save = false;
  std::wstring title;
  std::wstring filter;  // the pairs of the filter, "|" between the parts
  std::wstring initialFile;
  std::wstring initialFolder;
  std::wstring defaultExtension;
  DWORD flags = 0;
};

// The answer: the chosen files (one, or the folder and names of a multiple choice), empty for
// a cancel. Without an answerer every file dialog is cancelled.
using FileDialogAnswerer = std::function<std::vector<std::wstring>(const FileDialogRequest&)>;
void SetFileDialogAnswerer(FileDialogAnswerer answerer);

}  // namespace win32::testshell
