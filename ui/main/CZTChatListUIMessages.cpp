// The session list's left messages: the list, its counter and the reply dialog.
#include <cwchar>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

// The controls are the main window's, from L"support_main.xml".

namespace {

// Number of parts ShowLeftMessages reads from a row, in this order: id, content, mobile, email,
// extra, time.
constexpr size_t kMessageFields = 6;

// "yyyy-mm-dd hh:mm:ss" shows as "mm-dd hh:mm"; a text too short for that cut shows whole.
std::wstring ShownTime(const std::wstring& time) {
  // Guards the unsigned subtraction below from wrapping. A full 19-character time loses five
  // characters in front and three behind, which leaves 11.
  if (time.size() < 8) return time;
  return time.substr(5, time.size() - 8);
}

// The id as the rows' tags keep it; an id that is no number gets no row to click.
UINT_PTR TagOf(const std::wstring& id) { return static_cast<UINT_PTR>(std::wcstoull(id.c_str(), nullptr, 10)); }

}  // namespace

// Replaces the whole list with the rows given. Each row is one message, its Base64 fields joined
// by colons.
void CZTChatListUI::ShowLeftMessages(const ZTWebRows& rows) {
  if (m_pMessageList) m_pMessageList->RemoveAll();
  m_leftMessages.clear();
  UpdateLeftMessageCount();
  for (const std::wstring& row : rows) {
    std::vector<std::wstring> fields;
    SplitString(row, L":", fields);
    if (fields.size() == 1 && fields[0].empty()) continue;
    // A short row is padded with empty fields so the indexes below stay valid: with four fields,
    // extra and time end up empty. Fields past the sixth are ignored.
    if (fields.size() < kMessageFields) fields.resize(kMessageFields);
    // Decoding must follow the split: Base64 text holds no colon, but decoded content may.
    Base64DecodeList(fields);
    ZTLeftMessage message{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    // Message and row are appended in step, because RemoveLeftMessage uses one index for both.
    m_leftMessages.push_back(message);
    AddLeftMessageItem(message);
  }
  UpdateLeftMessageCount();
  if (m_pMessageList) m_pMessageList->SetVisible(true);
}

// Builds the visible row only; storing the message and updating the counter is left to the caller.
void CZTChatListUI::AddLeftMessageItem(const ZTLeftMessage& message) {
  if (!m_pMessageList || !m_pManager) return;
  // The row's XML is loaded for the first row; later rows are built from the markup the builder
  // already holds.
  CControlUI* row = m_itemBuilder.HasMarkup() ? m_itemBuilder.Create(nullptr, m_pManager)
                                              : m_itemBuilder.Create(L"message_list_item.xml", nullptr, nullptr, m_pManager);
  if (!row) {
    WriteLog(L"session list: no row for a left message (no message_list_item.xml in the skin)", L"ui");
    return;
  }
  row->SetTag(TagOf(message.id));
  m_pMessageList->Add(row);
  auto sub = [&](const wchar_t* name) -> CControlUI* { return m_pManager->FindSubControlByName(row, name); };
  if (CControlUI* c = sub(L"text_content")) {
    c->SetText(message.content.c_str());
    c->SetToolTip(message.content.c_str());
  }
  if (CControlUI* c = sub(L"text_mobile")) c->SetText(message.mobile.c_str());
  if (CControlUI* c = sub(L"text_email")) c->SetText(message.email.c_str());
  if (CControlUI* c = sub(L"text_state")) c->SetText(L"未处理");
  if (CControlUI* c = sub(L"text_time")) {
    const std::wstring shown = ShownTime(message.time);
    c->SetText(shown.c_str());
    c->SetToolTip(shown.c_str());
  }
  // The button carries the id too, since OnLeftMessageOperation is handed only the button.
  if (CControlUI* c = sub(L"chat_operation")) c->SetTag(TagOf(message.id));
}

// An id that is not in the list changes nothing, and the counter is not refreshed.
void CZTChatListUI::RemoveLeftMessage(const std::wstring& id) {
  for (size_t i = 0; i < m_leftMessages.size(); ++i) {
    if (m_leftMessages[i].id != id) continue;
    m_leftMessages.erase(m_leftMessages.begin() + static_cast<long>(i));
    if (m_pMessageList && static_cast<int>(i) < m_pMessageList->GetCount()) m_pMessageList->RemoveAt(static_cast<int>(i));
    UpdateLeftMessageCount();
    return;
  }
}

// Returns a copy; a message with an empty id means not found, which callers must test.
ZTLeftMessage CZTChatListUI::FindLeftMessage(const std::wstring& id) const {
  for (const ZTLeftMessage& message : m_leftMessages) {
    if (message.id == id) return message;
  }
  return ZTLeftMessage{};
}

void CZTChatListUI::UpdateLeftMessageCount() {
  CControlUI* count = FindControl(L"chat_count");
  if (!count) return;
  const int n = static_cast<int>(m_leftMessages.size());
  if (n < 1) {
    count->SetVisible(false);
  } else {
    count->SetText(std::to_wstring(n).c_str());
    count->SetVisible(true);
  }
  if (m_pCallback) m_pCallback->SetLeftMessageCount(n);
}

// Finishes the request whose id OnReplyMessage or OnHandleMessage left in m_replyMsgId. On failure
// the message stays listed and an open dialog can send again.
void CZTChatListUI::OnReplyResult(bool ok) {
  if (m_pLeaveMessageDlg) {
    if (ok) {
      m_pLeaveMessageDlg->Close(1);
    } else {
      m_pLeaveMessageDlg->EnableSend();
    }
  }
  if (!ok) {
    CreateMessageBox(L"留言处理失败，请重新回复", m_hMainWnd, L"message_box.xml", 0);
    return;
  }
  CreateMessageBox(L"留言处理成功！", m_hMainWnd, L"message_box.xml", 0);
  RemoveLeftMessage(m_replyMsgId);
}

void CZTChatListUI::OnLeftMessageOperation(CControlUI* button) {
  // The tag turns back into decimal text for the lookup, so an id is found only if it is written
  // as a plain number without leading zeros.
  const ZTLeftMessage message = FindLeftMessage(std::to_wstring(button->GetTag()));
  if (message.id.empty()) return;
  if (!m_pLeaveMessageDlg) {
    auto* dialog = new CZTLeaveMessageDlg(message.id, message.content, message.mobile, message.email, this);
    if (!dialog->CreateWithStyle(m_hMainWnd, L"")) {
      WriteLog(L"session list: the reply dialog of a left message could not be created", L"ui");
      delete dialog;
      return;
    }
    // Stored only once the window exists, so after a failed creation the next click tries again.
    m_pLeaveMessageDlg = dialog;
  }
  m_pLeaveMessageDlg->CenterWindow();
  m_pLeaveMessageDlg->ShowWindow(true, true);
}

void CZTChatListUI::OnReplyMessage(const std::wstring& messageId, const std::wstring& reply) {
  if (!m_pCallback) return;
  // Remembered before the request goes out, because OnReplyResult receives no id.
  m_replyMsgId = messageId;
  m_pCallback->ReplyLeftMessage(messageId, reply);
}

// The list owns the dialog and deletes it here; clearing the pointer lets the next click create a
// new one.
void CZTChatListUI::OnLeaveMessageDlgClosed(CZTLeaveMessageDlg* dialog) {
  if (dialog != m_pLeaveMessageDlg) return;
  delete m_pLeaveMessageDlg;
  m_pLeaveMessageDlg = nullptr;
}

void CZTChatListUI::OnHandleMessage(const std::wstring& messageId, const std::wstring& content,
                                    const std::wstring& mobile, int index) {
  m_replyMsgId = messageId;
  // Any menu choice other than dispatch goes to IgnoreLeftMessage with its index; dispatch itself
  // needs the agent's right.
  if (index != CZTLeaveMessageDlg::kMenuDispatch) {
    if (m_pCallback) m_pCallback->IgnoreLeftMessage(index, messageId);
    return;
  }
  if (HasDispatchRight()) {
    if (m_pCallback) m_pCallback->DispatchFromMessage(content, mobile);
    return;
  }
  CreateMessageBox(CZTLanguage::GetInstance().GetText(L"SupportListUI", L"no_access", L"您还没有权限使用该功能，请先开通"),
                   m_hMainWnd, L"message_box.xml", 0);
}

void CZTChatListUI::OnCreateKnowledge(const std::wstring& question, const std::wstring& answer) {
  if (m_pCallback) m_pCallback->CreateKnowledge(question, answer);
}
