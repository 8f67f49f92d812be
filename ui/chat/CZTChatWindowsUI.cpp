/*
 * Creates the chat windows' dialogs and owns the one chat frame. Each dialog is allocated, given
 * its window and, when that fails, deleted on the spot, so the caller gets either a dialog already
 * shown or false or null. A dialog that was made is not remembered here; its further life is
 * between the dialog and its callback. The frame is different: m_frame holds it from
 * CreateChatFrame until CloseChatFrame destroys it, and a null m_frame means there is none.
 */
#include "ui/chat/CZTChatWindowsUI.h"

#include "ui/chat/CZTSelectProxyChildDlg.h"

#include "foundation/CZTLog.h"
#include "ui/chat/CZTAppraiseDlg.h"
#include "ui/chat/CZTSaveUserInfoDlg.h"
#include "ui/chat/CZTSelectSupportDlg.h"


// The owner is attached after the window exists, so a failed creation ends with a dialog that
// never knew its owner. The caller learns whether the dialog is shown, but gets no pointer to it.
bool CZTChatWindowsUI::ShowAppraiseDialog(CZTAppraiseDlgCallback* owner, const ZTAppraisal& appraisal, HWND parent) {
  // The appraisal's extra text is the service session it belongs to.
  auto* dialog = new CZTAppraiseDlg(appraisal.title, appraisal.score, appraisal.solved != 0, appraisal.second != 0,
                                    appraisal.third != 0, appraisal.comment, appraisal.extra);
  if (!dialog->CreateWithStyle(parent, L"")) {
    delete dialog;
    return false;
  }
  dialog->SetCallback(owner);
  dialog->CenterWindow();
  dialog->ShowWindow(true, true);
  return true;
}

CZTSaveUserInfoDlgInterface* CZTChatWindowsUI::CreateSaveUserInfoDialog(
    CZTSaveUserInfoDlgCallback* owner, const CZTClient& ownProfile, const CZTClient& peerProfile,
    ZTConnectUserInfo& info, const bool (&flags)[3], const std::wstring& pwkInfo, const std::wstring& ticketId,
    HWND parent) {
  // The flags go in by position: 0 problem types required, 1 page mode, 2 company binding
  // forbidden. The dialog keeps the addresses of both profiles and of info, so all three must
  // outlive it.
  auto* dialog = new CZTSaveUserInfoDlg(ownProfile, peerProfile, info, flags[0], flags[1], flags[2], pwkInfo,
                                        ticketId, owner);
  if (!dialog->CreateWithStyle(parent, L"")) {
    delete dialog;
    return nullptr;
  }
  dialog->CenterWindow();
  dialog->ShowWindow(true, true);
  return dialog;
}

CZTSelectProxyChildDlgInterface* CZTChatWindowsUI::CreateSelectProxyChildDialog(CZTSelectProxyChildDlgCallback* owner,
                                                                                const std::wstring& mainId,
                                                                                const std::wstring& childMessage,
                                                                                HWND parent) {
  auto* dialog = new CZTSelectProxyChildDlg(false, mainId, childMessage, owner);
  if (!dialog->CreateWithStyle(parent, L"")) {
    delete dialog;
    return nullptr;
  }
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  return dialog;
}

// A second call returns true and leaves the existing frame as it is, hidden or not. After a
// failure m_frame is null again, so a later call can retry.
bool CZTChatWindowsUI::CreateChatFrame() {
  if (m_frame) return true;
  m_frame = new CZTSupportChatFrame;
  if (!m_frame->CreateWithStyle(nullptr, L"会话窗口")) {
    delete m_frame;
    m_frame = nullptr;
    return false;
  }
  m_frame->CenterWindow();
  // The frame starts hidden; success here means that it exists, not that it can be seen.
  m_frame->ShowWindow(false, false);
  return true;
}

HWND CZTChatWindowsUI::ChatFrameWindow() { return m_frame ? m_frame->GetHWND() : nullptr; }

// With hideOnly the frame object stays, and ChatFrameWindow still returns its handle. Otherwise
// the window goes before the object, because messages sent during the destruction are still
// handled by the frame.
void CZTChatWindowsUI::CloseChatFrame(bool hideOnly) {
  if (!m_frame) return;
  const HWND window = m_frame->GetHWND();
  if (hideOnly) {
    if (window && IsWindow(window)) ShowWindow(window, SW_HIDE);
    return;
  }
  if (window && IsWindow(window)) DestroyWindow(window);
  delete m_frame;
  m_frame = nullptr;
}

CZTColleagueChooser* CZTChatWindowsUI::CreateColleagueChooser(HWND parent, const std::vector<ZTSupportInfo*>* ownAgents,
                                                              const std::wstring& ownLoginName,
                                                              CZTSelectSupportDlgCallback* owner) {
  auto* dialog = new CZTSelectSupportDlg(false, ownAgents, ownLoginName, owner);
  if (!dialog->CreateWithStyle(parent, L"")) {
    delete dialog;
    return nullptr;
  }
  dialog->CenterWindow();
  dialog->ShowWindow(true, true);
  return dialog;
}
