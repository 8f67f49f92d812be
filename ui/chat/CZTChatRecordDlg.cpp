/*
 * Hosts one chat record viewer in a window: Open creates and shows the dialog, OnInitWindow hands
 * the viewer to the layout and loads its last page, and the window's notifications are passed on
 * to it.
 */
#include "ui/chat/CZTChatRecordDlg.h"

#include "ui/chat/CZTChatRecordUI.h"
#include "ui/main/CZTUserListUI.h"

using namespace DuiLib;

CZTChatRecordDlg::CZTChatRecordDlg(CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& clientId,
                                   const std::wstring& selfName, const std::wstring& title)
    : CZTWindowImplBase(true), m_viewer(new CZTChatRecordUI), m_title(title) {
  m_viewer->SetSource(store, selfAccount, clientId, selfName, title);
}

CZTChatRecordDlg::~CZTChatRecordDlg() {
  // Until the layout has taken the viewer it still belongs to the dialog, as when the skin has no
  // box for it.
  if (!m_added) delete m_viewer;
}

void CZTChatRecordDlg::RegisterOpener() { CZTUserListUI::SetChatRecordOpener(&CZTChatRecordDlg::Open); }

void CZTChatRecordDlg::Open(HWND parent, CZTChatRecord* store, const std::wstring& selfAccount,
                            const std::wstring& clientId, const std::wstring& selfName, const std::wstring& title) {
  auto* dialog = new CZTChatRecordDlg(store, selfAccount, clientId, selfName, title);
  dialog->CreateWithStyle(parent, L"");
  dialog->CenterWindow();
  dialog->ShowWindow(true);
}

void CZTChatRecordDlg::OnInitWindow() {
  if (!m_title.empty()) {
    if (CControlUI* label = FindControl(L"label_title")) label->SetText(m_title.c_str());
  }
  auto* box = FindControlAs<CContainerUI>(L"v_chat_record", L"Container");
  if (!box) return;
  // Added before Create, since the viewer finds its controls through the manager it gets from the
  // layout. ShowLastPage comes last because it needs the browser.
  box->Add(m_viewer);
  m_added = true;
  m_viewer->Create(m_hWnd, &m_PaintManager, true);
  m_viewer->ShowLastPage();
}

void CZTChatRecordDlg::OnNotify(TNotifyUI& msg) {
  if (m_added) m_viewer->OnNotify(msg);
}
