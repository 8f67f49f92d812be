// The company of a customer and its service period, as the web API reports them: three
// read-only fields, filled when the reply arrives.
//
// Main thread only. The owner deletes the dialog after OnCompanyInfoDlgClosed.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTWindowImplBase.h"

class CZTCompanyInfoDlg;

class CZTCompanyInfoDlgCallback {
 public:
  virtual ~CZTCompanyInfoDlgCallback() = default;
  virtual void OnCompanyInfoDlgClosed(CZTCompanyInfoDlg* dialog) = 0;
};

class CZTCompanyInfoDlg : public CZTWindowImplBase {
 public:
  explicit CZTCompanyInfoDlg(CZTCompanyInfoDlgCallback* owner);
  // Company, service start and service end, each in base64; any other count changes nothing.
  void SetCompanyInfo(const std::vector<std::wstring>& items);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTCompanyInfoDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"company_info.xml"; }
  void OnFinalMessage(HWND hWnd) override;

 private:
  CZTCompanyInfoDlgCallback* m_owner;
};
