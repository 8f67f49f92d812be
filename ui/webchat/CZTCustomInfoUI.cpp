/*
 * Builds a chat's information panel from its skin and, on request, shows a content page in it. The
 * browser starts on a blank document, and its completion makes DocumentComplete open the address
 * that ends in the panel's text.
 */
#include "ui/webchat/CZTCustomInfoUI.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "ui/shell/ZTWebBrowserEngine.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kBlank = L"about:blank";
constexpr DWORD kNo3dBorder = 0x4;

// Encodes byte by byte, so a space (0x20) becomes "%20" from the digits 2 and 0, and one Chinese
// character becomes three escapes. A slash is encoded too, which keeps the text a single path
// segment. The bytes must be unsigned: a negative value would index outside the digit table.
std::wstring PathEncode(const std::wstring& text) {
  static const char* digits = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : WideToUtf8(text)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(digits[c >> 4]);
      out += static_cast<wchar_t>(digits[c & 15]);
    }
  }
  return out;
}
}  // namespace

CZTCustomInfoUI::CZTCustomInfoUI(const std::wstring& text) : m_text(text) {}

// The child controls are deleted by the base class after this body, so the browser still exists
// here and must let go of its handler first.
CZTCustomInfoUI::~CZTCustomInfoUI() {
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
}

// Fails only when the skin cannot be built. A missing browser is logged and still returns true, as
// the rest of the panel is usable.
bool CZTCustomInfoUI::Create(HWND window, CPaintManagerUI* manager, bool showPage) {
  m_window = window;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"custom_info.xml", nullptr, nullptr, manager);
  if (!root) {
    WriteLog(L"custom_info.xml: " + builder.GetLastError(), L"ui");
    return false;
  }
  Add(root);
  if (!showPage || !manager) return true;
  // The search is limited to this panel's own children, so another panel's browser of the same
  // name under the same manager is not picked up.
  CControlUI* found = manager->FindSubControlByName(this, L"webbrowser_custominfo");
  m_browser = found ? static_cast<CWebBrowserUI*>(found->GetInterface(L"WebBrowser")) : nullptr;
  if (!m_browser) {
    WriteLog(L"custom_info.xml has no browser webbrowser_custominfo", L"ui");
    return true;
  }
  m_browser->SetWebBrowserEventHandler(this);
  m_browser->SetEngine(&ZTWebBrowserEngine::Instance());
  m_browser->Navigate2(kBlank);
  return true;
}

std::wstring CZTCustomInfoUI::PageAddress() const {
  return L"http://" + CZTConfig::GetInstance().GetWebHost() + kContentPath + PathEncode(m_text);
}

void CZTCustomInfoUI::DocumentComplete(CWebBrowserUI* browser, const std::wstring& url) {
  // Only the blank page leads on to the content page; the content page's own completion ends here,
  // which prevents an endless reload.
  if (browser != m_browser || url != kBlank) return;
  m_browser->Navigate2(PageAddress().c_str());
}

HRESULT CZTCustomInfoUI::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  // The panel's page may scroll.
  if (flags) *flags |= kNo3dBorder;
  return kDone;
}

// A true result keeps the key from the browser: F5 and Ctrl with O, P or N would reload, open,
// print or start a new window.
bool CZTCustomInfoUI::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

HRESULT CZTCustomInfoUI::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(&m_external);
  return kDone;
}
