/*
 * Makes the web chat window and the record viewer behind the factory interface, so that callers
 * work with the base types alone.
 */
#include "ui/webchat/window/CZTWebChatWindows.h"

#include "foundation/CZTLog.h"
#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"

CZTWebChatWindow* CZTWebChatWindows::NewChatWindow(CZTClient* agent, CZTChatRecord* record,
                                                   const std::wstring& initialText, ZTChatWindowEntry* entry,
                                                   CZTSupportChatWithWebDlgCallBack* owner) {
  return new CZTSupportChatWithWebDlg(agent, record, initialText, entry, owner);
}

CZTWebChatRecordView* CZTWebChatWindows::NewRecordView(DuiLib::CContainerUI* host, HWND mainWindow,
                                                       DuiLib::CPaintManagerUI* manager) {
  if (!host || !manager) return nullptr;
  auto* viewer = new CZTSessionRecordUI;
  // Until Add succeeds the viewer has no other owner, so a refusal deletes it here. Create follows
  // only once the viewer is in its host.
  if (!host->Add(viewer)) {
    WriteLog(L"session list: the chat-record viewer could not be placed in its host", L"ui");
    delete viewer;
    return nullptr;
  }
  viewer->Create(mainWindow, manager, true);
  return viewer;
}
