// The "about" window: product name with version, legal notice, company name and logo, following
// the OEM branding.
//
// Main thread only.
#pragma once

#include "ui/shell/CZTWindowImplBase.h"

class CZTVersionDlg;

class CZTVersionDlgCallback {
 public:
  virtual ~CZTVersionDlgCallback() = default;
  // The dialog had its final message: the owner deletes it.
  virtual void OnVersionDlgClosed(CZTVersionDlg* dialog) = 0;
};

class CZTVersionDlg : public CZTWindowImplBase {
 public:
  // The maker's name in the legal notice, where an OEM installation cuts it.
  static constexpr const wchar_t* kMakerName = L"Zanthe";

  explicit CZTVersionDlg(CZTVersionDlgCallback* owner);
  ~CZTVersionDlg() override;

  void OnLanguageChanged() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTVersionDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"versioninfo.xml"; }
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnOEMInfoChanged(bool fromServer) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void ShowProduct(const std::wstring& name);

  CZTVersionDlgCallback* m_owner;
};
