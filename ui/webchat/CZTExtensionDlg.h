// The page window of the extension library and of a session's pages: one web page, or one piece
// of HTML text (an address whose first character is "<"), in the UI library's browser control
// "webbrowser", served by the browser engine. The page sees window.external with its one method
// "close", which closes the window.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "session/CZTSessionWindows.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTExtensionDlgExternal.h"

class CZTExtensionDlg : public CZTWindowImplBase,
                        public DuiLib::CWebBrowserEventHandler,
                        public CZTExtensionDlgExternalCallback,
                        public CZTExtensionDlgInterface {
 public:
  // How long HTML text waits for the browser's document before the window stays hidden.
  static constexpr DWORD kHtmlWaitMs = 20001;

  // owner (may be null) is told when a window that does not delete itself has gone.
  CZTExtensionDlg(bool deleteSelf, const std::wstring& title, const std::wstring& address, int width, int height,
                  CZTExtensionDlgCallback* owner);
  ~CZTExtensionDlg() override;

  // The opener of the window base's OpenWebDialog: a self-deleting window without owner.
  static void Open(const std::wstring& title, const std::wstring& url, HWND parent, int width, int height);
  // Registers Open with the window base.
  static void RegisterOpener();

  // CWebBrowserEventHandler
  void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD, POINT) override { return kNotImplemented; }
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

  // CZTExtensionDlgExternalCallback: the page's window.external.close().
  void OnClose() override { Close(1); }
  using CZTWindowImplBase::OnClose;
  // CZTExtensionDlgInterface: the owning unit closes it.
  void Close() override { Close(1); }
  using CZTWindowImplBase::Close;

  DuiLib::CWebBrowserUI* GetBrowser() const { return m_browser; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTExtension"; }
  DuiLib::CDuiString GetSkinFile() override { return L"extension.xml"; }
  void OnInitWindow() override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void ShowHtml();

  std::wstring m_title;
  std::wstring m_address;
  int m_width;
  int m_height;
  CZTExtensionDlgCallback* m_owner;
  DuiLib::CWebBrowserUI* m_browser = nullptr;
  CZTExtensionDlgExternal m_external;
  // Cleared when the window object goes, so a wait that dispatches messages can tell.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
