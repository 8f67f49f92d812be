// The session list itself: its set-up, rows, counters and notifications, and the web chat
// windows it keeps for its visitors.
#include "ui/main/CZTChatListUI.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

// The controls are the main window's, from L"support_main.xml".

namespace {

constexpr DWORD kCurrentColour = 0xff1db2cb;
constexpr DWORD kEarlierColour = 0xff757474;
constexpr int kListRowPitch = 25;
constexpr int kCurListExtra = 12;
constexpr int kEmptyCurListHeight = 2;

CZTWebChatWindowFactory* g_factory = nullptr;

std::wstring W(const std::string& utf8) { return Utf8ToWide(utf8); }

// Texts of the visitor (names) are shown in HTML labels; their own angle brackets must not make
// markup, so they show as the full-width forms.
std::wstring WithoutMarkup(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c == L'<') c = L'\uFF1C';
    if (c == L'>') c = L'\uFF1E';
  }
  return out;
}

}  // namespace

void SetWebChatWindowFactory(CZTWebChatWindowFactory* factory) { g_factory = factory; }
CZTWebChatWindowFactory* GetWebChatWindowFactory() { return g_factory; }

CZTChatListUI::CZTChatListUI(HWND mainWnd, CPaintManagerUI* manager, CZTChatRecord* chatRecord, CZTClient* agent,
                             CZTChatListUICallback* callback, CZTIMWebRequester* imRequester)
    : m_hMainWnd(mainWnd),
      m_pManager(manager),
      m_pCallback(callback),
      m_pChatRecord(chatRecord),
      m_pIMRequester(imRequester),
      m_pAgent(agent) {
  m_chatLimit = kDefaultChatLimit;
  m_chatMode = 2;
  m_unreadCount = 0;
  m_agentImUser = L"kf_" + AgentAccount();
}

CZTChatListUI::~CZTChatListUI() {
  // The windows outlive the list when the main window goes first; they only forget it.
  for (ZTChatWindowEntry* entry : m_chatWindows) {
    if (CZTWebChatWindow* window = WindowOf(entry)) window->DetachOwner();
    delete entry;
  }
  m_chatWindows.clear();
  if (m_pLeaveMessageDlg && IsWindow(m_pLeaveMessageDlg->GetHWND())) DestroyWindow(m_pLeaveMessageDlg->GetHWND());
  delete m_pLeaveMessageDlg;
  m_pLeaveMessageDlg = nullptr;
  if (m_pQueueNotify && IsWindow(m_pQueueNotify->GetHWND())) DestroyWindow(m_pQueueNotify->GetHWND());
  delete m_pQueueNotify;
  m_pQueueNotify = nullptr;
}

std::wstring CZTChatListUI::AgentAccount() const {
  if (!m_pAgent) return std::wstring();
  return m_pAgent->GetAccount().empty() ? m_pAgent->login_name : m_pAgent->GetAccount();
}

bool CZTChatListUI::HasWebChatRight() const { return m_pAgent && m_pAgent->m_rights.ask; }
bool CZTChatListUI::HasTicketRight() const { return m_pAgent && m_pAgent->m_rights.ticket; }
bool CZTChatListUI::HasDispatchRight() const { return m_pAgent && (m_pAgent->m_rights.visit || m_pAgent->m_rights.remote); }
bool CZTChatListUI::IsMerged() const { return CZTConfig::GetInstance().IsMergeChatDlg(); }

void CZTChatListUI::Init() {
  m_pCurList = Find<CListUI>(L"chat_cur_list", L"List");
  m_pOldList = Find<CListUI>(L"chat_old_list", L"List");
  m_pMessageList = Find<CListUI>(L"_message_list", L"List");
  auto* recordHost = Find<CContainerUI>(L"hor_record", L"Container");
  if (!HasWebChatRight()) return;
  if (recordHost && g_factory) {
    m_pRecordUI = g_factory->NewRecordView(recordHost, m_hMainWnd, m_pManager);
    if (m_pRecordUI) m_pRecordUI->Show(false);
  }
  if (!m_pCurList || !m_pOldList || !m_pMessageList) {
    WriteLog(L"session list: the layout lacks chat_cur_list, chat_old_list or _message_list", L"ui");
    return;
  }
  m_pMessageList->SetVisible(false);
  m_oldSessions.clear();
  if (!m_pChatRecord) return;
  std::vector<ZTChatRecordRow> rows;
  std::wstring error;
  if (!m_pChatRecord->QueryWebVisitors(AgentAccount(), rows, error)) {
    WriteLog(L"session list: the earlier visitors cannot be read: " + error, L"ui");
    return;
  }
  for (const ZTChatRecordRow& row : rows) {
    ZTChatSessionItem item;
    item.user = row.clientId;
    if (item.user.rfind(L"u3_", 0) == 0) item.kind = L"wx";
    item.displayName = row.nickName;
    AddToOldList(item);
  }
  const std::wstring courier = GetModuleFolder() + L"ZTOSS\\cloudcourier.exe";
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", courier.c_str(), nullptr, nullptr, SW_HIDE));
  if (result <= 32) {
    WriteLog(L"Start ZTOSS Fail:" + std::to_wstring(result) + L", " + std::to_wstring(GetLastError()));
  }
}

void CZTChatListUI::SetIMOnline(bool online) {
  if (online) {
    RequestInitData();
  } else {
    m_bInitDataLoaded = false;
  }
}

// ---- rows ----

CListContainerElementUI* CZTChatListUI::NewRow(const std::wstring& text, const std::wstring& tooltip,
                                               DWORD color) const {
  auto* row = new CListContainerElementUI;
  row->SetFixedHeight(kRowHeight);
  auto* label = new CLabelUI;
  label->SetShowHtml(true);
  label->SetTextColor(color);
  label->SetAttribute(L"endellipsis", L"true");
  label->SetTextPadding(RECT{15, 0, 10, 0});
  label->SetText(text.c_str());
  label->SetToolTip(tooltip.c_str());
  row->Add(label);
  return row;
}

void CZTChatListUI::FitCurList() {
  if (!m_pCurList) return;
  CControlUI* host = FindControl(L"hor_cur");
  if (!host) host = m_pCurList->GetParent();
  if (!host) return;
  const int rows = m_pCurList->GetCount();
  host->SetFixedHeight(rows == 0 ? kEmptyCurListHeight : kListRowPitch * rows + kCurListExtra);
}

void CZTChatListUI::AddToCurList(const ZTChatSessionItem& item, const std::wstring& name, const std::wstring& kind) {
  if (!m_pCurList) return;
  const std::wstring shown = WithoutMarkup(name);
  CListContainerElementUI* row =
      kind == L"wx" ? NewRow(L"<i weixin_main.png> " + shown, name, kCurrentColour)
                    : NewRow(L"<i msg1.png> " + shown + L"(" + WithoutMarkup(item.user) + L")", name + L"(" + item.user + L")",
                             kCurrentColour);
  m_pCurList->Add(row);
  CControlUI* host = FindControl(L"hor_cur");
  if (host) host->SetFixedHeight(kListRowPitch * m_pCurList->GetCount() + kCurListExtra);
}

void CZTChatListUI::AddToOldList(const ZTChatSessionItem& item) {
  const int known = IndexOf(m_oldSessions, item.user);
  if (known >= 0) {
    if (m_pOldList) m_pOldList->SelectItem(known, false);
    return;
  }
  m_oldSessions.push_back(item);
  if (!m_pOldList) return;
  const std::wstring shown = WithoutMarkup(item.displayName);
  CListContainerElementUI* row =
      item.kind == L"web"
          ? NewRow(L"<i msg2.png> " + shown + L"(" + WithoutMarkup(item.user) + L")",
                   item.displayName + L"(" + item.user + L")", kEarlierColour)
          : NewRow(L"<i weixin_main2.png> " + shown, item.displayName, kEarlierColour);
  m_pOldList->Add(row);
}

int CZTChatListUI::IndexOf(const std::vector<ZTChatSessionItem>& list, const std::wstring& user) const {
  for (size_t i = 0; i < list.size(); ++i) {
    if (IsSameVisitor(list[i].user, user)) return static_cast<int>(i);
  }
  return -1;
}

ZTChatSessionItem* CZTChatListUI::Lookup(std::vector<ZTChatSessionItem>& list, const std::wstring& user) {
  for (auto& item : list) {
    if (IsSameVisitor(item.user, user)) return &item;
  }
  return nullptr;
}

void CZTChatListUI::Erase(std::vector<ZTChatSessionItem>& list, const std::wstring& user) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (IsSameVisitor(it->user, user)) {
      list.erase(it);
      return;
    }
  }
}

void CZTChatListUI::RemoveCurRow(const std::wstring& user) {
  const int at = IndexOf(m_curSessions, user);
  if (at < 0) return;
  if (m_pCurList && at < m_pCurList->GetCount()) m_pCurList->RemoveAt(at);
  m_curSessions.erase(m_curSessions.begin() + at);
  FitCurList();
}

void CZTChatListUI::UpdateCounters() {
  const bool ticket = HasTicketRight();
  CControlUI* small = FindControl(ticket ? L"message_count3" : L"message_count");
  CControlUI* large = FindControl(ticket ? L"message_count4" : L"message_count2");
  CControlUI* online = FindControl(L"chat_count_online");
  if (!small || !large || !online) return;
  const int total = static_cast<int>(m_leftMessages.size()) + m_unreadCount;
  if (total < 1) {
    small->SetVisible(false);
    large->SetVisible(false);
  } else {
    const std::wstring text = std::to_wstring(total);
    small->SetText(text.c_str());
    large->SetText(text.c_str());
    small->SetVisible(total < 10);
    large->SetVisible(total >= 10);
  }
  online->SetText(std::to_wstring(m_unreadCount).c_str());
  online->SetVisible(m_unreadCount >= 1);
}

// ---- notifications ----

void CZTChatListUI::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName().GetData()) : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"chat_refresh" && m_pMessageList) {
      m_pMessageList->RemoveAll();
      m_leftMessages.clear();
      UpdateLeftMessageCount();
      if (m_pCallback) m_pCallback->RequestLeftMessages();
    } else if (name == L"chat_operation") {
      OnLeftMessageOperation(msg.pSender);
    } else if (name == L"chat_queue_title") {
      OnQueueTitleClick();
    } else if (name == L"chat_queue_switch") {
      ShowQueueList(-1);
      if (m_pQueueNotify) m_pQueueNotify->Close(1);
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && (msg.pSender == m_pOldList || msg.pSender == m_pCurList) &&
             msg.pSender) {
    const bool old = msg.pSender == m_pOldList;
    const std::vector<ZTChatSessionItem>& sessions = old ? m_oldSessions : m_curSessions;
    CListUI* list = old ? m_pOldList : m_pCurList;
    CListUI* other = old ? m_pCurList : m_pOldList;
    const int at = list->GetCurSel();
    if (other) other->SelectItem(-1, false, false);
    if (at >= 0 && at < static_cast<int>(sessions.size())) {
      const ZTChatSessionItem& session = sessions[static_cast<size_t>(at)];
      if (!session.user.empty() && m_pRecordUI) {
        if (!m_pRecordUI->IsShown()) m_pRecordUI->Show(true);
        m_pRecordUI->SetSource(m_pChatRecord, AgentAccount(), session.user, L"客服",
                               session.displayName.empty() ? session.user : session.displayName);
        m_pRecordUI->ShowLastPage();
      }
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE) {
    CControlUI* list = msg.pSender;
    while (list && list != m_pCurList && list->GetName() != L"chat_queue_list") list = list->GetParent();
    if (list && list == m_pCurList && m_pCallback) {
      const int at = m_pCurList->GetCurSel();
      if (at >= 0 && at < static_cast<int>(m_curSessions.size())) {
        ZTChatSessionItem& session = m_curSessions[static_cast<size_t>(at)];
        session.unread = 0;
        m_unreadCount = static_cast<int>(m_queue.size());
        const ZTChatSessionItem chosen = session;
        ActivateChat(chosen, chosen.displayName);
        UpdateCounters();
      }
    } else if (list && list->GetName() == L"chat_queue_list") {
      OnQueueRowActivate();
    }
  } else if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kRoomLeaveTimer && m_pCallback) {
    OnRoomLeaveTimer();
  }
  if (m_pRecordUI) m_pRecordUI->OnNotify(msg);
}

// ---- the web chat windows ----

ZTChatWindowEntry* CZTChatListUI::FindChatWindow(const std::wstring& user) const {
  if (user.empty()) return nullptr;
  for (ZTChatWindowEntry* entry : m_chatWindows) {
    if (IsSameVisitor(entry->user, user)) return entry;
  }
  return nullptr;
}

ZTChatWindowEntry* CZTChatListUI::FindChatWindowByHwnd(HWND window) const {
  for (ZTChatWindowEntry* entry : m_chatWindows) {
    CZTWebChatWindow* chat = WindowOf(entry);
    if (chat && chat->GetHWND() == window) return entry;
  }
  return nullptr;
}

void CZTChatListUI::RemoveEntry(ZTChatWindowEntry* entry) {
  auto it = std::find(m_chatWindows.begin(), m_chatWindows.end(), entry);
  if (it != m_chatWindows.end()) m_chatWindows.erase(it);
  delete entry;
}

bool CZTChatListUI::MakeWindow(ZTChatWindowEntry* entry, const std::wstring& initialText, const std::wstring& title) {
  CZTWebChatWindow* window =
      g_factory ? g_factory->NewChatWindow(m_pAgent, m_pChatRecord, initialText, entry, this) : nullptr;
  if (!window) {
    WriteLog(L"session list: no chat window can be opened for visitor " + entry->user, L"ui");
    return false;
  }
  if (!window->CreateChatWindow(title)) {
    WriteLog(L"session list: the chat window of visitor " + entry->user + L" could not be created", L"ui");
    delete window;
    return false;
  }
  entry->window = window;
  return true;
}

void CZTChatListUI::ShowWindowOf(CZTWebChatWindow* window, const std::wstring& title, const std::wstring& headPicture) {
  if (IsMerged()) {
    window->Show(false, false);
    window->AddToFrame(title, headPicture, true);
    return;
  }
  window->CenterWindow();
  window->Show(true, true);
}

void CZTChatListUI::OpenChat(const ZTIMQueueItem& msg) {
  if (msg.text.empty() && !msg.custom.empty()) {
    if (msg.time.empty()) OnIMControlMessage(msg);
    return;
  }
  const std::wstring user = W(msg.user);
  const std::wstring sender = W(msg.nick);
  const std::wstring room = W(msg.roomName);
  std::wstring stamp = W(msg.time);
  const std::wstring body = W(msg.text);
  const std::wstring kind = W(msg.kind);
  if (user.empty()) {
    WriteLog(L"session list: an IM message without a visitor is dropped", L"ui");
    return;
  }
  if (stamp.empty() && IsSameVisitor(sender, m_agentImUser)) return;
  if (ZTChatSessionItem* session = Lookup(m_curSessions, user)) {
    session->unread += msg.unread;
    if (session->time < stamp) stamp.clear();
  } else if (m_pCallback) {
    m_pCallback->JoinRoom(room, L"");
  }
  m_lastChatUser = user;
  const std::wstring head = kind == L"wx" ? L"weixin_head.png" : L"webbrowser_head.png";
  const std::wstring title = kind == L"wx" ? sender : sender + user;
  auto makePending = [&](ZTChatWindowEntry* entry) {
    if (!MakeWindow(entry, body, title)) return false;
    CZTWebChatWindow* window = WindowOf(entry);
    window->Show(false, false);
    if (IsMerged()) window->AddToFrame(title, head, false);
    return true;
  };
  if (ZTChatWindowEntry* entry = FindChatWindow(user)) {
    if (CZTWebChatWindow* window = WindowOf(entry)) {
      if (!window->IsVisible()) {
        m_unreadCount += msg.unread;
        window->ShowVisitorMessage(sender, body);
      }
      window->OnVisitorMessage(sender, body, stamp);
    } else if (makePending(entry)) {
      window = WindowOf(entry);
      window->OnVisitorMessage(sender, body, stamp);
      window->ShowVisitorMessage(sender, body);
      m_unreadCount += msg.unread;
    }
    if (m_unreadCount > 0) SetNoUnread(false);
    UpdateCounters();
    return;
  }
  auto entry = std::make_unique<ZTChatWindowEntry>();
  entry->user = user;
  entry->displayName = sender;
  entry->kind = kind;
  entry->roomName = room;
  if (!makePending(entry.get())) return;
  CZTWebChatWindow* window = WindowOf(entry.get());
  m_chatWindows.push_back(entry.release());
  window->OnVisitorMessage(sender, body, stamp);
  SetNoUnread(false);
  m_unreadCount += msg.unread;
  UpdateCounters();
  window->ShowVisitorMessage(sender, body);
}

void CZTChatListUI::ActivateChat(const ZTChatSessionItem& item, const std::wstring& name) {
  const bool merged = IsMerged();
  if (ZTChatWindowEntry* entry = FindChatWindow(item.user)) {
    if (CZTWebChatWindow* window = WindowOf(entry)) {
      if (merged) {
        window->ShowChat();
      } else {
        SetForegroundWindow(window->GetHWND());
        window->CenterWindow();
        window->Show(true, true);
      }
      window->StartTimer256();
    } else if (MakeWindow(entry, L"", L"")) {
      window = WindowOf(entry);
      if (merged) {
        const bool wx = entry->kind == L"wx";
        window->Show(false, false);
        window->AddToFrame(wx ? name : name + item.user, wx ? L"weixin_chat.png" : L"webbrowser_head.png", true);
      } else {
        window->CenterWindow();
        window->Show(true, true);
      }
    }
  }
  for (ZTChatWindowEntry* other : m_chatWindows) {
    CZTWebChatWindow* window = WindowOf(other);
    if (!window || window->IsVisible()) continue;
    if (merged) {
      window->ShowChat();
    } else {
      SetForegroundWindow(window->GetHWND());
      window->Show(true, true);
    }
    window->StartTimer256();
  }
  if (m_unreadCount <= 0) SetNoUnread(true);
}

void CZTChatListUI::ShowLastChat() {
  for (ZTChatWindowEntry* entry : m_chatWindows) {
    CZTWebChatWindow* window = WindowOf(entry);
    if (!window || IsSameVisitor(entry->user, m_lastChatUser) || window->IsVisible()) continue;
    window->ShowFromNotice();
  }
  if (CZTWebChatWindow* last = WindowOf(FindChatWindow(m_lastChatUser))) last->ShowFromNotice();
  if (ZTChatSessionItem* session = Lookup(m_curSessions, m_lastChatUser)) session->unread = 0;
  m_unreadCount = static_cast<int>(m_queue.size());
  UpdateCounters();
  SetNoUnread(m_unreadCount == 0);
}

void CZTChatListUI::AcceptSession(const ZTChatSessionItem& accepted, const std::vector<ZTIMQueueItem>& earlierLines) {
  if (IndexOf(m_queue, accepted.user) >= 0) {
    Erase(m_queue, accepted.user);
    UpdateQueueTip();
    ShowQueueList(0);
  }
  if (IndexOf(m_curSessions, accepted.user) < 0) {
    ZTChatSessionItem item = accepted;
    item.unread = 0;
    m_curSessions.push_back(item);
    AddToCurList(item, item.displayName, item.kind);
    ZTChatWindowEntry* entry = FindChatWindow(item.user);
    if (!entry) {
      entry = new ZTChatWindowEntry;
      m_chatWindows.push_back(entry);
    }
    entry->user = item.user;
    entry->roomName = item.roomName;
    entry->displayName = item.displayName;
    entry->kind = item.kind;
    entry->time = item.time;
    entry->customerInfo = item.customerInfo;
    m_unreadCount = static_cast<int>(m_queue.size());
    ActivateChat(item, item.displayName);
    if (m_pCallback) m_pCallback->JoinRoom(item.roomName, item.time);
    // ActivateChat may have dropped nothing, but look the entry up again all the same.
    if (CZTWebChatWindow* window = WindowOf(FindChatWindow(item.user))) {
      window->SetIMRequester(m_pIMRequester);
      window->SetEarlierLines(earlierLines);
    }
  }
  UpdateCounters();
  SetNoUnread(m_unreadCount == 0);
}

void CZTChatListUI::OpenChatWith(const std::wstring& user, const std::wstring& name) {
  const bool web = user.size() < 8;
  const std::wstring head = web ? L"webbrowser_head.png" : L"weixin_head.png";
  const std::wstring title = web ? name + user : name;
  if (ZTChatWindowEntry* entry = FindChatWindow(user)) {
    if (!WindowOf(entry)) {
      if (!MakeWindow(entry, L"", title)) return;
      if (HasTicketRight() && m_pCallback) {
        HWND handle = WindowOf(entry)->GetHWND();
        if (entry->ticketId.empty()) {
          m_pCallback->CreateTicket(entry->user, handle);
        } else {
          m_pCallback->LoadUnclosedTicket(entry->user, entry->ticketId, handle);
        }
      }
    }
    ShowWindowOf(WindowOf(entry), title, head);
    return;
  }
  auto entry = std::make_unique<ZTChatWindowEntry>();
  entry->user = user;
  entry->displayName = name;
  if (!MakeWindow(entry.get(), L"", title)) return;
  ZTChatWindowEntry* kept = entry.release();
  m_chatWindows.push_back(kept);
  if (HasTicketRight() && m_pCallback) m_pCallback->CreateTicket(kept->user, WindowOf(kept)->GetHWND());
  ShowWindowOf(WindowOf(kept), title, head);
}

void CZTChatListUI::ShowWebChatRecord(const std::map<std::wstring, std::wstring>& record) {
  const auto id = record.find(L"webchat_id");
  if (id == record.end()) return;
  if (CZTWebChatWindow* window = WindowOf(FindChatWindow(id->second))) window->ShowHistoryRecord(record);
}

void CZTChatListUI::OnPictureReady(const std::wstring& user, const std::wstring& file, const std::wstring& key) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindow(user))) window->OnPictureReady(file, key);
}

void CZTChatListUI::OnVisitorInfo(const ZTTextQuad& info) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindow(info.first))) {
    window->SetVisitorFields(info.second, info.third, info.fourth);
  }
}

std::wstring CZTChatListUI::TicketTitle(const ZTChatWindowEntry& entry) const {
  return L"#" + entry.ticketId + L" " + (entry.kind == L"wx" ? entry.displayName : entry.displayName + entry.user);
}

void CZTChatListUI::UpdateChatTitle(const ZTWebRows& rows, HWND handle) {
  ZTChatWindowEntry* entry = FindChatWindowByHwnd(handle);
  CZTWebChatWindow* window = WindowOf(entry);
  if (!window) return;
  if (!rows.empty()) {
    entry->ticketId = rows[0];
    if (IsMerged()) window->SetFrameTitle(TicketTitle(*entry));
  }
  window->OnTicketCreated(rows);
}

void CZTChatListUI::UpdateTicketInfo(const ZTWebRows& rows, HWND handle) {
  if (rows.size() < 2) return;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 64;
  Json::Value root;
  std::string errors;
  const std::string text = WideToUtf8(rows[1]);
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return;
  ZTChatWindowEntry* entry = FindChatWindowByHwnd(handle);
  CZTWebChatWindow* window = WindowOf(entry);
  if (!window) return;
  const Json::Value& info = root["ticketInfo"];
  const Json::Value& status = info.isObject() ? info["ticketStatus"] : Json::Value();
  const std::string state = status.isString() ? status.asString() : status.isIntegral() ? status.asString() : "";
  if (state == "5") {
    if (m_pCallback) m_pCallback->CreateTicket(entry->user, window->GetHWND());
    return;
  }
  if (IsMerged()) window->SetFrameTitle(TicketTitle(*entry));
}

void CZTChatListUI::OnPageToken(ZTPageTokenRequest* request, const std::wstring& token) {
  std::unique_ptr<ZTPageTokenRequest> owned(request);
  if (!request) return;
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(request->window))) {
    window->LoadSidePages(request->kind, token, request->url);
  }
}

void CZTChatListUI::OnCompanySearchResult(bool ok, const ZTWebRows& rows, HWND handle) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(handle))) window->OnCompanySearchResult(ok, rows);
}
void CZTChatListUI::OnAddCompanyResult(bool ok, const ZTWebRows& rows, HWND handle) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(handle))) window->OnAddCompanyResult(ok, rows);
}
void CZTChatListUI::OnBindingResult(bool ok, const std::wstring& value, HWND handle) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(handle))) window->OnBindingResult(ok, value);
}
void CZTChatListUI::OnCompanyInfoResult(bool ok, const ZTWebRows& rows, HWND handle) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(handle))) window->OnCompanyResult(ok, rows, handle);
}
void CZTChatListUI::OnServiceInfoResult(bool ok, const ZTWebRows& rows, HWND handle) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(handle))) window->OnServiceInfoResult(ok, rows, handle);
}
void CZTChatListUI::OnSaveContactResult(bool ok, const ZTWebRows& rows, HWND handle) {
  if (CZTWebChatWindow* window = WindowOf(FindChatWindowByHwnd(handle))) window->OnSaveContactResult(ok, rows);
}

void CZTChatListUI::OnChatWindowFinal(CZTWebChatWindow* window) {
  if (!window) return;
  ZTChatWindowEntry* entry = nullptr;
  for (ZTChatWindowEntry* candidate : m_chatWindows) {
    if (candidate->window == window) entry = candidate;
  }
  if (entry) {
    const std::wstring user = entry->user;
    entry->window = nullptr;
    RemoveEntry(entry);
    if (const ZTChatSessionItem* session = Lookup(m_curSessions, user)) {
      AddToOldList(*session);
      RemoveCurRow(user);
    }
  }
  delete window;
}

void CZTChatListUI::CloseChat(const std::wstring& user) {
  if (ZTChatWindowEntry* entry = FindChatWindow(user)) {
    if (CZTWebChatWindow* window = WindowOf(entry)) {
      // Detached first: its final message must not come back to an entry that is gone.
      window->DetachOwner();
      entry->window = nullptr;
      window->Close(1);
    }
    RemoveEntry(entry);
  }
  if (const ZTChatSessionItem* session = Lookup(m_curSessions, user)) {
    AddToOldList(*session);
    RemoveCurRow(user);
  }
}

void CZTChatListUI::EndChatService(const std::wstring& roomName) {
  for (const ZTChatSessionItem& session : m_curSessions) {
    if (session.roomName == roomName) {
      EndService(session);
      break;
    }
  }
  if (!m_pCallback) return;
  m_pCallback->EndRoomService(roomName, true);
  m_pendingRoomLeaves.push_back({GetTickCount(), roomName});
  if (m_pManager && m_pCurList) m_pManager->SetTimer(m_pCurList, kRoomLeaveTimer, kRoomLeavePeriodMs);
}

void CZTChatListUI::OnRoomLeaveTimer() {
  const DWORD now = GetTickCount();
  for (auto it = m_pendingRoomLeaves.begin(); it != m_pendingRoomLeaves.end();) {
    if (it->tick + kRoomLeaveDelayMs < now) {
      m_pCallback->EndRoomService(it->roomName, false);
      it = m_pendingRoomLeaves.erase(it);
    } else {
      ++it;
    }
  }
  if (m_pendingRoomLeaves.empty() && m_pManager && m_pCurList) m_pManager->KillTimer(m_pCurList);
}

// ---- the owner interface of the windows ----

void CZTChatListUI::OnChatRead(const std::wstring& user) {
  if (ZTChatSessionItem* session = Lookup(m_curSessions, user)) {
    m_unreadCount -= session->unread;
    session->unread = 0;
  }
  UpdateCounters();
  if (m_unreadCount <= 0) SetNoUnread(true);
}

void CZTChatListUI::ReduceUnread(int count) {
  m_unreadCount -= count;
  UpdateCounters();
}

void CZTChatListUI::SaveVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) {
  if (m_pCallback) m_pCallback->SaveVisitorInfo(visitorId, info, infoType);
}
void CZTChatListUI::SaveContact(HWND window, const std::wstring& fields) {
  if (m_pCallback) m_pCallback->SaveContact(window, fields);
}
void CZTChatListUI::SearchContact(HWND window, const std::wstring& field, const std::wstring& text) {
  if (m_pCallback && !text.empty()) m_pCallback->SearchContact(window, field, text);
}
void CZTChatListUI::QueryContacts(CZTUserListUIDateChange* watcher, const std::vector<std::wstring>& keys, int flag,
                                  int kind) {
  if (m_pCallback && watcher) m_pCallback->QueryContacts(watcher, keys, flag, kind);
}
void CZTChatListUI::NotifyContactChange(CZTUserListUIDateChange* watcher, const std::wstring& crmKey,
                                        const std::wstring& crmContactId, const std::wstring& name,
                                        const std::wstring& mobile) {
  if (m_pCallback && watcher) m_pCallback->NotifyContactChange(watcher, crmKey, crmContactId, name, mobile);
}
void CZTChatListUI::RemoveContactWatcher(CZTUserListUIDateChange* watcher) {
  if (m_pCallback && watcher) m_pCallback->RemoveContactWatcher(watcher);
}
void CZTChatListUI::RequestPageToken(int kind, HWND window, const std::wstring& url) {
  if (!m_pCallback) return;
  auto* request = new ZTPageTokenRequest;
  request->window = window;
  request->kind = kind;
  request->url = url;
  m_pCallback->RequestPageToken(request);
}
void CZTChatListUI::SearchCompanyName(HWND window, const std::wstring& name) {
  if (m_pCallback) m_pCallback->SearchCompanyName(window, name);
}
void CZTChatListUI::AddUserCompanyName(HWND window, const std::wstring& user, const std::wstring& company) {
  if (m_pCallback) m_pCallback->AddUserCompanyName(window, user, company);
}
void CZTChatListUI::BindingUser(HWND window, const std::wstring& user, const std::wstring& companyId) {
  if (m_pCallback) m_pCallback->BindingUser(window, user, companyId);
}
void CZTChatListUI::ShowTimeInfo(HWND window, const std::wstring& companyId) {
  if (m_pCallback) m_pCallback->ShowTimeInfo(window, companyId);
}
void CZTChatListUI::CreateTicket(const std::wstring& user, HWND window) {
  if (m_pCallback) m_pCallback->CreateTicket(user, window);
}
void CZTChatListUI::SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring& custom) {
  if (m_pCallback) m_pCallback->SendChatMessage(user, body, custom);
}
void CZTChatListUI::SendRoomMessage(const std::wstring& roomName, const std::wstring& text) {
  if (m_pCallback) m_pCallback->SendRoomMessage(roomName, text);
}

// ---- CZTChatListRest's hooks ----

void CZTChatListUI::PostTask(ZTWebCallbackBase* task) {
  if (m_pCallback) {
    m_pCallback->PostTask(task);
  } else {
    delete task;
  }
}

void CZTChatListUI::JoinRoom(const std::wstring& roomName, const std::wstring& since) {
  if (m_pCallback) m_pCallback->JoinRoom(roomName, since);
}

void CZTChatListUI::SetNoUnread(bool none) {
  if (m_pCallback) m_pCallback->SetNoUnread(none);
}

void CZTChatListUI::ActivateMainWindow() {
  if (m_pCallback) m_pCallback->ActivateMainWindow();
}

void CZTChatListUI::ShowMessageBox(const std::wstring& text, bool ownedByMainWindow) {
  CreateMessageBox(text, ownedByMainWindow ? m_hMainWnd : nullptr, L"message_box.xml", 0);
}

void CZTChatListUI::ClearChat(ZTChatWindowEntry& entry) {
  if (CZTWebChatWindow* window = WindowOf(&entry)) window->ClearChat();
}
