#include "ui/webchat/CZTExtensionDlgExternal.h"

HRESULT CZTExtensionDlgExternal::GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) {
  if (!ids) return E_POINTER;
  HRESULT result = S_OK;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == L"close") {
      ids[i] = kClose;
    } else {
      ids[i] = DISPID_UNKNOWN;
      result = DISP_E_UNKNOWNNAME;
    }
  }
  return result;
}

HRESULT CZTExtensionDlgExternal::Invoke(DISPID member, WORD flags, DISPPARAMS*, VARIANT* result) {
  if (!m_owner || member != kClose) return S_OK;
  // A script's call may come flagged as a call and a read at once: it is a call.
  if (flags & DISPATCH_METHOD) {
    m_owner->OnClose();
  } else if ((flags & DISPATCH_PROPERTYGET) && result) {
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}
