/*
 * Collects a password and, when several sessions are offered, the session it is for. AddSession
 * fills the id-keyed map and picks a default; the registered chooser may change that pick through
 * OnSessionChosen; Submit hands id, password and customer text to the owner and then closes.
 * Return and the OK button lead to Submit, the cancel and close buttons to Cancel, so the owner
 * hears of either outcome. The chooser is shared by all dialogs and guarded by a lock; the rest
 * belongs to one dialog.
 */
#include "ui/shell/CZTInputPasswordDlg.h"

#include <mutex>

#include "foundation/CZTLanguage.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

std::mutex g_chooserLock;
CZTInputPasswordDlg::SessionChooser g_chooser;

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(L"InputPasswordDlg", key, fallback);
}

}  // namespace

void CZTInputPasswordDlg::SetSessionChooser(SessionChooser chooser) {
  std::lock_guard<std::mutex> guard(g_chooserLock);
  g_chooser = std::move(chooser);
}

CZTInputPasswordDlg::CZTInputPasswordDlg(bool deleteSelf, bool rebootVariant, const std::wstring& customerText,
                                         CZTInputPasswordDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf), m_owner(owner), m_reboot(rebootVariant), m_customerText(customerText) {}

CZTInputPasswordDlg::~CZTInputPasswordDlg() = default;

void CZTInputPasswordDlg::OnInitWindow() {
  if (CControlUI* row = FindControl(L"hor_session")) row->SetVisible(false);
}

void CZTInputPasswordDlg::FitToContent() {
  SIZE minimum = m_PaintManager.GetMinInfo();
  // A layout without a minimum size keeps its size; the focus timer is started in either case.
  if (minimum.cx > 0 && minimum.cy > 0) {
    m_PaintManager.SetInitSize(minimum.cx, minimum.cy);
    SetWindowPos(m_hWnd, nullptr, 0, 0, minimum.cx, minimum.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetTimer(kFocusTimer, 1000);
}

void CZTInputPasswordDlg::Choose(const ZTSessionInfo& session) {
  m_chosenId = session.id;
  if (CControlUI* text = FindControl(L"text_session")) text->SetText((session.userName + L"(" + session.id + L")").c_str());
}

void CZTInputPasswordDlg::AddSession(const std::wstring& clientName, const std::wstring& userName, int32_t state,
                                     const std::wstring& name, const std::wstring& id) {
  auto [it, inserted] = m_sessions.emplace(id, ZTSessionInfo{id, name, state, userName, clientName});
  (void)inserted;  // an id already offered keeps its first entry
  // A single session is chosen at once and its row stays hidden.
  if (m_sessions.size() == 1) {
    Choose(it->second);
    return;
  }
  // A console session replaces the earlier choice: after "1" and then "2" named Console, "2" is
  // chosen.
  if (name == kConsoleSession) Choose(ZTSessionInfo{id, name, state, userName, clientName});
  if (CControlUI* row = FindControl(L"hor_session")) row->SetVisible(true);
  m_PaintManager.SetMaxInfo(kSessionsWidth, kSessionsHeight);
  m_PaintManager.SetMinInfo(kSessionsWidth, kSessionsHeight);
  POINT corner{0, 0};
  ClientToScreen(m_hWnd, &corner);
  MoveWindow(m_hWnd, corner.x, corner.y, kSessionsWidth, kSessionsHeight, TRUE);
  UpdateWindow(m_hWnd);
}

void CZTInputPasswordDlg::Submit() {
  CControlUI* edit = FindControl(L"edit_password");
  const std::wstring password = edit ? std::wstring(edit->GetText()) : std::wstring();
  if (password.empty()) {
    ShowMessageBox(Text(L"input_password", L"请输入密码"), m_hWnd, nullptr, 0);
    return;
  }
  // The id is empty when no session was ever offered.
  if (m_owner) m_owner->OnPasswordEntered(m_chosenId, password, m_customerText);
  Close(1);
}

void CZTInputPasswordDlg::Cancel() {
  if (m_owner) m_owner->OnPasswordCancelled();
  Close(1);
}

void CZTInputPasswordDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER) {
    // Keeps ticking each second until the window is visible, then sets the focus once.
    if (msg.wParam == kFocusTimer && IsWindowVisible(m_hWnd)) {
      KillTimer(kFocusTimer);
      if (CControlUI* edit = FindControl(L"edit_password")) edit->SetFocus();
    }
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_cancel") {
    Cancel();
  } else if (name == L"btn_change") {
    SessionChooser chooser;
    {
      std::lock_guard<std::mutex> guard(g_chooserLock);
      // Copied under the lock and called after it is released, so a chooser that registers another
      // one does not deadlock.
      chooser = g_chooser;
    }
    if (chooser) chooser(m_hWnd, m_sessions, m_chosenId, this);
  } else if (name == L"btn_ok") {
    if (!m_reboot) {
      // skin-optional: list_session (a layout may offer the sessions as a list)
      auto* list = FindControlAs<CListUI>(L"list_session", L"List");
      // A layout without this list, or with an empty one, goes straight on to Submit.
      if (list && list->GetCount() > 0 && list->GetCurSel() < 0) {
        ShowMessageBox(Text(L"choose_session", L"请先选择会话"), m_hWnd, nullptr, 0);
        return;
      }
    }
    Submit();
  }
}

LRESULT CZTInputPasswordDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN) {
    Submit();
    return FALSE;  // reported as not handled
  }
  // Escape counts as handled but closes nothing here.
  return wParam == VK_ESCAPE ? TRUE : FALSE;
}

void CZTInputPasswordDlg::OnCloseButton(TNotifyUI&) { Cancel(); }

void CZTInputPasswordDlg::OnSessionChosen(std::wstring sessionId) {
  if (sessionId == m_chosenId) return;
  auto it = m_sessions.find(sessionId);
  // An id that was not offered leaves the choice as it is.
  if (it == m_sessions.end()) return;
  Choose(it->second);
}

void CZTInputPasswordDlg::OnFinalMessage(HWND hWnd) {
  // Read before the base call, after which a self-deleting dialog may no longer exist.
  const bool deleteSelf = IsDeleteSelf();
  CZTInputPasswordDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (!deleteSelf && owner) owner->OnPasswordDlgClosed(this);
}
