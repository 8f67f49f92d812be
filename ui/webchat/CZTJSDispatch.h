// The object the CRM bind dialog gives its page as window.external: "JSCreateCompany" (name) and
// "JSSearchCompany" (company id, percent-encoded company name). The dialog owns it; the count of
// references is kept for the page's sake only.
//
// Main thread: the page's calls come through the browser control.
#pragma once

#include <atomic>
#include <string>

#include "oaidl.h"

class CZTJSDispatchCallback {
 public:
  virtual ~CZTJSDispatchCallback() = default;
  virtual void OnSearchCompany(const std::wstring& companyId, const std::wstring& encodedName) = 0;
  virtual void OnCreateCompany(const std::wstring& companyName) = 0;
};

class CZTJSDispatch : public IDispatch {
 public:
  static constexpr DISPID kCreateCompany = 1;
  static constexpr DISPID kSearchCompany = 2;

  explicit CZTJSDispatch(CZTJSDispatchCallback* dialog) : m_dialog(dialog) {}

  unsigned long AddRef() { return ++m_references; }
  // Reaching zero deletes nothing: the dialog owns the object.
  unsigned long Release() { return --m_references; }
  unsigned long References() const { return m_references; }

  HRESULT GetTypeInfoCount(UINT* count);
  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override;
  HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

  // An integer argument as its signed decimal text (0 gives an empty text), a text as it is,
  // anything else empty.
  static std::wstring TextOf(const VARIANT& value);

 private:
  CZTJSDispatchCallback* m_dialog;
  std::atomic<unsigned long> m_references{0};
};
