/*
 * Runs the window in which an agent chats with one web visitor, and stands between its panels and
 * its owner. The conversation panel and the contact panel call into the window, which passes
 * texts, searches and changes on to m_owner; answers come back through the On methods and are
 * handed to the panel concerned. Either panel or the owner may be missing, so they are checked
 * before use. OnInitWindow builds the panels, OnClose sends the closing notice and drops the
 * transfers, and OnFinalMessage gives the window back to the owner or deletes it.
 */
#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"

#include <cmath>
#include <cstdio>
#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTServerClock.h"
#include "ui/chat/CZTChatRecordUI.h"
#include "ui/chat/CZTSupportChatFrame.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/CZTTransferUI.h"
#include "ui/webchat/window/CZTWebChatSender.h"
#include "transport/http_helpers.h"
#include "webapi/ZTWebCallbackBase.h"

#include <json/json.h>
#include "foundation/encoding_helpers.h"

using namespace DuiLib;

namespace {

// The side panel has two widths: this one for the visitor's information, the wide one for the
// record and the transfers.
constexpr int kInfoWidth = 200;
constexpr int kWideWidth = 300;
// The agent's online state in which CheckLeaveState refuses to chat.
constexpr DWORD kLeaveState = 3;

// The client information reply: {"from": base64, "clientIp", "browser", "system"}, all in the
// system code page. Anything else leaves the fields empty.
void ParseClientInfo(const std::string& reply, std::wstring& source, std::wstring& address, std::wstring& browser,
                     std::wstring& system) {
  if (reply.empty()) return;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The test for an object is needed because the lookups by key below are not allowed on an array
  // or a plain value.
  if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors) || !root.isObject()) return;
  // A missing key or a value of another type reads as an empty text, so one odd field does not
  // spoil the others.
  auto text = [&](const char* key) { return root[key].isString() ? root[key].asString() : std::string(); };
  // This field is decoded from base64 first and converted from the code page afterwards; the
  // decoded bytes are what is in the code page.
  source = AnsiToWide(Base64DecodeString(text("from")));
  address = AnsiToWide(text("clientIp"));
  browser = AnsiToWide(text("browser"));
  system = AnsiToWide(text("system"));
}

// A local SYSTEMTIME as a date value (days since 1899-12-30).
double TimeToDateValue(const SYSTEMTIME& time) {
  // The year is taken to begin in March, so January and February belong to the year before and a
  // leap day falls at the very end of its year.
  const long long y = static_cast<long long>(time.wYear) - (time.wMonth <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long m = time.wMonth;
  // For 2026-01-01 the shifted year is 2025 and the month index 10, which gives day 306 of that
  // year. Within its 400-year block that is day 9437.
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + time.wDay - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the count to start at 1970-01-01, and 25569 moves it on to 1899-12-30. For
  // 2026-01-01: 5 * 146097 + 9437 - 719468 + 25569 = 46023.
  const long long days = era * 146097 + doe - 719468 + 25569;
  // The time of day becomes the fraction of the value; noon is 43200000 of 86400000 milliseconds,
  // so 0.5.
  const double ms = ((time.wHour * 60.0 + time.wMinute) * 60.0 + time.wSecond) * 1000.0 + time.wMilliseconds;
  return static_cast<double>(days) + ms / 86400000.0;
}

double MessageTimeNow() {
  // The server's clock is preferred, so the times of the lines do not hang on how the agent's
  // computer is set; the local clock serves until the server's is known.
  if (ZTServerClock::IsKnown()) return ZTServerClock::Now(GetTickCount());
  return LocalDateValueNow();
}

// The contact fields as one text for the owner: each field in base64, joined by colons.
std::wstring JoinFields(std::initializer_list<const std::wstring*> fields) {
  std::wstring joined;
  for (const std::wstring* field : fields) {
    if (!joined.empty()) joined += L':';
    // The base64 alphabet has no colon, so a colon typed into a note cannot be taken for a
    // separator.
    joined += WStrToBase64(*field);
  }
  return joined;
}

}  // namespace

ZTWebStorageAccount ZTWebStorageAccount::Read() {
  // Read without writing defaults back: config.ini belongs to the settings object.
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  // The key is looked for first and the fallback returned from here, which keeps the settings
  // untouched when an entry is missing.
  auto read = [&ini](const wchar_t* key, const std::wstring& fallback) {
    return ini.HasKey(L"Storage", key) ? ini.GetString(L"Storage", key) : fallback;
  };
  ZTWebStorageAccount account;
  account.endpoint = read(L"Endpoint", L"oss.zanthe.com/");
  // The address base below is built from the endpoint, so the slash added here also ends the
  // default base.
  if (!account.endpoint.empty() && account.endpoint.back() != L'/') account.endpoint += L'/';
  std::wstring host = account.endpoint;
  // A scheme in front of the endpoint has to go, because the bucket name is put before the host to
  // form the default base. Without this the scheme would end up in the middle of the address.
  const size_t scheme = host.find(L"://");
  if (scheme != std::wstring::npos) host = host.substr(scheme + 3);
  account.urlBase = read(L"UrlBase", std::wstring(L"https://") + CZTSupportChatWithWebDlg::kBucket + L"." + host);
  account.keyId = read(L"KeyId", L"");
  // The secret is kept encrypted in the settings, so it needs its own getter; a missing entry
  // gives an empty text.
  account.keySecret = ini.HasKey(L"Storage", L"KeySecret") ? ini.GetEncryptedString(L"Storage", L"KeySecret") : L"";
  return account;
}

CZTSupportChatWithWebDlg::CZTSupportChatWithWebDlg(CZTClient* agent, CZTChatRecord* record,
                                                   const std::wstring& /*text*/, ZTChatWindowEntry* entry,
                                                   CZTSupportChatWithWebDlgCallBack* owner)
    : CZTWindowImplChildrenChat(false), m_agent(agent), m_record(record), m_entry(entry), m_owner(owner) {
  // The sender gets the login name and the company as they are at this moment. Without an agent
  // both are empty.
  m_sender = std::make_unique<CZTWebChatSender>(agent ? agent->login_name : L"", agent ? agent->company_id : L"");
  m_createdAt = LocalDateValueNow();
  m_autoLoginFormat = L"http://" + CZTConfig::GetInstance().GetWebHost() +
                      L"/vmt2016/ztapi/AutoLogin.php?UserName=%s&PassPhrase=%s&url=%s";
  m_ticketPath = L"/vmt2016/agent/ticketView.php?tId=";
  m_storage = ZTWebStorageAccount::Read();
}

CZTSupportChatWithWebDlg::~CZTSupportChatWithWebDlg() {
  // The contact list must not answer a window that is gone.
  if (m_owner) m_owner->RemoveContactWatcher(this);
  // The maps own their items. OnClose deletes them and empties the maps, so there is something
  // left here only when the window goes without passing through it. The panels are not deleted
  // here, since they belong to the containers they were added to.
  for (auto& [id, item] : m_uploads) delete item;
  for (auto& [id, item] : m_downloads) delete item;
  delete m_notice;
}

// This and the next three accessors allow for a window without an entry and then give empty texts
// or false. The entry is used but not owned: the destructor leaves it alone.
std::wstring CZTSupportChatWithWebDlg::VisitorId() const { return m_entry ? m_entry->user : L""; }
std::wstring CZTSupportChatWithWebDlg::VisitorName() const { return m_entry ? m_entry->displayName : L""; }
std::wstring CZTSupportChatWithWebDlg::RoomName() const { return m_entry ? m_entry->roomName : L""; }
bool CZTSupportChatWithWebDlg::IsWeChat() const { return m_entry && m_entry->kind == L"wx"; }

std::wstring CZTSupportChatWithWebDlg::Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(section, key, fallback);
}

// ---- CZTWebChatWindow ---------------------------------------------------------------------

bool CZTSupportChatWithWebDlg::CreateChatWindow(const std::wstring& title) {
  // The visible flag is masked out, so the window is built unseen and appears only when Show or
  // the shared frame brings it up.
  return Create(nullptr, title.c_str(), CZTWindowImplBase::kCreateStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0) != nullptr;
}

bool CZTSupportChatWithWebDlg::IsVisible() const { return m_hWnd && IsWindowVisible(m_hWnd); }

void CZTSupportChatWithWebDlg::Show(bool show, bool focus) { ShowWindow(show, focus); }

void CZTSupportChatWithWebDlg::CenterWindow() { CWindowWnd::CenterWindow(); }

void CZTSupportChatWithWebDlg::Close(UINT result) { CWindowWnd::Close(result); }

void CZTSupportChatWithWebDlg::AddToFrame(const std::wstring& title, const std::wstring& headPicture, bool show) {
  // Without a frame nothing is added and the window stays as it is.
  if (CZTSupportChatFrame* frame = CZTSupportChatFrame::Instance()) frame->AddChat(this, title, headPicture, show);
}

void CZTSupportChatWithWebDlg::ShowChat() { CZTWindowImplChildrenChat::ShowChat(); }

void CZTSupportChatWithWebDlg::SetFrameTitle(const std::wstring& title) { SetChatTitle(title); }

// Takes the same way as a click on the notice, so the owner also learns that the chat has been
// read.
void CZTSupportChatWithWebDlg::ShowFromNotice() { OnNotifyView(VisitorId(), 0); }

// Meant to fire once: OnNotify kills the timer on its first tick.
void CZTSupportChatWithWebDlg::StartTimer256() { SetTimer(kFlushTimer, kFlushPeriodMs); }

void CZTSupportChatWithWebDlg::OnVisitorMessage(const std::wstring& sender, const std::wstring& text,
                                                const std::wstring& stamp) {
  if (CZTConfig::GetInstance().IsMergeChatDlg()) {
    FlashChat();
  } else if (m_hWnd) {
    FlashWindow(m_hWnd, TRUE);
  }
  // The present time is the default and is replaced only if all six numbers of the stamp are read.
  // A stamp such as "2026-12-27 9:05" gives five and is ignored.
  double time = MessageTimeNow();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!stamp.empty() &&
      std::swscanf(stamp.c_str(), L"%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) == 6) {
    SYSTEMTIME at{};
    at.wYear = static_cast<WORD>(year);
    at.wMonth = static_cast<WORD>(month);
    at.wDay = static_cast<WORD>(day);
    at.wHour = static_cast<WORD>(hour);
    at.wMinute = static_cast<WORD>(minute);
    at.wSecond = static_cast<WORD>(second);
    time = TimeToDateValue(at);
  }
  // The panel shows the visitor's markup as text and fetches the pictures of the message.
  if (m_chat) m_chat->ShowMessage(sender, text, time, false);
  // The sound comes last, so switching it off leaves flashing and display as they are.
  if (!CZTConfig::GetInstance().GetChatVoiceRemind()) return;
  const DWORD now = GetTickCount();
  // The flag lets the first message sound whatever the tick count is. The unsigned difference
  // stays right when the count wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  if (m_soundPlayed && now - m_lastSoundTick <= kSoundGapMs) return;
  PlayNotifySound(true);
  m_soundPlayed = true;
  m_lastSoundTick = now;
}

void CZTSupportChatWithWebDlg::ShowVisitorMessage(const std::wstring& sender, const std::wstring& text) {
  // The agent's own lines carry this sender name, and they must not raise a notice to the agent.
  if (m_agent && sender == L"kf_" + m_agent->login_name) return;
  // WeChat visitors and rooms show the sender alone; other visitors get their id in brackets
  // behind it.
  const std::wstring title = IsWeChat() || !RoomName().empty() ? sender : sender + L"(" + VisitorId() + L")";
  std::wstring summary = text;
  if (text.find(L"<img") != std::wstring::npos || text.find(L"wximg") != std::wstring::npos) {
    summary = L"您收到图片";
  } else if (size_t a = text.find(L"<a"); a != std::wstring::npos) {
    // Each search starts where the last one ended and is passed over once one has failed. Only a
    // complete link replaces the summary with its label, for instance f.zip; a broken one leaves
    // the whole text.
    const size_t href = text.find(L"href=\"", a);
    const size_t open = href == std::wstring::npos ? href : text.find(L'>', href);
    const size_t close = open == std::wstring::npos ? open : text.find(L'<', open);
    if (close != std::wstring::npos) summary = text.substr(open + 1, close - open - 1);
  }
  // One notice per window: while it is open, later messages only change its text, and its title
  // stays that of the first.
  if (m_notice) {
    m_notice->SetContent(summary);
    return;
  }
  auto* notice = new CZTNotifyWindow(title, summary, this, VisitorId(), 0, L"", false);
  if (!notice->CreateWithStyle(m_hWnd, L"")) {
    delete notice;
    return;
  }
  // Kept only after the notice could be created, so m_notice is either null or a notice with a
  // window.
  m_notice = notice;
}

void CZTSupportChatWithWebDlg::OnNotifyView(const std::wstring& key, uint16_t /*kind*/) {
  // The owner is told first, in both display modes; the early return below would otherwise skip it
  // for the merged frame.
  if (m_owner) m_owner->OnChatRead(key);
  if (CZTConfig::GetInstance().IsMergeChatDlg()) {
    CZTWindowImplChildrenChat::ShowChat();
    return;
  }
  ShowWindow(true, true);
  CWindowWnd::CenterWindow();
  if (m_hWnd) SetForegroundWindow(m_hWnd);
}

void CZTSupportChatWithWebDlg::OnNotifyClosed(CZTNotifyWindow* window) {
  // Only the notice held here may be deleted. Setting the pointer to null lets the next message
  // open a new one.
  if (window != m_notice) return;
  delete m_notice;
  m_notice = nullptr;
}

void CZTSupportChatWithWebDlg::SetEarlierLines(const std::vector<ZTIMQueueItem>& lines) {
  // The earlier lines are the robot's chat with the visitor before the agent took it.
  std::vector<ZTRobotHistoryEntry> entries;
  for (const ZTIMQueueItem& line : lines) entries.push_back(ZTRobotHistoryEntry{line.nick, line.time, line.text});
  ShowRobotHistory(entries);
}

void CZTSupportChatWithWebDlg::ShowRobotHistory(const std::vector<ZTRobotHistoryEntry>& entries) {
  // Without a conversation panel the entries are dropped and not kept for later.
  if (m_chat) m_chat->ShowRobotHistory(entries);
}

void CZTSupportChatWithWebDlg::ClearChat() {
  if (m_chat) m_chat->ClearDisplay();
}

void CZTSupportChatWithWebDlg::ShowHistoryRecord(const std::map<std::wstring, std::wstring>& record) {
  if (!m_chat) return;
  // A missing key reads as an empty text, so an incomplete record can still be shown.
  auto value = [&](const wchar_t* key) {
    auto it = record.find(key);
    return it == record.end() ? std::wstring() : it->second;
  };
  // A record of type 0 is no message but marks the end of the lines from before the handover; it
  // becomes a divider and needs no other field.
  if (value(L"type") == L"0") {
    m_chat->AppendText(L"----------------- " + Text(L"Unit", L"is_switch_record", L"以上是转接前的聊天记录") +
                       L" ---------------");
    return;
  }
  wchar_t* end = nullptr;
  const std::wstring stamp = value(L"time");
  const double date = std::wcstod(stamp.c_str(), &end);
  // If no number could be read, the end pointer still equals the start, and a value up to 1 is no
  // real date; both cases take the present time. "46023.5" is noon on 2026-01-01.
  const double time = end && end != stamp.c_str() && date > 1.0 ? date : MessageTimeNow();
  std::wstring title = value(L"remote_title");
  if (title.empty()) title = VisitorName();
  // Lines of the record are stored already.
  m_chat->ShowMessage(title, value(L"text"), time, true);
}

void CZTSupportChatWithWebDlg::OnPictureReady(const std::wstring& file, const std::wstring& key) {
  if (!m_chat) return;
  wchar_t* end = nullptr;
  const long number = std::wcstol(key.c_str(), &end, 10);
  // The key must be a whole number from start to end: "12x" stops before the terminator and is
  // refused, as are an empty key, a negative number and one too large for the int used below.
  if (key.empty() || !end || *end != L'\0' || number < 0 || number > INT32_MAX) {
    // The key comes from outside this method and may be long, so only its first 40 characters go
    // into the log.
    WriteLog(L"web chat: a picture with the key \"" + key.substr(0, 40) + L"\" has no place", L"ui");
    return;
  }
  m_chat->ReplaceImageByKey(file, static_cast<int>(number));
}

void CZTSupportChatWithWebDlg::SetVisitorFields(const std::wstring& name, const std::wstring& phone,
                                                const std::wstring& note) {
  if (m_contact) m_contact->SetVisitorFields(name, phone, note);
}

void CZTSupportChatWithWebDlg::OnTicketCreated(const ZTWebRows& rows) {
  if (!rows.empty()) {
    // Kept in the window too, since btn_openticket needs the id and HasTicket falls back on the
    // flag when there is no contact panel.
    m_hasTicket = true;
    m_ticketId = rows[0];
  }
  if (m_contact) m_contact->OnTicketCreated(rows);
}

void CZTSupportChatWithWebDlg::OnCompanySearchResult(bool ok, const ZTWebRows& rows) {
  if (m_contact) m_contact->OnCompanySearchResult(ok, rows);
}

void CZTSupportChatWithWebDlg::OnAddCompanyResult(bool ok, const ZTWebRows& rows) {
  if (m_contact) m_contact->OnCompanyAdded(ok, rows);
}

void CZTSupportChatWithWebDlg::OnBindingResult(bool ok, const std::wstring& value) {
  if (!m_contact) return;
  if (ok) {
    m_contact->OnCompanyBound();
  } else {
    // A failed binding leaves the panel as it was and is only logged, with the answer cut to 200
    // characters.
    WriteLog(L"web chat: binding visitor " + VisitorId() + L" to a company failed: " + value.substr(0, 200), L"ui");
  }
}

void CZTSupportChatWithWebDlg::OnCompanyResult(bool ok, const ZTWebRows& rows, HWND) {
  // A failed lookup is not passed on, so the panel keeps what it shows.
  if (ok && m_contact) m_contact->OnCompanyResult(rows);
}

void CZTSupportChatWithWebDlg::OnServiceInfoResult(bool ok, const ZTWebRows& rows, HWND) {
  if (m_contact) m_contact->OnServiceInfoResult(ok, rows);
}

void CZTSupportChatWithWebDlg::OnSaveContactResult(bool ok, const ZTWebRows& rows) {
  if (m_contact) m_contact->OnContactUpdateResult(ok, rows);
}

// ---- The chat panel's requests ------------------------------------------------------------

void CZTSupportChatWithWebDlg::SendChatText(const std::wstring&, const std::wstring&, const std::wstring& text) {
  // The first two arguments are not needed: the window knows its visitor and its room and chooses
  // between them itself.
  SendChatText(text);
}

void CZTSupportChatWithWebDlg::ShowChatFrame(bool show) {
  // With separate windows there is no shared frame to show or hide.
  if (!CZTConfig::GetInstance().IsMergeChatDlg()) return;
  CZTSupportChatFrame* frame = CZTSupportChatFrame::Instance();
  if (frame && frame->GetHWND()) ::ShowWindow(frame->GetHWND(), show ? SW_SHOW : SW_HIDE);
}

void CZTSupportChatWithWebDlg::FocusChatWindow() {
  if (CZTConfig::GetInstance().IsMergeChatDlg()) {
    CZTWindowImplChildrenChat::ShowChat();
  } else if (m_hWnd) {
    SetForegroundWindow(m_hWnd);
  }
}

// The panel's own answer counts when there is one; the flag set in OnTicketCreated serves only
// without a panel.
bool CZTSupportChatWithWebDlg::HasTicket() { return m_contact ? m_contact->HasTicket() : m_hasTicket; }

void CZTSupportChatWithWebDlg::StartTicketCreation() {
  if (m_contact) m_contact->StartTicketCreation();
}

// ---- The contact panel's requests ---------------------------------------------------------

void CZTSupportChatWithWebDlg::SaveContact(const std::wstring& visitorId, const std::wstring& companyId,
                                           const std::wstring& name, const std::wstring& mobile,
                                           const std::wstring& fixedPhone, const std::wstring& note,
                                           const std::wstring& crmContactId, const std::wstring& crmKey) {
  if (!m_owner) return;
  // The fields travel without names, so their order is the only thing that tells them apart.
  // Change it only together with whatever reads the text.
  m_owner->SaveContact(m_hWnd, JoinFields({&visitorId, &companyId, &name, &mobile, &fixedPhone, &note,
                                           &crmContactId, &crmKey}));
}

void CZTSupportChatWithWebDlg::LookUpContact(const std::wstring&, const std::wstring& field, const std::wstring& value,
                                             const std::wstring&, const std::wstring&, const std::wstring&,
                                             const std::wstring&) {
  if (m_owner) m_owner->SearchContact(m_hWnd, field, value);
}

void CZTSupportChatWithWebDlg::SearchCompanyName(const std::wstring&, const std::wstring&, const std::wstring& text,
                                                 bool) {
  if (m_owner) m_owner->SearchCompanyName(m_hWnd, text);
}

void CZTSupportChatWithWebDlg::AddUserCompanyName(const std::wstring& visitorId, const std::wstring&,
                                                  const std::wstring& nameOrId, bool) {
  if (m_owner) m_owner->AddUserCompanyName(m_hWnd, visitorId, nameOrId);
}

void CZTSupportChatWithWebDlg::BindingUser(const std::wstring& companyId, const std::wstring& visitorId,
                                           const std::wstring&) {
  // The ids change places here: the panel gives company then visitor, the owner takes visitor then
  // company. Both are plain texts, so the compiler would not notice a mix-up.
  if (m_owner) m_owner->BindingUser(m_hWnd, visitorId, companyId);
}

void CZTSupportChatWithWebDlg::ShowTimeInfo(const std::wstring&, const std::wstring& companyId) {
  if (m_owner) m_owner->ShowTimeInfo(m_hWnd, companyId);
}

void CZTSupportChatWithWebDlg::CreateTicket(const std::wstring& visitorId) {
  if (m_owner) m_owner->CreateTicket(visitorId, m_hWnd);
}

// The panel's contact-list requests go through the owner to the main window's contact list, with
// this window as the watcher that the answers come to.
void CZTSupportChatWithWebDlg::QueryContacts(const std::vector<std::wstring>& keys, int flag, int kind) {
  if (m_owner) m_owner->QueryContacts(this, keys, flag, kind);
}

void CZTSupportChatWithWebDlg::NotifyContactChange(const std::wstring& crmKey, const std::wstring& crmContactId,
                                                   const std::wstring& name, const std::wstring& mobile) {
  if (m_owner) m_owner->NotifyContactChange(this, crmKey, crmContactId, name, mobile);
}

void CZTSupportChatWithWebDlg::OnCompanyFound(CZTGroup* company, int tag) {
  if (!m_contact) return;
  if (!company) {
    // Nothing found is an answer too. The tag goes back unchanged with a null record, so the panel
    // can tell which query has ended.
    m_contact->OnContactChanged(nullptr, tag);
    return;
  }
  // The contact list keeps its records only until its next search: the panel gets a copy.
  ZTWebContactRecord record;
  record.key = company->customCompanyId;
  record.companyId = company->groupId;
  record.companyName = company->groupName;
  for (const ZTCustomerInfo* customer : company->customers) {
    if (!customer) continue;
    ZTWebContactRecord::Contact contact;
    // The CRM's id is preferred, and the list's own id stands in only when that one is empty.
    contact.id = customer->crmContactId.empty() ? customer->contactId : customer->crmContactId;
    contact.name = customer->contactName;
    contact.mobile = customer->phone;
    // Only the first entry of the map is used, in key order; a customer without entries has an
    // empty note.
    if (!customer->uniqueIds.empty()) contact.note = customer->uniqueIds.begin()->second;
    record.contacts.push_back(std::move(contact));
  }
  // The record lives on this method's stack, so the panel must take what it needs during the call
  // and not keep the pointer.
  m_contact->OnContactChanged(&record, tag);
}

void CZTSupportChatWithWebDlg::OnContactSaved(const std::wstring& crmContactId) {
  if (m_contact) m_contact->OnCrmUserKey(crmContactId);
}

void CZTSupportChatWithWebDlg::DetachOwner() {
  // The watcher has to be removed while the owner is still known. With the pointer cleared, later
  // requests do nothing and OnFinalMessage makes the window delete itself.
  if (m_owner) m_owner->RemoveContactWatcher(this);
  m_owner = nullptr;
}

void CZTSupportChatWithWebDlg::ShowMessage(const std::wstring& text) { ShowMessage(text.c_str(), m_hWnd); }

// ---- The window ---------------------------------------------------------------------------

void CZTSupportChatWithWebDlg::OnInitWindow() {
  FindCourier(false);
  m_switch = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  if (m_switch) {
    m_recordView = new CZTChatRecordUI;
    m_recordView->SetSource(m_record, m_agent ? m_agent->GetAccount() : L"", VisitorId(),
                            m_agent ? m_agent->GetDisplayName() : L"", VisitorName());
    // Once added, the page belongs to the tab layout, so it is deleted here only when adding
    // failed. The pointer is then cleared because later code tests it.
    if (m_switch->AddAt(m_recordView, kRecordPage)) {
      m_recordView->Create(m_hWnd, &m_PaintManager, true);
    } else {
      delete m_recordView;
      m_recordView = nullptr;
    }
  }
  CreatePageWindows();
  AddPanels();
  if (CControlUI* title = FindControl(L"label_title")) {
    // A WeChat visitor is titled by name alone, as in the notice; the others have their id behind
    // the name.
    title->SetText((IsWeChat() ? VisitorName() : VisitorName() + L"(" + VisitorId() + L")").c_str());
  }
  RequestClientInfo();
  // The ticket area depends on the agent's right and is hidden when there is no agent at all.
  if (CControlUI* ticket = FindControl(L"layout_ticketinfo")) ticket->SetVisible(m_agent && m_agent->m_rights.ticket);
  m_transferList = FindControlAs<CContainerUI>(L"_transfer_list", L"Container");
  ShowSidePanel(kInfoWidth, kInfoPage);
  if (m_chat && m_agent && m_agent->m_externalCrm) CreateCrmPanel();
  // Comes after AddPanels and the choice of the information page, and only if the setting asks for
  // it and there is an address to open.
  if (m_chat && CZTConfig::GetInstance().GetDefaultShowCRM() == L"1" && !CrmPageUrl().empty()) ToggleCrmPage();
  WriteLog(L"the web chat window of visitor " + VisitorId() + L" is open", L"ui");
}

void CZTSupportChatWithWebDlg::AddPanels() {
  auto container = [this](const wchar_t* name) { return FindControlAs<CContainerUI>(name, L"Container"); };
  if (CContainerUI* host = container(L"container_web")) {
    // The window passes itself as the panel's callback, so the panel's requests arrive at the
    // methods above.
    auto* panel = new CZTSupportChatWithWebUI(m_record, VisitorId(), m_agent ? m_agent->GetDisplayName() : L"",
                                              VisitorName(), m_agent, this);
    // The container owns the panel from a successful Add on. Init follows only then, and m_chat is
    // set first, so anything Init calls back into the window finds the panel in place.
    if (host->Add(panel)) {
      m_chat = panel;
      m_chat->Init(m_hWnd, 0, &m_PaintManager);
    } else {
      delete panel;
    }
  }
  if (!m_chat) WriteLog(L"web chat: the conversation of visitor " + VisitorId() + L" could not be made", L"ui");
  if (CContainerUI* host = container(L"contact_panel")) {
    auto* panel = new CZTWebContactPanel(VisitorId(), m_agent, this);
    // The same order as for the conversation. The two are independent: if one cannot be made it is
    // logged, and the window works on with the other.
    if (host->Add(panel)) {
      m_contact = panel;
      m_contact->Init(m_hWnd, &m_PaintManager);
    } else {
      delete panel;
    }
  }
  if (!m_contact) WriteLog(L"web chat: the contact panel of visitor " + VisitorId() + L" could not be made", L"ui");
}

void CZTSupportChatWithWebDlg::RequestClientInfo() {
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  const std::wstring host = ini.HasKey(L"Main", L"ChatServer") ? ini.GetString(L"Main", L"ChatServer") : L"";
  std::wstring source, address, browser, system;
  if (!host.empty()) {
    // The reply is the return value, so the window's opening waits for it, for as long as the
    // timeout allows. The visitor's id is turned into UTF-8 before it is percent-encoded, because
    // the encoding works on bytes.
    const std::string reply = HttpGet(L"http://" + host + L"/api/apiGetChatClientInfo.php?userID=" +
                                                    Utf8ToWide(UrlEncode(WideToUtf8(VisitorId()))),
                                                L"", kClientInfoTimeoutMs);
    ParseClientInfo(reply, source, address, browser, system);
  }
  // The labels are set even when there was no server or no usable reply; the texts are then empty
  // and clear whatever the skin had put there.
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {
      {L"text_source", &source}, {L"text_ipaddress", &address}, {L"text_webbrows", &browser}, {L"text_system", &system}};
  for (const auto& [name, text] : fields) {
    if (CControlUI* label = FindControl(name)) {
      label->SetText(text->c_str());
      // Comparing addresses and not texts picks out the browser field, the only one that also gets
      // a tooltip.
      if (text == &browser) label->SetToolTip(text->c_str());
    }
  }
}

bool CZTSupportChatWithWebDlg::ShowSidePanel(int width, int page) {
  CControlUI* panel = FindControl(L"r_vlayout");
  if (!panel) return false;
  panel->SetFixedWidth(width);
  // DuiLib does not lay a control out narrower than its minimum, so going back from 300 to 200
  // needs the minimum lowered as well.
  panel->SetMinWidth(width);
  if (m_switch) m_switch->SelectItem(page);
  return true;
}

void CZTSupportChatWithWebDlg::ShowTransferList() {
  // Both areas belong to the information view and would take room from the transfers.
  for (const wchar_t* name : {L"querylayout", L"layout_ticketinfo"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(false);
  }
  ShowSidePanel(kWideWidth, kTransferPage);
  FlashChat();
  if (CZTConfig::GetInstance().IsMergeChatDlg()) SetTransferring(true);
}

void CZTSupportChatWithWebDlg::ToggleChatRecord() {
  if (!m_switch) return;
  // This branch goes back to the visitor's information. The flag and not the selected page
  // decides, so whatever else leaves the record must clear the flag, as opt_chatinfo does.
  if (m_recordShown) {
    m_recordShown = false;
    if (CControlUI* query = FindControl(L"querylayout")) query->SetVisible(true);
    // The ticket area comes back only for an agent who has the right; otherwise it was hidden from
    // the start.
    if (m_agent && m_agent->m_rights.ticket) {
      if (CControlUI* ticket = FindControl(L"layout_ticketinfo")) ticket->SetVisible(true);
    }
    ShowSidePanel(kInfoWidth, kInfoPage);
    return;
  }
  ShowSidePanel(kWideWidth, kRecordPage);
  // Called at each opening, so the agent sees the end of the record and not the page left last
  // time.
  if (m_recordView) m_recordView->ShowLastPage();
  m_recordShown = true;
  for (const wchar_t* name : {L"querylayout", L"layout_ticketinfo"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(false);
  }
}

bool CZTSupportChatWithWebDlg::CheckLeaveState() {
  // True means chatting is refused and the agent has been told, so a caller only has to stop.
  // Without an agent nothing is refused.
  if (!m_agent || m_agent->m_onlineState != static_cast<int>(kLeaveState)) return false;
  ShowMessage(Text(L"SupportChatWithWebDlg", L"leavestate", L"离开状态不能聊天").c_str(), m_hWnd);
  return true;
}

void CZTSupportChatWithWebDlg::OnNotify(TNotifyUI& msg) {
  // This and the next event do not return; they go on to the panels, which may need them too.
  if (msg.sType == L"windowinit") PlaceWebPage(false);
  if (msg.sType == L"killfocus") FoldWebPage();
  if (msg.sType == L"timer") {
    // Both timers are stopped on their first tick, which makes them single delays. The end of the
    // Ctrl delay also resets the count of presses.
    if (msg.wParam == kFlushTimer) KillTimer(kFlushTimer);
    if (msg.wParam == kCtrlTimer) {
      KillTimer(kCtrlTimer);
      m_ctrlPresses = 0;
    }
    return;
  }
  // A control of a panel goes to its panel; the send button only when the agent may chat.
  auto inside = [&msg](const CControlUI* root) {
    // Walks up from the sender to the top of the control tree. A null root gives false, so a
    // missing panel never gets an event.
    for (const CControlUI* control = msg.pSender; root && control; control = control->GetParent()) {
      if (control == root) return true;
    }
    return false;
  };
  // What the contact panel leaves (the open-ticket button) is the window's.
  if (inside(m_contact) && m_contact->Notify(msg)) return;
  if (inside(m_chat)) {
    // The check stands before the panel's own handling, which would otherwise treat the click as
    // an order to send. Other events of the panel pass unchecked.
    if (msg.sType == L"click" && msg.pSender && EqualNoCase(msg.pSender->GetName().GetData(), L"btn_send") &&
        CheckLeaveState()) {
      return;
    }
    m_chat->Notify(msg);
    return;
  }
  if (msg.sType == L"click") OnClickControl(msg);
}

void CZTSupportChatWithWebDlg::OnClickControl(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName().GetData();
  // The page controls have the first say; a click they take goes no further.
  if (OnPageClick(name)) return;
  if (EqualNoCase(name, L"btn_close")) {
    Close(1);
  } else if (name.size() >= 5 && (EqualNoCase(name.substr(0, 5), L"btn_f") || EqualNoCase(name.substr(0, 5), L"btn_p") ||
                                  EqualNoCase(name.substr(0, 5), L"btn_n") || EqualNoCase(name.substr(0, 5), L"btn_l"))) {
    // The first five letters alone lead here, so a button of the window whose name begins with
    // btn_f, btn_p, btn_n or btn_l would go to the record as well and never reach the branches
    // below.
    if (m_recordView) m_recordView->OnNotify(msg);
  } else if (EqualNoCase(name, L"btn_record1")) {
    ToggleChatRecord();
  } else if (EqualNoCase(name, L"btn_min")) {
    SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (EqualNoCase(name, L"btn_showtime")) {
    if (CControlUI* info = FindControl(L"company_info")) info->SetVisible(true);
  } else if (EqualNoCase(name, L"btn_know2")) {
    if (CControlUI* info = FindControl(L"company_info")) info->SetVisible(false);
  } else if (EqualNoCase(name, L"opt_chatinfo")) {
    if (m_agent && m_agent->m_rights.ticket) {
      if (CControlUI* ticket = FindControl(L"layout_ticketinfo")) ticket->SetVisible(true);
    }
    // Cleared so that the next click on btn_record1 opens the record again and does not try to
    // leave it.
    m_recordShown = false;
    if (CControlUI* query = FindControl(L"querylayout")) query->SetVisible(true);
    ShowSidePanel(kInfoWidth, kInfoPage);
  } else if (EqualNoCase(name, L"btn_openticket")) {
    // Nothing is opened here: the click only asks the owner for a token. Without the ticket id
    // from OnTicketCreated there is no page to show, so the click is ignored.
    if (!m_ticketId.empty() && m_owner) m_owner->RequestPageToken(1, m_hWnd, L"");
  } else if (EqualNoCase(name, L"btn_cancelsend")) {
    // The tag of the button holds the number of its transfer, which is how one handler serves the
    // buttons of all items.
    CancelTransfer(static_cast<int>(msg.pSender->GetTag()));
  }
}

void CZTSupportChatWithWebDlg::SendInput() {
  if (m_chat) m_chat->SendInput();
}

void CZTSupportChatWithWebDlg::SendText(const std::wstring& text) {
  // Shown as the agent's line, then sent through SendChatText.
  if (m_chat) m_chat->OnSentenceChosen(text);
}

void CZTSupportChatWithWebDlg::SendChatText(const std::wstring& text) {
  if (!m_owner) return;
  // An entry without a room is answered by visitor id; with a room the text goes to the room, and
  // the visitor's id is not sent.
  if (RoomName().empty()) {
    m_owner->SendChatMessage(VisitorId(), text, L"");
  } else {
    m_owner->SendRoomMessage(RoomName(), text);
  }
}

void CZTSupportChatWithWebDlg::FocusInput() {
  // An agent with the ticket right does not have the cursor moved into the input; the window
  // message below is posted in either case.
  if (m_chat && !(m_agent && m_agent->m_rights.ticket)) m_chat->FocusInput();
  if (m_hWnd) PostMessageW(m_hWnd, WM_SETFOCUS, 0, 0);
}

void CZTSupportChatWithWebDlg::PostTask(ZTWebCallbackBase* task) {
  // The task travels as a bare pointer in the message. If there is no window or the post fails,
  // nobody would ever run it, so it is deleted here. Either way the caller must not use it after
  // this call.
  if (!m_hWnd || !PostMessageW(m_hWnd, kWebTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

LRESULT CZTSupportChatWithWebDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  switch (uMsg) {
    case WM_CLOSE:
      // The notice calls back into this window, so it is closed along with it. The message is not
      // marked as handled, and closing goes on.
      if (m_notice) m_notice->Close(IDOK);
      break;
    case WM_COPYDATA:
      bHandled = TRUE;
      // The data belongs to the sending program and is valid only while this message is being
      // handled, so it is read at once and not posted on.
      return OnCourierReply(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_KEYDOWN:
      // Ctrl three times, each within the pause of the one before: a smart search of the
      // selected text. Only the pause's end counts the presses back to none.
      if (wParam == VK_CONTROL && m_smartLoaded) {
        // Setting a timer that is already running starts its time anew, so the pause is measured
        // from the latest press.
        SetTimer(kCtrlTimer, kFlushPeriodMs);
        // Tested for exactly three, so a fourth press in the same run does not search again.
        if (++m_ctrlPresses == 3) SearchSelection();
      }
      if (wParam == VK_RETURN && m_chat) {
        // In the leave state the key is used up here, so the agent sees the message and nothing is
        // sent.
        if (CheckLeaveState()) {
          bHandled = TRUE;
          break;
        }
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // The two must differ for a send: Enter alone when sending by Enter is on, Ctrl+Enter when
        // it is off. The other combination stays unhandled and goes on to the input.
        if (CZTConfig::GetInstance().IsSendByEnter() != ctrl) {
          SendInput();
          bHandled = TRUE;
        }
      }
      break;
    case kWebTask:
      bHandled = TRUE;
      // Runs on the window's thread, so the task may touch controls, whichever thread posted it.
      if (auto* task = reinterpret_cast<ZTWebCallbackBase*>(lParam)) task->Invoke();
      return 1;
    case kScreenshotDone:
      // The screenshot tool's picture is on the clipboard: into the input, unless the agent may
      // not chat now.
      bHandled = TRUE;
      if (m_chat && !CheckLeaveState()) {
        m_chat->PasteToInput();
        WriteLog(L"web chat: the screenshot is in the input of visitor " + VisitorId(), L"ui");
      }
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CZTSupportChatWithWebDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (!m_closing) {
    // A window may be asked to close twice (the frame, then the system): one notice only.
    m_closing = true;
    m_sender->Enqueue(VisitorId(), VisitorName(), kCloseNotice);
    if (m_owner && !RoomName().empty()) m_owner->EndChatService(RoomName());
    // Checked once for both lists; if the courier window is gone there is nobody to tell, and the
    // items are only deleted.
    const bool courier = m_courier && IsWindow(m_courier);
    for (auto* items : {&m_uploads, &m_downloads}) {
      for (auto& [id, item] : *items) {
        // The cancel goes out while the number is at hand and before the item is deleted.
        if (courier) SendCancel(id, false);
        delete item;
      }
      // Emptied so that the destructor does not delete the same items a second time.
      items->clear();
    }
  }
  // The base class gets each request to close, the repeated ones too; only the notice and the
  // clean-up are limited to the first.
  return CZTWindowImplChildrenChat::OnClose(uMsg, wParam, lParam, bHandled);
}

void CZTSupportChatWithWebDlg::OnFinalMessage(HWND hWnd) {
  CZTSupportChatWithWebDlgCallBack* owner = m_owner;
  CZTWindowImplChildrenChat::OnFinalMessage(hWnd);
  // A window set to delete itself is not offered to the owner, which might otherwise delete it a
  // second time.
  if (IsDeleteSelf()) return;
  // A window whose owner let it go has nobody to delete it but itself.
  if (owner) {
    // The order matters: the owner may delete this window inside OnChatWindowFinal, so the watcher
    // goes first and no member is touched afterwards.
    owner->RemoveContactWatcher(this);
    owner->OnChatWindowFinal(this);
  } else {
    // Reached after DetachOwner has cleared the owner. It has to be the last thing done here,
    // since the object is gone after it.
    delete this;
  }
}
