// What a CRM page hands its window: a percent-encoded company name and the values of its
// window.external calls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "oaidl.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"
#include "ui/webchat/CZTJSDispatch.h"

// Reads the same bytes twice: as UTF-16 units, low byte first with an odd last byte dropped, and
// as raw values that choose the second argument's type and number and the member to invoke.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  CZTCrmBindUserDlg::DecodePercentText(text);
  CZTJSDispatch dispatch(nullptr);
  VARIANT arguments[2];
  arguments[0].vt = VT_BSTR;
  arguments[0].bstrVal = text;
  arguments[1].vt = size > 0 ? data[0] % 32 : VT_EMPTY;
  arguments[1].lVal = size > 4 ? static_cast<LONG>(data[1] | (data[2] << 8) | (data[3] << 16) | (static_cast<uint32_t>(data[4]) << 24)) : 0;
  arguments[1].llVal = arguments[1].lVal;
  // The remainder gives 0, 1 or 2, so Invoke is not told of more arguments than the array holds.
  DISPPARAMS params{arguments, nullptr, static_cast<UINT>(size % 3), 0};
  VARIANT result;
  dispatch.Invoke(size > 5 ? data[5] % 4 : 2, DISPATCH_METHOD, &params, &result);
  return 0;
}
