/*
 * Shows one left message and passes the agent's decision to the owner. Button clicks arrive in
 * OnNotify: sending and saving knowledge both take their text from TakeReply, while the other
 * choices come back from a popup menu through OnMenuItemClick. The dialog stays open after a reply
 * and closes on a menu choice or the close button. The menu has a lifetime of its own, so m_menu
 * is used only together with a check of m_menuWindow.
 */
#include "ui/webchat/CZTLeaveMessageDlg.h"

#include <vector>

#include "ui/shell/CZTMenuDlg.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kBlanks = L" \t\r\n";

}  // namespace

CZTLeaveMessageDlg::CZTLeaveMessageDlg(const std::wstring& messageId, const std::wstring& content,
                                       const std::wstring& mobile, const std::wstring& email,
                                       CZTLeaveMessageDlgCallback* owner)
    : CZTWindowImplBase(false),
      m_messageId(messageId),
      m_content(content),
      m_mobile(mobile),
      m_email(email),
      m_owner(owner) {}

CZTLeaveMessageDlg::~CZTLeaveMessageDlg() = default;

void CZTLeaveMessageDlg::OnInitWindow() {
  const struct {
    const wchar_t* name;
    const std::wstring& text;
  } fields[] = {{L"edit_content", m_content}, {L"edit_mobile", m_mobile}, {L"edit_email", m_email}};
  for (const auto& field : fields) {
    if (CControlUI* control = FindControl(field.name)) control->SetText(field.text.c_str());
  }
  m_createKnowledge = FindControlAs<COptionUI>(L"opt_create_knowledge", L"Option");
}

bool CZTLeaveMessageDlg::TakeReply(std::wstring& reply) {
  CControlUI* edit = FindControl(L"edit_reply");
  // A missing reply box counts as an empty reply.
  reply = edit ? std::wstring(edit->GetText().GetData()) : std::wstring();
  const size_t first = reply.find_first_not_of(kBlanks);
  if (first == std::wstring::npos) {
    ShowMessageBox(L"请输入有效的回复内容！", m_hWnd, L"message_box.xml", 0);
    return false;
  }
  // For "  ok " first is 2 and the last non-blank is 3, so the length is 3 - 2 + 1 = 2. Blanks
  // inside the reply stay.
  reply = reply.substr(first, reply.find_last_not_of(kBlanks) - first + 1);
  return true;
}

void CZTLeaveMessageDlg::EnableSend() {
  if (CControlUI* send = FindControl(L"btn_ok")) send->SetEnabled(true);
}

void CZTLeaveMessageDlg::SendReply() {
  if (!m_owner) return;
  std::wstring reply;
  if (!TakeReply(reply)) return;
  if (m_createKnowledge && m_createKnowledge->IsSelected()) m_owner->OnCreateKnowledge(m_content, reply);
  m_owner->OnReplyMessage(m_messageId, reply);
  // Comes after OnReplyMessage, so an owner that calls EnableSend from within that callback would
  // have it undone here; the call belongs after the callback has returned.
  if (CControlUI* send = FindControl(L"btn_ok")) send->SetEnabled(false);
}

void CZTLeaveMessageDlg::ShowHandleMenu(CControlUI* button) {
  // Keeps a second menu from opening. The window handle is tested because the menu deletes itself.
  if (m_menu && IsWindow(m_menuWindow)) return;
  const RECT place = button->GetPos();
  POINT at = {place.left - 73, place.bottom - 3};
  ClientToScreen(m_hWnd, &at);
  const std::vector<ZTMenuItemInfo> entries = {ZTMenuItemInfo(kMenuDispatch, L"派单"),
                                               ZTMenuItemInfo(kMenuIgnore, L"无需处理")};
  m_menu = new CZTMenuDlg(kHandleMenuId, nullptr, this, false, false);
  m_menu->Popup(m_hWnd, at.x, at.y, kHandleMenuWidth, entries, true);
  m_menuWindow = m_menu->GetHWND();
}

void CZTLeaveMessageDlg::OnMenuItemClick(int menuId, int itemId) {
  // The menu reports from its final message and is gone afterwards.
  m_menu = nullptr;
  m_menuWindow = nullptr;
  // Any other result only forgets the menu and leaves the dialog open.
  if (menuId != kHandleMenuId || (itemId != kMenuDispatch && itemId != kMenuIgnore)) return;
  if (m_owner) m_owner->OnHandleMessage(m_messageId, m_content, m_mobile, itemId);
  Close(1);
}

void CZTLeaveMessageDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    // The option appears with the first change of the reply and is not hidden again when the box
    // is emptied.
    if (name == L"edit_reply" && m_createKnowledge && !m_createKnowledge->IsVisible()) {
      m_createKnowledge->SetVisible(true);
    }
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK) return;
  if (name == L"btn_ok") {
    SendReply();
  } else if (name == L"btn_create_knowledge") {
    std::wstring reply;
    // Saves the answer without sending it. TakeReply runs first, so its message for an empty reply
    // appears even without an owner.
    if (TakeReply(reply) && m_owner) m_owner->OnCreateKnowledge(m_content, reply);
  } else if (name == L"btn_setence") {
    ShowHandleMenu(msg.pSender);
  } else if (name == L"btn_close") {
    Close(1);
  }
}

void CZTLeaveMessageDlg::OnFinalMessage(HWND hWnd) {
  // A menu still open must not report to a dialog that is gone.
  if (m_menu && IsWindow(m_menuWindow)) {
    // Detaching has to come first, as DestroyWindow delivers the menu's final messages before it
    // returns.
    m_menu->DetachOwner();
    DestroyWindow(m_menuWindow);
  }
  m_menu = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  // Must stay last: the owner may delete this object in the callback. The members are still valid
  // after the base class's handler because this dialog is built with false and leaves deletion to
  // its owner.
  if (m_owner) m_owner->OnLeaveMessageDlgClosed(this);
}
