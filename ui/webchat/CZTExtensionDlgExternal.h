// The object an extension window gives its page as "window.external": its one member "close"
// closes the window (a call), or answers true (a read), so a page can find out it may close it.
#pragma once

#include "oaidl.h"

class CZTExtensionDlgExternalCallback {
 public:
  virtual ~CZTExtensionDlgExternalCallback() = default;
  virtual void OnClose() = 0;
};

class CZTExtensionDlgExternal : public IDispatch {
 public:
  static constexpr DISPID kClose = 1;

  explicit CZTExtensionDlgExternal(CZTExtensionDlgExternalCallback* owner = nullptr) : m_owner(owner) {}
  void SetOwner(CZTExtensionDlgExternalCallback* owner) { m_owner = owner; }

  HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) override;
  // S_OK in every case; acts only for kClose with an owner.
  HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

 private:
  CZTExtensionDlgExternalCallback* m_owner;
};
