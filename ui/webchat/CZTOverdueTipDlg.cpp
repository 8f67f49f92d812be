/*
 * Turns a click on one of the buttons into a single report to the owner. Each report first checks
 * IsClosing, then copies the owner pointer, closes the window and calls the owner last, so a
 * second click during closing reports nothing and no member is read after CloseOnce.
 */
#include "ui/webchat/CZTOverdueTipDlg.h"

using namespace DuiLib;

CZTOverdueTipDlg::CZTOverdueTipDlg(CZTOverdueTipDlgCallback* owner) : CZTWindowImplBase(true), m_owner(owner) {}

void CZTOverdueTipDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
    CZTWindowImplBase::OnNotify(msg);
    return;
  }
  const CDuiString name = msg.pSender->GetName();
  if (IsClosing()) return;
  // The window closes first: the owner may open the next window (the charge window) at once.
  CZTOverdueTipDlgCallback* owner = m_owner;
  if (name == L"btn_continue") {
    CloseOnce();
    if (owner) owner->OnOverdueContinue();
  } else if (name == L"btn_payonline") {
    CloseOnce();
    if (owner) owner->OnOverduePayOnline();
  } else if (name == L"btn_close") {
    CloseOnce();
    if (owner) owner->OnOverdueClose();
  } else {
    CZTWindowImplBase::OnNotify(msg);
  }
}

void CZTOverdueTipDlg::OnCloseButton(TNotifyUI&) {
  if (IsClosing()) return;
  CZTOverdueTipDlgCallback* owner = m_owner;
  CloseOnce();
  if (owner) owner->OnOverdueClose();
}
