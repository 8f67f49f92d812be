// The file dialogs, answered by the test answerer.
#include "commdlg.h"

#include <algorithm>
#include <mutex>

#include "platform/win32/standin/testshell.h"

namespace {

// Turns an open or save request into a FileDialogRequest, hands it to the installed answerer and
// writes the answer back into the caller's OPENFILENAMEW. Both entry points run through Show and
// differ only in the save flag. The answerer is shared by the whole process under g_lock, while
// the error code is kept per thread, so CommDlgExtendedError has to be asked on the thread that
// showed the dialog.
std::mutex g_lock;
win32::testshell::FileDialogAnswerer g_answerer;
thread_local DWORD t_lastError = 0;

// Joins the parts with bars: "Text\0*.txt\0\0" gives "Text|*.txt". A null filter gives an empty
// text.
std::wstring FilterText(LPCWSTR filter) {
  std::wstring out;
  if (!filter) return out;
  // Pairs of texts, each NUL-terminated, ending with an empty text; a bound guards a filter
  // that has no end.
  for (int part = 0; part < 64 && *filter; ++part) {
    std::wstring text(filter);
    if (!out.empty()) out += L'|';
    out += text;
    filter += text.size() + 1;
  }
  return out;
}

BOOL Show(LPOPENFILENAMEW ofn, bool save) {
  t_lastError = 0;
  if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEW) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_lastError = 0xFFFF;  // CDERR_DIALOGFAILURE
    return FALSE;
  }
  // The answerer is copied and called outside the lock, so it may itself install another one
  // without a deadlock.
  win32::testshell::FileDialogAnswerer answerer;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    answerer = g_answerer;
  }
  if (!answerer) return FALSE;
  win32::testshell::FileDialogRequest request;
  request.save = save;
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : L"";
  request.filter = FilterText(ofn->lpstrFilter);
  request.initialFile = std::wstring(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, L'\0'));
  request.initialFolder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : L"";
  request.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
  request.flags = ofn->Flags;
  std::vector<std::wstring> answer = answerer(request);
  // An empty answer counts as cancelled: FALSE with the error code still 0.
  if (answer.empty()) return FALSE;
  std::wstring result;
  if (answer.size() == 1 || !(ofn->Flags & OFN_ALLOWMULTISELECT)) {
    result = answer[0];
    result += L'\0';
  } else {
    for (const std::wstring& part : answer) {
      result += part;
      result += L'\0';
    }
    result += L'\0';
  }
  // The size already includes the closing NULs, so a result of exactly nMaxFile characters fits; a
  // longer one leaves the caller's buffer untouched.
  if (result.size() > ofn->nMaxFile) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(result.begin(), result.end(), ofn->lpstrFile);
  const std::wstring& first = answer[0];
  size_t slash = first.find_last_of(L'\\');
  size_t dot = first.find_last_of(L'.');
  ofn->nFileOffset = static_cast<WORD>(answer.size() > 1 ? first.size() + 1 : (slash == std::wstring::npos ? 0 : slash + 1));
  // For "C:\a\b.txt" the file offset is 5 and the extension offset 7; a dot before the last
  // backslash belongs to a folder and gives 0.
  ofn->nFileExtension = static_cast<WORD>(dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? 0 : dot + 1);
  return TRUE;
}

}  // namespace

namespace win32::testshell {

void SetFileDialogAnswerer(FileDialogAnswerer answerer) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_answerer = std::move(answerer);
}

}  // namespace win32::testshell

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return Show(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return Show(ofn, true); }
DWORD CommDlgExtendedError() { return t_lastError; }
