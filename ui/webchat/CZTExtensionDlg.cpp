/*
 * Shows a web address or a piece of HTML text in a browser control, by way of a blank page.
 * OnInitWindow loads the blank page, and its completion in DocumentComplete starts the real
 * content: a navigation for an address, ShowHtml for text that begins with "<". ShowHtml
 * dispatches messages while it waits, so the window can be closed and deleted beneath it; the flag
 * m_alive, which the destructor clears, tells it so.
 */
#include "ui/webchat/CZTExtensionDlg.h"

#include "foundation/CZTLog.h"
#include "foundation/window_helpers.h"
#include "ui/shell/ZTWebBrowserEngine.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kBlank = L"about:blank";
constexpr DWORD kNo3dBorder = 4;
}  // namespace

CZTExtensionDlg::CZTExtensionDlg(bool deleteSelf, const std::wstring& title, const std::wstring& address, int width,
                                 int height, CZTExtensionDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf),
      m_title(title),
      m_address(address),
      m_width(width),
      m_height(height),
      m_owner(owner),
      m_external(this) {}

CZTExtensionDlg::~CZTExtensionDlg() {
  *m_alive = false;
}

void CZTExtensionDlg::Open(const std::wstring& title, const std::wstring& url, HWND parent, int width, int height) {
  auto* dialog = new CZTExtensionDlg(true, title, url, width, height, nullptr);
  if (!dialog->CreateWithStyle(parent, title.c_str())) {
    WriteLog(L"the page window could not be made", L"ui");
    // No window exists that could delete the object at its end, so it is deleted here; once made,
    // the window looks after its own deletion.
    delete dialog;
    return;
  }
  dialog->CenterWindow();
  dialog->ShowWindow(true);
}

void CZTExtensionDlg::RegisterOpener() { CZTWindowImplBase::SetWebDialogOpener(&CZTExtensionDlg::Open); }

void CZTExtensionDlg::OnInitWindow() {
  SetWindowIcons(m_hWnd, true);
  if (m_width > 0 && m_height > 0) ResizeCentred(m_width, m_height);
  if (CControlUI* label = FindControl(L"label_title")) label->SetText(m_title.c_str());
  m_browser = FindControlAs<CWebBrowserUI>(L"webbrowser", L"WebBrowser");
  if (!m_browser) return;
  // Handler and engine are set before the first navigation, because the completion of the blank
  // page is what starts the real content.
  m_browser->SetWebBrowserEventHandler(this);
  m_browser->SetEngine(&ZTWebBrowserEngine::Instance());
  m_browser->Navigate2(kBlank);
}

void CZTExtensionDlg::DocumentComplete(CWebBrowserUI* browser, const std::wstring& url) {
  // The real page's completion arrives here too; the test for the blank address keeps it from
  // starting the content a second time.
  if (browser != m_browser || url != kBlank) return;
  if (m_address.empty() || m_address[0] != L'<') {
    m_browser->Navigate2(m_address.c_str());
    CenterWindow();
    ShowWindow(true);
    return;
  }
  ShowHtml();
}

void CZTExtensionDlg::ShowHtml() {
  ShowWindow(false);
  const DWORD start = GetTickCount();
  // This copy of the pointer outlives the object, so the flag can still be read after a dispatched
  // message has deleted the window. It must be tested before m_hWnd, which is a member and gone by
  // then.
  const std::shared_ptr<bool> alive = m_alive;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512 ms.
  while (GetTickCount() - start < kHtmlWaitMs) {
    if (m_browser && WriteHtmlToBrowser(m_browser, m_address)) {
      CenterWindow();
      ShowWindow(true);
      return;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Closed meanwhile: the wait ends with the window.
    if (!*alive || !IsWindow(m_hWnd)) return;
  }
  WriteLog(L"the page window's HTML found no document in time; the window stays hidden", L"ui");
}

HRESULT CZTExtensionDlg::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  if (flags) *flags |= kNo3dBorder;
  return kDone;
}

bool CZTExtensionDlg::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

HRESULT CZTExtensionDlg::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(&m_external);
  return kDone;
}

void CZTExtensionDlg::OnFinalMessage(HWND hWnd) {
  // Both values are read before the base call, which may delete this object; after that call no
  // member may be touched.
  const bool deleteSelf = IsDeleteSelf();
  CZTExtensionDlgCallback* owner = m_owner;
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
  m_browser = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);  // deletes a self-deleting window
  if (!deleteSelf && owner) owner->OnExtensionDlgClosed();
}
