// The customer's own CRM page in a window that a chat window places beside the chat: a waiting
// panel until the host reports on the page, then the page; the failure panel once the host says
// the page failed, after which nothing changes it. Built with its size and owner; the owner
// creates it with CreateWithStyle (no parent), re-parents it, loads the page and calls
// RecheckBrowser after its panels change. It deletes itself after its final message.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"
#include "ui/webchat/CZTCrmExternalUI.h"

// The window tells its owner nothing; the owner reads IsLoadFailed.
class CZTCrmExternalDlgCallback {
 public:
  virtual ~CZTCrmExternalDlgCallback() = default;
};

class CZTCrmExternalDlg : public CZTWindowImplBase, public CZTCrmExternalUICallback {
 public:
  static constexpr int kWaitingItem = 0;
  static constexpr int kFailureItem = 1;
  static constexpr int kPageItem = 2;

  CZTCrmExternalDlg(int width, int height, CZTCrmExternalDlgCallback* owner);

  // Loads the address (which is also the base of later reloads); an empty one loads nothing.
  void LoadUrl(const std::wstring& url);
  // Set once the host has reported the end of a load (state 2) or its page notice.
  bool IsLoadFailed() const { return m_failed; }
  void RecheckBrowser();
  CZTCrmExternalUI* GetCrmUI() const { return m_crmUI; }
  CZTCrmExternalDlgCallback* GetOwner() const { return m_owner; }

  // CZTCrmExternalUICallback
  void OnLoadState(int state) override;
  void OnPageNotice() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTCrmExternalDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"crm_external.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  void CentreControl(const wchar_t* name);
  void SelectItem(int item);

  int m_width;
  int m_height;
  CZTCrmExternalDlgCallback* m_owner;
  CZTCrmExternalUI* m_crmUI = nullptr;  // owned by the control tree
  bool m_failed = false;
  bool m_settled = false;
};
