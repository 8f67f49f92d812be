// A Win32 dialog from the program's dialog resources as an object: its messages become virtual
// operations, the object lives in the dialog window's user data. Runs on the UI thread.
#pragma once
#include "viewer/core/Control.h"
#include "viewer/core/StringStorage.h"
#include "windows.h"

class BaseDialog {
 public:
  BaseDialog();
  explicit BaseDialog(WORD resourceId);
  explicit BaseDialog(const wchar_t* resourceName);
  virtual ~BaseDialog();
  BaseDialog(const BaseDialog&) = delete;
  BaseDialog& operator=(const BaseDialog&) = delete;

  void setResourceId(WORD id);
  void setResourceName(const wchar_t* name);
  // The owner of the dialog's window.
  void setParent(Control* parent) { m_parent = parent; }
  // Set as the dialog's class icon; destroyed with the object.
  void setIcon(HICON icon);

  // Modeless: brings an open dialog forward, else creates it (the caller registers it with the
  // application's dialog messages). Non-zero when the dialog window exists afterwards.
  int show();
  // Modal: an open dialog is shown and brought forward and 0 returned at once; otherwise the
  // dialog runs until it ends and its end code is returned (-1 when it could not be made).
  int showModal();
  bool isCreated() const;
  HWND getHWnd() const { return m_ctrlThis.getWindow(); }
  Control* getControl() { return &m_ctrlThis; }
  void setControlById(Control& control, int id);

  // Ends a modal dialog with the code, destroys a modeless one; the handle is forgotten.
  virtual void kill(int code);

 protected:
  virtual INT_PTR onInitDialog();
  virtual INT_PTR onNotify(UINT controlId, LPARAM notifyHeader);
  virtual INT_PTR onCommand(UINT controlId, UINT notificationCode);
  virtual INT_PTR onDestroy();
  virtual INT_PTR onDrawItem(UINT controlId, LPDRAWITEMSTRUCT drawItem);
  virtual void onMessage(UINT message, WPARAM wParam, LPARAM lParam);

  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LPCWSTR templateName() const;

  WORD m_resourceId = 0;
  StringStorage m_resourceName;
  bool m_hasName = false;
  Control* m_parent = nullptr;
  bool m_isModal = false;
  HICON m_icon = nullptr;
  Control m_ctrlThis;
};
