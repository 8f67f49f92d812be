/*
 * Fills the about window's labels and logo from the OEM branding, with the ini file and language
 * texts as fallbacks. The base window calls OnLanguageChanged during creation and again on a
 * language change; OEM notices arrive through OnOEMInfoChanged. Both pass the product name to
 * ShowProduct, which adds the version. Closing ends in OnFinalMessage, which hands the object back
 * to its owner.
 */
#include "ui/shell/CZTVersionDlg.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTOEM.h"
#include "foundation/file_helpers.h"

using namespace DuiLib;

// The false keeps the base from deleting the object, because the owner does so in its callback.
CZTVersionDlg::CZTVersionDlg(CZTVersionDlgCallback* owner) : CZTWindowImplBase(false), m_owner(owner) {}

CZTVersionDlg::~CZTVersionDlg() = default;

void CZTVersionDlg::ShowProduct(const std::wstring& name) {
  // An empty name keeps the label as it is, which matters when a server notice brings no product
  // name.
  if (name.empty()) return;
  if (CControlUI* version = FindControl(L"label_version")) version->SetText((name + L" V" + GetAppVersion()).c_str());
}

void CZTVersionDlg::OnLanguageChanged() {
  // The base writes the skin's language texts first; the branding below must come later or it
  // would be overwritten.
  CZTWindowImplBase::OnLanguageChanged();
  if (!IsWindow(m_hWnd)) return;
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  std::wstring product = CZTOEM::GetInstance().GetValue(L"full_product_name", L"");
  if (product.empty()) {
    product = ini.GetString(L"OEMInfo", L"title",
                            CZTLanguage::GetInstance().GetText(L"VersionDlg", L"title", L"托尔万服务管理平台"));
  }
  ShowProduct(product);
  const std::wstring notice = GetAppCopyright();
  const size_t maker = notice.find(kMakerName);
  if (maker != std::wstring::npos) {
    // Everything from the maker's name on is cut: found at position 10, the first 10 characters
    // stay.
    if (CControlUI* right = FindControl(L"label_right")) right->SetText(notice.substr(0, maker).c_str());
  }
  std::wstring company = CZTOEM::GetInstance().GetValue(L"full_company_name", L"");
  if (company.empty()) company = ini.GetString(L"OEMInfo", L"company_name");
  if (!company.empty()) {
    if (CControlUI* label = FindControl(L"label_company")) label->SetText(company.c_str());
  }
}

void CZTVersionDlg::OnOEMInfoChanged(bool fromServer) {
  std::wstring product = CZTOEM::GetInstance().GetValue(L"full_product_name", L"", fromServer);
  // The fallback applies only to local values.
  if (!fromServer && product.empty()) {
    product = CZTConfig::GetInstance().GetIni().GetString(
        L"OEMInfo", L"title", CZTLanguage::GetInstance().GetText(L"LoginDlg", L"title", L"托尔万服务管理平台"));
  }
  ShowProduct(product);
  const std::wstring company = CZTOEM::GetInstance().GetValue(L"full_company_name", L"", fromServer);
  if (!company.empty()) {
    if (CControlUI* label = FindControl(L"label_company")) label->SetText(company.c_str());
  }
  const std::wstring logo = CZTOEM::GetInstance().GetValue(L"company_logo", L"", fromServer);
  if (!logo.empty() && FileExists(GetModuleFolder() + L"skin\\" + logo)) {
    if (CControlUI* control = FindControl(L"control_companylogo")) {
      control->SetBkImage((GetModuleFolder() + L"skin\\" + logo).c_str());
    }
  }
}

void CZTVersionDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"btn_ok") Close(1);
}

void CZTVersionDlg::OnFinalMessage(HWND hWnd) {
  // The owner is copied first and called last, since it may delete this object during the
  // callback.
  CZTVersionDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnVersionDlgClosed(this);
}
