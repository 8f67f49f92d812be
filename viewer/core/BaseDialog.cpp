/*
 * Creates a dialog from a resource, modeless or modal, and turns its messages into virtual calls.
 * The object travels as the creation parameter; dialogProc stores it in the window's user data at
 * WM_INITDIALOG and finds it there for later messages. m_ctrlThis holds the window handle from
 * then until the dialog ends, and m_isModal decides how kill ends it.
 */
#include "viewer/core/BaseDialog.h"

BaseDialog::BaseDialog() {}

BaseDialog::BaseDialog(WORD resourceId) : m_resourceId(resourceId) {}

BaseDialog::BaseDialog(const wchar_t* resourceName) { setResourceName(resourceName); }

BaseDialog::~BaseDialog() {
  HWND window = m_ctrlThis.getWindow();
  // The window must not reach an object that is gone.
  if (window != nullptr && IsWindow(window)) {
    // With the user data cleared, dialogProc answers 0 and calls no virtual operation while the
    // object is being destroyed.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // A modal window is left to the DialogBoxParamW call that runs it.
    if (!m_isModal) DestroyWindow(window);
  }
  if (m_icon != nullptr) DestroyIcon(m_icon);
}

void BaseDialog::setResourceId(WORD id) {
  m_resourceId = id;
  m_hasName = false;
}

void BaseDialog::setResourceName(const wchar_t* name) {
  m_resourceName.setString(name);
  m_hasName = name != nullptr;
}

void BaseDialog::setIcon(HICON icon) {
  // The object owns the icon, so the old one is destroyed, but not when the same handle is set
  // again.
  if (m_icon != nullptr && m_icon != icon) DestroyIcon(m_icon);
  m_icon = icon;
}

LPCWSTR BaseDialog::templateName() const {
  // A non-zero id wins; the name counts only while the id is 0.
  return m_resourceId != 0 || !m_hasName ? MAKEINTRESOURCEW(m_resourceId) : m_resourceName.getString();
}

bool BaseDialog::isCreated() const {
  HWND window = m_ctrlThis.getWindow();
  return window != nullptr && IsWindow(window);
}

int BaseDialog::show() {
  if (isCreated()) {
    SetForegroundWindow(getHWnd());
    return 1;
  }
  // Set before the window exists, because onInitDialog runs inside the creation call and may
  // already use kill.
  m_isModal = false;
  HWND owner = m_parent != nullptr ? m_parent->getWindow() : nullptr;
  HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), templateName(), owner, dialogProc,
                                   reinterpret_cast<LPARAM>(this));
  if (window == nullptr) return 0;
  ShowWindow(window, SW_SHOW);
  return 1;
}

int BaseDialog::showModal() {
  if (isCreated()) {
    ShowWindow(getHWnd(), SW_SHOW);
    SetForegroundWindow(getHWnd());
    return 0;
  }
  m_isModal = true;
  HWND owner = m_parent != nullptr ? m_parent->getWindow() : nullptr;
  auto result = static_cast<int>(DialogBoxParamW(GetModuleHandleW(nullptr), templateName(), owner, dialogProc,
                                                 reinterpret_cast<LPARAM>(this)));
  // The window is gone once DialogBoxParamW returns, also when it ended without kill.
  m_ctrlThis.setWindow(nullptr);
  return result;
}

void BaseDialog::setControlById(Control& control, int id) { control.setWindow(GetDlgItem(getHWnd(), id)); }

void BaseDialog::kill(int code) {
  HWND window = m_ctrlThis.getWindow();
  if (window == nullptr) return;
  if (m_isModal) {
    // EndDialog only marks the dialog to end, so its WM_DESTROY arrives after the handle below is
    // forgotten. DestroyWindow sends WM_DESTROY at once, while getHWnd still works.
    EndDialog(window, code);
  } else {
    DestroyWindow(window);
  }
  m_ctrlThis.setWindow(nullptr);
}

// For most messages 0 means not handled; for WM_INITDIALOG it means that Windows sets no default
// focus.
INT_PTR BaseDialog::onInitDialog() { return 0; }
INT_PTR BaseDialog::onNotify(UINT, LPARAM) { return 0; }
INT_PTR BaseDialog::onCommand(UINT, UINT) { return 0; }
INT_PTR BaseDialog::onDestroy() { return 0; }
INT_PTR BaseDialog::onDrawItem(UINT, LPDRAWITEMSTRUCT) { return 1; }
void BaseDialog::onMessage(UINT, WPARAM, LPARAM) {}

INT_PTR CALLBACK BaseDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BaseDialog* dialog = nullptr;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<BaseDialog*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    if (dialog != nullptr) {
      dialog->m_ctrlThis.setWindow(window);
      if (dialog->m_icon != nullptr) SetClassLongPtrW(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(dialog->m_icon));
    }
  } else {
    dialog = reinterpret_cast<BaseDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet.
  if (dialog == nullptr) return 0;
  dialog->onMessage(message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      return dialog->onDestroy();
    case WM_DRAWITEM:
      return dialog->onDrawItem(static_cast<UINT>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    case WM_NOTIFY:
      return dialog->onNotify(LOWORD(wParam), lParam);
    case WM_INITDIALOG:
      return dialog->onInitDialog();
    case WM_COMMAND:
      return dialog->onCommand(LOWORD(wParam), HIWORD(wParam));
    default:
      return 0;
  }
}
