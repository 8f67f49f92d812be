// The windows a session opens, made from the program's own: the chat window of a party and the
// message boxes of the session's questions and notices. With [Main] merge_chatdlg on, chat windows
// live in the chat frame, which is made with the first of them and kept (hidden while it holds no
// chat) until this object goes; else each is a free window. The program hands one to the hub at
// start and keeps it until the hub is gone. Main thread only.
#pragma once

#include <memory>

#include "session/CZTSessionWindows.h"

class CZTChatRecord;
class CZTContainer;
class CZTSupportChatFrame;

class CZTSessionWindowsUI : public CZTSessionWindows {
 public:
  CZTSessionWindowsUI();
  ~CZTSessionWindowsUI() override;

  // The hub whose chat record the chat windows' record pages show (none: empty pages).
  void SetHub(CZTContainer* hub) { m_hub = hub; }
  CZTSupportChatFrame* GetFrame() const { return m_frame.get(); }

  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient& ownProfile,
                                        const CZTClient& peerProfile) override;
  // No page window is built yet: null, with a log line.
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring& title, const std::wstring& address, int width,
                                                  int height, CZTExtensionDlgCallback* owner,
                                                  HWND ownerWindow) override;
  CZTMessageBoxInterface* CreateMessageBox(bool selfDeleting, const std::wstring& text, const std::wstring& caption,
                                           int icon, int buttons, int callerId, CZTSessionMessageBoxCallback* owner,
                                           HWND ownerWindow) override;

 private:
  CZTSupportChatFrame* EnsureFrame();

  CZTContainer* m_hub = nullptr;
  std::unique_ptr<CZTSupportChatFrame> m_frame;
};
