/*
 * Hosts a web page in a browser control and lets that page close the window. OnInitWindow
 * registers the dialog as the browser's event handler and starts the navigation; the first
 * DocumentComplete switches from tab 0 to tab 1. GetExternal gives the page m_external, whose
 * CB_Close leads through Invoke to OnPageClose. The handler must be detached before the dialog is
 * destroyed.
 */
#include "ui/webchat/CZTCompanyDetailDlg.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "ui/shell/ZTWebBrowserEngine.h"
#include "ui/webchat/CZTServiceRecordDlg.h"

using namespace DuiLib;

namespace {
constexpr DWORD kNo3dBorder = 0x4;
constexpr DWORD kNoScrollBars = 0x8;
}  // namespace

HRESULT CZTCompanyDetailDlgExtenal::GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) {
  if (!ids) return E_POINTER;
  HRESULT result = S_OK;
  for (size_t i = 0; i < names.size(); ++i) {
    // Every slot is filled even after a miss: "CB_Close" and "x" give 1 and DISPID_UNKNOWN, with
    // DISP_E_UNKNOWNNAME returned. The ids array needs room for all names.
    ids[i] = names[i] == L"CB_Close" ? kClose : DISPID_UNKNOWN;
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT CZTCompanyDetailDlgExtenal::Invoke(DISPID member, WORD flags, DISPPARAMS*, VARIANT* result) {
  if (member != kClose) return S_OK;
  if (result) {
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
  }
  // The flags are bits that can be combined, so the method bit is tested alone; a plain property
  // read gets its answer without closing the window.
  if ((flags & DISPATCH_METHOD) && m_owner) m_owner->OnPageClose();
  return S_OK;
}

CZTCompanyDetailDlg::CZTCompanyDetailDlg(const std::wstring& address, CZTCompanyDetailDlgCallback* owner)
    : CZTWindowImplBase(false), m_address(address), m_owner(owner) {}

CZTCompanyDetailDlg::~CZTCompanyDetailDlg() {
  // OnFinalMessage sets m_browser to null, so this acts only when the dialog is destroyed without
  // a final message.
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
}

void CZTCompanyDetailDlg::OnInitWindow() {
  if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) tabs->SelectItem(0);
  m_browser = FindControlAs<CWebBrowserUI>(L"webbrowser", L"WebBrowser");
  if (!m_browser) {
    WriteLog(L"company_detail.xml has no browser webbrowser; the company details cannot be shown", L"ui");
    return;
  }
  // Registered before navigating, so that the first load's completion reaches this dialog.
  m_browser->SetWebBrowserEventHandler(this);
  m_browser->SetEngine(&ZTWebBrowserEngine::Instance());
  WriteLog(L"navigate showUserInfo url " + CZTServiceRecordDlg::LoggedAddress(m_address), L"ui");
  m_browser->Navigate2(m_address.c_str(), L"Host: " + CZTConfig::GetInstance().GetCurrAddr() + L"\r\n");
}

void CZTCompanyDetailDlg::DocumentComplete(CWebBrowserUI* browser, const std::wstring&) {
  if (browser != m_browser || m_shown) return;
  // Set before Refresh, because a completion caused by the refresh would otherwise refresh the
  // page again, without end.
  m_shown = true;
  if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) tabs->SelectItem(1);
  m_browser->Refresh();
}

HRESULT CZTCompanyDetailDlg::GetHostInfo(CWebBrowserUI*, DWORD* flags) {
  // The bits are added to those the caller has already set.
  if (flags) *flags |= kNo3dBorder | kNoScrollBars;
  return kDone;
}

bool CZTCompanyDetailDlg::TranslateAccelerator(CWebBrowserUI*, UINT message, WPARAM) {
  if (message != WM_KEYDOWN) return false;
  // The high bit of GetKeyState means that the key is down. F5 counts alone; O, P and N count only
  // together with Ctrl.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (down(VK_F5)) return true;
  return down(VK_CONTROL) && (down('O') || down('P') || down('N'));
}

// The pointer refers to a member and is valid only as long as the dialog lives.
HRESULT CZTCompanyDetailDlg::GetExternal(CWebBrowserUI*, void** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(&m_external);
  return kDone;
}

void CZTCompanyDetailDlg::OnFinalMessage(HWND hWnd) {
  CZTCompanyDetailDlgCallback* owner = m_owner;
  if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
  m_browser = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnCompanyDetailDlgClosed(this);
}
