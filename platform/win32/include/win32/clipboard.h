// The clipboard and the global memory blocks that carry its data. The clipboard is one store for
// all processes of the user (a file in the runtime folder), so that a program and its tests, or
// two programs, see each other's texts. Formats are kept as Windows keeps them: CF_UNICODETEXT as
// UTF-16LE with its terminator, CF_TEXT as bytes of the system code page, CF_HDROP as a DROPFILES
// list of UTF-16LE names. No format is made from another one. A CF_BITMAP handle cannot be kept
// in the store: only DIBs (CF_DIB) carry pictures between programs here.
#pragma once

#include "win32/types.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_DDESHARE 0x2000u

#define CF_TEXT 1
#define CF_OEMTEXT 7
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_HDROP 15

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);  // FALSE with NO_ERROR once the last lock is gone
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // NULL on success

// Open for one thread at a time across all processes: fails while another holds it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Needs the clipboard open; removes every format.
BOOL EmptyClipboard();
// Needs the clipboard open. The clipboard takes over the block (the caller must not free it).
HANDLE SetClipboardData(UINT format, HANDLE memory);
// Needs the clipboard open. The block belongs to the clipboard and is valid until it is closed.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// A named format: the same number (0xC000 and up) in every process of the user for the same name,
// compared without regard to case; 0 for an empty name or when the table cannot be written.
UINT RegisterClipboardFormatW(LPCWSTR name);

// Posted to each listener after the clipboard was closed with new contents, by this or any other
// process of the user (the store file is watched).
#define WM_CLIPBOARDUPDATE 0x031D
// Goes up by one with every closed change of the clipboard's contents; 0 before the first.
DWORD GetClipboardSequenceNumber();
// FALSE for a window that does not exist; a window added twice is one listener.
BOOL AddClipboardFormatListener(HWND window);
// FALSE when the window is no listener.
BOOL RemoveClipboardFormatListener(HWND window);
