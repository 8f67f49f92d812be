// The entry of a new company for the company search: its name, whether every agent of the
// support company sees it, and a tip while the name is one that exists already.
//
// Main thread only. With the self-deleting flag the dialog deletes itself; otherwise the owner
// deletes it after OnAddCompanyDlgFinal.
#pragma once

#include <map>
#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTAddCompanyDlg;

class CZTAddCompanyDlgCallback {
 public:
  virtual ~CZTAddCompanyDlgCallback() = default;
  virtual void OnAddCompanyDlgFinal(CZTAddCompanyDlg* dialog) = 0;
  virtual void AddCompany(const std::wstring& name, bool showToAll) = 0;
};

class CZTAddCompanyDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kSection = L"AddCompanyDlg";

  // companies: company id -> company name, the names a new company may not take.
  CZTAddCompanyDlg(bool deleteSelf, const std::map<std::wstring, std::wstring>& companies,
                   CZTAddCompanyDlgCallback* owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTAddCompanyDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"add_company.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void OnNameChanged();
  void Submit();

  std::map<std::wstring, std::wstring> m_companies;
  CZTAddCompanyDlgCallback* m_owner;
};
