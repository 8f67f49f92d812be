// The tip that the customer's service period has ended, for an agent who may not take payment
// online from the chat: go on with the service anyway, take the payment, or close. Each button
// reports to the owner; the window then closes and deletes itself.
//
// Main thread only.
#pragma once

#include "ui/shell/CZTWindowImplBase.h"

class CZTOverdueTipDlgCallback {
 public:
  virtual ~CZTOverdueTipDlgCallback() = default;
  virtual void OnOverdueContinue() = 0;
  virtual void OnOverduePayOnline() = 0;
  virtual void OnOverdueClose() = 0;
};

class CZTOverdueTipDlg : public CZTWindowImplBase {
 public:
  explicit CZTOverdueTipDlg(CZTOverdueTipDlgCallback* owner);

  // The owner goes first: the buttons report to nobody.
  void DetachOwner() { m_owner = nullptr; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTOverdueTipDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"overdue_tip.xml"; }
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;

 private:
  CZTOverdueTipDlgCallback* m_owner;
};
