/*
 * Hosts the CRM page control as one item of a tab layout, next to a waiting item and a failure
 * item. OnInitWindow creates the control, LoadUrl gives it an address, and its callbacks choose
 * the visible item. A page notice settles the window on the failure item, and later load states
 * are then ignored.
 */
#include "ui/webchat/CZTCrmExternalDlg.h"

#include "foundation/CZTLog.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kTabs = L"webUI";
// The labels sit this far below the middle, under their pictures.
constexpr int kLabelDropPx = 65;
}  // namespace

CZTCrmExternalDlg::CZTCrmExternalDlg(int width, int height, CZTCrmExternalDlgCallback* owner)
    : CZTWindowImplBase(true), m_width(width), m_height(height), m_owner(owner) {}

void CZTCrmExternalDlg::OnInitWindow() {
  auto* tabs = FindControlAs<CTabLayoutUI>(kTabs, L"TabLayout");
  if (!tabs) {
    WriteLog(L"crm_external.xml has no tab layout webUI; the CRM page stays empty", L"ui");
    return;
  }
  m_crmUI = new CZTCrmExternalUI(this, &m_PaintManager);
  // The control belongs at the index that SelectItem uses for the page. If AddAt returns false it
  // is appended, so the tree still owns it.
  if (!tabs->AddAt(m_crmUI, kPageItem)) tabs->Add(m_crmUI);
}

void CZTCrmExternalDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_WINDOWINIT) return;
  m_PaintManager.SetMaxInfo(m_width, m_height);
  m_PaintManager.SetInitSize(m_width, m_height);
  // The window gets its size before the controls are centred, since CentreControl measures the
  // real window.
  ResizeClient(m_width, m_height);
  CentreControl(L"gif_load");
  CentreControl(L"robot_label_loading");
}

// Centres by the outer window rectangle. In a window of 600 by 400, a label of 100 by 20 named
// robot_label_loading gets left 250 and top 190 + 65 = 255, so its "pos" is 250,255,350,275.
void CZTCrmExternalDlg::CentreControl(const wchar_t* name) {
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const int outerWidth = window.right - window.left;
  const int outerHeight = window.bottom - window.top;
  CControlUI* control = FindControl(name);
  const int width = control ? control->GetFixedWidth() : 0;
  const int height = control ? control->GetFixedHeight() : 0;
  const int left = (outerWidth - width) / 2;
  int top = (outerHeight - height) / 2;
  const std::wstring which = name;
  if (which == L"robot_label_loading" || which == L"label_load_fail") top += kLabelDropPx;
  if (!control) return;
  control->SetFloat(true);
  control->SetAttribute(L"pos", (std::to_wstring(left) + L"," + std::to_wstring(top) + L"," +
                                 std::to_wstring(left + width) + L"," + std::to_wstring(top + height))
                                    .c_str());
}

void CZTCrmExternalDlg::SelectItem(int item) {
  if (auto* tabs = FindControlAs<CTabLayoutUI>(kTabs, L"TabLayout")) tabs->SelectItem(item);
}

// The control exists only after OnInitWindow, so an address given before the window is created is
// dropped, not kept for later.
void CZTCrmExternalDlg::LoadUrl(const std::wstring& url) {
  if (url.empty() || !m_crmUI) return;
  m_crmUI->LoadFixedUrl(url);
}

void CZTCrmExternalDlg::RecheckBrowser() {
  if (m_crmUI) m_crmUI->CheckVisibleLater();
}

void CZTCrmExternalDlg::OnLoadState(int state) {
  // Without this test, a load state that arrives after the page notice would bring the page item
  // back over the failure panel.
  if (m_settled) return;
  SelectItem(kPageItem);
  if (state == CCEFControlUI::kLoaded) m_failed = true;
}

void CZTCrmExternalDlg::OnPageNotice() {
  // The failure controls are centred now, not at start-up, so they follow the size the window has
  // at this moment.
  CentreControl(L"support_load_fail");
  CentreControl(L"label_load_fail");
  SelectItem(kFailureItem);
  m_failed = true;
  m_settled = true;
}
