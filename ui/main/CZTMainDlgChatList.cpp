// The main window's visitor session list: made with the window's controls, fed with the IM
// client's chat and room records, and served by the window's requests and IM link.
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "im/CZTIMClient.h"
#include "session/CZTClient.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/main/CZTMainDlg.h"

using namespace DuiLib;

class CZTMainDlg::ChatListHost : public CZTChatListUICallback {
 public:
  explicit ChatListHost(CZTMainDlg& window) : m_window(window) {}

  void SetNoUnread(bool none) override {
    if (m_window.m_owner) m_window.m_owner->FlashTray(none);
  }
  void SetLeftMessageCount(int count) override {
    const bool ticket = m_window.m_profile && m_window.m_profile->m_rights.ticket;
    ShowCounter(m_window.FindControl(ticket ? L"message_count3" : L"message_count"),
                m_window.FindControl(ticket ? L"message_count4" : L"message_count2"), count);
  }
  void RequestLeftMessages() override {
    if (m_window.m_profile) m_window.GetMessageInfo(m_window.m_profile->company_id);
  }
  void ReplyLeftMessage(const std::wstring& messageId, const std::wstring& reply) override {
    m_window.ReMsgByEmail(messageId, reply, 0);
  }
  void IgnoreLeftMessage(int, const std::wstring& messageId) override { m_window.ReMsgByEmail(messageId, L"", 2); }
  void DispatchFromMessage(const std::wstring&, const std::wstring&) override { m_window.DispatchLeftMessage(); }
  void SaveVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) override {
    m_window.SetVisitorInfo(visitorId, info, infoType);
  }
  void CreateKnowledge(const std::wstring& question, const std::wstring& answer) override {
    m_window.CreateKnowledgeBase(question, answer);
  }
  // The requests of the web chat windows' side panels, which this build does not open.
  void SaveContact(HWND, const std::wstring&) override { Unserved(L"contact save"); }
  void SearchContact(HWND, const std::wstring&, const std::wstring&) override { Unserved(L"contact search"); }
  void CreateTicket(const std::wstring&, HWND) override { Unserved(L"ticket"); }
  void LoadUnclosedTicket(const std::wstring&, const std::wstring&, HWND) override { Unserved(L"ticket"); }
  void RequestPageToken(ZTPageTokenRequest* request) override {
    delete request;
    Unserved(L"page token");
  }
  void SearchCompanyName(HWND, const std::wstring&) override { Unserved(L"company search"); }
  void AddUserCompanyName(HWND, const std::wstring&, const std::wstring&) override { Unserved(L"company"); }
  void BindingUser(HWND, const std::wstring&, const std::wstring&) override { Unserved(L"binding"); }
  void ShowTimeInfo(HWND, const std::wstring&) override { Unserved(L"service period"); }

  void SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring& custom) override {
    m_window.m_im->SendChatMessage(user, body, custom);
  }
  void SendRoomMessage(const std::wstring& roomName, const std::wstring& text) override {
    m_window.m_im->SendRoomMessage(roomName, text);
  }
  void EndRoomService(const std::wstring& roomName, bool notify) override {
    m_window.m_im->EndRoomService(roomName, notify);
  }
  void JoinRoom(const std::wstring& roomName, const std::wstring& since) override {
    m_window.m_im->JoinRoom(roomName, since);
  }
  void PostTask(ZTWebCallbackBase* task) override { m_window.PostTask(task); }
  void ActivateMainWindow() override {
    HWND handle = m_window.m_hWnd;
    if (!IsWindow(handle)) return;
    if (IsIconic(handle)) ::ShowWindow(handle, SW_RESTORE);
    ::ShowWindow(handle, SW_SHOW);
    SetForegroundWindow(handle);
    m_window.ShowPage(kPageAsk);
  }

 private:
  static void Unserved(const wchar_t* what) {
    WriteLog(std::wstring(L"session list: a ") + what + L" request of a web chat window is not served in this build",
             L"ui");
  }

  CZTMainDlg& m_window;
};

void CZTMainDlg::InitChatList() {
  if (!m_profile) return;
  FreeChatList();
  m_chatListHost = new ChatListHost(*this);
  m_chatList = new CZTChatListUI(m_hWnd, &m_PaintManager, m_chatRecord, m_profile, m_chatListHost, &m_imRequester);
  m_chatList->CZTChatListRest::Init(&m_imRequester, IMRestBase(), m_profile->company_id, m_profile->client_id);
  m_chatList->Init();
}

void CZTMainDlg::FreeChatList() {
  delete m_chatList;
  m_chatList = nullptr;
  delete m_chatListHost;
  m_chatListHost = nullptr;
}

ZTIMQueueItem CZTMainDlg::QueueItemOf(const gloox::CZTIMMessage& record) {
  ZTIMQueueItem item;
  item.nick = record.userName;
  item.text = record.body;
  item.custom = record.customContent;
  item.kind = record.clientKind.empty() ? std::string("web") : record.clientKind;
  if (const auto* room = dynamic_cast<const gloox::CZTIMRoomMessage*>(&record)) {
    item.user = room->roomName;
    item.roomName = room->roomName;
    item.roomJid = room->roomJid;
    item.time = room->stamp;
  } else if (const auto* chat = dynamic_cast<const gloox::CZTIMChatMessage*>(&record)) {
    item.user = chat->sender.empty() ? record.userName : chat->sender;
  } else {
    item.user = record.userName;
  }
  return item;
}

void CZTMainDlg::OnGetMessageInfo(const ZTWebResult& result) {
  if (m_chatList && result.ok) m_chatList->ShowLeftMessages(result.items);
}

void CZTMainDlg::OnReMsgByEmail(const ZTWebResult& result) {
  if (m_chatList) m_chatList->OnReplyResult(result.ok);
}
