/*
 * Puts one page control into the tab layout of the skin and brings it forward. OnInitWindow
 * creates the control, so LoadUrl has an effect only after it has run with the layout present. Of
 * the page's requests, only the one to open an address is passed on here.
 */
#include "ui/webchat/CZTWebDlg.h"

#include "foundation/CZTLog.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kTabs = L"webUI";
constexpr int kPageItem = 1;
}  // namespace

CZTWebDlg::CZTWebDlg(CZTWebDlgCallback* owner) : CZTWindowImplBase(true), m_owner(owner) {}

CTabLayoutUI* CZTWebDlg::Tabs() { return FindControlAs<CTabLayoutUI>(kTabs, L"TabLayout"); }

void CZTWebDlg::OnInitWindow() {
  CTabLayoutUI* tabs = Tabs();
  if (!tabs) {
    WriteLog(L"label_web.xml has no tab layout webUI; the page window stays empty", L"ui");
    return;
  }
  m_webUI = new CZTWebUI(this, &m_PaintManager);
  tabs->Add(m_webUI);
  tabs->SelectItem(kPageItem);
}

void CZTWebDlg::LoadUrl(const std::wstring& url, const std::wstring& reloadBase) {
  if (m_webUI) m_webUI->LoadUrl(url, reloadBase);
}

void CZTWebDlg::Show(bool show) {
  if (m_webUI) {
    m_webUI->SetVisible(show);
    m_webUI->CheckVisibleLater();
  }
  ShowWindow(show, show);
}

// The state's value does not matter: the first report, even that a load has begun, makes the page
// item visible.
void CZTWebDlg::OnLoadState(int) {
  CTabLayoutUI* tabs = Tabs();
  if (!tabs) return;
  tabs->SelectItem(kPageItem);
  tabs->SetVisible(true);
}

void CZTWebDlg::OnOpenUrl(const std::wstring& url) {
  if (m_owner) m_owner->OnOpenUrl(url);
}
