/*
 * Turns the page's script calls into calls of the dialog's callback. The page first asks
 * GetIDsOfNames for a number, then passes it to Invoke, which checks the arguments and converts
 * them with TextOf.
 */
#include "ui/webchat/CZTJSDispatch.h"

#include <cstdint>

HRESULT CZTJSDispatch::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}

HRESULT CZTJSDispatch::GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) {
  if (!ids) return E_POINTER;
  HRESULT result = S_OK;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == L"JSCreateCompany") {
      ids[i] = kCreateCompany;
    } else if (names[i] == L"JSSearchCompany") {
      ids[i] = kSearchCompany;
    } else {
      // The loop goes on after an unknown name, so each entry of ids is set even when the call
      // fails.
      ids[i] = DISPID_UNKNOWN;
      result = DISP_E_UNKNOWNNAME;
    }
  }
  return result;
}

std::wstring CZTJSDispatch::TextOf(const VARIANT& value) {
  int32_t number = 0;
  switch (value.vt) {
    case VT_BSTR:
      return value.bstrVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      number = static_cast<int32_t>(value.lVal);
      break;
    case VT_I8:
      // Keeps the low 32 bits, read as signed: 4294967297 becomes "1" and 2147483648 becomes
      // "-2147483648".
      number = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.llVal) & 0xFFFFFFFFu));
      break;
    default:
      return L"";
  }
  return number == 0 ? L"" : std::to_wstring(number);
}

HRESULT CZTJSDispatch::Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
  if (member != kCreateCompany && member != kSearchCompany) return E_NOINTERFACE;
  // Set before the arguments are checked, so a call rejected with E_INVALIDARG also leaves this
  // value.
  if (result) {
    // The page reads 1 here, not the usual true of -1.
    result->vt = VT_BOOL;
    result->boolVal = 1;
  }
  const UINT count = params ? params->cArgs : 0;
  if (!(flags & DISPATCH_METHOD) || (count > 0 && !params->rgvarg)) return E_INVALIDARG;
  if (member == kCreateCompany) {
    if (count != 1) return E_INVALIDARG;
    // Without a dialog the call still succeeds and does nothing.
    if (m_dialog) m_dialog->OnCreateCompany(TextOf(params->rgvarg[0]));
    return S_OK;
  }
  if (count != 2) return E_INVALIDARG;
  // Automation passes the arguments last first: [1] is the id, [0] the name.
  const VARIANT& name = params->rgvarg[0];
  if (name.vt != VT_BSTR) return E_INVALIDARG;
  if (m_dialog) m_dialog->OnSearchCompany(TextOf(params->rgvarg[1]), name.bstrVal);
  return S_OK;
}
