// The page control of the customer's own CRM page beside a chat: no page calls; the host's load
// states and its page notice (the page failed) go to the owner.
//
// Main thread only.
#pragma once

#include "ui/shell/CCEFControlUI.h"

class CZTCrmExternalUICallback {
 public:
  virtual ~CZTCrmExternalUICallback() = default;
  // The host's load state as the page control keeps it (1 loading, 2 the load has ended).
  virtual void OnLoadState(int state) = 0;
  // The host reported that the page failed to load.
  virtual void OnPageNotice() = 0;
};

class CZTCrmExternalUI : public CCEFControlUI {
 public:
  CZTCrmExternalUI(CZTCrmExternalUICallback* owner, DuiLib::CPaintManagerUI* manager)
      : CCEFControlUI(manager), m_owner(owner) {}

  void SetLoadState(int state) override {
    CCEFControlUI::SetLoadState(state);
    if (m_owner) m_owner->OnLoadState(state);
  }
  void OnLoadError() override {
    if (m_owner) m_owner->OnPageNotice();
  }

 private:
  CZTCrmExternalUICallback* m_owner;
};
