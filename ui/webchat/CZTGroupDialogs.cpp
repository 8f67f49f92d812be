#include "ui/webchat/CZTGroupDialogs.h"

#include "foundation/CZTLanguage.h"
#include "ui/main/CUsersUI.h"
#include "ui/shell/ui_helpers.h"
#include "ui/main/ZTCustomerInfo.h"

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
    // A customer id is nine decimal digits.
    const std::wstring id = FieldText(L"edit_ID");
    CZTLanguage& language = CZTLanguage::GetInstance();
    if (id.size() != 9) {
      ShowMessageBox(language.GetText(L"AddUserDlg", L"input_ID_tip1", L"请输入9位ID"), m_hWnd, nullptr, 0);
      return;
    }
    if (id.find_first_not_of(L"0123456789") != std::wstring::npos) {
      ShowMessageBox(language.GetText(L"AddUserDlg", L"input_ID_tip2", L"请输入9位全数字的客户ID"), m_hWnd, nullptr, 0);
      return;
    }
    if (m_owner) {
      m_owner->OnAddCustomer(FieldText(L"edit_ID"), FieldText(L"edit_computer"), FieldText(L"edit_contacter"),
                             FieldText(L"edit_phone"));
    }
    Close(1);
  } else if (Clicked(msg, L"btn_cancel")) {
    Close(1);
  }
}

CZTModifyUserInfoDlg::CZTModifyUserInfoDlg(CControlUI* row, CZTGroup* group, ZTCustomerInfo* customer,
                                           CZTModifyUserInfoDlgCallback* owner, bool fromRecent, int listKind)
    : CZTWindowImplBase(false),
      m_row(row),
      m_group(group),
      m_customer(customer),
      m_owner(owner),
      m_fromRecent(fromRecent),
      m_listKind(listKind) {}

void CZTModifyUserInfoDlg::OnInitWindow() {
  if (!m_customer) return;
  CZTLanguage& language = CZTLanguage::GetInstance();
  if (CControlUI* title = FindControl(L"label_title")) {
    title->SetText(m_fromRecent ? language.GetText(L"ModifyUserInfoDlg", L"view_user_info", L"查看用户信息").c_str()
                                : language.GetText(L"ModifyUserInfoDlg", L"view_edit_user_info", L"查看/编辑用户信息").c_str());
  }
  if (CControlUI* proxy = FindControl(L"edit_proxyID")) {
    proxy->SetText(m_customer->proxyId.empty() ? language.GetText(L"ModifyUserInfoDlg", L"none", L"无").c_str()
                                               : m_customer->proxyId.c_str());
  }
  if (CControlUI* time = FindControl(L"edit_servtime")) time->SetText(m_customer->lastServiceTime.c_str());
  if (CControlUI* cancel = FindControl(L"btn_cancel")) cancel->SetVisible(!m_fromRecent);
  if (CControlUI* know = FindControl(L"btn_know")) know->SetVisible(m_fromRecent);
  const struct {
    const wchar_t* name;
    const std::wstring& text;
  } fields[] = {{L"edit_ID", m_customer->customerId},       {L"edit_company", m_customer->companyName},
                {L"edit_computer", m_customer->computerName}, {L"edit_contacter", m_customer->contactName},
                {L"edit_phone", m_customer->phone}};
  for (const auto& field : fields) {
    CControlUI* edit = FindControl(field.name);
    if (!edit) continue;
    edit->SetText(field.text.c_str());
    if (m_fromRecent) edit->SetEnabled(false);
  }
  if (CControlUI* save = FindControl(L"btn_save"); save && m_fromRecent) save->SetVisible(false);
}

void CZTModifyUserInfoDlg::Save() {
  if (!m_customer || m_fromRecent) return;
  const bool hadComputerName = !m_customer->computerName.empty();
  auto take = [this](const wchar_t* name, std::wstring& into) {
    if (CControlUI* edit = FindControl(name)) into = edit->GetText();
  };
  take(L"edit_computer", m_customer->computerName);
  take(L"edit_contacter", m_customer->contactName);
  take(L"edit_phone", m_customer->phone);
  if (m_owner) m_owner->OnCustomerSaved(m_row, m_group, m_customer, hadComputerName, m_listKind);
  Close(1);
}

void CZTModifyUserInfoDlg::OnNotify(TNotifyUI& msg) {
  if (Clicked(msg, L"btn_save")) Save();
  if (Clicked(msg, L"btn_cancel") || Clicked(msg, L"btn_know")) Close(1);
}

void CZTModifyUserInfoDlg::OnFinalMessage(HWND hWnd) {
  CZTModifyUserInfoDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnModifyUserInfoDlgClosed(this);
}
