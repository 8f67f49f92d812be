// The always-on-top progress window of the UI controller: a text and a running bar while a login
// from a web page or a connection by ID is under way. One for the whole run; closing it only
// hides it. It stays hidden while one of its cover windows (the login dialog, the main window)
// is visible.
//
// Main thread only.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ui/shell/CZTWindowImplBase.h"

class CZTProgressDlgCallBack {
 public:
  virtual ~CZTProgressDlgCallBack() = default;
  virtual void OnProgressCancel() = 0;
};

class CZTProgressDlg : public CZTWindowImplBase {
 public:
  static constexpr UINT kAnimationTimer = 260;
  static constexpr UINT kAnimationPeriodMs = 100;
  static constexpr UINT kHideTimer = 261;
  static constexpr DWORD kCreateStyle = 0x96C80000;

  explicit CZTProgressDlg(CZTProgressDlgCallBack* owner);
  ~CZTProgressDlg() override;

  HWND Create();
  void CenterOnScreen();
  void AddCoverWindow(HWND window);
  void SetText(const std::wstring& text);
  void CloseAfter(UINT milliseconds);
  void SetTarget(const std::wstring& name, int socketIndex);
  std::wstring GetTargetName() const { return m_targetName; }
  bool IsForTarget(const std::wstring& name, int socketIndex) const;
  bool IsShown() const;
  bool IsCovered();
  int GetProgressValue() const { return m_progress; }
  const std::wstring& GetText() const { return m_text; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTProgressDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"progressdlg.xml"; }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTProgressDlgCallBack* m_owner;
  std::wstring m_text;
  std::wstring m_targetName;
  int m_targetIndex = 0;
  int m_progress = 0;
  DuiLib::CControlUI* m_textControl = nullptr;
  DuiLib::CProgressUI* m_bar = nullptr;
  std::mutex m_coverLock;
  std::vector<HWND> m_covers;
};
