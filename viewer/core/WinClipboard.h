// Text on the system clipboard, for the desktop window on the UI thread. Reports by result only.
#pragma once

#include "viewer/core/StringStorage.h"
#include "windows.h"

class WinClipboard {
 public:
  explicit WinClipboard(HWND owner = nullptr);
  virtual ~WinClipboard();

  void setHWnd(HWND owner) { m_owner = owner; }

  // Only Unicode text counts; false when there is none or the clipboard cannot be opened.
  bool getString(StringStorage* out);
  bool setString(const wchar_t* text);

 private:
  HWND m_owner;
  // The last block handed to the clipboard, which owns it from then on.
  HGLOBAL m_lastText = nullptr;
};
