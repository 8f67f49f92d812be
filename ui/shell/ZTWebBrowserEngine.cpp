/*
 * Keeps one page control per browser control in m_pages, made by the first accepted Navigate and
 * dropped by Forget. Place, WriteDocument and RunScript only look a page up, so they do nothing
 * for a control that has none. A finished load travels the other way: SetLoadState tells the
 * browser control, whose handler may then write HTML or navigate again. The map key and the page
 * both hold the raw control pointer, so a control has to be forgotten before it is destroyed.
 */
#include "ui/shell/ZTWebBrowserEngine.h"

#include "foundation/CZTLog.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/CCEFControlUI.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/cef_records.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kBlank = L"about:blank";
}

// The wrapper's page control of one browser control; it is not in the window's control tree.
class ZTWebBrowserPage : public CCEFControlUI {
 public:
  ZTWebBrowserPage(CPaintManagerUI* manager, CWebBrowserUI* browser) : CCEFControlUI(manager), m_browser(browser) {
    RegisterPageFunction(L"external", &ZTWebBrowserPage::OnExternal);
  }

  void Load(const std::wstring& url) {
    // Stored before the load starts, because WriteDocument compares Url() and Reload loads this
    // address again.
    m_url = url;
    LoadFixedUrl(url);
  }
  const std::wstring& Url() const { return m_url; }

  void SetLoadState(int state) override {
    // The base class takes the state first, so that a completion handler calling WriteDocument
    // already finds the page in kLoaded.
    CCEFControlUI::SetLoadState(state);
    // The browser control's completion: its handler may navigate again from it.
    if (state == kLoaded) m_browser->CompleteNavigation();
  }
  void OnLoadError() override { WriteLog(L"a page of a browser control did not load", L"ui"); }
  // After a restart of the host the page is loaded again as it was; its completion comes again.
  void Reload(const std::wstring&) override {
    // The address passed in is ignored: the page returns to the last one given to Load.
    if (!m_url.empty() && CZTCEFWrapper::Instance()) CZTCEFWrapper::Instance()->LoadUrl(this, m_url);
  }

 private:
  static void OnExternal(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
    // The cast holds because this function is registered by the constructor of ZTWebBrowserPage,
    // on the page itself.
    auto* self = static_cast<ZTWebBrowserPage*>(control);
    const std::wstring name = arguments.empty() ? L"" : arguments[0];
    // Without arguments both iterators are end(), as begin() + 1 would be invalid on an empty
    // vector. {"close", "1"} gives the name "close" and the values {"1"}.
    const std::vector<std::wstring> values(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
    if (!self->m_browser->CallExternal(name, values)) {
      WriteLog(L"a page called window.external." + name.substr(0, 64) + L", which its window does not have", L"ui");
    }
  }

  CWebBrowserUI* m_browser;
  std::wstring m_url;
};

ZTWebBrowserEngine& ZTWebBrowserEngine::Instance() {
  static ZTWebBrowserEngine engine;
  return engine;
}

ZTWebBrowserPage* ZTWebBrowserEngine::PageOf(CWebBrowserUI* browser) {
  auto it = m_pages.find(browser);
  if (it != m_pages.end()) return it->second.get();
  CPaintManagerUI* manager = browser->GetManager();
  if (!manager || !IsWindow(manager->GetPaintWindow())) return nullptr;
  auto page = std::make_unique<ZTWebBrowserPage>(manager, browser);
  // The raw pointer is taken before the move, which leaves the unique_ptr empty.
  ZTWebBrowserPage* made = page.get();
  m_pages[browser] = std::move(page);
  return made;
}

void ZTWebBrowserEngine::Navigate(CWebBrowserUI* browser, const std::wstring& url) {
  if (!browser) return;
  if (url != kBlank && !IsWebAddress(url)) {
    WriteLog(L"a browser control loads only http and https pages; refused: " + url.substr(0, 200), L"ui");
    return;
  }
  ZTWebBrowserPage* page = PageOf(browser);
  if (!page) {
    WriteLog(L"a browser control without a window cannot load a page", L"ui");
    return;
  }
  const RECT rc = browser->GetPos();
  // The page is outside the control tree, so it takes its place and visibility from the browser
  // control here, and later through Place.
  page->SetPos(rc, false);
  page->SetVisible(browser->IsVisible());
  page->Load(url);
}

std::wstring ZTWebBrowserEngine::WriteScriptOf(const std::wstring& html) {
  return L"document.open();document.write(" + ScriptString(html) + L");document.close();";
}

bool ZTWebBrowserEngine::WriteDocument(CWebBrowserUI* browser, const std::wstring& html) {
  auto it = m_pages.find(browser);
  if (it == m_pages.end()) return false;
  ZTWebBrowserPage* page = it->second.get();
  // Only the empty page takes written HTML: a loaded site keeps its own document.
  if (page->GetLoadState() != CCEFControlUI::kLoaded || page->Url() != kBlank) return false;
  CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
  if (!wrapper) return false;
  // True means that the script was handed to the wrapper, not that the page has run it.
  wrapper->ExecuteScript(page, WriteScriptOf(html));
  return true;
}

void ZTWebBrowserEngine::Place(CWebBrowserUI* browser, RECT rc, bool visible) {
  auto it = m_pages.find(browser);
  if (it == m_pages.end()) return;
  it->second->SetPos(rc, false);
  it->second->SetVisible(visible);
}

bool ZTWebBrowserEngine::RunScript(CWebBrowserUI* browser, const std::wstring& script) {
  auto it = m_pages.find(browser);
  CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
  if (it == m_pages.end() || !wrapper) return false;
  wrapper->ExecuteScript(it->second.get(), script);
  return true;
}

void ZTWebBrowserEngine::Forget(CWebBrowserUI* browser) { m_pages.erase(browser); }
