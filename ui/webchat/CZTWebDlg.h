// A small window that holds one page bridge, such as the visitor's browsing page beside a web
// chat. It shows the page once the host reports a load state and passes only the page's request
// to open an address on to its owner. It deletes itself after its final message.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTWebUI.h"
#include "ui/webchat/CZTWebUIDlgCallback.h"

class CZTWebDlgCallback {
 public:
  virtual ~CZTWebDlgCallback() = default;
  // The page asked to open an address (main thread).
  virtual void OnOpenUrl(const std::wstring& url) = 0;
};

class CZTWebDlg : public CZTWindowImplBase, public CZTWebUIDlgCallback {
 public:
  explicit CZTWebDlg(CZTWebDlgCallback* owner);

  // url is loaded; reloadBase is the address later token reloads start from.
  void LoadUrl(const std::wstring& url, const std::wstring& reloadBase);
  void Show(bool show);
  CZTWebUI* GetWebUI() const { return m_webUI; }

  // CZTWebUIDlgCallback
  void OnLoadState(int state) override;
  void OnOpenUrl(const std::wstring& url) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTLabelWebUI"; }
  DuiLib::CDuiString GetSkinFile() override { return L"label_web.xml"; }
  void OnInitWindow() override;

 private:
  DuiLib::CTabLayoutUI* Tabs();

  CZTWebDlgCallback* m_owner;
  // Owned by the window's control tree once added.
  CZTWebUI* m_webUI = nullptr;
};
