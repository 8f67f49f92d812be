// The session list's queue panel and the IM service's control messages.
#include <cwchar>

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

// The controls are the main window's, from L"support_main.xml".

namespace {

constexpr DWORD kQueueColour = 0xff1db2cb;
constexpr int kQueueRowPitch = 25;
constexpr int kQueueListExtra = 2;
// A re-entry asks for history from a time that never comes: none.
constexpr wchar_t kNoHistory[] = L"2999-12-31 23:59:59";

// Each text is widened from UTF-8, and the item's nick becomes the session's displayName.
// robotChatId is read as a decimal number; a text without leading digits, the empty one included,
// gives 0.
ZTChatSessionItem SessionFrom(const ZTIMQueueItem& item) {
  ZTChatSessionItem session;
  session.user = Utf8ToWide(item.user);
  session.chatId = Utf8ToWide(item.chatId);
  session.roomJid = Utf8ToWide(item.roomJid);
  session.roomName = Utf8ToWide(item.roomName);
  session.displayName = Utf8ToWide(item.nick);
  session.time = Utf8ToWide(item.time);
  session.kind = Utf8ToWide(item.kind);
  session.customerInfo = Utf8ToWide(item.customerInfo);
  session.unread = item.unread;
  session.robotChatId = static_cast<int>(std::wcstol(Utf8ToWide(item.robotChatId).c_str(), nullptr, 10));
  return session;
}

}  // namespace

void CZTChatListUI::OnIMControlMessage(const ZTIMQueueItem& item) {
  // A non-empty custom part marks a control message, which is handled here and does not itself
  // join m_queue. An item without one is a waiting visitor.
  if (!item.custom.empty()) {
    const ZTIMControlMessage message = ParseIMControlMessage(item.custom);
    if (!message.Usable()) {
      WriteLog(message.logLine);
      return;
    }
    switch (message.kind) {
      case ZTIMControlMessage::kQueue:
        OnQueueMessage(message);
        break;
      case ZTIMControlMessage::kServiceControl:
        OnServiceControlMessage(message);
        break;
      case ZTIMControlMessage::kAppraisal:
        OnAppraiseResult(message);
        break;
      default:
        break;
    }
    return;
  }
  const ZTChatSessionItem session = SessionFrom(item);
  m_queue.push_back(session);
  UpdateQueueTip();
  // In mode 1 a free place is filled at once: with a limit of 5 and 4 running sessions the visitor
  // is taken, with 5 running the code goes on to the reminder. A visitor already in m_curSessions
  // is not begun twice and gets no reminder here.
  if (m_chatMode == 1 && static_cast<int>(m_curSessions.size()) < m_chatLimit) {
    if (IndexOf(m_curSessions, session.user) < 0) BeginService(session);
    return;
  }
  if (IsSameVisitor(session.user, m_queueAlertUser)) ShowReminder(session);
}

void CZTChatListUI::ShowReminder(const ZTChatSessionItem& item) {
  std::wstring text = L"用户 " + item.displayName;
  if (item.kind == L"web") text += L"(" + item.user + L")";
  text += L" 进入了您的队列";
  // One notice serves the whole queue: while it is open, a new arrival replaces its text instead
  // of opening a second window.
  if (m_pQueueNotify) {
    m_pQueueNotify->SetContent(text);
    return;
  }
  auto* notice = new CZTNotifyWindow(L"排队提醒", text, this, item.user, 0, L"", false);
  if (!notice->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"session list: the queue reminder could not be shown", L"ui");
    delete notice;
    return;
  }
  m_pQueueNotify = notice;
}

// Enqueue does not touch m_queue: it remembers whom to announce and asks for fresh data. Any other
// operation counts as leaving the queue, and the first entry whose roomName equals the message's
// username is removed.
void CZTChatListUI::OnQueueMessage(const ZTIMControlMessage& message) {
  if (message.operation == L"enqueue") {
    m_queueAlertUser = message.username;
    RequestInitData();
  } else {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
      if (it->roomName == message.username) {
        m_queue.erase(it);
        break;
      }
    }
    --m_unreadCount;
    UpdateCounters();
    SetNoUnread(m_unreadCount == 0);
  }
  UpdateQueueTip();
  // Rows are built when the list is opened, so after a change the list is folded rather than left
  // showing old rows. It runs after UpdateQueueTip, which picks the arrow from the layout's
  // visibility at that moment.
  ShowQueueList(0);
}

void CZTChatListUI::OnServiceControlMessage(const ZTIMControlMessage& message) {
  const std::wstring& operation = message.operation;
  if (operation == L"start") {
    RequestInitData();
    return;
  }
  const int at = IndexOf(m_curSessions, message.username);
  if (at < 0) return;
  // A copy, because EndService and CloseChat run while its fields are still needed, and a
  // reference would depend on m_curSessions staying unchanged.
  const ZTChatSessionItem session = m_curSessions[static_cast<size_t>(at)];
  if (operation == L"end") {
    if (m_pCallback) m_pCallback->EndRoomService(session.roomName, false);
    EndService(session);
    CloseChat(session.user);
  } else if (operation == L"error") {
    EndService(session);
    CloseChat(session.user);
  } else if (operation == L"reentry") {
    if (m_pCallback) m_pCallback->JoinRoom(session.roomName, kNoHistory);
  }
}

// The name is looked up in m_oldSessions first, then in m_curSessions; if neither has the user, or
// the name found is empty, the raw username is shown.
void CZTChatListUI::OnAppraiseResult(const ZTIMControlMessage& message) {
  std::wstring name;
  const int old = IndexOf(m_oldSessions, message.username);
  if (old >= 0) {
    name = m_oldSessions[static_cast<size_t>(old)].displayName;
  } else {
    const int current = IndexOf(m_curSessions, message.username);
    if (current >= 0) name = m_curSessions[static_cast<size_t>(current)].displayName;
  }
  if (name.empty()) name = message.username;
  CreateMessageBox(L"用户[" + name + L"] 对你的服务评价是:\n" + message.message, m_hMainWnd, L"message_box.xml", 0);
}

void CZTChatListUI::UpdateQueueTip() {
  const int count = static_cast<int>(m_queue.size());
  if (CControlUI* tip = FindControl(L"chat_queue_tip")) tip->SetVisible(count != 0);
  if (auto* title = Find<CLabelUI>(L"chat_queue_title", L"Label")) {
    title->SetShowHtml(true);
    title->SetText((L"当前有 <c #FF9912>" + std::to_wstring(count) + L"</c> 个客户正在排队").c_str());
  }
  if (CControlUI* arrows = FindControl(L"chat_queue_switch")) {
    CControlUI* layout = FindControl(L"chat_queue_layout");
    arrows->SetBkImage(layout && layout->IsVisible() ? L"downarrows.png" : L"uparrows.png");
  }
}

// Mode 0 folds the list, mode 1 opens it unless the queue is empty, and any other value toggles by
// the layout's present visibility. Opening rebuilds all rows from m_queue.
void CZTChatListUI::ShowQueueList(int mode) {
  CControlUI* layout = FindControl(L"chat_queue_layout");
  auto* list = Find<CListUI>(L"chat_queue_list", L"List");
  if (!layout || !list) return;
  CControlUI* arrows = FindControl(L"chat_queue_switch");
  const bool collapse = mode == 0 || (mode == 1 && m_queue.empty()) || (mode != 0 && mode != 1 && layout->IsVisible());
  if (collapse) {
    layout->SetVisible(false);
    if (arrows) arrows->SetBkImage(L"uparrows.png");
    return;
  }
  list->RemoveAll();
  if (arrows) arrows->SetBkImage(L"downarrows.png");
  // Rows follow the order of m_queue; OnQueueRowActivate uses the selected row number directly as
  // an index into it.
  for (const ZTChatSessionItem& visitor : m_queue) {
    auto* row = new CListContainerElementUI;
    row->SetFixedHeight(kRowHeight);
    auto* label = new CLabelUI;
    label->SetShowHtml(true);
    label->SetTextColor(kQueueColour);
    label->SetAttribute(L"endellipsis", L"true");
    label->SetTextPadding(RECT{15, 0, 10, 0});
    const bool wx = visitor.kind == L"wx";
    const std::wstring& shown = wx ? visitor.displayName : visitor.roomName;
    std::wstring escaped;
    // Angle brackets of the visitor's own would make markup: shown in their full-width forms.
    for (wchar_t c : shown) escaped += c == L'<' ? L'\uFF1C' : c == L'>' ? L'\uFF1E' : c;
    label->SetText(((wx ? L"<i weixin_main.png> " : L"<i msg1.png> ") + escaped).c_str());
    label->SetToolTip(shown.c_str());
    row->Add(label);
    list->Add(row);
  }
  // Three visitors give 25 * 3 + 2 = 77 for both the list and the layout around it.
  const int height = kQueueRowPitch * list->GetCount() + kQueueListExtra;
  list->SetFixedHeight(height);
  layout->SetFixedHeight(height);
  layout->SetVisible(true);
}

void CZTChatListUI::OnQueueTitleClick() {
  if (m_queue.empty()) return;
  const ZTChatSessionItem first = m_queue.front();
  if (IndexOf(m_curSessions, first.user) < 0) {
    BeginService(first);
  } else {
    m_queue.erase(m_queue.begin());
    ShowQueueList(0);
    UpdateQueueTip();
  }
  // m_pQueueNotify is not cleared here; OnNotifyClosed does that when the window reports its end.
  if (m_pQueueNotify) m_pQueueNotify->Close(1);
}

void CZTChatListUI::OnQueueRowActivate() {
  auto* list = Find<CListUI>(L"chat_queue_list", L"List");
  if (!list) return;
  const int at = list->GetCurSel();
  if (at < 0 || at >= static_cast<int>(m_queue.size())) return;
  const ZTChatSessionItem visitor = m_queue[static_cast<size_t>(at)];
  if (IndexOf(m_curSessions, visitor.user) < 0) {
    BeginService(visitor);
    return;
  }
  list->RemoveAt(at);
  m_queue.erase(m_queue.begin() + at);
  UpdateQueueTip();
  // Mode 1 builds the remaining rows with the right height, or folds the list when that was the
  // last visitor.
  ShowQueueList(1);
}

void CZTChatListUI::OnNotifyView(const std::wstring& key, uint16_t kind) { CZTChatListRest::OnNotifyView(key, kind); }

void CZTChatListUI::OnNotifyClosed(CZTNotifyWindow* window) {
  // Other notices may end here too, so the pointer is cleared just for the queue's own; left set,
  // it would make ShowReminder write to a deleted window.
  if (window == m_pQueueNotify) m_pQueueNotify = nullptr;
  delete window;
}
