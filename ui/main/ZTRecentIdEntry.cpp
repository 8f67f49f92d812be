#include "ui/main/ZTRecentIdEntry.h"

std::wstring ZTRecentIdEntry::GetDisplayText() const {
  std::wstring text = proxyId.empty() ? customerId : proxyId + L"-" + customerId;
  if (companyName.empty() && computerName.empty()) return text;
  if (companyName.empty()) return text + L" (" + computerName + L")";
  if (computerName.empty()) return text + L" (" + companyName + L")";
  return text + L" (" + companyName + L" " + computerName + L")";
}

void ZTRecentIdEntry::ParseDisplayText(const std::wstring& text) {
  const size_t blank = text.find(L' ');
  if (blank == std::wstring::npos) {
    customerId = text;
  } else {
    customerId = text.substr(0, blank);
    // From after the blank and its "(" up to the last character.
    const size_t from = blank + 2;
    std::wstring description = text.size() > from ? text.substr(from, text.size() - 1 - from) : std::wstring();
    const size_t first = description.find_first_not_of(L'(');
    description = first == std::wstring::npos ? std::wstring() : description.substr(first);
    const size_t last = description.find_last_not_of(L')');
    description = last == std::wstring::npos ? std::wstring() : description.substr(0, last + 1);
    // The stored text does not tell the company from the computer: all of it is the computer.
    companyName.clear();
    computerName = description;
  }
  const size_t dash = customerId.find(L'-');
  if (dash == std::wstring::npos) {
    proxyId.clear();
    return;
  }
  proxyId = customerId.substr(0, dash);
  customerId = customerId.substr(dash + 1);
}
