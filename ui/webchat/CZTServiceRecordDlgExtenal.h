// The window.external of the service-record page: it knows no name, and a call does nothing.
#pragma once

#include "oaidl.h"

class CZTServiceRecordDlgExtenal : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override {
    if (!ids) return E_POINTER;
    for (size_t i = 0; i < names.size(); ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*) override { return S_OK; }
};
