// The agent's account on the support company's own CRM server: user name and password. The
// password leaves the dialog only as its MD5 digest.
//
// Main thread only. The owner deletes the dialog after OnCrmVerificationDlgClosed.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTCrmVerificationDlgCallBack {
 public:
  virtual ~CZTCrmVerificationDlgCallBack() = default;
  virtual void OnCrmVerificationDlgClosed() = 0;
  virtual void OnCrmAccountEntered(const std::wstring& userName, const std::wstring& passwordDigest) = 0;
};

class CZTCrmVerificationDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kSection = L"ZTCrmVerificationDlg";

  explicit CZTCrmVerificationDlg(CZTCrmVerificationDlgCallBack* owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTCrmVerificationDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"crm_verification.xml"; }
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void Save();
  CZTCrmVerificationDlgCallBack* m_owner;
};
