// The chat windows' part of the program's dialogs: the sessions' dialogs of the shell (password
// dialog, remote notice) with the appraisal and after-service windows, and the chat frame the UI controller makes
// after the sign-in. The program's entry hands one of these to the hub and the controller.
//
// Main thread only.
#pragma once

#include "ui/chat/CZTSupportChatFrame.h"
#include "ui/shell/CZTChatFrameFactory.h"
#include "ui/shell/CZTSupportDialogsUI.h"

class CZTChatWindowsUI : public CZTSupportDialogsUI, public CZTChatFrameFactory {
 public:

  bool ShowAppraiseDialog(CZTAppraiseDlgCallback* owner, const ZTAppraisal& appraisal, HWND parent) override;
  CZTSaveUserInfoDlgInterface* CreateSaveUserInfoDialog(CZTSaveUserInfoDlgCallback* owner, const CZTClient& ownProfile,
                                                        const CZTClient& peerProfile, ZTConnectUserInfo& info,
                                                        const bool (&flags)[3], const std::wstring& pwkInfo,
                                                        const std::wstring& ticketId, HWND parent) override;

  CZTSelectProxyChildDlgInterface* CreateSelectProxyChildDialog(CZTSelectProxyChildDlgCallback* owner,
                                                                const std::wstring& mainId,
                                                                const std::wstring& childMessage,
                                                                HWND parent) override;

  bool CreateChatFrame() override;
  void CloseChatFrame(bool hideOnly) override;
  HWND ChatFrameWindow() override;
  CZTColleagueChooser* CreateColleagueChooser(HWND parent, const std::vector<ZTSupportInfo*>* ownAgents,
                                              const std::wstring& ownLoginName,
                                              CZTSelectSupportDlgCallback* owner) override;

 private:
  CZTSupportChatFrame* m_frame = nullptr;
};
