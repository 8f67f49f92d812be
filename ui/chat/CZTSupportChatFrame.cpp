#include "ui/chat/CZTSupportChatFrame.h"

#include <algorithm>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/window_helpers.h"

using namespace DuiLib;

namespace {

const wchar_t kSection[] = L"ChildrenChatFrame";
const wchar_t kTag[] = L"Frame";
constexpr DWORD kHostedStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kStillActive = 259;
constexpr int kNewItemLabelWidth = 100;

CZTSupportChatFrame* g_instance = nullptr;

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(kSection, key, fallback);
}

template <typename T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

CZTSupportChatFrame::CZTSupportChatFrame() : CZTWindowImplBase(false) {
  if (!g_instance) g_instance = this;
}

CZTSupportChatFrame::~CZTSupportChatFrame() {
  if (g_instance == this) g_instance = nullptr;
  // The close prompt reports its end here, which deletes it.
  if (m_closeTipBox && IsWindow(m_closeTipBox->GetHWND())) DestroyWindow(m_closeTipBox->GetHWND());
  delete m_closeTipBox;
  m_closeTipBox = nullptr;
  if (m_screenshotProcess) CloseHandle(m_screenshotProcess);
}

CZTSupportChatFrame* CZTSupportChatFrame::Instance() { return g_instance; }

CControlUI* CZTSupportChatFrame::CreateControl(LPCTSTR pstrClass) {
  const std::wstring name = pstrClass ? pstrClass : L"";
  if (EqualNoCase(name, L"support_chat_wnd")) {
    m_chatArea = new CWndUI(m_hWnd);
    m_chatAreaWindow = m_chatArea->GetHwnd();
    return m_chatArea;
  }
  if (EqualNoCase(name, L"ZTListContainerElementChatUI")) return new ZTListContainerElementChatUI;
  return CZTWindowImplBase::CreateControl(pstrClass);
}

void CZTSupportChatFrame::OnInitWindow() {
  m_chatList = FindControlAs<CListUI>(L"_chat_item_list", L"List");
  if (m_chatList) m_chatList->SetInset(RECT{0, 0, 0, 0});
  SetWindowIcons(m_hWnd, true);
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_MAXIMIZEBOX);
  m_PaintManager.SetMinInfo(kMinWidth, kMinHeight);
}

// Chats in and out --------------------------------------------------------------------------------

bool CZTSupportChatFrame::IsHosted(CZTWindowImplChildrenChat* chat) const {
  return chat && std::find(m_chats.begin(), m_chats.end(), chat) != m_chats.end();
}

bool CZTSupportChatFrame::IsTransferring(CZTWindowImplChildrenChat* chat) const {
  return chat && std::find(m_transferringChats.begin(), m_transferringChats.end(), chat) != m_transferringChats.end();
}

int CZTSupportChatFrame::AddChat(CZTWindowImplChildrenChat* chat, const std::wstring& title, const std::wstring& headImage,
                                 bool show) {
  if (!chat) return -2;
  chat->SetFrame(this);
  if (!show) {
    auto pending = std::make_unique<ZTPendingChat>();
    pending->title = title;
    pending->headImage = headImage;
    pending->chat = chat;
    m_pendingChats.push_back(std::move(pending));
    return -1;
  }
  if (IsHosted(chat)) return -2;
  m_chats.push_back(chat);
  m_pendingChats.remove_if([chat](const std::unique_ptr<ZTPendingChat>& p) { return p->chat == chat; });
  if (m_chats.size() > 1) {
    for (CZTWindowImplChildrenChat* hosted : m_chats) hosted->ClearChatBackground();
  }
  AddListItem(headImage.empty() ? L"default_head.png" : headImage, title, chat, -1);
  ShowChatList(m_chats.size() > 1);
  if (m_chatList && m_chatList->GetCount() > 0) {
    m_chatList->SelectItem(m_chatList->GetCount() - 1, true);
    if (ZTListContainerElementChatUI* item = FindItem(chat)) {
      if (CControlUI* label = item->Sub(L"label_name")) label->SetFixedWidth(kNewItemLabelWidth);
    }
  }
  if (!IsWindowVisible(m_hWnd)) {
    CenterWindow();
    ShowWindow(true, true);
  } else if (IsIconic(m_hWnd)) {
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  } else {
    ::ShowWindow(m_hWnd, SW_SHOW);
  }
  const HWND window = chat->GetHWND();
  if (window && m_chatAreaWindow) {
    SetParent(window, m_chatAreaWindow);
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(kHostedStyle));
    // The chat keeps its place as a top-level window otherwise: it goes to the area's corner.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  chat->FitToFrame();
  return static_cast<int>(m_chats.size()) - 1;
}

void CZTSupportChatFrame::SetHiddenChatTitle(CZTWindowImplChildrenChat* chat, const std::wstring& title) {
  if (!chat) return;
  for (auto& pending : m_pendingChats) {
    if (pending->chat == chat) {
      pending->title = title;
      return;
    }
  }
}

void CZTSupportChatFrame::RemoveChat(CZTWindowImplChildrenChat* chat) {
  if (m_chatList) {
    if (ZTListContainerElementChatUI* item = FindItem(chat)) m_chatList->Remove(item);
    if (m_chatList->GetCount() > 0 && m_chatList->GetCurSel() < 0) m_chatList->SelectItem(0, true);
  }
  Erase(m_chats, chat);
  if (!m_chatList || m_chatList->GetCount() <= 1) ShowChatList(false);
  if (m_chats.size() == 1) m_chats.front()->SetChatBackground(m_skinImage);
  if (m_chats.empty()) {
    WriteLog(L"Hide Chat Frame Dialg when has no child");
    ShowWindow(false, false);
  }
}

// A destroyed chat leaves no pointer behind: the prompts still open about it find nothing.
void CZTSupportChatFrame::ForgetChat(CZTWindowImplChildrenChat* chat) {
  Erase(m_transferringChats, chat);
  m_pendingChats.remove_if([chat](const std::unique_ptr<ZTPendingChat>& p) { return p->chat == chat; });
  if (m_closeAskedChat == chat) m_closeAskedChat = nullptr;
  if (m_singleCloseChat == chat) m_singleCloseChat = nullptr;
  if (m_itemCloseChat == chat) m_itemCloseChat = nullptr;
}

// The list items ----------------------------------------------------------------------------------

void CZTSupportChatFrame::AddListItem(const std::wstring& headImage, const std::wstring& title,
                                      CZTWindowImplChildrenChat* chat, int index) {
  if (!m_chatList) return;
  CControlUI* built = m_itemBuilder.HasMarkup()
                          ? m_itemBuilder.Create(this, &m_PaintManager)
                          : m_itemBuilder.Create(L"supprot_chat_frame_item.xml", nullptr, this, &m_PaintManager);
  auto* item = dynamic_cast<ZTListContainerElementChatUI*>(built);
  if (!item) {
    delete built;
    WriteLog(L"chat frame item could not be built", kTag);
    return;
  }
  const bool added = index < 0 ? m_chatList->Add(item) : m_chatList->AddAt(item, index);
  if (!added) {
    delete item;
    return;
  }
  if (CControlUI* head = item->Sub(L"control_head")) head->SetBkImage(headImage.c_str());
  if (CControlUI* label = item->Sub(L"label_name")) {
    label->SetText(title.c_str());
    label->SetToolTip(title.c_str());
  }
  if (CControlUI* close = item->Sub(L"btn_delete")) {
    close->SetVisible(false);
    close->SetTag(reinterpret_cast<UINT_PTR>(chat));
  }
  item->SetTag(reinterpret_cast<UINT_PTR>(chat));
  if (m_chatList->GetCount() == 1) m_chatList->SelectItem(0, false);
}

ZTListContainerElementChatUI* CZTSupportChatFrame::FindItem(CZTWindowImplChildrenChat* chat) const {
  if (!m_chatList || !chat) return nullptr;
  for (int i = 0; i < m_chatList->GetCount(); ++i) {
    CControlUI* item = m_chatList->GetItemAt(i);
    if (item && item->GetTag() == reinterpret_cast<UINT_PTR>(chat)) return dynamic_cast<ZTListContainerElementChatUI*>(item);
  }
  return nullptr;
}

int CZTSupportChatFrame::ItemIndex(CZTWindowImplChildrenChat* chat) const {
  ZTListContainerElementChatUI* item = FindItem(chat);
  return item ? m_chatList->GetItemIndex(item) : -1;
}

CZTWindowImplChildrenChat* CZTSupportChatFrame::ChatOfItem(int index) const {
  CControlUI* item = m_chatList ? m_chatList->GetItemAt(index) : nullptr;
  return item ? reinterpret_cast<CZTWindowImplChildrenChat*>(item->GetTag()) : nullptr;
}

int CZTSupportChatFrame::UpdateItemLooks(CZTWindowImplChildrenChat* chat) {
  if (!m_chatList) return 0;
  int unread = 0;
  for (int i = 0; i < m_chatList->GetCount(); ++i) {
    auto* item = dynamic_cast<ZTListContainerElementChatUI*>(m_chatList->GetItemAt(i));
    if (!item) continue;
    auto* label = static_cast<CLabelUI*>(item->Sub(L"label_name") ? item->Sub(L"label_name")->GetInterface(L"Label") : nullptr);
    CControlUI* head = item->Sub(L"control_head");
    CControlUI* one = item->Sub(L"control_count");
    CControlUI* two = item->Sub(L"control_count_bak");
    if (item->GetTag() == reinterpret_cast<UINT_PTR>(chat)) {
      if (label) label->SetTextColor(ZTListContainerElementChatUI::kHotTextColor);
      if (two) unread = ZTListContainerElementChatUI::BadgeNumber(two);
      if (one) unread = ZTListContainerElementChatUI::BadgeNumber(one);
      if (head) head->SetBkImage(ZTListContainerElementChatUI::FamilyPicture(head->GetBkImage(), true, false).c_str());
      continue;
    }
    if (label) {
      label->SetTextColor(ZTListContainerElementChatUI::kNormalTextColor);
      label->SetFixedWidth(two && two->IsVisible()   ? ZTListContainerElementChatUI::kWidthTwoDigits
                           : one && one->IsVisible() ? ZTListContainerElementChatUI::kWidthOneDigit
                                                     : ZTListContainerElementChatUI::kWidthNoBadge);
    }
    if (head) head->SetBkImage(ZTListContainerElementChatUI::FamilyPicture(head->GetBkImage(), false, false).c_str());
    if (static_cast<size_t>(i) < m_chats.size() && m_chats[static_cast<size_t>(i)]->GetHWND()) {
      ::ShowWindow(m_chats[static_cast<size_t>(i)]->GetHWND(), SW_HIDE);
    }
  }
  return unread;
}

void CZTSupportChatFrame::AddUnread(CZTWindowImplChildrenChat* chat, int count) {
  if (ZTListContainerElementChatUI* item = FindItem(chat)) item->AddUnread(count);
}

void CZTSupportChatFrame::ClearUnread(int index) {
  if (!m_chatList) return;
  if (auto* item = dynamic_cast<ZTListContainerElementChatUI*>(m_chatList->GetItemAt(index))) item->ClearUnread();
}

void CZTSupportChatFrame::SetItemCloseButton(CZTWindowImplChildrenChat* chat, bool show) {
  ZTListContainerElementChatUI* item = FindItem(chat);
  CControlUI* close = item ? item->Sub(L"btn_delete") : nullptr;
  if (!close) return;
  close->SetVisible(show);
  close->SetEnabled(show);
}

void CZTSupportChatFrame::SetItemRemoteHead(CZTWindowImplChildrenChat* chat, bool remote) {
  ZTListContainerElementChatUI* item = FindItem(chat);
  CControlUI* head = item ? item->Sub(L"control_head") : nullptr;
  if (!head) return;
  const bool selected = item->IsSelected();
  head->SetBkImage(remote ? (selected ? L"remote_head_hot.png" : L"remote_head.png")
                          : (selected ? L"default_head_hot.png" : L"default_head.png"));
}

// Sizes and the list column -----------------------------------------------------------------------

int CZTSupportChatFrame::ListColumnWidth() const {
  CControlUI* column = m_PaintManager.FindControl(L"hor_chat_item_list");
  return column ? column->GetFixedWidth() : 0;
}

void CZTSupportChatFrame::ShowChatList(bool show) {
  CControlUI* column = FindControl(L"hor_chat_item_list");
  if (!column) return;
  const int width = column->GetFixedWidth();
  if (width > 0) {
    RECT frame{};
    GetWindowRect(m_hWnd, &frame);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    if (show) {
      m_PaintManager.SetMinInfo(kListMinWidth, kMinHeight);
      if (frameWidth < kListMinWidth) {
        SetWindowPos(m_hWnd, nullptr, 0, 0, kListMinWidth, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    } else {
      m_PaintManager.SetMinInfo(kMinWidth, kMinHeight);
      if (!IsZoomed(m_hWnd)) {
        const int narrowed = std::max(frameWidth - width, kMinWidth);
        WriteLog(L"No Show List Change Frame Size Width:" + std::to_wstring(narrowed) + L" Hight:" +
                     std::to_wstring(frameHeight),
                 kTag);
        if (column->IsVisible()) {
          SetWindowPos(m_hWnd, nullptr, 0, 0, narrowed, frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
      } else if (!m_chats.empty()) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        m_chats.front()->ResizeChat(client.right, client.bottom);
      }
    }
  }
  column->SetVisible(show);
}

void CZTSupportChatFrame::GetChildSize(int& width, int& height) {
  RECT frame{};
  GetWindowRect(m_hWnd, &frame);
  width = frame.right - frame.left;
  if (m_chats.size() > 1) width -= ListColumnWidth();
  width = std::max(width, kMinWidth);
  height = frame.bottom - frame.top;
}

void CZTSupportChatFrame::SwitchToSelected() {
  const int selected = m_chatList ? m_chatList->GetCurSel() : -1;
  if (selected < 0) {
    WriteLog(L"select childwindow fail cursel <= -1", kTag);
    return;
  }
  CZTWindowImplChildrenChat* chat = ChatOfItem(selected);
  if (!chat) return;
  const int unread = UpdateItemLooks(chat);
  RECT frame{};
  GetWindowRect(m_hWnd, &frame);
  int width = frame.right - frame.left;
  if (m_chats.size() > 1) width -= ListColumnWidth();
  width = std::max(width, kMinWidth);
  const int height = std::max(static_cast<int>(frame.bottom - frame.top), kMinHeight);
  if (chat->GetHWND()) {
    ::ShowWindow(chat->GetHWND(), SW_SHOW);
    ::SetFocus(chat->GetHWND());
  }
  chat->ResizeChat(width, height);
  chat->FocusInput();
  WriteLog(L"Frame Change Child Size By Select Item Width=" + std::to_wstring(width) + L" Height=" +
               std::to_wstring(height),
           kTag);
  if (unread > 0) chat->OnUnreadShown(unread);
  chat->HideBrowsers();
  ClearUnread(selected);
}

LRESULT CZTSupportChatFrame::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  const int cx = LOWORD(lParam);
  const int cy = HIWORD(lParam);
  if (!m_chatList) {
    WriteLog(L"CZTSupportChatFrame:OnSize TableItemList is NULL", kTag);
  } else if (m_chatList->GetCount() == 0) {
    WriteLog(L"CZTSupportChatFrame:OnSize TableItemList select nothing", kTag);
  } else {
    if (m_chatList->GetCurSel() < 0) m_chatList->SelectItem(0, false);
    const int selected = std::max(m_chatList->GetCurSel(), 0);
    CZTWindowImplChildrenChat* chat = ChatOfItem(selected);
    if (chat && IsWindow(chat->GetHWND())) {
      const bool minimised = wParam == SIZE_MINIMIZED;
      int width = cx;
      if (m_chats.size() > 1) width -= ListColumnWidth();
      width = std::max(width, kMinWidth);
      int height = cy;
      if (!(minimised && !IsZoomed(m_hWnd))) height = std::max(height, kMinHeight);
      chat->ResizeChat(width, height);
      WriteLog(L"Frame OnSize Change Child Size width=" + std::to_wstring(width) + L",higth=" + std::to_wstring(height) +
                   L",IsRestore =" + (minimised ? L"0" : L"1"),
               kTag);
    } else {
      WriteLog(L"CZTSupportChatFrame:OnSize not find child window", kTag);
    }
  }
  // The stand-in draws no window regions: round corners stay the paint manager's own.
  return CZTWindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

// IFrameChatWindow ----------------------------------------------------------------------------------

bool CZTSupportChatFrame::OnChildMessage(CZTWindowImplChildrenChat* chat, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      if (IsHosted(chat)) RemoveChat(chat);
      ForgetChat(chat);
      break;
    case WM_SYSCOMMAND:
      if (wParam == SC_MINIMIZE || wParam == SC_MAXIMIZE || wParam == SC_RESTORE) PostMessageW(m_hWnd, message, wParam, lParam);
      break;
    case WM_NCLBUTTONDOWN:
      PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
      break;
    case WM_NCLBUTTONDBLCLK:
      PostMessageW(m_hWnd, message, wParam, lParam);
      break;
    default:
      break;
  }
  return true;
}

void CZTSupportChatFrame::ShakeChild(CZTWindowImplChildrenChat* chat) {
  if (chat) chat->ShowChat();
  SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  ShakeWindow(m_hWnd);
  FlashWindow(m_hWnd, TRUE);
}

void CZTSupportChatFrame::FlashChild(CZTWindowImplChildrenChat* chat) {
  if (m_chatList && m_chatList->GetCount() > 1 && ChatOfItem(m_chatList->GetCurSel()) != chat) AddUnread(chat, 1);
  FlashWindow(m_hWnd, TRUE);
}

void CZTSupportChatFrame::ShowChild(CZTWindowImplChildrenChat* chat) {
  if (IsHosted(chat)) {
    const int index = ItemIndex(chat);
    if (index >= 0) m_chatList->SelectItem(index, true);
    SetForegroundWindow(m_hWnd);
    return;
  }
  for (auto& pending : m_pendingChats) {
    if (pending->chat != chat) continue;
    const std::wstring title = pending->title;
    const std::wstring head = pending->headImage;
    AddChat(chat, title, head, true);
    return;
  }
}

void CZTSupportChatFrame::EnableChildClose(CZTWindowImplChildrenChat* chat) {
  if (IsHosted(chat)) SetItemCloseButton(chat, true);
}

void CZTSupportChatFrame::DisableChildClose(CZTWindowImplChildrenChat* chat) {
  if (IsHosted(chat)) SetItemCloseButton(chat, false);
}

void CZTSupportChatFrame::SetChildRemoteHead(CZTWindowImplChildrenChat* chat, bool remote) {
  if (IsHosted(chat)) SetItemRemoteHead(chat, remote);
}

bool CZTSupportChatFrame::HasSingleChild(CZTWindowImplChildrenChat*) { return m_chats.size() <= 1; }

void CZTSupportChatFrame::ShowFrame(bool show) { ShowWindow(show, show); }

void CZTSupportChatFrame::SetChildTransferring(CZTWindowImplChildrenChat* chat, bool transferring) {
  if (!chat) return;
  if (transferring) {
    if (!IsTransferring(chat)) m_transferringChats.push_back(chat);
  } else {
    Erase(m_transferringChats, chat);
  }
}

bool CZTSupportChatFrame::IsFrameZoomed() { return IsZoomed(m_hWnd) != FALSE; }

void CZTSupportChatFrame::SetChildTitle(CZTWindowImplChildrenChat* chat, const std::wstring& title) {
  ZTListContainerElementChatUI* item = IsHosted(chat) ? FindItem(chat) : nullptr;
  CControlUI* label = item ? item->Sub(L"label_name") : nullptr;
  if (!label) return;
  label->SetText(title.c_str());
  label->SetToolTip(title.c_str());
}

// Closing chats -------------------------------------------------------------------------------------

void CZTSupportChatFrame::CloseChat(CZTWindowImplChildrenChat* chat) {
  if (chat && IsWindow(chat->GetHWND())) chat->Close(1);
}

void CZTSupportChatFrame::StopTransferring(CZTWindowImplChildrenChat* chat) { Erase(m_transferringChats, chat); }

void CZTSupportChatFrame::OpenTransferPrompt(int id, const wchar_t* key, const wchar_t* fallback) {
  auto* box = new CZTMessageBoxDlg(true, CZTMessageBoxDlg::kDefaultSkin, Text(key, fallback), false, 0, id, this);
  box->CreateWithStyle(m_hWnd, L"");
  box->CenterWindow();
  box->ShowWindow(true, true);
}

void CZTSupportChatFrame::CloseChild(CZTWindowImplChildrenChat* chat) {
  if (m_chats.size() >= 2) {
    m_closeAskedChat = chat;
    if (m_closeTipBox && IsWindow(m_closeTipBox->GetHWND())) {
      SetForegroundWindow(m_closeTipBox->GetHWND());
    } else {
      m_closeTipBox = new CZTMessageBoxDlg(false, L"message_box_close_tip.xml", L"关闭提示:", false, 0, kCloseTip, this);
      m_closeTipBox->CreateWithStyle(nullptr, Text(L"close_tip", L"是关闭当前窗口还是关闭所有窗口").c_str());
    }
    m_closeTipBox->CenterWindow();
    m_closeTipBox->ShowWindow(true, true);
    return;
  }
  if (IsTransferring(chat)) {
    m_singleCloseChat = chat;
    OpenTransferPrompt(kSingleTransfer, L"transfer_tip", L"当前窗口正在传输文件是否关闭");
    return;
  }
  CloseChat(chat);
}

void CZTSupportChatFrame::CloseAll() {
  std::vector<CZTWindowImplChildrenChat*> closing;
  for (CZTWindowImplChildrenChat* chat : m_chats) {
    if (chat->CanClose()) closing.push_back(chat);
  }
  // Each close removes its chat from m_chats (its WM_DESTROY), so the list is taken first.
  for (CZTWindowImplChildrenChat* chat : closing) {
    if (IsHosted(chat)) chat->CloseOnce();
  }
}

void CZTSupportChatFrame::OnMessageBoxResult(int callerId, bool ok) {
  switch (callerId) {
    case kCloseTip:
      if (ok) {
        if (m_transferringChats.empty()) {
          CloseAll();
        } else {
          OpenTransferPrompt(kAllTransfers, L"transfers_tip", L"当前有窗口正在传输文件是否关闭所有会话窗口");
        }
      } else if (m_closeAskedChat) {
        if (!IsTransferring(m_closeAskedChat)) {
          CloseChat(m_closeAskedChat);
        } else {
          OpenTransferPrompt(kAskedTransfer, L"transfer_tip", L"当前窗口正在传输文件是否关闭");
        }
      }
      break;
    case kSingleTransfer: {
      CZTWindowImplChildrenChat* chat = m_singleCloseChat;
      m_singleCloseChat = nullptr;
      StopTransferring(chat);
      if (ok) CloseChat(chat);
      break;
    }
    case kAllTransfers:
      if (ok) {
        CloseAll();
        m_transferringChats.clear();
      } else if (!m_transferringChats.empty()) {
        const int index = ItemIndex(m_transferringChats.front());
        if (index >= 0) m_chatList->SelectItem(index, false);
      }
      break;
    case kAskedTransfer:
      if (ok && m_closeAskedChat) {
        CZTWindowImplChildrenChat* chat = m_closeAskedChat;
        StopTransferring(chat);
        CloseChat(chat);
      }
      break;
    case kItemTransfer:
      if (ok && m_itemCloseChat) {
        CZTWindowImplChildrenChat* chat = m_itemCloseChat;
        StopTransferring(chat);
        CloseChat(chat);
      }
      break;
    default:
      break;
  }
}

void CZTSupportChatFrame::OnMessageBoxClosed(int, CZTMessageBoxDlg* box) {
  if (m_transferringChats.empty()) m_closeAskedChat = nullptr;
  if (box == m_closeTipBox) m_closeTipBox = nullptr;
  delete box;
}

// Notifications and messages ------------------------------------------------------------------------

void CZTSupportChatFrame::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender == m_chatList) {
    SwitchToSelected();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"btn_delete") {
    auto* chat = reinterpret_cast<CZTWindowImplChildrenChat*>(msg.pSender->GetTag());
    if (!IsHosted(chat)) return;
    if (IsTransferring(chat)) {
      m_itemCloseChat = chat;
      OpenTransferPrompt(kItemTransfer, L"transfer_tip", L"当前窗口正在传输文件是否关闭");
      return;
    }
    CloseChat(chat);
    return;
  }
  if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kToolTimer) OnToolTimer();
}

LRESULT CZTSupportChatFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOVE:
      for (CZTWindowImplChildrenChat* chat : m_chats) {
        if (IsWindowVisible(chat->GetHWND())) {
          chat->SetZoomedLook(IsFrameZoomed());
          break;
        }
      }
      break;
    case WM_SYSCOMMAND:
      if ((wParam == SC_MAXIMIZE || wParam == SC_RESTORE) && m_chatList && m_chatList->GetCurSel() >= 0) {
        if (CZTWindowImplChildrenChat* chat = ChatOfItem(m_chatList->GetCurSel())) chat->HideBrowsers();
      }
      break;
    case WM_HOTKEY:
      OnHotKey(wParam, lParam);
      break;
    default:
      break;
  }
  return CZTWindowImplBase::HandleMessage(message, wParam, lParam);
}

LRESULT CZTSupportChatFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == kScreenshotDone && !IsIconic(m_hWnd)) {
    for (CZTWindowImplChildrenChat* chat : m_chats) {
      if (IsWindowVisible(chat->GetHWND())) {
        chat->PasteToInput();
        break;
      }
    }
  }
  return CZTWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CZTSupportChatFrame::OnHotKey(WPARAM, LPARAM lParam) {
  const std::wstring key = CZTConfig::GetInstance().GetCutScreenHotKey();
  if (LOWORD(lParam) != MOD_ALT || key.empty() || HIWORD(lParam) != static_cast<WORD>(key[0]) || m_capturing) return;
  const bool hide = CZTConfig::GetInstance().IsHideChatDlg() && !m_chats.empty();
  if (hide) ShowWindow(false, false);
  // The program is quoted: the folder may hold blanks.
  std::wstring command = L"\"" + GetModuleFolder() + L"grabshot.exe\" " +
                         std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_hWnd)));
  if (command.size() >= 1024) command.resize(1023);
  std::vector<wchar_t> buffer(command.begin(), command.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    // Nothing will end: the frame comes back at once instead of staying hidden.
    WriteLog(L"the screenshot tool did not start", kTag);
    if (hide) ::ShowWindow(m_hWnd, SW_SHOWNA);
    return;
  }
  m_capturing = true;
  m_screenshotProcess = process.hProcess;
  CloseHandle(process.hThread);
  SetTimer(kToolTimer, 100);
}

void CZTSupportChatFrame::OnToolTimer() {
  if (!m_screenshotProcess) return;
  DWORD code = 0;
  if (!GetExitCodeProcess(m_screenshotProcess, &code) || code == kStillActive) return;
  CloseHandle(m_screenshotProcess);
  m_screenshotProcess = nullptr;
  if (CZTConfig::GetInstance().IsHideChatDlg() && !m_chats.empty()) ::ShowWindow(m_hWnd, SW_SHOWNA);
  KillTimer(kToolTimer);
  m_capturing = false;
}

bool CZTSupportChatFrame::OnSkinChanged(const std::wstring& imagePath) {
  m_skinImage = imagePath;
  return CZTWindowImplBase::OnSkinChanged(imagePath);
}

void CZTSupportChatFrame::OnFinalMessage(HWND hWnd) {
  WriteLog(L"Chat Frame Dialog is Release");
  m_chatList = nullptr;
  m_chatArea = nullptr;
  m_chatAreaWindow = nullptr;
  CZTWindowImplBase::OnFinalMessage(hWnd);
}
