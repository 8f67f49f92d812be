#include "ui/webchat/CZTGroupDialogs.h"

#include "ui/main/CUsersUI.h"

using namespace DuiLib;

namespace {

bool Clicked(TNotifyUI& msg, const wchar_t* name) {
  return msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && EqualNoCase(msg.pSender->GetName(), name);
}

}  // namespace

CZTCreateGroupDlg::CZTCreateGroupDlg(CZTCreateGroupDlgCallback* owner) : CZTWindowImplBase(false), m_owner(owner) {}

void CZTCreateGroupDlg::Submit() {
  CControlUI* name = FindControl(L"group_name");
  if (m_owner) m_owner->OnCreateGroup(name ? std::wstring(name->GetText()) : std::wstring());
  Close(1);
}

void CZTCreateGroupDlg::OnNotify(TNotifyUI& msg) {
  if (Clicked(msg, L"btn_ok")) Submit();
  if (Clicked(msg, L"btn_cancel")) Close(1);
}

LRESULT CZTCreateGroupDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam != VK_RETURN) return FALSE;
  Submit();
  return TRUE;
}

void CZTCreateGroupDlg::OnFinalMessage(HWND hWnd) {
  CZTCreateGroupDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnCreateGroupDlgClosed(this);
}

CZTRenameGroupDlg::CZTRenameGroupDlg(CZTGroup* group, CZTRenameGroupDlgCallback* owner)
    : CZTWindowImplBase(false), m_group(group), m_owner(owner) {}

void CZTRenameGroupDlg::OnInitWindow() {
  if (CControlUI* edit = FindControl(L"edit_newname"); edit && m_group) edit->SetText(m_group->groupName.c_str());
}

void CZTRenameGroupDlg::Submit() {
  CControlUI* edit = FindControl(L"edit_newname");
  if (m_group && edit) m_group->groupName = edit->GetText();
  if (m_owner && m_group) m_owner->OnRenameGroup(m_group);
  Close(1);
}

void CZTRenameGroupDlg::OnNotify(TNotifyUI& msg) {
  if (Clicked(msg, L"btn_ok")) Submit();
  if (Clicked(msg, L"btn_cancel")) Close(1);
}

LRESULT CZTRenameGroupDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam != VK_RETURN) return FALSE;
  Submit();
  return TRUE;
}

void CZTRenameGroupDlg::OnFinalMessage(HWND hWnd) {
  CZTRenameGroupDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnRenameGroupDlgClosed(this);
}

CZTAddUserDlg::CZTAddUserDlg(CZTAddUserDlgCallback* owner) : CZTWindowImplBase(true), m_owner(owner) {}

std::wstring CZTAddUserDlg::FieldText(const wchar_t* name) {
  CControlUI* field = FindControl(name);
  return field ? std::wstring(field->GetText()) : std::wstring();
}

void CZTAddUserDlg::OnNotify(TNotifyUI& msg) {
  if (Clicked(msg, L"btn_save")) {
    if (m_owner) {
      m_owner->OnAddCustomer(FieldText(L"edit_ID"), FieldText(L"edit_computer"), FieldText(L"edit_contacter"),
                             FieldText(L"edit_phone"));
    }
    Close(1);
  } else if (Clicked(msg, L"btn_cancel")) {
    Close(1);
  }
}
