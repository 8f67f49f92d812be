/*
 * Lists the sessions it was given and reports the one the agent clicks. Open creates the
 * self-deleting window, OnInitWindow builds a row per session with a numeric id and stores that
 * number as the row's tag, and OnNotify turns the tag back into the id for the owner. The session
 * map is copied, but the owner is a raw pointer and must live until the window closes.
 */
#include "ui/webchat/CZTSessionDlg.h"

#include <cwchar>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"

using namespace DuiLib;

CZTSessionDlg::CZTSessionDlg(const std::map<std::wstring, ZTSessionInfo>& sessions, const std::wstring& currentId,
                             CZTSessionDlgCallback* owner)
    : CZTWindowImplBase(true), m_sessions(sessions), m_currentId(currentId), m_owner(owner) {}

void CZTSessionDlg::RegisterChooser() { CZTInputPasswordDlg::SetSessionChooser(&CZTSessionDlg::Open); }

void CZTSessionDlg::Open(HWND parent, const std::map<std::wstring, ZTSessionInfo>& sessions,
                         const std::wstring& currentId, CZTSessionDlgCallback* owner) {
  auto* dialog = new CZTSessionDlg(sessions, currentId, owner);
  dialog->CreateWithStyle(parent, L"");
  dialog->CenterWindow();
  dialog->ShowWindow(true);
}

void CZTSessionDlg::OnInitWindow() {
  auto* list = FindControlAs<CListUI>(L"list_session", L"List");
  if (!list) return;
  CDialogBuilder builder;
  CZTLanguage& language = CZTLanguage::GetInstance();
  for (const auto& [id, session] : m_sessions) {
    // Session ids are small numbers; anything else cannot be a tag.
    wchar_t* end = nullptr;
    const unsigned long number = std::wcstoul(session.id.c_str(), &end, 10);
    // wcstoul reads an empty text as 0 and leaves end at its terminator, so emptiness needs its
    // own test. "2" passes, while "2a" stops at the letter and is skipped.
    if (session.id.empty() || !end || *end != L'\0') {
      WriteLog(L"session chooser: the session id \"" + session.id + L"\" is no number; not offered", L"ui");
      continue;
    }
    // The first row loads the markup file, and later rows reuse the markup the builder then holds.
    CControlUI* built = builder.HasMarkup() ? builder.Create(nullptr, &m_PaintManager)
                                            : builder.Create(L"session_list_item.xml", nullptr, nullptr, &m_PaintManager);
    auto* listItem = built ? static_cast<IListItemUI*>(built->GetInterface(L"ListItem")) : nullptr;
    if (!listItem) {
      // The control is not in the list yet, so it is deleted here. The rows share one markup, so
      // the loop ends instead of trying the next.
      delete built;
      return;
    }
    CControlUI* item = built;
    list->Add(item);
    auto set = [this, item](const wchar_t* name, const std::wstring& text) {
      if (CControlUI* label = m_PaintManager.FindSubControlByName(item, name)) label->SetText(text.c_str());
    };
    set(L"text_user", session.userName);
    set(L"text_id", session.id);
    set(L"text_client", session.clientName);
    set(L"text_session", session.name);
    // A state other than these two leaves the label as the markup has it.
    if (session.state == kStateActive) set(L"text_state", language.GetText(kSection, L"active", L"活动的"));
    if (session.state == kStateDisconnected) set(L"text_state", language.GetText(kSection, L"disconnect", L"断开的"));
    item->SetTag(static_cast<UINT_PTR>(number));
    if (session.id == m_currentId) listItem->Select(true, false);
  }
}

void CZTSessionDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender) return;
  auto* list = FindControlAs<CListUI>(L"list_session", L"List");
  // A sender that is no row of this list is ignored, so the tag read below is one that
  // OnInitWindow set.
  if (!list || list->GetItemIndex(msg.pSender) < 0) return;
  if (m_owner) m_owner->OnSessionChosen(std::to_wstring(msg.pSender->GetTag()));
  Close(1);
}
