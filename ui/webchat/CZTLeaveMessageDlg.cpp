#include "ui/webchat/CZTLeaveMessageDlg.h"

#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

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
  } fields[] = {{L"text_content", m_content}, {L"text_mobile", m_mobile}, {L"text_email", m_email}};
  for (const auto& field : fields) {
    if (CControlUI* control = FindControl(field.name)) {
      control->SetText(field.text.c_str());
      control->SetToolTip(field.text.c_str());
    }
  }
}

std::wstring CZTLeaveMessageDlg::ReplyText() {
  CControlUI* edit = FindControl(L"edit_reply");
  return edit ? std::wstring(edit->GetText().GetData()) : std::wstring();
}

void CZTLeaveMessageDlg::EnableSend() {
  if (CControlUI* send = FindControl(L"btn_ok")) send->SetEnabled(true);
}

void CZTLeaveMessageDlg::SendReply() {
  const std::wstring reply = ReplyText();
  if (reply.find_first_not_of(L" \t\r\n") == std::wstring::npos) {
    ShowMessageBox(L"请输入有效的回复内容！", m_hWnd, L"message_box.xml", 0);
    return;
  }
  if (CControlUI* send = FindControl(L"btn_ok")) send->SetEnabled(false);
  if (!m_owner) return;
  auto* knowledge = FindControlAs<COptionUI>(L"opt_knowledge", L"Option");
  if (knowledge && knowledge->IsSelected()) m_owner->CreateKnowledge(m_content, reply);
  m_owner->OnReplyMessage(m_messageId, reply);
}

void CZTLeaveMessageDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_ok") {
    SendReply();
  } else if (name == L"btn_create_knowledge") {
    const std::wstring reply = ReplyText();
    if (m_owner) m_owner->CreateKnowledge(m_content, reply);
  } else if (name == L"menu_dispatch" || name == L"menu_ignore") {
    if (m_owner) m_owner->OnMessageMenu(m_messageId, m_content, m_mobile, name == L"menu_dispatch" ? kMenuDispatch : kMenuIgnore);
    Close(1);
  } else if (name == L"btn_close" || name == L"btn_cancel") {
    Close(1);
  }
}

void CZTLeaveMessageDlg::OnFinalMessage(HWND hWnd) {
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (m_owner) m_owner->OnLeaveMessageDlgFinal(this);
}
