/*
 * Copies Unicode text to and from the system clipboard through locked global memory blocks. After
 * a successful open, each return path closes the clipboard again, since other programs cannot open
 * it in the meantime.
 */
#include "viewer/core/WinClipboard.h"

#include <cstring>
#include <cwchar>
#include <string>

WinClipboard::WinClipboard(HWND owner) : m_owner(owner) {}

WinClipboard::~WinClipboard() = default;

bool WinClipboard::getString(StringStorage* out) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return false;
  if (!OpenClipboard(m_owner)) return false;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) {
    CloseClipboard();
    return false;
  }
  const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (!text) {
    CloseClipboard();
    return false;
  }
  // Another program's block need not end with a terminator: never read past its size.
  size_t most = GlobalSize(data) / sizeof(wchar_t);
  size_t length = 0;
  while (length < most && text[length] != L'\0') ++length;
  // Copied before unlocking and closing, because the block belongs to the clipboard and the
  // pointer is not valid afterwards.
  std::wstring copy(text, length);
  GlobalUnlock(data);
  CloseClipboard();
  out->setString(copy.c_str());
  return true;
}

bool WinClipboard::setString(const wchar_t* text) {
  if (!text) text = L"";
  if (!OpenClipboard(m_owner)) return false;
  EmptyClipboard();
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!memory) {
    CloseClipboard();
    return false;
  }
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    CloseClipboard();
    return false;
  }
  std::memcpy(target, text, bytes);
  GlobalUnlock(memory);
  // The system takes ownership only on success: a refused block must be freed here, an accepted
  // one must not be.
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    GlobalFree(memory);
    CloseClipboard();
    return false;
  }
  m_lastText = memory;
  CloseClipboard();
  return true;
}
