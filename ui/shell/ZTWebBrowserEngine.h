// The browser engine behind the UI library's browser controls that show real pages: each
// control it is given gets a page control of the browser wrapper under its window, so its pages
// load in the browser host. "about:blank" completes at once in the host; HTML written into it
// is written by script, quoted as a script string. The page's calls of window.external.<name>()
// reach the control's external object.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>

#include "UIlib.h"

class ZTWebBrowserPage;

class ZTWebBrowserEngine : public DuiLib::CWebBrowserEngine {
 public:
  static ZTWebBrowserEngine& Instance();

  void Navigate(DuiLib::CWebBrowserUI* browser, const std::wstring& url) override;
  bool WriteDocument(DuiLib::CWebBrowserUI* browser, const std::wstring& html) override;
  void Place(DuiLib::CWebBrowserUI* browser, RECT rc, bool visible) override;
  void Forget(DuiLib::CWebBrowserUI* browser) override;
  // Runs script in the control's current page, as the page's own window would (the host's
  // script call); false while the control has no page.
  bool RunScript(DuiLib::CWebBrowserUI* browser, const std::wstring& script);

  // The script that writes html into the page's document (exposed for its tests).
  static std::wstring WriteScriptOf(const std::wstring& html);

 private:
  ZTWebBrowserPage* PageOf(DuiLib::CWebBrowserUI* browser);

  std::map<DuiLib::CWebBrowserUI*, std::unique_ptr<ZTWebBrowserPage>> m_pages;
};
