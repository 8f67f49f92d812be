// The customer company's details, a page of the vendor's site in the UI library's browser
// control, loaded at once; the first completed load shows it and refreshes it once. The page's
// window.external.CB_Close() closes the window; the owner deletes it after its final message.
//
// Main thread only.
#pragma once

#include <string>

#include "oaidl.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTCompanyDetailDlg;

class CZTCompanyDetailDlgCallback {
 public:
  virtual ~CZTCompanyDetailDlgCallback() = default;
  // The window had its final message: the owner deletes it.
  virtual void OnCompanyDetailDlgClosed(CZTCompanyDetailDlg* dialog) = 0;
};

class CZTCompanyDetailDlgExtenalCallback {
 public:
  virtual ~CZTCompanyDetailDlgExtenalCallback() = default;
  virtual void OnPageClose() = 0;
};

// "CB_Close" (id 1): read, it answers true; called, it closes the window.
class CZTCompanyDetailDlgExtenal : public IDispatch {
 public:
  static constexpr DISPID kClose = 1;

  explicit CZTCompanyDetailDlgExtenal(CZTCompanyDetailDlgExtenalCallback* owner) : m_owner(owner) {}
  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override;
  HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

 private:
  CZTCompanyDetailDlgExtenalCallback* m_owner;
};

class CZTCompanyDetailDlg : public CZTWindowImplBase,
                            public DuiLib::CWebBrowserEventHandler,
                            public CZTCompanyDetailDlgExtenalCallback {
 public:
  CZTCompanyDetailDlg(const std::wstring& address, CZTCompanyDetailDlgCallback* owner);
  ~CZTCompanyDetailDlg() override;

  DuiLib::CWebBrowserUI* GetBrowser() const { return m_browser; }

  // CWebBrowserEventHandler
  void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD, POINT) override { return kDone; }
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

  // CZTCompanyDetailDlgExtenalCallback
  void OnPageClose() override { Close(1); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTCompanyDetailDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"company_detail.xml"; }
  void OnInitWindow() override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  std::wstring m_address;
  CZTCompanyDetailDlgCallback* m_owner;
  DuiLib::CWebBrowserUI* m_browser = nullptr;
  CZTCompanyDetailDlgExtenal m_external{this};
  bool m_shown = false;
};
