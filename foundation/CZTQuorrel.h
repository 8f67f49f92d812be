// The binding of the customer-side extension library "Quorrel.dll" and its plug-ins, the files
// of the program folder's "user_extension" folder that are offered to customers.
#pragma once

#include <string>

#include "foundation/ZTVendorLibrary.h"

class CZTQuorrel {
 public:
  static CZTQuorrel& GetInstance();
  CZTQuorrel();

  // Appends to a peer message the items ext_count, then ext_name_<i>, ext_size_<i> and
  // ext_version_<i> of every ".dll" file in "user_extension\" (the version is empty when the
  // library cannot tell it). False, and nothing appended, when there is none.
  bool GetExtensionList(std::wstring& text);

 private:
  ZTVendorLibrary m_library;
};
