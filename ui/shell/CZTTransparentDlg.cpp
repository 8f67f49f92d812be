/*
 * Shows a waiting text, then a result that closes itself. ShowTip marks the change between the two
 * phases, and from then on the close button no longer counts as a cancel. The window doesn't
 * delete itself; each final message hands it to the owner.
 */
#include "ui/shell/CZTTransparentDlg.h"

#include "foundation/CZTLanguage.h"

using namespace DuiLib;

CZTTransparentDlg::CZTTransparentDlg(CZTTransparentDlgCallback& owner) : CZTWindowImplBase(false), m_owner(owner) {}

CZTTransparentDlg::~CZTTransparentDlg() = default;

void CZTTransparentDlg::OnInitWindow() {
  if (CControlUI* tip = FindControl(L"text_tip")) {
    tip->SetText(CZTLanguage::GetInstance().GetText(L"TransparentDlg", L"text_tip", L"正在转接，请稍后......").c_str());
  }
}

void CZTTransparentDlg::ShowTip(const std::wstring& text) {
  if (CControlUI* tip = FindControl(L"text_tip")) tip->SetText(text.c_str());
  m_resultShown = true;
  SetTimer(kResultTimer, kResultShownMs);
}

void CZTTransparentDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kResultTimer) {
    KillTimer(kResultTimer);
    Close(1);
  }
}

void CZTTransparentDlg::OnCloseButton(TNotifyUI&) {
  if (!m_resultShown) m_owner.OnTransparentDlgCancel();
  Close(1);
}

void CZTTransparentDlg::OnFinalMessage(HWND hWnd) {
  // This reference is bound to the owner itself, not to the member, so it stays valid when the
  // owner deletes this window inside the call.
  CZTTransparentDlgCallback& owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  owner.OnTransparentDlgClosed(this);
}
