#include "win32/dialogmessage.h"

namespace {

bool isInside(HWND dialog, HWND window) {
  // Parents form a short chain; the bound only guards against a broken one.
  for (int depth = 0; window && depth < 64; ++depth) {
    if (window == dialog) return true;
    window = GetParent(window);
  }
  return false;
}

}  // namespace

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !IsWindow(dialog) || !isInside(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_TAB:
        SendMessageW(dialog, WM_NEXTDLGCTL, 0, 0);
        return TRUE;
      case VK_RETURN:
        SendMessageW(dialog, WM_COMMAND, MAKELONG(IDOK, 0), 0);
        return TRUE;
      case VK_ESCAPE:
        SendMessageW(dialog, WM_COMMAND, MAKELONG(IDCANCEL, 0), 0);
        return TRUE;
      default:
        break;
    }
  }
  // The characters of the keys handled above are swallowed, as the dialog manager does.
  if (msg->message == WM_CHAR && (msg->wParam == L'\t' || msg->wParam == L'\r' || msg->wParam == 0x1B)) return TRUE;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
