#include "ui/shell/ui_helpers.h"

#include <new>

#include "ui/shell/CZTMessageBoxDlg.h"

CZTMessageBoxDlg* CreateMessageBox(const std::wstring& text, HWND parent, const wchar_t* skinFile, int countdown) {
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
