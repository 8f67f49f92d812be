// One recently connected ID of the connect-by-ID area, and its text in the drop-down and in
// config.ini ("Account_<n>" uniqueid_<position>): "proxy-customer (company computer)".
#pragma once

#include <string>

struct ZTRecentIdEntry {
  std::wstring customerId;
  std::wstring proxyId;  // empty when the customer is reached directly
  std::wstring companyName;
  std::wstring computerName;

  std::wstring GetDisplayText() const;
  // The reverse, for stored texts: the description becomes the computer name (the company name
  // stays empty); any text gives an entry.
  void ParseDisplayText(const std::wstring& text);
};
