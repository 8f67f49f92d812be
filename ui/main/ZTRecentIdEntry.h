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
  // The reverse, for stored texts. A description of two or more words is the company name and,
  // after its last blank, the computer name (computer names hold no blanks); one word is the
  // computer name. Any text gives an entry; parsing a display text gives it back.
  void ParseDisplayText(const std::wstring& text);
};
