// The reply dialog of a visitor's left message: the message, its mobile number and e-mail
// address, a reply box, the choice to keep the answer in the knowledge base, and the two other
// ways to deal with the message ("派单": dispatch an order from it, "无需处理": dismiss it).
//
// Main thread only. The owner deletes the dialog after OnLeaveMessageDlgFinal.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTLeaveMessageDlg;

class CZTLeaveMessageDlgCallback {
 public:
  virtual ~CZTLeaveMessageDlgCallback() = default;
  virtual void OnReplyMessage(const std::wstring& messageId, const std::wstring& reply) = 0;
  virtual void OnLeaveMessageDlgFinal(CZTLeaveMessageDlg* dialog) = 0;
  // index 0 "派单", 1 "无需处理"; the dialog closes afterwards.
  virtual void OnMessageMenu(const std::wstring& messageId, const std::wstring& content, const std::wstring& mobile,
                             int index) = 0;
  virtual void CreateKnowledge(const std::wstring& question, const std::wstring& answer) = 0;
};

class CZTLeaveMessageDlg : public CZTWindowImplBase {
 public:
  static constexpr int kMenuDispatch = 0;
  static constexpr int kMenuIgnore = 1;

  CZTLeaveMessageDlg(const std::wstring& messageId, const std::wstring& content, const std::wstring& mobile,
                     const std::wstring& email, CZTLeaveMessageDlgCallback* owner);
  ~CZTLeaveMessageDlg() override;

  const std::wstring& GetMessageId() const { return m_messageId; }
  // The send button again, after a reply that failed.
  void EnableSend();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTLeaveMessageDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"message_info.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  std::wstring ReplyText();
  void SendReply();

  std::wstring m_messageId;
  std::wstring m_content;
  std::wstring m_mobile;
  std::wstring m_email;
  CZTLeaveMessageDlgCallback* m_owner;
};
