// Stands for the dispatch window at the contacts controller, whose lookups answer a requester
// with company records: the window gets the chosen company's contacts from here. The main window
// keeps one, as it keeps one dispatch window, and cancels its lookups when the window goes.
//
// Main thread only.
#pragma once

#include <vector>

#include "ui/main/CUsersUI.h"
#include "ui/main/CZTDispatchDlg.h"
#include "ui/main/CZTUserListUI.h"

class ZTDispatchLookup : public CZTUserListUIDateChange {
 public:
  // The window answered from now on; null for none.
  void SetWindow(CZTDispatchDlg* window) { m_window = window; }
  CZTDispatchDlg* GetWindow() const { return m_window; }

  void OnCompanyFound(CZTGroup* company, int tag) override {
    if (!m_window || !company) return;
    const std::vector<ZTCustomerInfo*> contacts(company->customers.begin(), company->customers.end());
    m_window->OnCompanyFound(&contacts, tag);
  }
  void OnContactSaved(const std::wstring&) override {}

 private:
  CZTDispatchDlg* m_window = nullptr;
};
