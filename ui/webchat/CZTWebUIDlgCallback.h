// What a page shown by the page bridge asks of the window that owns the bridge. Every operation
// has an empty body, so an owner takes only what it needs; texts are the page's, passed by
// reference for the call only.
//
// Main thread: page calls arrive through the browser wrapper's window.
#pragma once

#include <string>

class CZTWebUIDlgCallback {
 public:
  virtual ~CZTWebUIDlgCallback() = default;
  // Every load state the browser host reports, as the page control keeps it (1 loading, 2 the
  // load has ended, whether or not the page came).
  virtual void OnLoadState(int /*state*/) {}
  virtual void OnPageNotice(int /*notice*/) {}
  virtual void OnOpenUrl(const std::wstring& /*url*/) {}
  virtual void OnCloseRequest() {}
  virtual void OnPopMessage(const std::wstring& /*text*/) {}
  virtual void OnBindCompany() {}
  virtual void OnChangeContactPhoneNumber(const std::wstring& /*a*/, const std::wstring& /*b*/,
                                          const std::wstring& /*c*/) {}
  virtual void OnClickSubmit(const std::wstring& /*a*/, const std::wstring& /*b*/, const std::wstring& /*c*/) {}
  virtual void OnOpenTicket(const std::wstring& /*ticket*/) {}
  virtual void OnTicketInfo(const std::wstring& /*a*/, const std::wstring& /*b*/) {}
};
