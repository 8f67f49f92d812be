/*
 * Answers the script calls a page makes through IDispatch: GetIDsOfNames turns a member name into
 * an id, and Invoke takes that id, converts the arguments and hands them to the callback. A number
 * or text argument of an unexpected type becomes 0 or empty instead of failing the call.
 */
#include "ui/chat/CZTChatRecordUIExtenal.h"

namespace {

// The argument at a position of the call (the dispatch parameters hold them last first).
const VARIANT* Argument(const DISPPARAMS& params, UINT position) {
  if (!params.rgvarg || position >= params.cArgs) return nullptr;
  // With six arguments, position 0 is rgvarg[5] and position 5 is rgvarg[0].
  return &params.rgvarg[params.cArgs - 1 - position];
}

LONG Number(const VARIANT* value) {
  if (!value) return 0;
  if (value->vt == VT_I4) return value->lVal;
  if (value->vt == VT_BOOL) return value->boolVal ? 1 : 0;
  if (value->vt == VT_BSTR) {
    try {
      // Reads the leading number, so "12.5" gives 12; text without one, or out of range, throws
      // and counts as 0.
      return static_cast<LONG>(std::stol(value->bstrVal));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

std::wstring Text(const VARIANT* value) { return value && value->vt == VT_BSTR ? value->bstrVal : L""; }

}  // namespace

HRESULT CZTChatRecordUIExtenal::GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) {
  if (!ids) return E_POINTER;
  HRESULT result = S_OK;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == L"click_link") {
      ids[i] = kClickLink;
    } else if (names[i] == L"dblclick_image") {
      ids[i] = kDblClickImage;
    } else {
      // An unknown name does not end the loop, so the names after it still get their ids.
      ids[i] = DISPID_UNKNOWN;
      result = DISP_E_UNKNOWNNAME;
    }
  }
  return result;
}

HRESULT CZTChatRecordUIExtenal::Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
  if (!(flags & DISPATCH_METHOD)) return S_OK;
  if (result) {
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
  }
  if (!m_callback || !params) return S_OK;
  // The count is checked first because Argument gives null past the end and its result is
  // dereferenced here.
  if (member == kClickLink && params->cArgs >= 2) {
    const VARIANT* select = Argument(*params, 0);
    const VARIANT_BOOL flag = select->vt == VT_BOOL ? select->boolVal : (Number(select) ? VARIANT_TRUE : VARIANT_FALSE);
    m_callback->OnClickLink(flag, Text(Argument(*params, 1)));
  } else if (member == kDblClickImage && params->cArgs >= 6) {
    m_callback->OnDblClickImage(Number(Argument(*params, 0)), Number(Argument(*params, 1)), Number(Argument(*params, 2)),
                                Number(Argument(*params, 3)), *Argument(*params, 4), Text(Argument(*params, 5)));
  }
  return S_OK;
}
