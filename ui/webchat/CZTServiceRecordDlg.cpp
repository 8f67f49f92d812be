/*
 * Shows one web page inside the dialog and keeps a waiting tab in front until it has loaded.
 * OnInitWindow sends the browser to a blank page; when that completes, DocumentComplete starts the
 * real address, and the completion of that page switches to the browser tab. The dialog is also
 * the browser's event handler, so it detaches itself before it is destroyed.
 */
#include "ui/webchat/CZTServiceRecordDlg.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "ui/shell/ZTWebBrowserEngine.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kBlank = L"about:blank";
constexpr DWORD kNo3dBorder = 0x4;
constexpr DWORD kNoScrollBars = 0x8;
constexpr const wchar_t* kTokenKey = L"PassPhrase=";
}  // namespace

CZTServiceRecordDlg::CZTServiceRecordDlg(const std::wstring& address) : CZTWindowImplBase(true), m_address(address) {}

CZTServiceRecordDlg::~CZTServiceRecordDlg() {
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
}

std::wstring CZTServiceRecordDlg::LoggedAddress(const std::wstring& address) {
  std::wstring shown = address;
  // Each search resumes just after the start of the last match, so repeated keys are emptied too:
  // "?id=3&PassPhrase=abc&x=1" becomes "?id=3&PassPhrase=&x=1". A longer name such as
  // "&OldPassPhrase=" is left alone.
  for (size_t at = shown.find(kTokenKey); at != std::wstring::npos; at = shown.find(kTokenKey, at + 1)) {
    // Only a whole key: "?PassPhrase=" or "&PassPhrase=".
    if (at > 0 && shown[at - 1] != L'?' && shown[at - 1] != L'&') continue;
    const size_t value = at + wcslen(kTokenKey);
    const size_t end = shown.find(L'&', value);
    shown.erase(value, end == std::wstring::npos ? std::wstring::npos : end - value);
  }
  return shown;
}

void CZTServiceRecordDlg::OnInitWindow() {
  if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) tabs->SelectItem(0);
  m_browser = FindControlAs<CWebBrowserUI>(L"webbrowser", L"WebBrowser");
  if (!m_browser) {
    WriteLog(L"service_record.xml has no browser webbrowser; the service records cannot be shown", L"ui");
    return;
  }
  // The handler has to be in place before the first navigation, because the blank page's
  // completion starts the real one.
  m_browser->SetWebBrowserEventHandler(this);
  m_browser->SetEngine(&ZTWebBrowserEngine::Instance());
  m_browser->Navigate2(kBlank);
}

void CZTServiceRecordDlg::DocumentComplete(CWebBrowserUI* browser, const std::wstring& url) {
  if (browser != m_browser) return;
  if (url == kBlank) {
    WriteLog(L"navigate service record url " + LoggedAddress(m_address), L"ui");
    m_browser->Navigate2(m_address.c_str(), L"Host: " + CZTConfig::GetInstance().GetCurrAddr() + L"\r\n");
    return;
  }
  if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) tabs->SelectItem(1);
}

HRESULT CZTServiceRecordDlg::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  if (flags) *flags |= kNo3dBorder | kNoScrollBars;
  return kDone;
}

bool CZTServiceRecordDlg::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  // The top bit of GetKeyState is set while a key is down, so Ctrl and the letter are tested as
  // held together.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

HRESULT CZTServiceRecordDlg::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(&m_external);
  return kDone;
}

void CZTServiceRecordDlg::OnFinalMessage(HWND hWnd) {
  // Detaching comes before the base call, which deletes this object; the null keeps the destructor
  // from touching the control again.
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
  m_browser = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);  // deletes the window object
}
