/*
 * Builds a customer's list title and connect text from whichever of the record's fields are
 * filled.
 */
#include "ui/main/ZTCustomerInfo.h"

std::wstring ZTCustomerInfo::GetTitle() const {
  std::wstring title;
  if (!computerName.empty()) title += computerName + L" ";
  title += (contactName.empty() ? customerId : contactName) + L" ";
  // Each part added a blank, so there is one to remove.
  title.pop_back();
  return title;
}

std::wstring ZTCustomerInfo::GetConnectText() const {
  std::wstring text = proxyId.empty() ? customerId : proxyId + L"-" + customerId;
  if (!computerName.empty()) text += L" (" + computerName + L")";
  return text;
}
