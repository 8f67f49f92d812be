// The customer's service records, a page of the vendor's site in the UI library's browser
// control: a waiting item until the page has come. It tells nobody anything and deletes itself
// after its final message.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTServiceRecordDlgExtenal.h"

class CZTServiceRecordDlg : public CZTWindowImplBase, public DuiLib::CWebBrowserEventHandler {
 public:
  // address: the page with its query, its PassPhrase included.
  explicit CZTServiceRecordDlg(const std::wstring& address);
  ~CZTServiceRecordDlg() override;

  // The address as the log shows it: the value of PassPhrase left out.
  static std::wstring LoggedAddress(const std::wstring& address);
  DuiLib::CWebBrowserUI* GetBrowser() const { return m_browser; }

  // CWebBrowserEventHandler
  void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD, POINT) override { return kDone; }
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTServiceRecordDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"service_record.xml"; }
  void OnInitWindow() override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  std::wstring m_address;
  DuiLib::CWebBrowserUI* m_browser = nullptr;
  CZTServiceRecordDlgExtenal m_external;
};
