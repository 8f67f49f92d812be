// The page control of the dispatch window's visit task: the vendor's task page asks for a company
// search ("JS_SearchCompany") and hands the saved task back ("JS_CommitDataCloseDlg" with its JSON
// text); its load states go to the owner as well.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CCEFControlUI.h"

class CZTDispatchUICallback {
 public:
  virtual ~CZTDispatchUICallback() = default;
  // The host's load state as the page control keeps it (1 loading, 2 the load has ended).
  virtual void OnPageLoadState(int state) = 0;
  virtual void OnPageSearchCompany() = 0;
  virtual void OnPageCommit(const std::wstring& json) = 0;
};

class CZTDispatchUI : public CCEFControlUI {
 public:
  CZTDispatchUI(CZTDispatchUICallback* owner, DuiLib::CPaintManagerUI* manager);

  void SetLoadState(int state) override;

 private:
  static void OnJsSearchCompany(CCEFControlUI* control, const std::vector<std::wstring>& arguments);
  static void OnJsCommit(CCEFControlUI* control, const std::vector<std::wstring>& arguments);

  CZTDispatchUICallback* m_owner;
};
