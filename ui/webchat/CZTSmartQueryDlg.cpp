/*
 * Hosts one page control in the tab layout of its skin and hands the page's load states and chosen
 * text to the owner. OnInitWindow creates the control; before that, or when the skin lacks the
 * layout, m_queryUI is null and loading, script calls and rechecks do nothing.
 */
#include "ui/webchat/CZTSmartQueryDlg.h"

#include "foundation/CZTLog.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kTabs = L"webUI";
}

CZTSmartQueryDlg::CZTSmartQueryDlg(CZTSmartQueryDlgCallback* owner) : CZTWindowImplBase(true), m_owner(owner) {}

void CZTSmartQueryDlg::OnInitWindow() {
  auto* tabs = FindControlAs<CTabLayoutUI>(kTabs, L"TabLayout");
  if (!tabs) {
    WriteLog(L"smartquerydlg.xml has no tab layout webUI; the smart query stays empty", L"ui");
    return;
  }
  m_queryUI = new CZTSmartQueryUI(this, &m_PaintManager);
  tabs->Add(m_queryUI);
}

void CZTSmartQueryDlg::LoadUrl(const std::wstring& url, const std::wstring& reloadBase) {
  if (m_queryUI) m_queryUI->LoadUrl(url, reloadBase);
}

void CZTSmartQueryDlg::CallPageFunction(const std::wstring& name, const std::wstring& argument) {
  if (!m_queryUI) return;
  // The name becomes script as it stands: only a plain function name is taken.
  const bool plain = !name.empty() && name.find_first_not_of(
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$") == std::wstring::npos;
  if (!plain) {
    WriteLog(L"the smart query's page function name is not a plain name; not called", L"ui");
    return;
  }
  // An empty argument is left out altogether, so the page's function is called with no argument
  // and not with an empty text.
  if (argument.empty()) {
    m_queryUI->CallScript(name, {});
  } else {
    m_queryUI->CallScript(name, {argument});
  }
}

void CZTSmartQueryDlg::RecheckBrowser() {
  if (m_queryUI) m_queryUI->CheckVisibleLater();
}

void CZTSmartQueryDlg::OnLoadState(int state) {
  // The page's item is brought forward at whatever state is reported, before the owner hears of
  // it.
  if (auto* tabs = FindControlAs<CTabLayoutUI>(kTabs, L"TabLayout")) tabs->SelectItem(1);
  if (m_owner) m_owner->OnSmartQueryLoadState(state);
}

void CZTSmartQueryDlg::OnSmartQuery(const std::wstring& text) {
  if (m_owner) m_owner->OnSmartQueryText(text);
}
