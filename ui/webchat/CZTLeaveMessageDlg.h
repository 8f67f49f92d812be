// The reply dialog of a visitor's left message: the message, its mobile number and e-mail
// address, a reply box, the choice to keep the answer in the knowledge base, and a menu with the
// two other ways to deal with the message ("派单": dispatch an order from it, "无需处理": dismiss
// it).
//
// Main thread only. The owner deletes the dialog after OnLeaveMessageDlgClosed.
#pragma once

#include <string>

#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTLeaveMessageDlg;
class CZTMenuDlg;

class CZTLeaveMessageDlgCallback {
 public:
  virtual ~CZTLeaveMessageDlgCallback() = default;
  virtual void OnReplyMessage(const std::wstring& messageId, const std::wstring& reply) = 0;
  virtual void OnLeaveMessageDlgClosed(CZTLeaveMessageDlg* dialog) = 0;
  // choice 0 "派单", 1 "无需处理"; the dialog closes afterwards.
  virtual void OnHandleMessage(const std::wstring& messageId, const std::wstring& content, const std::wstring& mobile,
                               int choice) = 0;
  virtual void OnCreateKnowledge(const std::wstring& content, const std::wstring& reply) = 0;
};

class CZTLeaveMessageDlg : public CZTWindowImplBase, public CZTMenuDlgCallback {
 public:
  static constexpr int kMenuDispatch = 0;
  static constexpr int kMenuIgnore = 1;
  static constexpr int kHandleMenuId = 1;
  static constexpr int kHandleMenuWidth = 100;

  CZTLeaveMessageDlg(const std::wstring& messageId, const std::wstring& content, const std::wstring& mobile,
                     const std::wstring& email, CZTLeaveMessageDlgCallback* owner);
  ~CZTLeaveMessageDlg() override;

  const std::wstring& GetMessageId() const { return m_messageId; }
  // The send button again, after a reply that failed.
  void EnableSend();

  // CZTMenuDlgCallback: the choice of the "btn_setence" menu.
  void OnMenuItemClick(int menuId, int itemId) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTLeaveMessageDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"message_info.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  // The reply without its leading and trailing blanks; false (with the message shown) when
  // nothing is left.
  bool TakeReply(std::wstring& reply);
  void SendReply();
  void ShowHandleMenu(DuiLib::CControlUI* button);

  std::wstring m_messageId;
  std::wstring m_content;
  std::wstring m_mobile;
  std::wstring m_email;
  CZTLeaveMessageDlgCallback* m_owner;
  DuiLib::COptionUI* m_createKnowledge = nullptr;
  // The open menu (it deletes itself); told to forget this dialog when the dialog goes first.
  CZTMenuDlg* m_menu = nullptr;
  HWND m_menuWindow = nullptr;
};
