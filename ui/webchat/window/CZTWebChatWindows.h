// The program's maker of web chat windows and of the session page's chat-record viewer,
// installed for the visitor session lists.
// Main thread only.
#pragma once

#include "ui/chat/CZTChatRecordUI.h"
#include "ui/main/CZTWebChatWindow.h"

// The session page's record viewer: the chat-record viewer itself, as the session list drives
// it. It is a control of its host ("hor_record"), which owns and frees it with the window.
class CZTSessionRecordUI : public CZTChatRecordUI, public CZTWebChatRecordView {
 public:
  bool IsShown() const override { return IsVisible(); }
  void Show(bool show) override { SetVisible(show); }
  void SetSource(CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& peerAccount,
                 const std::wstring& selfName, const std::wstring& peerName) override {
    CZTChatRecordUI::SetSource(store, selfAccount, peerAccount, selfName, peerName);
  }
  void ShowLastPage() override { CZTChatRecordUI::ShowLastPage(); }
  void OnNotify(DuiLib::TNotifyUI& msg) override { CZTChatRecordUI::OnNotify(msg); }
};

class CZTWebChatWindows : public CZTWebChatWindowFactory {
 public:
  CZTWebChatWindow* NewChatWindow(CZTClient* agent, CZTChatRecord* record, const std::wstring& initialText,
                                  ZTChatWindowEntry* entry, CZTSupportChatWithWebDlgCallBack* owner) override;
  // Added to the host and built there with the main window's handle and paint manager, the
  // viewer's page handling attached; null without a host or a manager.
  CZTWebChatRecordView* NewRecordView(DuiLib::CContainerUI* host, HWND mainWindow,
                                      DuiLib::CPaintManagerUI* manager) override;
};
