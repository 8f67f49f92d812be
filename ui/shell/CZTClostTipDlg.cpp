/*
 * Settles what closing the main window means. AskOrApply either reports the remembered choice
 * straight to the owner or opens the question, whose answer reaches the owner through the same
 * OnCloseChoice. Cancelling closes the question without a callback and without writing to the ini.
 */
#include "ui/shell/CZTClostTipDlg.h"

#include "foundation/CZTConfig.h"

using namespace DuiLib;

CZTClostTipDlg::CZTClostTipDlg(CZTClostTipDlgCallback* owner) : CZTWindowImplBase(true), m_owner(owner) {}

CZTClostTipDlg::~CZTClostTipDlg() = default;

int CZTClostTipDlg::RememberedChoice() {
  return CZTConfig::GetInstance().GetIni().GetInt(kSection, L"default", kChoiceNone);
}

void CZTClostTipDlg::AskOrApply(HWND mainWindow, CZTClostTipDlgCallback* owner) {
  const int remembered = RememberedChoice();
  if (remembered != kChoiceNone) {
    if (owner) owner->OnCloseChoice(remembered);
    return;
  }
  // Constructed as self-deleting, so the pointer is neither kept nor deleted here.
  auto* dialog = new CZTClostTipDlg(owner);
  dialog->CreateWithStyle(mainWindow, L"");
  dialog->CenterWindow();
  dialog->ShowWindow();
}

void CZTClostTipDlg::OnInitWindow() {
  m_minimise = FindControlAs<COptionUI>(L"radio_mini", L"Option");
  m_exit = FindControlAs<COptionUI>(L"radio_exit", L"Option");
  const int select = CZTConfig::GetInstance().GetIni().GetInt(kSection, L"select", 0);
  if (select != 0) {
    if (m_exit) m_exit->Selected(true, false);
  } else if (m_minimise) {
    m_minimise->Selected(true, false);
  }
}

void CZTClostTipDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_ok") {
    if (m_minimise && m_minimise->IsSelected()) {
      m_choice = kChoiceMinimise;
    } else if (m_exit && m_exit->IsSelected()) {
      m_choice = kChoiceExit;
    } else {
      m_choice = kChoiceNone;
    }
    // With neither option selected this writes -1, so the question is asked again next time.
    if (m_neverRemind) CZTConfig::GetInstance().GetIni().WriteInt(kSection, L"default", m_choice);
    ShowWindow(false);
    if (m_owner) m_owner->OnCloseChoice(m_choice);
    Close(1);
  } else if (name == L"btn_cancel") {
    Close(1);
  } else if (name == L"option_neverremind") {
    // Tracks the clicks instead of reading the option, so the layout must start it unselected.
    m_neverRemind = !m_neverRemind;
  }
}
