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
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/CZTTransferUI.h"
#include "ui/webchat/window/CZTWebChatConversation.h"
#include "ui/webchat/window/CZTWebChatSender.h"
#include "transport/http_helpers.h"
#include "webapi/ZTWebCallbackBase.h"

#include <json/json.h>
#include "foundation/encoding_helpers.h"

using namespace DuiLib;

namespace {

constexpr int kInfoWidth = 200;
constexpr int kWideWidth = 300;
constexpr DWORD kLeaveState = 3;

// A date value (days since 1899-12-30) as a local SYSTEMTIME.
SYSTEMTIME DateValueToTime(double value) {
  SYSTEMTIME time{};
  const double days = std::floor(value);
  long long ms = static_cast<long long>(std::llround((value - days) * 86400000.0));
  long long z = static_cast<long long>(days) - 25569 + 719468;  // days from 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wDayOfWeek = static_cast<WORD>((static_cast<long long>(days) + 6) % 7);  // 1899-12-30 was a Saturday
  time.wHour = static_cast<WORD>(ms / 3600000);
  time.wMinute = static_cast<WORD>(ms / 60000 % 60);
  time.wSecond = static_cast<WORD>(ms / 1000 % 60);
  time.wMilliseconds = static_cast<WORD>(ms % 1000);
  return time;
}

// The client information reply: {"from": base64, "clientIp", "browser", "system"}, all in the
// system code page. Anything else leaves the fields empty.
void ParseClientInfo(const std::string& reply, std::wstring& source, std::wstring& address, std::wstring& browser,
                     std::wstring& system) {
  if (reply.empty()) return;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors) || !root.isObject()) return;
  auto text = [&](const char* key) { return root[key].isString() ? root[key].asString() : std::string(); };
  source = AnsiToWide(Base64DecodeString(text("from")));
  address = AnsiToWide(text("clientIp"));
  browser = AnsiToWide(text("browser"));
  system = AnsiToWide(text("system"));
}

SYSTEMTIME MessageTimeNow() {
  if (ZTServerClock::IsKnown()) return DateValueToTime(ZTServerClock::Now(GetTickCount()));
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

}  // namespace

ZTWebStorageAccount ZTWebStorageAccount::Read() {
  // Read without writing defaults back: config.ini belongs to the settings object.
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  auto read = [&ini](const wchar_t* key, const std::wstring& fallback) {
    return ini.HasKey(L"Storage", key) ? ini.GetString(L"Storage", key) : fallback;
  };
  ZTWebStorageAccount account;
  account.endpoint = read(L"Endpoint", L"oss.zanthe.com/");
  if (!account.endpoint.empty() && account.endpoint.back() != L'/') account.endpoint += L'/';
  std::wstring host = account.endpoint;
  const size_t scheme = host.find(L"://");
  if (scheme != std::wstring::npos) host = host.substr(scheme + 3);
  account.urlBase = read(L"UrlBase", std::wstring(L"https://") + CZTSupportChatWithWebDlg::kBucket + L"." + host);
  account.keyId = read(L"KeyId", L"");
  account.keySecret = ini.HasKey(L"Storage", L"KeySecret") ? ini.GetEncryptedString(L"Storage", L"KeySecret") : L"";
  return account;
}

CZTSupportChatWithWebDlg::CZTSupportChatWithWebDlg(CZTClient* agent, CZTChatRecord* record,
                                                   const std::wstring& /*text*/, ZTChatWindowEntry* entry,
                                                   CZTSupportChatWithWebDlgCallBack* owner)
    : CZTWindowImplChildrenChat(false), m_agent(agent), m_record(record), m_entry(entry), m_owner(owner) {
  m_sender = std::make_unique<CZTWebChatSender>(agent ? agent->login_name : L"", agent ? agent->company_id : L"");
  m_createdAt = LocalDateValueNow();
  m_autoLoginFormat = L"http://" + CZTConfig::GetInstance().GetWebHost() +
                      L"/vmt2016/ztapi/AutoLogin.php?UserName=%s&PassPhrase=%s&url=%s";
  m_ticketPath = L"/vmt2016/agent/ticketView.php?tId=";
  m_storage = ZTWebStorageAccount::Read();
}

CZTSupportChatWithWebDlg::~CZTSupportChatWithWebDlg() {
  for (auto& [id, item] : m_uploads) delete item;
  for (auto& [id, item] : m_downloads) delete item;
  delete m_notice;
}

std::wstring CZTSupportChatWithWebDlg::VisitorId() const { return m_entry ? m_entry->user : L""; }
std::wstring CZTSupportChatWithWebDlg::VisitorName() const { return m_entry ? m_entry->displayName : L""; }
std::wstring CZTSupportChatWithWebDlg::RoomName() const { return m_entry ? m_entry->roomName : L""; }
bool CZTSupportChatWithWebDlg::IsWeChat() const { return m_entry && m_entry->kind == L"wx"; }

std::wstring CZTSupportChatWithWebDlg::Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(section, key, fallback);
}

// ---- CZTWebChatWindow ---------------------------------------------------------------------

bool CZTSupportChatWithWebDlg::CreateChatWindow(const std::wstring& title) {
  return Create(nullptr, title.c_str(), CZTWindowImplBase::kCreateStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0) != nullptr;
}

bool CZTSupportChatWithWebDlg::IsVisible() const { return m_hWnd && IsWindowVisible(m_hWnd); }

void CZTSupportChatWithWebDlg::Show(bool show, bool focus) { ShowWindow(show, focus); }

void CZTSupportChatWithWebDlg::CenterWindow() { CWindowWnd::CenterWindow(); }

void CZTSupportChatWithWebDlg::Close(UINT result) { CWindowWnd::Close(result); }

void CZTSupportChatWithWebDlg::AddToFrame(const std::wstring& title, const std::wstring& headPicture, bool show) {
  if (CZTSupportChatFrame* frame = CZTSupportChatFrame::Instance()) frame->AddChat(this, title, headPicture, show);
}

void CZTSupportChatWithWebDlg::ShowChat() { CZTWindowImplChildrenChat::ShowChat(); }

void CZTSupportChatWithWebDlg::SetFrameTitle(const std::wstring& title) { SetChatTitle(title); }

void CZTSupportChatWithWebDlg::ShowFromNotice() { OnNotifyView(VisitorId(), 0); }

void CZTSupportChatWithWebDlg::StartTimer256() { SetTimer(kFlushTimer, kFlushPeriodMs); }

void CZTSupportChatWithWebDlg::OnVisitorMessage(const std::wstring& sender, const std::wstring& text,
                                                const std::wstring& stamp) {
  if (CZTConfig::GetInstance().IsMergeChatDlg()) {
    FlashChat();
  } else if (m_hWnd) {
    FlashWindow(m_hWnd, TRUE);
  }
  SYSTEMTIME time = MessageTimeNow();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!stamp.empty() &&
      std::swscanf(stamp.c_str(), L"%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) == 6) {
    time = SYSTEMTIME{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
  }
  if (m_chat) m_chat->ShowMessage(sender, text, time);
  FetchVisitorPicture(text);
  if (!CZTConfig::GetInstance().GetChatVoiceRemind()) return;
  const DWORD now = GetTickCount();
  if (m_soundPlayed && now - m_lastSoundTick <= kSoundGapMs) return;
  PlayNotifySound(true);
  m_soundPlayed = true;
  m_lastSoundTick = now;
}

// Until the web chat panel takes the conversation, the plain area shows a visitor's picture
// message as its text and fetches the picture into the download folder (no list item).
void CZTSupportChatWithWebDlg::FetchVisitorPicture(const std::wstring& text) {
  if (!m_chat || text.find(L"<img") == std::wstring::npos) return;
  const size_t src = text.find(L"src=\"");
  const size_t last = text.rfind(L'"');
  if (src == std::wstring::npos || last == std::wstring::npos || last <= src + 5) return;
  const std::wstring url = text.substr(src + 5, last - src - 5);
  const size_t slash = url.rfind(L'/');
  if (slash == std::wstring::npos || slash + 1 >= url.size()) return;
  WriteLog(L"web chat: the picture of visitor " + VisitorId() + L" is fetched: " + url.substr(0, 260), L"ui");
  DownloadFile(url, url.substr(slash + 1), 0);
}

void CZTSupportChatWithWebDlg::ShowVisitorMessage(const std::wstring& sender, const std::wstring& text) {
  if (m_agent && sender == L"kf_" + m_agent->login_name) return;
  const std::wstring title = IsWeChat() || !RoomName().empty() ? sender : sender + L"(" + VisitorId() + L")";
  std::wstring summary = text;
  if (text.find(L"<img") != std::wstring::npos || text.find(L"wximg") != std::wstring::npos) {
    summary = L"您收到图片";
  } else if (size_t a = text.find(L"<a"); a != std::wstring::npos) {
    const size_t href = text.find(L"href=\"", a);
    const size_t open = href == std::wstring::npos ? href : text.find(L'>', href);
    const size_t close = open == std::wstring::npos ? open : text.find(L'<', open);
    if (close != std::wstring::npos) summary = text.substr(open + 1, close - open - 1);
  }
  if (m_notice) {
    m_notice->SetContent(summary);
    return;
  }
  auto* notice = new CZTNotifyWindow(title, summary, this, VisitorId(), 0, L"", false);
  if (!notice->CreateWithStyle(m_hWnd, L"")) {
    delete notice;
    return;
  }
  m_notice = notice;
}

void CZTSupportChatWithWebDlg::OnNotifyView(const std::wstring& key, uint16_t /*kind*/) {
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
  if (window != m_notice) return;
  delete m_notice;
  m_notice = nullptr;
}

void CZTSupportChatWithWebDlg::OpenPictureViewer(int, int, const RECT&, const std::wstring& path, bool) {
  OpenUrlInBrowser(path);
}

void CZTSupportChatWithWebDlg::SetEarlierLines(const std::vector<ZTIMQueueItem>& lines) {
  if (!m_chat) return;
  for (const ZTIMQueueItem& line : lines) {
    OnVisitorMessage(Utf8ToWide(line.nick), Utf8ToWide(line.text), Utf8ToWide(line.time));
  }
}

void CZTSupportChatWithWebDlg::ClearChat() {
  if (m_chat) m_chat->ClearDisplay();
}

void CZTSupportChatWithWebDlg::ShowHistoryRecord(const std::map<std::wstring, std::wstring>& record) {
  if (!m_chat) return;
  auto value = [&](const wchar_t* key) {
    auto it = record.find(key);
    return it == record.end() ? std::wstring() : it->second;
  };
  if (value(L"type") == L"0") {
    m_chat->AppendText(L"----------------- " + Text(L"Unit", L"is_switch_record", L"以上是转接前的聊天记录") +
                       L" ---------------");
    return;
  }
  wchar_t* end = nullptr;
  const std::wstring stamp = value(L"time");
  const double date = std::wcstod(stamp.c_str(), &end);
  SYSTEMTIME time = end && end != stamp.c_str() && date > 1.0 ? DateValueToTime(date) : MessageTimeNow();
  std::wstring title = value(L"remote_title");
  if (title.empty()) title = VisitorName();
  m_chat->ShowMessage(title, value(L"text"), time);
}

void CZTSupportChatWithWebDlg::OnPictureReady(const std::wstring& file, const std::wstring& /*key*/) {
  if (m_chat) m_chat->ReplaceImageAt(file, -1);
}

void CZTSupportChatWithWebDlg::SetVisitorFields(const std::wstring& name, const std::wstring& phone,
                                                const std::wstring& note) {
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {
      {L"edit_name", &name}, {L"edit_phone", &phone}, {L"edt_note", &note}};
  for (const auto& [control, text] : fields) {
    if (text->empty()) continue;
    if (CControlUI* edit = FindControl(control)) edit->SetText(text->c_str());
  }
}

void CZTSupportChatWithWebDlg::LoadSidePages(int kind, const std::wstring& token, const std::wstring& /*url*/) {
  // The ticket page: opened in the browser, signed in with the page token.
  if (kind != 1 || !m_agent || m_ticketId.empty()) return;
  // The format's "%s" places take the login name, the token and the page, in this order.
  const std::wstring values[] = {m_agent->login_name, token, WStrToBase64(m_ticketPath + m_ticketId)};
  std::wstring address;
  size_t next = 0;
  for (size_t at = 0; at < m_autoLoginFormat.size(); ++at) {
    if (next < 3 && m_autoLoginFormat.compare(at, 2, L"%s") == 0) {
      address += values[next++];
      ++at;
    } else {
      address += m_autoLoginFormat[at];
    }
  }
  OpenUrlInBrowser(address);
}

void CZTSupportChatWithWebDlg::OnTicketCreated(const ZTWebRows& rows) {
  auto show = [this](const wchar_t* name, bool visible) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
  };
  show(L"label_loadingticket", false);
  show(L"gif_loadticket", false);
  if (rows.empty()) {
    show(L"btn_createticket", true);
    show(L"png_createticket", true);
    ShowMessage(Text(L"SupportChatWithWebDlg", L"CreateTicketFail", L"创建工单失败").c_str(), m_hWnd);
    return;
  }
  m_hasTicket = true;
  m_ticketId = rows[0];
  if (CControlUI* open = FindControl(L"btn_openticket")) {
    open->SetText((Text(L"SupportChatWithWebDlg", L"CurTicket", L"当前工单: #") + m_ticketId).c_str());
    open->SetVisible(true);
  }
}

void CZTSupportChatWithWebDlg::OnCompanySearchResult(bool, const ZTWebRows&) {}
void CZTSupportChatWithWebDlg::OnAddCompanyResult(bool, const ZTWebRows&) {}
void CZTSupportChatWithWebDlg::OnBindingResult(bool, const std::wstring&) {}
void CZTSupportChatWithWebDlg::OnCompanyResult(bool, const ZTWebRows&, HWND) {}
void CZTSupportChatWithWebDlg::OnServiceInfoResult(bool, const ZTWebRows&, HWND) {}
void CZTSupportChatWithWebDlg::OnSaveContactResult(bool, const ZTWebRows&) {}

// ---- The window ---------------------------------------------------------------------------

CControlUI* CZTSupportChatWithWebDlg::CreateControl(LPCTSTR pstrClass) {
  const std::wstring name(pstrClass ? pstrClass : L"");
  std::wstring pictures = m_agent ? m_agent->GetImageFolder() : std::wstring();
  if (!pictures.empty() && pictures.back() != L'\\') pictures += L'\\';
  if (EqualNoCase(name, L"ZTInputRichEdit")) return m_input = new CZTInputRichEditUI(m_hWnd, pictures, this);
  if (EqualNoCase(name, L"ZTShowRichEdit")) return m_display = new CZTShowRichEditUI(m_hWnd, pictures, this);
  return CZTWindowImplChildrenChat::CreateControl(pstrClass);
}

void CZTSupportChatWithWebDlg::OnInitWindow() {
  FindCourier(false);
  m_switch = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  if (m_switch) {
    m_recordView = new CZTChatRecordUI;
    m_recordView->SetSource(m_record, m_agent ? m_agent->GetAccount() : L"", VisitorId(),
                            m_agent ? m_agent->GetDisplayName() : L"", VisitorName());
    if (m_switch->AddAt(m_recordView, kRecordPage)) {
      m_recordView->Create(m_hWnd, &m_PaintManager, true);
    } else {
      delete m_recordView;
      m_recordView = nullptr;
    }
  }
  if (m_display) m_display->InitRichEdit();
  if (m_input) m_input->InitRichEdit();
  if (!m_display || !m_input) {
    WriteLog(L"web chat: the conversation of visitor " + VisitorId() + L" could not be made", L"ui");
    return;
  }
  m_chat = std::make_unique<CZTWebChatConversation>(m_display, m_input,
                                                    Text(L"SupportChatWithWebDlg", L"support", L"客服"));
  if (CControlUI* title = FindControl(L"label_title")) {
    title->SetText((IsWeChat() ? VisitorName() : VisitorName() + L"(" + VisitorId() + L")").c_str());
  }
  RequestClientInfo();
  if (m_agent && m_agent->m_rights.ticket) {
    if (CControlUI* ticket = FindControl(L"layout_ticketinfo")) ticket->SetVisible(true);
  }
  m_transferList = FindControlAs<CContainerUI>(L"_transfer_list", L"Container");
  ShowSidePanel(kInfoWidth, kInfoPage);
  WriteLog(L"the web chat window of visitor " + VisitorId() + L" is open", L"ui");
}

void CZTSupportChatWithWebDlg::RequestClientInfo() {
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  const std::wstring host = ini.HasKey(L"Main", L"ChatServer") ? ini.GetString(L"Main", L"ChatServer") : L"";
  std::wstring source, address, browser, system;
  if (!host.empty()) {
    const std::string reply = HttpGet(L"http://" + host + L"/api/apiGetChatClientInfo.php?userID=" +
                                                    Utf8ToWide(UrlEncode(WideToUtf8(VisitorId()))),
                                                L"", kClientInfoTimeoutMs);
    ParseClientInfo(reply, source, address, browser, system);
  }
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {
      {L"text_source", &source}, {L"text_ipaddress", &address}, {L"text_webbrows", &browser}, {L"text_system", &system}};
  for (const auto& [name, text] : fields) {
    if (CControlUI* label = FindControl(name)) {
      label->SetText(text->c_str());
      if (text == &browser) label->SetToolTip(text->c_str());
    }
  }
}

bool CZTSupportChatWithWebDlg::ShowSidePanel(int width, int page) {
  CControlUI* panel = FindControl(L"r_vlayout");
  if (!panel) return false;
  panel->SetFixedWidth(width);
  panel->SetMinWidth(width);
  if (m_switch) m_switch->SelectItem(page);
  return true;
}

void CZTSupportChatWithWebDlg::ShowTransferList() {
  for (const wchar_t* name : {L"querylayout", L"layout_ticketinfo"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(false);
  }
  ShowSidePanel(kWideWidth, kTransferPage);
  FlashChat();
  if (CZTConfig::GetInstance().IsMergeChatDlg()) SetTransferring(true);
}

void CZTSupportChatWithWebDlg::ToggleChatRecord() {
  if (!m_switch) return;
  if (m_recordShown) {
    m_recordShown = false;
    if (CControlUI* query = FindControl(L"querylayout")) query->SetVisible(true);
    if (m_agent && m_agent->m_rights.ticket) {
      if (CControlUI* ticket = FindControl(L"layout_ticketinfo")) ticket->SetVisible(true);
    }
    ShowSidePanel(kInfoWidth, kInfoPage);
    return;
  }
  ShowSidePanel(kWideWidth, kRecordPage);
  if (m_recordView) m_recordView->ShowLastPage();
  m_recordShown = true;
  for (const wchar_t* name : {L"querylayout", L"layout_ticketinfo"}) {
    if (CControlUI* control = FindControl(name)) control->SetVisible(false);
  }
}

bool CZTSupportChatWithWebDlg::CheckLeaveState() {
  if (!m_agent || m_agent->m_onlineState != static_cast<int>(kLeaveState)) return false;
  ShowMessage(Text(L"SupportChatWithWebDlg", L"leavestate", L"离开状态不能聊天").c_str(), m_hWnd);
  return true;
}

void CZTSupportChatWithWebDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == L"timer") {
    if (msg.wParam == kFlushTimer) KillTimer(kFlushTimer);
    if (msg.wParam == kCtrlTimer) {
      KillTimer(kCtrlTimer);
      m_ctrlPresses = 0;
    }
    return;
  }
  if (msg.sType == L"click") OnClickControl(msg);
}

void CZTSupportChatWithWebDlg::OnClickControl(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (EqualNoCase(name, L"btn_close")) {
    Close(1);
  } else if (EqualNoCase(name, L"btn_send")) {
    if (!CheckLeaveState()) SendInput();
  } else if (name.size() >= 5 && (EqualNoCase(name.substr(0, 5), L"btn_f") || EqualNoCase(name.substr(0, 5), L"btn_p") ||
                                  EqualNoCase(name.substr(0, 5), L"btn_n") || EqualNoCase(name.substr(0, 5), L"btn_l"))) {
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
    m_recordShown = false;
    if (CControlUI* query = FindControl(L"querylayout")) query->SetVisible(true);
    ShowSidePanel(kInfoWidth, kInfoPage);
  } else if (EqualNoCase(name, L"btn_createticket")) {
    for (const wchar_t* hidden : {L"btn_createticket", L"png_createticket"}) {
      if (CControlUI* control = FindControl(hidden)) control->SetVisible(false);
    }
    for (const wchar_t* shown : {L"label_loadingticket", L"gif_loadticket"}) {
      if (CControlUI* control = FindControl(shown)) control->SetVisible(true);
    }
    if (m_owner) m_owner->CreateTicket(VisitorId(), m_hWnd);
  } else if (EqualNoCase(name, L"btn_openticket")) {
    if (!m_ticketId.empty() && m_owner) m_owner->RequestPageToken(1, m_hWnd, L"");
  } else if (EqualNoCase(name, L"btn_cancelsend")) {
    CancelTransfer(static_cast<int>(msg.pSender->GetTag()));
  }
}

void CZTSupportChatWithWebDlg::SendInput() {
  if (!m_chat) return;
  const std::wstring text = m_chat->TakeInput();
  if (text.empty()) return;
  SendText(text);
}

void CZTSupportChatWithWebDlg::SendText(const std::wstring& text) {
  if (!m_chat) return;
  m_chat->ShowOwnLine(text, MessageTimeNow());
  SendChatText(text);
}

void CZTSupportChatWithWebDlg::SendChatText(const std::wstring& text) {
  if (!m_owner) return;
  if (RoomName().empty()) {
    m_owner->SendChatMessage(VisitorId(), text, L"");
  } else {
    m_owner->SendRoomMessage(RoomName(), text);
  }
}

void CZTSupportChatWithWebDlg::FocusInput() {
  if (m_chat && !(m_agent && m_agent->m_rights.ticket)) m_chat->FocusInput();
  if (m_hWnd) PostMessageW(m_hWnd, WM_SETFOCUS, 0, 0);
}

void CZTSupportChatWithWebDlg::PostTask(ZTWebCallbackBase* task) {
  if (!m_hWnd || !PostMessageW(m_hWnd, kWebTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

LRESULT CZTSupportChatWithWebDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  switch (uMsg) {
    case WM_CLOSE:
      if (m_notice) m_notice->Close(IDOK);
      break;
    case WM_COPYDATA:
      bHandled = TRUE;
      return OnCourierReply(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_KEYDOWN:
      if (wParam == VK_RETURN && m_chat) {
        if (CheckLeaveState()) {
          bHandled = TRUE;
          break;
        }
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (CZTConfig::GetInstance().IsSendByEnter() != ctrl) {
          SendInput();
          bHandled = TRUE;
        }
      }
      break;
    case kWebTask:
      bHandled = TRUE;
      if (auto* task = reinterpret_cast<ZTWebCallbackBase*>(lParam)) task->Invoke();
      return 1;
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
    const bool courier = m_courier && IsWindow(m_courier);
    for (auto* items : {&m_uploads, &m_downloads}) {
      for (auto& [id, item] : *items) {
        if (courier) SendCancel(id, false);
        delete item;
      }
      items->clear();
    }
  }
  return CZTWindowImplChildrenChat::OnClose(uMsg, wParam, lParam, bHandled);
}

void CZTSupportChatWithWebDlg::OnFinalMessage(HWND hWnd) {
  CZTSupportChatWithWebDlgCallBack* owner = m_owner;
  CZTWindowImplChildrenChat::OnFinalMessage(hWnd);
  if (IsDeleteSelf()) return;
  // A window whose owner let it go has nobody to delete it but itself.
  if (owner) {
    owner->OnChatWindowFinal(this);
  } else {
    delete this;
  }
}
