// Keyboard accelerator tables: loaded from a program's RT_ACCELERATOR resource (entries of the
// resource compiler's form, the last one flagged 0x80) and matched against key messages, which
// become WM_COMMAND with 1 in the high word of wParam.
#pragma once

#include "win32/types.h"
#include "win32/resource.h"
#include "win32/window.h"

struct HACCEL__;
typedef HACCEL__* HACCEL;

#define RT_ACCELERATOR MAKEINTRESOURCEW(9)

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

// Null with ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such table.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN or WM_SYSKEYDOWN whose key and Shift, Ctrl and Alt states (GetKeyState) match an
// entry is sent to window as WM_COMMAND (MAKEWPARAM(cmd, 1), 0): 1 then, else 0.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message);
