// The windows a session opens, made from the program's own: the chat window of a party and the
// message boxes of the session's questions and notices. While the chat frame exists (the UI
// controller makes it after the sign-in when [Main] merge_chatdlg is on) chat windows live in it;
// else each is a free window. The program hands one to the hub at start and keeps it until the
// hub is gone. Main thread only.
#pragma once

#include "session/CZTSessionWindows.h"
#include "ui/chat/CZTContactLookups.h"

class CZTChatRecord;
class CZTContainer;

class CZTSessionWindowsUI : public CZTSessionWindows, public CZTContactLookups {
 public:
  // The hub whose chat record the chat windows' record pages show (none: empty pages), and whose
  // main window's contact lists answer the support chat windows' look-ups.
  void SetHub(CZTContainer* hub) { m_hub = hub; }
  // The look-ups the support chat windows made from now on use (null: this object's own).
  void SetContactLookups(CZTContactLookups* lookups) { m_lookups = lookups; }

  // CZTContactLookups: through the hub's main window while there is one.
  void LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind,
                       int tag) override;
  void CancelLookups(CZTUserListUIDateChange* requester) override;
  void UpdateCustomerCompany(const std::wstring& account, const std::wstring& companyName) override;

  CZTChatDlgInterface* CreateChatDialog(CZTChatDlgCallback* owner, const CZTClient& ownProfile,
                                        const CZTClient& peerProfile) override;
  // A page window that the unit owns (it deletes it after OnExtensionDlgClosed), created over
  // ownerWindow, centred and shown; null when it cannot be made.
  CZTExtensionDlgInterface* CreateExtensionDialog(const std::wstring& title, const std::wstring& address, int width,
                                                  int height, CZTExtensionDlgCallback* owner,
                                                  HWND ownerWindow) override;
  CZTMessageBoxInterface* CreateMessageBox(bool selfDeleting, const std::wstring& text, const std::wstring& caption,
                                           int icon, int buttons, int callerId, CZTSessionMessageBoxCallback* owner,
                                           HWND ownerWindow) override;

 private:
  CZTContainer* m_hub = nullptr;
  CZTContactLookups* m_lookups = nullptr;
};
