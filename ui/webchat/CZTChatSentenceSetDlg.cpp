/*
 * Edits the caller's sentence vector through m_sentences and keeps the list control in step with
 * it. OnInitWindow makes the rows and tags them as fixed or own; AddSentence and DeleteSelected
 * then change both the vector and the rows. Row numbers differ from vector indexes because some
 * entries are hidden, so a deletion finds its entry by text.
 */
#include "ui/webchat/CZTChatSentenceSetDlg.h"

#include <cwctype>

#include "foundation/CZTLanguage.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {
constexpr const wchar_t* kSection = L"ChatSentenceSetDlg";
}

CZTChatSentenceSetDlg::CZTChatSentenceSetDlg(std::vector<std::wstring>* sentences, bool webMode,
                                             CZTChatSentenceSetDlgCallback* owner)
    : CZTWindowImplBase(false), m_sentences(sentences), m_webMode(webMode), m_owner(owner) {}

CZTChatSentenceSetDlg::~CZTChatSentenceSetDlg() = default;

// A negative position appends the row. The tag is what DeleteSelected and the selection handler
// test to protect a row.
void CZTChatSentenceSetDlg::AddRow(const std::wstring& text, UINT_PTR tag, int at) {
  if (!m_list) return;
  auto* row = new CListLabelElementUI;
  row->SetText(text.c_str());
  row->SetToolTip(text.c_str());
  row->SetTag(tag);
  if (at < 0) {
    m_list->Add(row);
  } else {
    m_list->AddAt(row, at);
  }
}

void CZTChatSentenceSetDlg::OnInitWindow() {
  CZTWindowImplBase::OnInitWindow();
  m_list = FindControlAs<CListUI>(L"list_sentence", L"List");
  if (!m_sentences || m_sentences->empty()) return;
  const size_t n = m_sentences->size();
  if (m_webMode) {
    // With entries a, b, c, d, e, w, this adds d and e, and the next line puts w on top: w, d, e.
    // Writing i + 1 < n avoids subtracting from an unsigned size.
    for (size_t i = 3; i + 1 < n; ++i) AddRow((*m_sentences)[i], kOwnTag);
    AddRow((*m_sentences)[n - 1], kFixedTag, 0);
  } else {
    // The same six entries give a, b, c as fixed rows and d, e as own rows; w gets no row.
    for (size_t i = 0; i + 1 < n; ++i) AddRow((*m_sentences)[i], i < 3 ? kFixedTag : kOwnTag);
  }
}

void CZTChatSentenceSetDlg::Message(const wchar_t* key, const wchar_t* fallback) {
  CreateMessageBox(CZTLanguage::GetInstance().GetText(kSection, key, fallback), m_hWnd, nullptr, 0);
}

void CZTChatSentenceSetDlg::AddSentence() {
  CControlUI* input = FindControl(L"RichEdit_words");
  const std::wstring text = input ? std::wstring(input->GetText()) : std::wstring();
  bool blank = true;
  for (wchar_t c : text) blank = blank && std::iswspace(static_cast<wint_t>(c));
  // Empty text and text of only tabs or line breaks end here. So does a missing input control,
  // which is why input can be used below without a test.
  if (blank) {
    Message(L"content_empty", L"添加内容不能为空！");
    return;
  }
  input->SetText(L"");
  if (m_sentences) {
    // The web sentence stays last.
    const auto at = m_sentences->empty() ? m_sentences->end() : m_sentences->end() - 1;
    // In a, b, c, d, e, w the new text lands at index 5, before w, matching its row at the end of
    // the list.
    m_sentences->insert(at, text);
  }
  AddRow(text, kOwnTag);
  if (m_list) m_list->EndDown();
}

void CZTChatSentenceSetDlg::DeleteSelected() {
  const int index = m_list ? m_list->GetCurSel() : -1;
  CControlUI* row = index >= 0 ? m_list->GetItemAt(index) : nullptr;
  if (!row) {
    Message(L"select_delete", L"请选择要删除的内容");
    return;
  }
  // The fixed sentences stay, whatever the button's state.
  if (row->GetTag() == kFixedTag) return;
  // The selected entry itself goes: the built-in and web sentences sit at the ends of the list,
  // so the agent's own sentence is looked for between them.
  const std::wstring text = row->GetText();
  // Three built-in entries and the web one make four, so only a longer list holds a sentence of
  // the agent's own.
  if (m_sentences && m_sentences->size() > 4) {
    for (size_t i = 3; i + 1 < m_sentences->size(); ++i) {
      if ((*m_sentences)[i] == text) {
        m_sentences->erase(m_sentences->begin() + static_cast<long>(i));
        break;
      }
    }
  }
  // The row goes last, since its tag and text are read above.
  m_list->RemoveAt(index);
}

void CZTChatSentenceSetDlg::OnNotify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_add") {
      AddSentence();
      return;
    }
    if (name == L"btn_del") {
      DeleteSelected();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"list_sentence" && m_list) {
    CControlUI* row = m_list->GetItemAt(m_list->GetCurSel());
    // With no row selected the button stays enabled, and a click then brings the hint from
    // DeleteSelected.
    if (CControlUI* del = FindControl(L"btn_del")) del->SetEnabled(!row || row->GetTag() != kFixedTag);
    return;
  }
  CZTWindowImplBase::OnNotify(msg);
}

void CZTChatSentenceSetDlg::OnFinalMessage(HWND hWnd) {
  CZTWindowImplBase::OnFinalMessage(hWnd);
  // The owner may delete the editor in this call, so nothing may follow it.
  if (m_owner) m_owner->OnSentenceSetDlgClosed(this);
}
