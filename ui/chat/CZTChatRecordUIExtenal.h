// The record page's "window.external": its two members hand a link click and a picture's double
// click to the viewer. It lives inside the viewer, so the page never owns it.
#pragma once

#include <string>

#include "oaidl.h"

class CZTChatRecordUIExtenalCallback {
 public:
  virtual ~CZTChatRecordUIExtenalCallback() = default;
  // select: show the file in its folder (VARIANT_TRUE) or open it; hexPath: the target as
  // WStrToHex text.
  virtual void OnClickLink(VARIANT_BOOL select, const std::wstring& hexPath) = 0;
  virtual void OnDblClickImage(int left, int top, int right, int bottom, const VARIANT& name,
                               const std::wstring& src) = 0;
};

class CZTChatRecordUIExtenal : public IDispatch {
 public:
  static constexpr DISPID kClickLink = 1;
  static constexpr DISPID kDblClickImage = 2;

  void SetCallback(CZTChatRecordUIExtenalCallback* callback) { m_callback = callback; }

  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override;
  // Method calls only; a result asked for is true. Without a callback, or with arguments that are
  // missing, the call does nothing and still succeeds.
  HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

 private:
  CZTChatRecordUIExtenalCallback* m_callback = nullptr;
};
