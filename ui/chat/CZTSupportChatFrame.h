// The one window of the process that hosts chat windows as child windows (when [Main]
// merge_chatdlg is on): one chat shown at a time in the chat area and, from the second chat on, a
// list column with one item per chat (head picture, title, unread badge, close button). It asks
// before closing chats while files are being transferred, and starts the screenshot tool from the
// hot key.
//
// A chat window the frame knows is forgotten everywhere (list, pending, transferring, the chats a
// prompt is about) when it is destroyed, so a prompt answered later never touches a freed window.
//
// Main thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ui/chat/CWndUI.h"
#include "ui/chat/CZTWindowImplChildrenChat.h"
#include "ui/chat/IFrameChatWindow.h"
#include "ui/chat/ZTListContainerElementChatUI.h"
#include "ui/shell/CZTMessageBoxDlg.h"

// A chat window the frame knows but has not shown yet.
struct ZTPendingChat {
  std::wstring title;
  std::wstring headImage;
  CZTWindowImplChildrenChat* chat = nullptr;  // not owned
};

class CZTSupportChatFrame : public CZTWindowImplBase, public IFrameChatWindow, public CZTMessageBoxDlgCallback {
 public:
  static constexpr int kMinWidth = 750;
  static constexpr int kMinHeight = 570;
  static constexpr int kListMinWidth = 900;
  static constexpr UINT kScreenshotDone = 2388;
  static constexpr UINT kToolTimer = 1;
  // Prompt ids.
  static constexpr int kCloseTip = 0;
  static constexpr int kSingleTransfer = 1;
  static constexpr int kAllTransfers = 2;
  static constexpr int kAskedTransfer = 3;
  static constexpr int kItemTransfer = 4;

  CZTSupportChatFrame();
  ~CZTSupportChatFrame() override;

  // The frame of the process; null when none exists.
  static CZTSupportChatFrame* Instance();

  // -1 when kept pending, -2 when already hosted, else the index of its new list item.
  int AddChat(CZTWindowImplChildrenChat* chat, const std::wstring& title, const std::wstring& headImage, bool show);
  void SetHiddenChatTitle(CZTWindowImplChildrenChat* chat, const std::wstring& title);

  const std::vector<CZTWindowImplChildrenChat*>& GetChats() const { return m_chats; }
  size_t GetPendingCount() const { return m_pendingChats.size(); }
  bool IsTransferring(CZTWindowImplChildrenChat* chat) const;
  bool IsCapturing() const { return m_capturing; }
  HWND GetChatAreaWindow() const { return m_chatAreaWindow; }

  // IFrameChatWindow.
  bool OnChildMessage(CZTWindowImplChildrenChat* chat, UINT message, WPARAM wParam, LPARAM lParam) override;
  void ShakeChild(CZTWindowImplChildrenChat* chat) override;
  void FlashChild(CZTWindowImplChildrenChat* chat) override;
  void ShowChild(CZTWindowImplChildrenChat* chat) override;
  void EnableChildClose(CZTWindowImplChildrenChat* chat) override;
  void DisableChildClose(CZTWindowImplChildrenChat* chat) override;
  void SetChildRemoteHead(CZTWindowImplChildrenChat* chat, bool remote) override;
  void CloseChild(CZTWindowImplChildrenChat* chat) override;
  bool HasSingleChild(CZTWindowImplChildrenChat* chat) override;
  void GetChildSize(int& width, int& height) override;
  void ShowFrame(bool show) override;
  void SetChildTransferring(CZTWindowImplChildrenChat* chat, bool transferring) override;
  bool IsFrameZoomed() override;
  void SetChildTitle(CZTWindowImplChildrenChat* chat, const std::wstring& title) override;

  // CZTMessageBoxDlgCallback.
  void OnMessageBoxResult(int callerId, bool ok) override;
  void OnMessageBoxClosed(int callerId, CZTMessageBoxDlg* box) override;

  bool OnSkinChanged(const std::wstring& imagePath) override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The list items.
  void AddListItem(const std::wstring& headImage, const std::wstring& title, CZTWindowImplChildrenChat* chat, int index);
  int UpdateItemLooks(CZTWindowImplChildrenChat* chat);
  void AddUnread(CZTWindowImplChildrenChat* chat, int count);
  void ClearUnread(int index);
  void SetItemCloseButton(CZTWindowImplChildrenChat* chat, bool show);
  void SetItemRemoteHead(CZTWindowImplChildrenChat* chat, bool remote);
  ZTListContainerElementChatUI* FindItem(CZTWindowImplChildrenChat* chat) const;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSupportChatFrame"; }
  DuiLib::CDuiString GetSkinFile() override { return L"support_chat_frame.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  bool IsHosted(CZTWindowImplChildrenChat* chat) const;
  int ItemIndex(CZTWindowImplChildrenChat* chat) const;
  CZTWindowImplChildrenChat* ChatOfItem(int index) const;
  int ListColumnWidth() const;
  void ShowChatList(bool show);
  void SwitchToSelected();
  void RemoveChat(CZTWindowImplChildrenChat* chat);
  void ForgetChat(CZTWindowImplChildrenChat* chat);
  void CloseAll();
  void CloseChat(CZTWindowImplChildrenChat* chat);
  void OpenTransferPrompt(int id, const wchar_t* key, const wchar_t* fallback);
  void OnHotKey(WPARAM wParam, LPARAM lParam);
  void OnToolTimer();
  void StopTransferring(CZTWindowImplChildrenChat* chat);

  std::list<std::unique_ptr<ZTPendingChat>> m_pendingChats;
  std::vector<CZTWindowImplChildrenChat*> m_chats;
  std::vector<CZTWindowImplChildrenChat*> m_transferringChats;
  CZTWindowImplChildrenChat* m_closeAskedChat = nullptr;
  CZTWindowImplChildrenChat* m_singleCloseChat = nullptr;
  CZTWindowImplChildrenChat* m_itemCloseChat = nullptr;
  CZTMessageBoxDlg* m_closeTipBox = nullptr;
  CWndUI* m_chatArea = nullptr;
  HWND m_chatAreaWindow = nullptr;
  DuiLib::CListUI* m_chatList = nullptr;
  HANDLE m_screenshotProcess = nullptr;
  bool m_capturing = false;
  std::wstring m_skinImage;
  DuiLib::CDialogBuilder m_itemBuilder;
};
