// The dialogs a support session opens, made from the program's own windows: the connect-password
// dialog and the remote notice. Each window gets a small go-between that speaks the session's
// interfaces on one side and the window's callback on the other; it goes with its window.
//
// Main thread only.
#pragma once

#include "session/CZTSupportUnitCallback.h"

class CZTSupportDialogsUI : public CZTSupportDialogs {
 public:
  CZTInputPasswordDlgInterface* CreateInputPasswordDialog(CZTInputPasswordDlgOwner* owner, HWND parent) override;
  CZTRemoteNotifyDlgInterface* CreateRemoteNotifyDialog(const std::wstring& description, CZTRemoteNotifyDlgOwner* owner,
                                                        HWND parent) override;
};
