// The CRM bind dialog: the customer company's own CRM page, signed in with the agent's CRM login,
// in which the agent chooses the company a customer is bound to or asks for a new one. The page
// reports through window.external (CZTJSDispatch); a choice closes the dialog, a new company
// leaves it open. The owner deletes the dialog after OnCrmBindUserDlgClosed.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "session/CZTClient.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTJSDispatch.h"

class CZTCrmBindUserDlgCallBack {
 public:
  virtual ~CZTCrmBindUserDlgCallBack() = default;
  // The dialog has had its final message; the owner deletes it and forgets it.
  virtual void OnCrmBindUserDlgClosed() = 0;
  virtual void OnCompanySelected(const std::wstring& companyId, const std::wstring& companyName) = 0;
  // The page asked for a new company; showToAll is always true.
  virtual void OnCreateCompany(const std::wstring& companyName, bool showToAll) = 0;
};

class CZTCrmBindUserDlg : public CZTWindowImplBase,
                          public DuiLib::CWebBrowserEventHandler,
                          public CZTJSDispatchCallback {
 public:
  // Where the profile keeps the CRM page's settings among its CRM texts.
  static constexpr size_t kPageAddressText = 1;
  static constexpr size_t kAuthCodeText = 2;
  static constexpr size_t kPageWidthText = 3;
  static constexpr size_t kPageHeightText = 4;
  // A page size the profile does not give, or gives as no number.
  static constexpr int kDefaultPageWidth = 600;
  static constexpr int kDefaultPageHeight = 450;
  // What a page may hand over: longer texts, or an id of other characters, are refused.
  static constexpr size_t kMaxCompanyIdChars = 64;
  static constexpr size_t kMaxCompanyNameChars = 200;

  CZTCrmBindUserDlg(CZTCrmBindUserDlgCallBack* owner, const CZTClient* profile);
  ~CZTCrmBindUserDlg() override;

  int GetDialogWidth() const { return m_width; }
  int GetDialogHeight() const { return m_height; }
  // The CRM page's address for the profile, each value form-encoded.
  std::wstring BuildPageAddress() const;
  // The page's percent-encoded UTF-8 name as text; the text as it came when that gives nothing.
  static std::wstring DecodePercentText(const std::wstring& text);
  DuiLib::CWebBrowserUI* GetBrowser() const { return m_browser; }
  CZTJSDispatch* GetDispatch() const { return m_dispatch.get(); }

  // CZTJSDispatchCallback
  void OnSearchCompany(const std::wstring& companyId, const std::wstring& encodedName) override;
  void OnCreateCompany(const std::wstring& companyName) override;

  // CWebBrowserEventHandler
  void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD kind, POINT) override;
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTCrmBindUserDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"crm_bindcontact.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  static int PageSize(const std::wstring& text, int fallback);
  void Place(const wchar_t* name, int left, int top, int right, int bottom);

  CZTCrmBindUserDlgCallBack* m_owner;
  const CZTClient* m_profile;
  int m_width;
  int m_height;
  std::unique_ptr<CZTJSDispatch> m_dispatch;
  DuiLib::CWebBrowserUI* m_browser = nullptr;
};
