// The page bridge: a page control that knows seven page calls and turns each into one operation
// of its owner. A call with fewer arguments than its operation takes is logged and dropped;
// arguments beyond those it takes are logged and left out.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CCEFControlUI.h"
#include "ui/webchat/CZTWebUIDlgCallback.h"

class CZTWebUI : public CCEFControlUI {
 public:
  // owner may be null: the control then swallows every page call.
  CZTWebUI(CZTWebUIDlgCallback* owner, DuiLib::CPaintManagerUI* manager);

  void SetLoadState(int state) override;
  // The host's page notice means nothing to the bridge's owners.
  void OnLoadError() override {}

  CZTWebUIDlgCallback* GetOwner() const { return m_owner; }

  // The arguments a page call must bring, or nothing reaches the owner; logs a short call, and
  // one with more than it needs.
  static bool HasArguments(const wchar_t* call, const std::vector<std::wstring>& arguments, size_t needed);

 private:
  static CZTWebUIDlgCallback* OwnerOf(CCEFControlUI* control) { return static_cast<CZTWebUI*>(control)->m_owner; }
  static void OnJsOpenUrl(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnCbClose(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnCbBindCompany(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnCbChangeContactPhoneNumber(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnCbClickSubmit(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnCbOpenTicket(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnCbTicketInfo(CCEFControlUI* control, const std::vector<std::wstring>& arguments);

  CZTWebUIDlgCallback* m_owner;
};
