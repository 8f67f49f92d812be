/*
 * Creates message boxes, passes HTML on to a browser control and swaps in a new skin archive.
 * ShowMessageBox is CreateMessageBox with the pointer reduced to success or failure.
 */
#include "ui/shell/ui_helpers.h"

#include <new>

#include "foundation/CZTLog.h"
#include "ui/shell/CZTMessageBoxDlg.h"

CZTMessageBoxDlg* CreateMessageBox(const std::wstring& text, HWND parent, const wchar_t* skinFile, int countdown) {
  // The nothrow form turns a failed allocation into null, which the next test hands on to the
  // caller.
  auto* box = new (std::nothrow) CZTMessageBoxDlg(true, skinFile, text, false, countdown, 0, nullptr);
  if (!box) return nullptr;
  box->CreateWithStyle(parent, L"");
  box->CenterWindow();
  box->ShowWindow();
  return box;
}

bool ShowMessageBox(const std::wstring& text, HWND parent, const wchar_t* skinFile, int countdown) {
  return CreateMessageBox(text, parent, skinFile, countdown) != nullptr;
}

bool WriteHtmlToBrowser(DuiLib::CWebBrowserUI* browser, const std::wstring& text, bool) {
  return browser && browser->WriteDocument(text);
}

bool ReplaceSkinArchive(const std::wstring& skinFolder) {
  std::wstring folder = skinFolder;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  const std::wstring fresh = folder + L"skin_new.zip", current = folder + L"skin.zip";
  if (GetFileAttributesW(fresh.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // MoveFileW does not overwrite an existing file, so the name must be free first; a missing
  // skin.zip makes this call fail harmlessly.
  DeleteFileW(current.c_str());
  if (!MoveFileW(fresh.c_str(), current.c_str())) {
    WriteLog(L"skin_new.zip cannot replace skin.zip: error " + std::to_wstring(GetLastError()), L"ui");
    return false;
  }
  DuiLib::CResourceStore::Instance().Reset();
  return true;
}
