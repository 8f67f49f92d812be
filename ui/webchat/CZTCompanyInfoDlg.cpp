/*
 * Shows three Base64-coded texts in the dialog's fields and tells the owner when the window is
 * gone. SetCompanyInfo skips fields it cannot find, so the controls must exist before it is
 * called.
 */
#include "ui/webchat/CZTCompanyInfoDlg.h"

#include "foundation/encoding_helpers.h"

using namespace DuiLib;

CZTCompanyInfoDlg::CZTCompanyInfoDlg(CZTCompanyInfoDlgCallback* owner) : CZTWindowImplBase(false), m_owner(owner) {}

void CZTCompanyInfoDlg::SetCompanyInfo(const std::vector<std::wstring>& items) {
  // The order is company, start, end.
  if (items.size() != 3) return;
  const wchar_t* names[] = {L"edit_company", L"edit_start", L"edit_end"};
  for (size_t i = 0; i < 3; ++i) {
    if (CControlUI* field = FindControl(names[i])) field->SetText(Base64ToWStr(items[i]).c_str());
  }
}

void CZTCompanyInfoDlg::OnFinalMessage(HWND hWnd) {
  CZTCompanyInfoDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnCompanyInfoDlgClosed(this);
}
