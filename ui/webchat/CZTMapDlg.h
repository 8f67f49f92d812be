// Where the colleagues who work from their phones are: the map page "vmt_map.html" beside the
// program, in the UI library's browser control, reads the agents' names and coordinates through
// window.external (CZTMapDlgExtenal). The page's host cannot hand a result back to a call, so
// each answer is also given to the page's script as ZTMapAnswer(name, value).
//
// A window that deletes itself when it is closed. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTMapDlgExtenal.h"

class CZTMapDlg : public CZTWindowImplBase,
                  public DuiLib::CWebBrowserEventHandler,
                  public CZTMapDlgExtenalCallback {
 public:
  // Runs script in the browser control's page; the browser engine's by default.
  using ScriptRunner = std::function<bool(DuiLib::CWebBrowserUI*, const std::wstring&)>;

  CZTMapDlg(const std::wstring& names, const std::wstring& coordinates);
  ~CZTMapDlg() override;

  // Opens a map without parent, centred, with the title of the agent list.
  static CZTMapDlg* Open(const std::wstring& names, const std::wstring& coordinates);
  // For tests: no engine shows the pages (the control keeps what it is given) and script goes to
  // the runner. Null restores the browser engine.
  static void UseForTest(bool withoutEngine, ScriptRunner runner);

  // CWebBrowserEventHandler
  void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  HRESULT ShowContextMenu(DuiLib::CWebBrowserUI*, DWORD, POINT) override { return kDone; }
  HRESULT GetHostInfo(DuiLib::CWebBrowserUI*, DWORD* flags) override;
  bool TranslateAccelerator(DuiLib::CWebBrowserUI*, UINT message, WPARAM key) override;
  HRESULT GetExternal(DuiLib::CWebBrowserUI*, void** external) override;

  // CZTMapDlgExtenalCallback
  void GetSupportPositions(std::wstring& names, std::wstring& coordinates) override;

  DuiLib::CWebBrowserUI* GetBrowser() const { return m_browser; }
  CZTMapDlgExtenal& External() { return m_external; }
  int GetPage() const;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTMapDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"map.xml"; }
  void OnInitWindow() override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  // What the page's script reaches: the dialog's external object, with each answer handed to the
  // page as well.
  class PageExternal : public IDispatch {
   public:
    explicit PageExternal(CZTMapDlg* dialog) : m_dialog(dialog) {}
    HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override;
    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

   private:
    CZTMapDlg* m_dialog;
  };

  void ShowMapPage();

  std::wstring m_names;
  std::wstring m_coordinates;
  DuiLib::CTabLayoutUI* m_switch = nullptr;
  DuiLib::CWebBrowserUI* m_browser = nullptr;
  CZTMapDlgExtenal m_external;
  PageExternal m_pageExternal;
};
