// The page control of the knowledge smart query: its page hands a chosen text back with the page
// call "JS_SmartQuery"; load states go to the owner as well.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CCEFControlUI.h"

class CZTSmartQueryUICallback {
 public:
  virtual ~CZTSmartQueryUICallback() = default;
  // The host's load state as the page control keeps it (1 loading, 2 the load has ended).
  virtual void OnLoadState(int state) = 0;
  virtual void OnSmartQuery(const std::wstring& text) = 0;
};

class CZTSmartQueryUI : public CCEFControlUI {
 public:
  CZTSmartQueryUI(CZTSmartQueryUICallback* owner, DuiLib::CPaintManagerUI* manager);

  void SetLoadState(int state) override;

 private:
  static void OnJsSmartQuery(CCEFControlUI* control, const std::vector<std::wstring>& arguments);

  CZTSmartQueryUICallback* m_owner;
};
