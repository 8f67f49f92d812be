/*
 * Takes a new company's name, compares it with the known ones while it is typed and hands it to
 * the owner on OK. OnNotify routes by control name: text changes to OnNameChanged, btn_ok to
 * Submit. Submit refuses blank names but does not look for duplicates again; that check works by
 * disabling btn_ok.
 */
#include "ui/webchat/CZTAddCompanyDlg.h"

#include "foundation/CZTLanguage.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

CZTAddCompanyDlg::CZTAddCompanyDlg(bool deleteSelf, const std::map<std::wstring, std::wstring>& companies,
                                   CZTAddCompanyDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf), m_companies(companies), m_owner(owner) {}

void CZTAddCompanyDlg::OnInitWindow() {
  if (CControlUI* tip = FindControl(L"text_tip")) tip->SetVisible(false);
}

void CZTAddCompanyDlg::OnNameChanged() {
  CControlUI* edit = FindControl(L"edit_company");
  if (!edit) return;
  const std::wstring name = edit->GetText();
  if (name.empty()) return;
  bool taken = false;
  // Whole names are compared exactly, so "Abc" does not collide with "abc".
  for (const auto& [id, company] : m_companies) taken = taken || company == name;
  if (CControlUI* tip = FindControl(L"text_tip")) tip->SetVisible(taken);
  if (CControlUI* ok = FindControl(L"btn_ok")) ok->SetEnabled(!taken);
  if (CControlUI* cancel = FindControl(L"btn_cancel")) cancel->SetEnabled(!taken);
}

void CZTAddCompanyDlg::Submit() {
  auto* all = FindControlAs<COptionUI>(L"opt_all", L"Option");
  // Without the option in the skin, the company is shown to all.
  const bool showToAll = all ? all->IsSelected() : true;
  CControlUI* edit = FindControl(L"edit_company");
  if (!edit) return;
  const std::wstring name = edit->GetText();
  // An empty name gives npos too. Only plain spaces count as blank, and the name is not trimmed: "
  // A" passes with its space.
  if (name.find_first_not_of(L' ') == std::wstring::npos) {
    ShowMessageBox(CZTLanguage::GetInstance().GetText(kSection, L"content_empty", L"请输入有效的公司名称"), m_hWnd,
                   nullptr, 0);
    return;
  }
  if (m_owner) m_owner->AddCompany(name, showToAll);
  Close(1);
}

void CZTAddCompanyDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && name == L"edit_company") {
    OnNameChanged();
  } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"btn_ok") {
    Submit();
  } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"btn_cancel") {
    Close(1);
  }
}

void CZTAddCompanyDlg::OnFinalMessage(HWND hWnd) {
  // Copied first, because a self-deleting dialog may be gone once the base call returns; after it,
  // members must not be read.
  const bool deleteSelf = IsDeleteSelf();
  CZTAddCompanyDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (!deleteSelf && owner) owner->OnAddCompanyDlgFinal(this);
}
