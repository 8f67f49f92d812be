// The windows a session opens, made from the program's own: the chat window of a party (a free
// window until the chat frame takes it) and the message boxes of the session's questions and
// notices. The program hands one to the hub at start. Main thread only.
#pragma once

#include "session/CZTSessionWindows.h"

class CZTSessionWindowsUI : public CZTSessionWindows {
 public:
  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient& ownProfile,
                                        const CZTClient& peerProfile) override;
  // No page window is built yet: null, with a log line.
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring& title, const std::wstring& address, int width,
                                                  int height, CZTExtensionDlgCallback* owner,
                                                  HWND ownerWindow) override;
  CZTMessageBoxInterface* CreateMessageBox(bool selfDeleting, const std::wstring& text, const std::wstring& caption,
                                           int icon, int buttons, int callerId, CZTSessionMessageBoxCallback* owner,
                                           HWND ownerWindow) override;
};
