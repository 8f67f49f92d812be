// The stored mark of the last chat line a server took: "<customer>_<time>" for the vendor's
// server ([Main] end_record_datetime), "<customer>_<custom info>_<time>" for the customer's own
// ([Main] custom_end_record_datetime). The time is the chat record's date value.
#pragma once

#include <string>

struct ZTEndRecord {
  std::wstring account;     // the customer, 9 characters
  std::wstring customInfo;  // the customer's own server only
  double time = 0;
};

// False for an empty text, "0", an account that is not 9 characters, a missing part or a time
// that is not a decimal number.
bool ReadEndRecordText(const std::wstring& text, bool withCustomInfo, ZTEndRecord& record);
std::wstring EndRecordText(const ZTEndRecord& record, bool withCustomInfo);
