/*
 * Turns button clicks, and in the create and rename dialogs the Enter key, into calls on an owner
 * object. OnNotify picks the button by its control name, then Submit or Save gathers the fields,
 * calls the owner and closes the window. The rename and customer dialogs work directly on the
 * caller's records, so these must outlive the dialog and already hold the new values when the
 * owner is called. Where the owner is told of the closing, that is the last act of OnFinalMessage,
 * since the owner may delete the dialog in that call.
 */
#include "ui/webchat/CZTGroupDialogs.h"

#include <cstring>

#include "foundation/CZTLanguage.h"
#include "ui/main/CUsersUI.h"
#include "ui/shell/ui_helpers.h"
#include "ui/main/ZTCustomerInfo.h"

using namespace DuiLib;

namespace {

// Control names are compared without regard to case, and a notification without a sender never
// matches.
bool Clicked(TNotifyUI& msg, const wchar_t* name) {
  return msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && EqualNoCase(msg.pSender->GetName(), name);
}

}  // namespace

CZTCreateGroupDlg::CZTCreateGroupDlg(CZTCreateGroupDlgCallback* owner) : CZTWindowImplBase(false), m_owner(owner) {}

// The name is passed on unchecked: an empty field, or a skin without "group_name", gives the owner
// an empty string.
void CZTCreateGroupDlg::Submit() {
  CControlUI* name = FindControl(L"group_name");
  if (m_owner) m_owner->OnCreateGroup(name ? std::wstring(name->GetText()) : std::wstring());
  Close(1);
}

void CZTCreateGroupDlg::OnNotify(TNotifyUI& msg) {
  if (Clicked(msg, L"btn_ok")) Submit();
  if (Clicked(msg, L"btn_cancel")) Close(1);
}

// Enter takes the same path as "btn_ok"; TRUE reports the key as handled, FALSE leaves other keys
// to the caller.
LRESULT CZTCreateGroupDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam != VK_RETURN) return FALSE;
  Submit();
  return TRUE;
}

void CZTCreateGroupDlg::OnFinalMessage(HWND hWnd) {
  // The owner is copied to a local first, so that the closing call needs no member once the base
  // class has finished with the window.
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
  // The record is changed before the owner hears of it. Without the edit field the owner is still
  // called, with the old name; without a group the dialog just closes.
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

// A missing control reads as empty text, so a skin without "edit_ID" ends at the length check
// below.
std::wstring CZTAddUserDlg::FieldText(const wchar_t* name) {
  CControlUI* field = FindControl(name);
  return field ? std::wstring(field->GetText()) : std::wstring();
}

void CZTAddUserDlg::OnNotify(TNotifyUI& msg) {
  if (Clicked(msg, L"btn_save")) {
    // A customer id is nine decimal digits.
    const std::wstring id = FieldText(L"edit_ID");
    CZTLanguage& language = CZTLanguage::GetInstance();
    // Length is tested before content, and each failure has its own message: "12345678" fails
    // here, "12345678a" passes here and fails the digit test. Both return with the dialog still
    // open, so the entry can be corrected.
    if (id.size() != 9) {
      ShowMessageBox(language.GetText(L"AddUserDlg", L"input_ID_tip1", L"请输入9位ID"), m_hWnd, nullptr, 0);
      return;
    }
    // Only the ASCII digits pass; full-width digits are refused as well.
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

// Row, group and list kind are not used by the dialog itself; they are kept to be handed back in
// OnCustomerSaved, so the owner can find the entry again.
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
  const bool viewOnly = m_fromRecent;
  if (CControlUI* title = FindControl(L"label_title")) {
    title->SetText(viewOnly ? language.GetText(kSection, L"view_user_info", L"查看用户信息").c_str()
                            : language.GetText(kSection, L"view_edit_user_info", L"查看/编辑用户信息").c_str());
  }
  // Controls that the skin lacks are skipped.
  auto fill = [this](const wchar_t* name, const std::wstring& text) {
    if (CControlUI* edit = FindControl(name)) edit->SetText(text.c_str());
  };
  fill(L"edit_ID", m_customer->customerId);
  // The word for "none" is only shown: Save does not read this field back, so it cannot end up in
  // the record.
  fill(L"edit_proxyID",
       m_customer->proxyId.empty() ? language.GetText(kSection, L"none", L"无") : m_customer->proxyId);
  fill(L"edit_company", m_customer->companyName);
  fill(L"edit_server", m_customer->lastAgent);
  fill(L"edit_servtime", m_customer->lastServiceTime);
  // Each changeable value has a read-only field for viewing and an edit box for editing; both
  // carry the value, one of them shows.
  const struct {
    const wchar_t* shown;
    const wchar_t* edit;
    // A reference to the customer's own string, not a copy; the table is used only within this
    // method.
    const std::wstring& text;
  } pairs[] = {{L"edit_computer_temp", L"edit_computer", m_customer->computerName},
               {L"edit_contacter_temp", L"edit_contacter", m_customer->contactName},
               {L"edit_phone_temp", L"edit_phone", m_customer->phone}};
  for (const auto& pair : pairs) {
    fill(pair.shown, pair.text);
    fill(pair.edit, pair.text);
    if (CControlUI* shown = FindControl(pair.shown)) shown->SetVisible(viewOnly);
    if (CControlUI* edit = FindControl(pair.edit)) edit->SetVisible(!viewOnly);
  }
  for (const wchar_t* name : {L"btn_save", L"btn_cancel", L"control_border1", L"control_border2"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(!viewOnly);
  }
  if (CControlUI* know = FindControl(L"btn_know")) know->SetVisible(viewOnly);
}

void CZTModifyUserInfoDlg::CopyId() {
  auto* edit = FindControlAs<CEditUI>(L"edit_ID", L"Edit");
  if (!edit) return;
  edit->SetSelAll();
  // The text is copied into a string of its own, because the temporary that GetText returns is
  // gone after this line.
  const std::wstring text = edit->GetText().GetData();
  // Fails while another window holds the clipboard open; nothing is copied then.
  if (!OpenClipboard(m_hWnd)) return;
  EmptyClipboard();
  // The terminating null is counted, as CF_UNICODETEXT requires it: with two-byte characters a
  // nine-digit ID takes 20 bytes.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* at = GlobalLock(memory)) {
      memcpy(at, text.c_str(), bytes);
      GlobalUnlock(memory);
      // After a successful call the system owns the memory and it must not be freed; only a
      // refused block is still ours.
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

void CZTModifyUserInfoDlg::Save() {
  if (!m_customer || m_fromRecent) return;
  // Must be read before the fields are taken over, since the next steps overwrite the old computer
  // name.
  const bool hadComputerName = !m_customer->computerName.empty();
  // A missing control leaves the old value in the record instead of clearing it.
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
  if (Clicked(msg, L"btn_copy")) CopyId();
  if (Clicked(msg, L"btn_cancel") || Clicked(msg, L"btn_know")) Close(1);
  if (msg.sType == DUI_MSGTYPE_SETFOCUS && msg.pSender) {
    const std::wstring name = msg.pSender->GetName();
    if (name == L"edit_computer" || name == L"edit_contacter" || name == L"edit_phone") {
      // Focus on an editable field selects its whole text, so typing replaces it; the interface
      // query guards the cast against a control of another kind.
      if (auto* edit = static_cast<CEditUI*>(msg.pSender->GetInterface(L"Edit"))) edit->SetSelAll();
    }
  }
}

void CZTModifyUserInfoDlg::OnFinalMessage(HWND hWnd) {
  CZTModifyUserInfoDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  // Last statement on purpose: the owner may delete the dialog in this call.
  if (owner) owner->OnModifyUserInfoDlgClosed(this);
}
