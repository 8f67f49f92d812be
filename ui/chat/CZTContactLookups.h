// How a support chat window reaches the main window's contact lists: it asks them to look a
// customer or a company up and is answered through its CZTUserListUIDateChange part, at once
// when the lists hold the answer, else when it arrives; it drops what it still waits for when it
// closes. The program's session windows pass their own (which finds the main window each time,
// so that a window outliving the main window asks nothing of it); tests may pass another.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class CZTUserListUIDateChange;

class CZTContactLookups {
 public:
  virtual ~CZTContactLookups() = default;
  // kind 1: CRM company ids, 2: a customer's unique id (the contact lists' lookup kinds).
  virtual void LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind,
                               int tag) = 0;
  virtual void CancelLookups(CZTUserListUIDateChange* requester) = 0;
  // The customer (by account id) is bound to this company now: its rows show the name.
  virtual void UpdateCustomerCompany(const std::wstring& account, const std::wstring& companyName) = 0;
};
