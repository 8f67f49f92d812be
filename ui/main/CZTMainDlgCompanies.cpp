// The main window's part in the companies of the contact lists: it hands the web API's company
// replies to the contacts controller and passes other windows' lookups on to it.
#include "ui/main/CZTMainDlg.h"
#include "ui/main/CZTUserListUI.h"

void CZTMainDlg::OnGetCompanyInfoByGroupId(const ZTWebResult& result) {
  if (m_userList) m_userList->OnGroupCompanies(result.ok, result.items);
}

void CZTMainDlg::OnGetClientByCompanyId(const ZTWebResult& result) {
  if (m_userList) m_userList->OnCompanyContacts(result.ok, result.context, result.items);
}

// Searches of the agent carry their kind 0 to 5 as context value, lookups 6 to 9.
void CZTMainDlg::OnSearchCompanyContactor(const ZTWebResult& result) {
  if (!m_userList) return;
  if (result.context >= 0 && result.context <= 5) {
    m_userList->OnSearchResult(result.ok, result.context, result.items);
  } else {
    m_userList->OnLookupResult(result.ok, result.context, result.items);
  }
}

void CZTMainDlg::LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind,
                                 int tag) {
  if (m_userList) m_userList->LookupCompanies(requester, std::move(texts), kind, tag);
}

void CZTMainDlg::CancelLookups(CZTUserListUIDateChange* requester) {
  if (m_userList) m_userList->CancelLookups(requester);
}

void CZTMainDlg::UpdateCustomerCompany(const std::wstring& account, const std::wstring& companyName) {
  if (m_userList) m_userList->UpdateCustomerCompany(account, companyName);
}

void CZTMainDlg::SaveCrmContact(CZTUserListUIDateChange* requester, const std::wstring& crmCompanyId,
                                const std::wstring& crmContactId, const std::wstring& contactName,
                                const std::wstring& mobile) {
  if (m_userList) m_userList->SaveCrmContact(requester, crmCompanyId, crmContactId, contactName, mobile);
}
