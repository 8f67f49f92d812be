// The company search dialog as the contact panel of a web chat window uses it: the dialog is made
// when the panel first shows it and reports to the adapter, which hands the reports on to the
// panel. The adapter goes with the dialog's final message; an adapter deleted first destroys its
// dialog without reporting.
//
// Main thread only.
#pragma once

#include <memory>

#include "ui/chat/CZTWebContactPanel.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"

class ZTSearchCompanyWindow : public ZTCompanySearchWindow, public CZTSearchCompanyDlgCallback {
 public:
  explicit ZTSearchCompanyWindow(CZTSearchCompanyDlgCallback* owner) : m_owner(owner) {}
  ~ZTSearchCompanyWindow() override;

  // Makes the contact panels open this dialog from now on.
  static void Install();

  // ZTCompanySearchWindow.
  void Show(HWND parent) override;
  void OnSearchResult(bool flag, const std::vector<std::wstring>& list) override;
  void OnAddCompanyResult(bool flag, const std::vector<std::wstring>& list) override;

  // CZTSearchCompanyDlgCallback.
  void OnSearchCompany(const std::wstring& name) override;
  void OnAddCompany(const std::wstring& name, bool showToAll) override;
  void OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& customerId,
                       const std::wstring& value) override;
  void OnSearchCompanyClosed() override;

  CZTSearchCompanyDlg* GetDialog() const { return m_dialog; }

 private:
  CZTSearchCompanyDlgCallback* m_owner;
  CZTSearchCompanyDlg* m_dialog = nullptr;
};
