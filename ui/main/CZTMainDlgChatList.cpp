// The main window's visitor session list: made with the window's controls, fed with the IM
// client's chat and room records, and served by the window's requests and IM link.
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "im/CZTIMClient.h"
#include "session/CZTClient.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/main/CZTMainDlg.h"

using namespace DuiLib;

// Connects the visitor session list to the main window: calls from the list go out as web API, IM
// or contact lookup requests, and the replies come back through the window's On... methods. A web
// API request made for a chat window carries a context number from ChatRequestContext, and
// TakeChatRequester turns the number in the reply back into the window. Mobile searches in CRM
// mode go to the contacts controller instead and return through a ContactLookup. InitChatList
// builds the host before the list that calls it, and FreeChatList deletes them in reverse.
class CZTMainDlg::ChatListHost : public CZTChatListUICallback {
 public:
  explicit ChatListHost(CZTMainDlg& window) : m_window(window) {}
  ~ChatListHost() override {
    // The contacts controller was given plain pointers to these lookups, so they are cancelled
    // before m_lookups frees them.
    if (!m_window.m_userList) return;
    for (auto& [window, lookup] : m_lookups) m_window.m_userList->CancelLookups(lookup.get());
  }

  void SetNoUnread(bool none) override {
    if (m_window.m_owner) m_window.m_owner->FlashTray(none);
  }
  void SetLeftMessageCount(int count) override {
    // The ticket right decides which pair of counter controls gets the number: message_count3 and
    // message_count4 with it, message_count and message_count2 without.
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
  // Ignoring uses the same request as replying, with an empty text and 2 in place of 0 as the last
  // argument, so its result also arrives in OnReMsgByEmail.
  void IgnoreLeftMessage(int, const std::wstring& messageId) override { m_window.ReMsgByEmail(messageId, L"", 2); }
  void DispatchFromMessage(const std::wstring&, const std::wstring&) override { m_window.DispatchLeftMessage(); }
  void SaveVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) override {
    m_window.SetVisitorInfo(visitorId, info, infoType);
  }
  void CreateKnowledge(const std::wstring& question, const std::wstring& answer) override {
    m_window.CreateKnowledgeBase(question, answer);
  }
  // The requests of the web chat windows: each reply finds its window again by the context.
  // fields: base64 texts joined by ':' (visitor id, company id, name, mobile, fixed number,
  // remark, CRM contact id, CRM company id).
  void SaveContact(HWND window, const std::wstring& fields) override {
    CZTClient* profile = m_window.m_profile;
    if (!profile) return;
    std::vector<std::wstring> parts;
    SplitString(fields, L":", parts);
    Base64DecodeList(parts);
    // Guarantees that the indexes 0 to 7 below exist: a list of five texts gains three empty ones,
    // a list of ten loses its last two.
    parts.resize(kContactFields);
    const std::wstring& visitor = parts[0];
    const std::wstring& companyId = parts[1];
    const std::wstring& name = parts[2];
    const std::wstring& mobile = parts[3];
    const std::wstring& fixedNumber = parts[4];
    const std::wstring& remark = parts[5];
    const std::wstring& crmContactId = parts[6];
    const std::wstring& crmCompanyId = parts[7];
    const int context = m_window.ChatRequestContext(window);
    if (!profile->IsCrmMode()) {
      m_window.SaveContacter(context, name, mobile, fixedNumber, remark, companyId, visitor);
      return;
    }
    // The phone numbers of a CRM contact go to the customer's CRM alone.
    if (m_window.m_userList) m_window.m_userList->SaveCrmContact(nullptr, crmCompanyId, crmContactId, name, mobile);
    // In CRM mode the CRM contact id takes the place of the name and both numbers stay empty. The
    // chat window hears only of this web API save, through OnSaveContacter; the CRM save above has
    // a null requester.
    m_window.SaveContacter(context, crmContactId, L"", L"", remark, companyId, visitor);
  }
  void SearchContact(HWND window, const std::wstring& field, const std::wstring& text) override {
    CZTClient* profile = m_window.m_profile;
    if (!profile) return;
    // Only a mobile search in CRM mode goes to the contacts controller. It takes no context
    // number, because the lookup object itself remembers the window.
    if (profile->IsCrmMode() && EqualNoCase(field, L"MobilePhone")) {
      if (!m_window.m_userList) return;
      ContactLookup& lookup = LookupOf(window);
      // A window reuses one lookup, so its earlier search is cancelled before the number changes;
      // otherwise a late answer to the old search would be compared with the new number.
      m_window.m_userList->CancelLookups(&lookup);
      lookup.mobile = text;
      // The last argument, 1, is the tag that OnCompanyFound checks before it accepts a company.
      m_window.m_userList->LookupCompanies(&lookup, {text}, 3, 1);
      return;
    }
    // The window asks for its own visitor, always with CRM mode "0".
    const ZTChatWindowEntry* entry = m_window.m_chatList ? m_window.m_chatList->FindChatWindowByHwnd(window) : nullptr;
    // A window the list doesn't know still searches, with an empty visitor id.
    m_window.SearchContacter(entry ? entry->user : std::wstring(), field, text, L"0",
                             m_window.ChatRequestContext(window));
  }
  void CreateTicket(const std::wstring& user, HWND window) override {
    m_window.TicketCreate(L"webchat", user, m_window.ChatRequestContext(window));
  }
  void LoadUnclosedTicket(const std::wstring& user, const std::wstring& ticketId, HWND window) override {
    // The request builder sends nothing for it: no reply follows.
    m_window.TicketLoadInfoUnclosed(user, ticketId, 0);
    (void)window;
  }
  void RequestPageToken(ZTPageTokenRequest* request) override {
    if (!request) return;
    const int context = m_window.ChatRequestContext(request->window);
    // From here the map owns the request. It leaves the map in OnChatPageToken when the token
    // arrives, or is deleted by FreeChatList if the list goes first.
    m_window.m_chatTokenRequests[context] = request;
    m_window.GetRand(kChatPageToken, context);
  }
  void SearchCompanyName(HWND window, const std::wstring& name) override {
    CZTClient* profile = m_window.m_profile;
    if (!profile) return;
    m_window.CZTInteractToWebByMainDlg::SearchCompanyName(profile->company_id, name, profile->login_name,
                                                          profile->IsCrmMode(), m_window.ChatRequestContext(window));
  }
  // The window names the visitor, not a private flag: the company is shared.
  void AddUserCompanyName(HWND window, const std::wstring&, const std::wstring& company) override {
    CZTClient* profile = m_window.m_profile;
    if (!profile) return;
    m_window.CZTInteractToWebByMainDlg::AddUserCompanyName(profile->company_id, company, false,
                                                           profile->login_name, profile->IsCrmMode(),
                                                           m_window.ChatRequestContext(window));
  }
  void BindingUser(HWND window, const std::wstring& user, const std::wstring& companyId) override {
    CZTClient* profile = m_window.m_profile;
    if (!profile) return;
    m_window.CZTInteractToWebByMainDlg::BindingUser(profile->company_id, companyId, user,
                                                    m_window.ChatRequestContext(window));
  }
  void ShowTimeInfo(HWND window, const std::wstring& companyId) override {
    CZTClient* profile = m_window.m_profile;
    // Checked before a context is drawn, so that no window entry is left waiting for a reply to a
    // request that was never sent.
    if (!profile || companyId.empty()) return;
    m_window.CZTInteractToWebByMainDlg::ShowTimeInfo(profile->login_name, companyId, m_window.ChatRequestContext(window));
  }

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
    // SW_SHOW alone would leave a minimised window minimised, so it is restored first.
    if (IsIconic(handle)) ::ShowWindow(handle, SW_RESTORE);
    ::ShowWindow(handle, SW_SHOW);
    SetForegroundWindow(handle);
    m_window.ShowPage(kPageAsk);
  }
  // The CRM key of a web visitor's contact is the CRM company id its company is known by.
  void QueryContacts(CZTUserListUIDateChange* watcher, const std::vector<std::wstring>& keys, int flag,
                     int kind) override {
    // The flag selects the lookup kind, 1 for CRM company ids and any other value for vendor ids,
    // while the parameter called kind is passed on as the tag.
    m_window.LookupCompanies(watcher, keys, flag == 1 ? kLookupCrmCompanyIds : kLookupCompanyIds, kind);
  }
  void NotifyContactChange(CZTUserListUIDateChange* watcher, const std::wstring& crmKey,
                           const std::wstring& crmContactId, const std::wstring& name,
                           const std::wstring& mobile) override {
    if (crmKey.empty()) return;
    m_window.SaveCrmContact(watcher, crmKey, crmContactId, name, mobile);
  }
  void RemoveContactWatcher(CZTUserListUIDateChange* watcher) override { m_window.CancelLookups(watcher); }

 private:
  // The lookup kinds of the contact list: vendor company ids, CRM company ids.
  static constexpr int kLookupCompanyIds = 0;
  static constexpr int kLookupCrmCompanyIds = 1;

  static void Unserved(const wchar_t* what) {
    WriteLog(std::wstring(L"session list: a ") + what + L" request of a web chat window is not served in this build",
             L"ui");
  }

  // Must cover the highest index SaveContact reads, 7, so it has to grow with any field added
  // there.
  static constexpr size_t kContactFields = 8;

  // A web chat window's contact search by mobile in CRM mode, at the contacts controller: the
  // company found goes to the window as a contact search reply for its contact of that mobile.
  struct ContactLookup : CZTUserListUIDateChange {
    ContactLookup(ChatListHost& host, HWND window) : host(host), window(window) {}
    void OnCompanyFound(CZTGroup* company, int tag) override {
      if (company && tag == 1) host.OnContactFound(window, mobile, *company);
    }
    // SaveContact passes a null requester rather than a lookup, so there is nothing to do here.
    void OnContactSaved(const std::wstring&) override {}
    ChatListHost& host;
    HWND window;
    std::wstring mobile;
  };

  // Returns the same object for a window each time, creating it on first use. CancelLookups finds
  // earlier searches by this address, so the object must not be replaced while one is running.
  ContactLookup& LookupOf(HWND window) {
    std::unique_ptr<ContactLookup>& lookup = m_lookups[window];
    if (!lookup) lookup = std::make_unique<ContactLookup>(*this, window);
    return *lookup;
  }

  // Items as the contact search replies (base64 each): contact (the CRM contact id), mobile,
  // remark, company id, CRM company id, company name, fixed number, e-mail.
  void OnContactFound(HWND window, const std::wstring& mobile, const CZTGroup& company) {
    if (!m_window.m_chatList) return;
    const ZTCustomerInfo* contact = nullptr;
    for (const ZTCustomerInfo* candidate : company.customers) {
      // The first customer whose phone is exactly the searched text wins. Spaces or a prefix make
      // a difference: 0123 does not match 012 3, and without a match the window gets no reply.
      if (candidate && candidate->phone == mobile) {
        contact = candidate;
        break;
      }
    }
    if (!contact) return;
    // The order is the contract with the receiver. The two empty texts hold the places of the
    // fixed number and e-mail, so the row keeps its eight positions.
    const std::wstring items[] = {contact->crmContactId, contact->phone,          contact->computerName,
                                  company.groupId,       company.customCompanyId, company.groupName,
                                  L"",                   L""};
    std::vector<std::wstring> rows;
    for (const std::wstring& item : items) rows.push_back(WStrToBase64(item));
    m_window.m_chatList->OnCompanyInfoResult(true, rows, window);
  }

  CZTMainDlg& m_window;
  // One requester per window that searched, until the session list goes.
  std::map<HWND, std::unique_ptr<ContactLookup>> m_lookups;
};

void CZTMainDlg::InitChatList() {
  if (!m_profile) return;
  // Makes a repeated call start afresh: the old list, its host and its open requests go before new
  // ones are made.
  FreeChatList();
  m_chatListHost = new ChatListHost(*this);
  m_chatList = new CZTChatListUI(m_hWnd, &m_PaintManager, m_chatRecord, m_profile, m_chatListHost, &m_imRequester);
  m_chatList->CZTChatListRest::Init(&m_imRequester, IMRestBase(), m_profile->company_id, m_profile->client_id);
  m_chatList->Init();
}

// Registers the window under a new number for each call, so two open requests of one window stay
// apart. Numbers start at 1 because OnBindingUser reads 0 as a binding that belongs to no chat
// window. Call it only when a request really follows, as the entry stays until a reply or
// FreeChatList removes it.
int CZTMainDlg::ChatRequestContext(HWND window) {
  // Contexts count up from 1 and wrap past the largest before 0.
  if (++m_nextChatContext <= 0) m_nextChatContext = 1;
  m_chatRequesters[m_nextChatContext] = window;
  return m_nextChatContext;
}

// Works once per context: the entry is erased as it is read, so a second reply with the same
// number gets null, as does an unknown one.
HWND CZTMainDlg::TakeChatRequester(int context) {
  auto found = m_chatRequesters.find(context);
  if (found == m_chatRequesters.end()) return nullptr;
  HWND window = found->second;
  m_chatRequesters.erase(found);
  return window;
}

// Can be called with nothing built. The list goes before the host because it holds the host as its
// callback. The context counter is not reset, so a late reply meant for the old list doesn't pick
// up a window of the next one.
void CZTMainDlg::FreeChatList() {
  for (auto& [context, request] : m_chatTokenRequests) delete request;
  m_chatTokenRequests.clear();
  m_chatRequesters.clear();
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
  // The record's real type decides who the item stands for: a room message is listed under its
  // room name and is the only kind that sets room fields and time.
  if (const auto* room = dynamic_cast<const gloox::CZTIMRoomMessage*>(&record)) {
    item.user = room->roomName;
    item.roomName = room->roomName;
    item.roomJid = room->roomJid;
    item.time = room->stamp;
  } else if (const auto* chat = dynamic_cast<const gloox::CZTIMChatMessage*>(&record)) {
    // A chat message without a sender falls back to the user name.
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

void CZTMainDlg::OnBindingUser(const ZTWebResult& result) {
  if (result.context == 0) return;  // the dispatch window's binding
  HWND window = TakeChatRequester(result.context);
  // A failed binding is passed on too, with an empty text when the reply has no items.
  if (m_chatList && window) m_chatList->OnBindingResult(result.ok, result.items.empty() ? L"" : result.items[0], window);
}

void CZTMainDlg::OnSaveContacter(const ZTWebResult& result) {
  HWND window = TakeChatRequester(result.context);
  if (m_chatList && window) m_chatList->OnSaveContactResult(result.ok, result.items, window);
}

void CZTMainDlg::OnSearchContacter(const ZTWebResult& result) {
  // Taken before the reply is judged, so a failed or short reply also clears its entry.
  HWND window = TakeChatRequester(result.context);
  // A reply without a contact's fields names nobody.
  if (m_chatList && window && result.ok && result.items.size() > 6) {
    m_chatList->OnCompanyInfoResult(true, result.items, window);
  }
}

void CZTMainDlg::OnShowTimeInfo(const ZTWebResult& result) {
  HWND window = TakeChatRequester(result.context);
  if (m_chatList && window) m_chatList->OnServiceInfoResult(result.ok, result.items, window);
}

void CZTMainDlg::OnTicketCreate(const ZTWebResult& result) {
  HWND window = TakeChatRequester(result.context);
  if (m_chatList && window && result.ok) m_chatList->UpdateChatTitle(result.items, window);
}

void CZTMainDlg::OnChatPageToken(const std::wstring& tag, const std::wstring& token) {
  // The tag is the context in decimal, so "17" becomes 17. Text that is no number gives 0, which
  // is never handed out, and the reply is then dropped below.
  const int context = static_cast<int>(std::wcstol(tag.c_str(), nullptr, 10));
  // The window entry is only cleared here, since the token request carries its own window.
  TakeChatRequester(context);
  auto found = m_chatTokenRequests.find(context);
  if (found == m_chatTokenRequests.end()) return;
  ZTPageTokenRequest* request = found->second;
  // Erased before the request is deleted or handed on, so that FreeChatList cannot delete it a
  // second time.
  m_chatTokenRequests.erase(found);
  if (token.empty() || !m_chatList) {
    delete request;
    return;
  }
  // The request passes to the list here; nothing in this method or the map frees it afterwards.
  m_chatList->OnPageToken(request, token);
}
