// The customer-information panel of a chat: a content page of the vendor's site in the UI
// library's browser control, chosen by the text the panel is built with. A control, deleted with
// its container; its page may scroll.
//
// Main thread only.
#pragma once

#include <string>

#include "UIlib.h"
#include "oaidl.h"

// The panel's window.external: it knows no name, and a call does nothing.
class CZTCustomInfoUIExternal : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override {
    if (!ids) return E_POINTER;
    for (size_t i = 0; i < names.size(); ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return S_OK; }
};

class CZTCustomInfoUI : public DuiLib::CContainerUI, public DuiLib::CWebBrowserEventHandler {
 public:
  static constexpr const wchar_t* kContentPath = L"/content/show/id/5723/";

  explicit CZTCustomInfoUI(const std::wstring& text);
  ~CZTCustomInfoUI() override;

  // Builds "custom_info.xml" into the panel; with showPage, starts its page.
  bool Create(HWND window, DuiLib::CPaintManagerUI* manager, bool showPage);
  // The content page: the site's host (a setting), the fixed path and the panel's text, the
  // text's characters other than letters, digits and "-._~" percent-encoded from UTF-8.
  std::wstring PageAddress() const;
  DuiLib::CWebBrowserUI* GetBrowser() const { return m_browser; }

  // CWebBrowserEventHandler
  void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD, POINT) override { return kDone; }
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

 private:
  std::wstring m_text;
  HWND m_window = nullptr;
  DuiLib::CWebBrowserUI* m_browser = nullptr;
  CZTCustomInfoUIExternal m_external;
};
