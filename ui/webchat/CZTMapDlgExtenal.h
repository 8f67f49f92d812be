// The object the agent position map gives its page as window.external: "CB_GetSupportName" (the
// agents' names joined by ",") and "CB_GetCoordinate" (their coordinates joined by ";", in the
// same order). It lives as long as its dialog; the count of references deletes nothing.
#pragma once

#include <string>
#include <vector>

#include "oaidl.h"

class CZTMapDlgExtenalCallback {
 public:
  virtual ~CZTMapDlgExtenalCallback() = default;
  virtual void GetSupportPositions(std::wstring& names, std::wstring& coordinates) = 0;
};

class CZTMapDlgExtenal : public IDispatch {
 public:
  static constexpr DISPID kGetSupportName = 1;
  static constexpr DISPID kGetCoordinate = 2;

  explicit CZTMapDlgExtenal(CZTMapDlgExtenalCallback* callback = nullptr) : m_callback(callback) {}
  void SetCallback(CZTMapDlgExtenalCallback* callback) { m_callback = callback; }

  unsigned long AddRef() { return 1; }
  unsigned long Release() { return 1; }
  HRESULT GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, void**) { return E_NOTIMPL; }
  // Each name gets its id; an unknown one gets DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override;
  // S_OK in every case; for ids 1 and 2 with a callback the result is the text as VT_BSTR.
  HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

  // The name of an id of the table, or empty.
  static std::wstring NameOf(DISPID id);

 private:
  CZTMapDlgExtenalCallback* m_callback;
};
