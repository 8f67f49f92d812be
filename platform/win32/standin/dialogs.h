// Dialog templates of the stand-in: this platform's programs have no resource section, so a
// program registers each dialog it shows at start-up, as the resource compiler would have laid
// it out (caption, font, size and controls in dialog units), and CreateDialogParamW and
// DialogBoxParamW find it by module and id or name. Not part of the Win32 API: a Windows build
// compiles the dialogs into the image instead.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace win32 {

struct DialogItem {
  std::wstring className;  // "Button", "Edit", "Static", "ComboBox" or a common control's class
  std::wstring text;
  int id = -1;
  DWORD style = 0;  // WS_CHILD and WS_VISIBLE are added unless the item says WS_VISIBLE is off
  short x = 0, y = 0, cx = 0, cy = 0;
  bool hidden = false;
  DWORD exStyle = 0;
};

struct DialogTemplate {
  std::wstring caption;
  std::wstring fontName;
  WORD fontSize = 8;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::vector<DialogItem> items;
};

// Adds (or replaces) a dialog of a module (null: the program) under a resource id
// (MAKEINTRESOURCEW) or a name.
void AddDialogResource(HMODULE module, LPCWSTR name, const DialogTemplate& dialog);

}  // namespace win32
