// A small window asking for one line of text (the remote toolbar names a remote window with it).
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTSingleInputDlg;

class CZTSingleInputDlgCallback {
 public:
  virtual ~CZTSingleInputDlgCallback() = default;
  // The user confirmed; the text of the edit field as entered.
  virtual void OnInputText(const std::wstring& text) = 0;
  // A window that does not delete itself had its final message: the owner deletes it.
  virtual void OnInputClosed(CZTSingleInputDlg* window) = 0;
};

class CZTSingleInputDlg : public CZTWindowImplBase {
 public:
  CZTSingleInputDlg(const std::wstring& title, const std::wstring& prompt, const std::wstring& initialText,
                    bool deleteSelf, CZTSingleInputDlgCallback* owner);
  ~CZTSingleInputDlg() override;

  void Submit();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSingleInputDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"single_input.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTSingleInputDlgCallback* m_owner;
  std::wstring m_title;
  std::wstring m_prompt;
  std::wstring m_initialText;
};
