// The program's message box: a text, the buttons of its layout and an optional countdown; the
// user's answer goes to the owner with the caller id the owner chose. One class serves the
// layouts "message_box.xml" (notices and questions), "message_box_msg.xml" (a question tip with
// a link), "message_box_deletegroup.xml" and "message_box_close_tip.xml".
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTMessageBoxDlg;

class CZTMessageBoxDlgCallback {
 public:
  virtual ~CZTMessageBoxDlgCallback() = default;
  // The user answered or the countdown ran out (a yes); before the box closes.
  virtual void OnMessageBoxResult(int callerId, bool ok) = 0;
  // A box that does not delete itself had its final message: the owner deletes it now.
  virtual void OnMessageBoxClosed(int callerId, CZTMessageBoxDlg* box) = 0;
};

struct ZTMessageLink {
  std::wstring id;
  std::wstring text;
  std::wstring address;
};

class CZTMessageBoxDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kDefaultSkin = L"message_box.xml";
  // The layouts its creators choose from.
  static constexpr const wchar_t* kLayouts[] = {L"message_box.xml", L"message_box_msg.xml",
                                                L"message_box_deletegroup.xml", L"message_box_close_tip.xml"};
  static constexpr UINT kCountdownTimer = 1;
  static constexpr UINT kPointerTimer = 3;
  static constexpr int kNearWidth = 280;
  static constexpr int kNearHeight = 155;

  CZTMessageBoxDlg(bool deleteSelf, const wchar_t* skinFile, const std::wstring& text, bool askPage, int countdown,
                   int callerId, CZTMessageBoxDlgCallback* owner);
  ~CZTMessageBoxDlg() override;

  void SetLink(ZTMessageLink link);
  const ZTMessageLink& GetLink() const { return m_link; }
  void MoveNear(int x, int y);
  void OpenLink();
  int GetCallerId() const { return m_callerId; }
  int GetCountdown() const { return m_countdown; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTMessageBoxDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return m_skin.empty() ? kDefaultSkin : m_skin.c_str(); }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;

 private:
  // Reports the answer once and closes.
  void Answer(bool ok);
  void CloseSilently();
  void OnCountdownTick();
  std::wstring TimeTip() const;

  CZTMessageBoxDlgCallback* m_owner;
  ZTMessageLink m_link;
  std::wstring m_skin;
  std::wstring m_text;
  int m_countdown;
  int m_callerId;
  bool m_askPage;
  bool m_answered = false;
};
