// The program's maker of web chat windows, installed for the visitor session lists.
// Main thread only.
#pragma once

#include "ui/main/CZTWebChatWindow.h"

class CZTWebChatWindows : public CZTWebChatWindowFactory {
 public:
  CZTWebChatWindow* NewChatWindow(CZTClient* agent, CZTChatRecord* record, const std::wstring& initialText,
                                  ZTChatWindowEntry* entry, CZTSupportChatWithWebDlgCallBack* owner) override;
  // The session page's record viewer is not one of these windows: none is made here.
  CZTWebChatRecordView* NewRecordView(DuiLib::CContainerUI* host, HWND mainWindow,
                                      DuiLib::CPaintManagerUI* manager) override;
};
