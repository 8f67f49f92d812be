// The windows the session layer opens, as it sees them: the window subsystems (a higher layer)
// give the hub a CZTSessionWindows that makes chat windows and message boxes; the owner of a box
// implements CZTSessionMessageBoxCallback. Main thread only.
#pragma once

#include <string>

#include "windows.h"

class CZTChatDlgCallback;
class CZTChatDlgInterface;
class CZTClient;
class CZTMessageBoxInterface;

class CZTSessionMessageBoxCallback {
 public:
  virtual ~CZTSessionMessageBoxCallback() = default;
  virtual void OnMessageBoxShown(int callerId) = 0;
  // Enter, Esc and the buttons: ok true for the accepting button.
  virtual void OnMessageBoxResult(int callerId, bool ok) = 0;
  // The final message of a box that does not delete itself: its owner deletes it.
  virtual void OnMessageBoxClosed(int callerId, CZTMessageBoxInterface* box) = 0;
};

class CZTMessageBoxInterface {
 public:
  virtual ~CZTMessageBoxInterface() = default;
  virtual void Show() = 0;
  // Closes the window; its final message follows.
  virtual void Close() = 0;
  virtual bool IsWindowOpen() const = 0;
};

// The embedded page window of a unit.
class CZTExtensionDlgCallback {
 public:
  virtual ~CZTExtensionDlgCallback() = default;
  virtual void OnExtensionDlgClosed() = 0;
};

class CZTExtensionDlgInterface {
 public:
  virtual ~CZTExtensionDlgInterface() = default;
  virtual void Close() = 0;
};

class CZTSessionWindows {
 public:
  virtual ~CZTSessionWindows() = default;
  // The chat window of a party, shown in the chat frame; null when it cannot be made. Its owner
  // deletes it after OnChatDialogClosed.
  virtual CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient& ownProfile,
                                                const CZTClient& peerProfile) = 0;
  // The page window (not self-deleting) with the title, navigated to the address and, when both
  // are above 0, of that size; centred and shown over owner. Null when it cannot be made.
  virtual CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring& title, const std::wstring& address,
                                                          int width, int height, CZTExtensionDlgCallback* owner,
                                                          HWND ownerWindow) = 0;
  // A message box over owner (null: none), created, centred and shown; null when it cannot be.
  // A self-deleting box is never handed to OnMessageBoxClosed.
  virtual CZTMessageBoxInterface* CreateMessageBox(bool selfDeleting, const std::wstring& text,
                                                   const std::wstring& caption, int icon, int buttons, int callerId,
                                                   CZTSessionMessageBoxCallback* owner, HWND ownerWindow) = 0;
};
