#include "ui/webchat/window/CZTWebChatWindows.h"

#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"

CZTWebChatWindow* CZTWebChatWindows::NewChatWindow(CZTClient* agent, CZTChatRecord* record,
                                                   const std::wstring& initialText, ZTChatWindowEntry* entry,
                                                   CZTSupportChatWithWebDlgCallBack* owner) {
  return new CZTSupportChatWithWebDlg(agent, record, initialText, entry, owner);
}

CZTWebChatRecordView* CZTWebChatWindows::NewRecordView(DuiLib::CContainerUI*, HWND, DuiLib::CPaintManagerUI*) {
  return nullptr;
}
