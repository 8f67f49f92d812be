// The chat history of one customer in a window of its own: the chat record viewer with its
// page buttons, opened from the contact and recent menus. Every request opens a new window.
//
// Main thread only. The dialog deletes itself.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTChatRecord;
class CZTChatRecordUI;

class CZTChatRecordDlg : public CZTWindowImplBase {
 public:
  CZTChatRecordDlg(CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& clientId,
                   const std::wstring& selfName, const std::wstring& title);
  ~CZTChatRecordDlg() override;
  // Makes the contact lists open their chat records in this window.
  static void RegisterOpener();
  static void Open(HWND parent, CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& clientId,
                   const std::wstring& selfName, const std::wstring& title);
  CZTChatRecordUI* GetViewer() const { return m_viewer; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTChatRecordDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"chat_record.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTChatRecordUI* m_viewer;  // owned by the layout once it is added
  bool m_added = false;
  std::wstring m_title;
};
