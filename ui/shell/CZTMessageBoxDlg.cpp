/*
 * Shows a message in one of several layouts and brings back one answer at most. OnInitWindow fills
 * in whichever controls the layout has and starts the countdown; buttons, Enter, Escape, the link
 * and the expired countdown then all end in Answer, which tells the owner before closing.
 * CloseSilently is the way out without a result. Both set m_answered, the flag that keeps a late
 * tick or a second click from reporting again.
 */
#include "ui/shell/CZTMessageBoxDlg.h"

#include <cwchar>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"

using namespace DuiLib;

namespace {

constexpr DWORD kLinkColor = 0x576069;
constexpr DWORD kLinkHoverColor = 0x0062AE;

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(L"MessageBoxDlg", key, fallback);
}

// Unlike PtInRect, this leaves out the left and top edges too: for a control from 10 to 50, x
// counts from 11 to 49.
bool StrictlyInside(const RECT& rc, int x, int y) { return x > rc.left && x < rc.right && y > rc.top && y < rc.bottom; }

}  // namespace

CZTMessageBoxDlg::CZTMessageBoxDlg(bool deleteSelf, const wchar_t* skinFile, const std::wstring& text, bool askPage,
                                   int countdown, int callerId, CZTMessageBoxDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf),
      m_owner(owner),
      m_skin(skinFile ? skinFile : L""),
      m_text(text),
      m_countdown(countdown),
      m_callerId(callerId),
      m_askPage(askPage) {}

CZTMessageBoxDlg::~CZTMessageBoxDlg() = default;

std::wstring CZTMessageBoxDlg::TimeTip() const {
  // A translated text has to keep a single %d, as one int is passed to the format.
  std::wstring format = Text(L"dlg_disappear", L"（本窗口%d秒钟后自动消失）");
  return CDuiString::Format(format.c_str(), m_countdown);
}

void CZTMessageBoxDlg::OnInitWindow() {
  m_PaintManager.SetDefaultLinkFontColor(kLinkColor);
  m_PaintManager.SetDefaultLinkHoverFontColor(kLinkHoverColor);
  if (EqualNoCase(GetSkinFile(), L"message_box_deletegroup.xml")) {
    if (CControlUI* notify = FindControl(L"text_notify2")) notify->SetText(m_text.c_str());
    return;
  }
  const wchar_t* textName = L"text_message";
  CControlUI* timeTip = FindControl(L"text_timetip");
  // A layout with the "switch" tab has a page for questions (0) and one for notices (1), each with
  // its own text control; a layout without it uses text_message.
  if (auto* pages = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) {
    if (m_askPage) {
      if (timeTip) timeTip->SetVisible(false);
      pages->SelectItem(0);
      textName = L"text_message1";
    } else {
      if (timeTip) timeTip->SetVisible(true);
      pages->SelectItem(1);
      textName = L"text_message2";
    }
  }
  CControlUI* textControl = FindControl(textName);
  // Without the text control the countdown never starts, whatever value was passed in.
  if (!textControl) return;
  textControl->SetText(m_text.c_str());
  if (m_countdown <= 0) {
    if (timeTip) timeTip->SetVisible(false);
    return;
  }
  if (timeTip) timeTip->SetText(TimeTip().c_str());
  SetTimer(kCountdownTimer, 1000);
}

void CZTMessageBoxDlg::SetLink(ZTMessageLink link) {
  m_link = std::move(link);
  if (CControlUI* message = FindControl(L"text_msg")) {
    message->SetText((L"{a}{f 0}" + m_link.text + L"{/f}{/a}").c_str());
    message->SetToolTip(m_link.text.c_str());
  }
}

void CZTMessageBoxDlg::MoveNear(int x, int y) {
  int left = x - kNearWidth / 2;
  const int fullWidth = GetSystemMetrics(SM_CXFULLSCREEN);
  // x is the wanted centre. With a width of 1920, x = 1000 gives left = 860, while x = 1900 would
  // reach 2040 and is pulled back to 1640.
  if (x + kNearWidth / 2 > fullWidth) left = fullWidth - kNearWidth;
  MoveWindow(m_hWnd, left, y - kNearHeight, kNearWidth, kNearHeight, TRUE);
}

void CZTMessageBoxDlg::OpenLink() {
  if (m_link.address.empty()) return;
  OpenUrlInBrowser(m_link.address);
  // Following the link counts as a "no", so the owner still gets its result.
  Answer(false);
}

void CZTMessageBoxDlg::Answer(bool ok) {
  if (m_answered) return;
  // Set before the owner is called, so that anything its handler sets off cannot bring a second
  // answer.
  m_answered = true;
  KillTimer(kCountdownTimer);
  if (m_owner) m_owner->OnMessageBoxResult(m_callerId, ok);
  Close(1);
}

void CZTMessageBoxDlg::CloseSilently() {
  m_answered = true;  // what is closed without an answer answers nothing later
  Close(1);
}

void CZTMessageBoxDlg::OnCountdownTick() {
  // Started at 3, the ticks leave 2, then 1, then 0; the third one disables the buttons and
  // answers yes, about three seconds after the box was filled.
  --m_countdown;
  if (m_countdown < 1) {
    KillTimer(kCountdownTimer);
    if (CControlUI* ok = FindControl(L"btn_ok")) ok->SetEnabled(false);
    if (CControlUI* cancel = FindControl(L"btn_cancel")) cancel->SetEnabled(false);
    if (CControlUI* timeTip = FindControl(L"text_timetip")) timeTip->SetVisible(false);
    Answer(true);
    return;
  }
  if (CControlUI* message = FindControl(L"text_message")) message->SetText(m_text.c_str());
  if (CControlUI* timeTip = FindControl(L"text_timetip")) timeTip->SetText(TimeTip().c_str());
  if (CControlUI* ok = FindControl(L"btn_ok")) {
    ok->SetText((Text(L"agree", L"同意") + L"(" + std::to_wstring(m_countdown) + L")").c_str());
  }
}

void CZTMessageBoxDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER) {
    // CloseSilently leaves the countdown timer running, so a tick arriving after it has to be
    // dropped here.
    if (msg.wParam == kCountdownTimer && !m_answered) OnCountdownTick();
    if (msg.wParam == kPointerTimer) {
      POINT cursor;
      RECT rc;
      GetCursorPos(&cursor);
      GetWindowRect(m_hWnd, &rc);
      if (!PtInRect(&rc, cursor)) {
        KillTimer(kPointerTimer);
        CloseSilently();
      }
    }
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  // Buttons that answer, with their answer.
  static const std::pair<const wchar_t*, bool> kAnswers[] = {
      {L"btn_close", false}, {L"btn_cancel", false},   {L"btn_yes", true},           {L"btn_ok", true},
      {L"btn_ignore", false}, {L"btn_close_all", true}, {L"btn_close_current", false},
  };
  // For btn_close_all and btn_close_current the flag tells the owner which of the two was pressed.
  for (const auto& [button, ok] : kAnswers) {
    if (EqualNoCase(name, button)) {
      Answer(ok);
      return;
    }
  }
  if (EqualNoCase(name, L"message_close")) {
    CloseSilently();
  } else if (EqualNoCase(name, L"btn_open")) {
    // With /select, Explorer opens the parent folder and highlights log_dump. The name is appended
    // directly, so GetModuleFolder has to end in a backslash.
    std::wstring parameters = L"/select, \"" + GetModuleFolder() + L"log_dump\\\"";
    ShellExecuteW(nullptr, L"open", L"explorer", parameters.c_str(), nullptr, SW_SHOWNORMAL);
    CloseSilently();
  } else if (EqualNoCase(name, L"btn_view")) {
    OpenLink();
  }
}

void CZTMessageBoxDlg::OnCloseButton(TNotifyUI&) { Answer(false); }

LRESULT CZTMessageBoxDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN) {
    Answer(true);
    return TRUE;
  }
  if (wParam == VK_ESCAPE) {
    Answer(false);
    return TRUE;
  }
  return FALSE;
}

LRESULT CZTMessageBoxDlg::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;  // the controls still get the press
  // LOWORD and HIWORD are unsigned; the cast to short keeps negative client coordinates, so 0xFFFF
  // becomes -1 and not 65535.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  if (EqualNoCase(GetSkinFile(), L"message_box_msg.xml")) {
    if (CControlUI* message = FindControl(L"text_msg")) {
      if (StrictlyInside(message->GetPos(), x, y)) OpenLink();
    }
    return 0;
  }
  // skin-optional: btn_download (only the layouts of partners who ship a client have it)
  if (CControlUI* download = FindControl(L"btn_download")) {
    // The download opens in the browser without an answer, and the box stays open.
    if (StrictlyInside(download->GetPos(), x, y)) {
      // The partner's client installer: an address of the installation, as it varies by partner.
      std::wstring address = CZTConfig::GetInstance().GetIni().GetString(L"OEMInfo", L"client_download_url");
      if (!address.empty()) OpenUrlInBrowser(address);
    }
  }
  return 0;
}

void CZTMessageBoxDlg::OnFinalMessage(HWND hWnd) {
  const bool deleteSelf = IsDeleteSelf();
  CZTMessageBoxDlgCallback* owner = m_owner;
  const int callerId = m_callerId;
  CZTWindowImplBase::OnFinalMessage(hWnd);  // a self-deleting box is gone after this
  // Comes last because the owner deletes the box in this call; a self-deleting box sends no such
  // notice.
  if (!deleteSelf && owner) owner->OnMessageBoxClosed(callerId, this);
}
