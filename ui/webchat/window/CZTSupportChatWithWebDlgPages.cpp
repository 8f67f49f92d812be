// The web chat window's side pages: the visitor's browsing trail, which drops down over the chat,
// and the knowledge smart query and the customer's own CRM page in the side panel. The browser
// host draws each page in a window of its own; the window makes it a child of a native host
// control of its layout and sizes it with itself. The pages' addresses carry a page token that
// the owner fetches for the window.
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTServerClock.h"
#include "ui/chat/CWndUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"
#include "ui/webchat/window/CZTSupportChatWithWebDlg.h"

using namespace DuiLib;

namespace {

// The page windows as children of their hosts.
constexpr DWORD kPageStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// What the window's height leaves for the side pages below the title and tool bars.
constexpr int kPageHeightMargin = 145;
// The width of the page window itself; the side panel around it is opened at kInfoWidth, which is
// 7 pixels more.
constexpr int kSmartQueryWidth = 193;
constexpr int kInfoWidth = 200;
// The agent's CRM texts: the page address, its authorisation code, its width.
constexpr size_t kCrmAddressText = 1;
// These are indexes into the agent's m_crmTexts, so their order has to match the order in which
// that array is filled.
constexpr size_t kCrmAuthCodeText = 2;
constexpr size_t kCrmWidthText = 3;

}  // namespace

// Called while the layout is being built, for class names the library does not know. Each host's
// window handle is kept because the pages are attached later; a layout without a host leaves its
// handle empty, and the matching page is then not created.
CControlUI* CZTSupportChatWithWebDlg::CreateControl(LPCTSTR pstrClass) {
  const std::wstring name(pstrClass ? pstrClass : L"");
  if (EqualNoCase(name, L"smart_query_wnd")) {
    m_smartHost = new CWndUI(m_hWnd);
    m_smartHostWnd = m_smartHost->GetHwnd();
    return m_smartHost;
  }
  if (EqualNoCase(name, L"crm_external_wnd")) {
    m_crmHost = new CWndUI(m_hWnd);
    m_crmHostWnd = m_crmHost->GetHwnd();
    return m_crmHost;
  }
  if (EqualNoCase(name, L"web_dlg")) {
    // Hidden until the agent first opens the trail.
    m_webHost = new CWndUI(m_hWnd);
    m_webHostWnd = m_webHost->GetHwnd();
    m_webHost->SetVisible(false);
    return m_webHost;
  }
  return CZTWindowImplChildrenChat::CreateControl(pstrClass);
}

bool CZTSupportChatWithWebDlg::TicketsOn() const { return m_agent && m_agent->m_rights.ticket; }

// The width is held as text and converted at each call; without an agent it is 0.
int CZTSupportChatWithWebDlg::CrmPageWidth() const {
  return m_agent ? WStrToInt(m_agent->m_crmTexts[kCrmWidthText]) : 0;
}

void CZTSupportChatWithWebDlg::ShowNamed(const wchar_t* name, bool show) {
  if (CControlUI* control = FindControl(name)) control->SetVisible(show);
}

// Makes a separate top-level page window a child of its host. The style is replaced as a whole, so
// any frame or popup style the page was created with is gone. If either handle is missing, the
// page is left as it was.
void CZTSupportChatWithWebDlg::AdoptPageWindow(HWND page, HWND host) const {
  if (!page || !host) return;
  ::SetParent(page, host);
  ::SetWindowLongPtrW(page, GWL_STYLE, static_cast<LONG_PTR>(kPageStyle));
}

// Called by the window's initialisation once the chat record view is in place.
void CZTSupportChatWithWebDlg::CreatePageWindows() {
  if (m_webHostWnd) {
    // The member is set only after the window exists. On failure it stays unset, and the methods
    // that use the page test for that.
    auto* page = new CZTWebDlg(this);
    if (!page->CreateWithStyle(m_hWnd, L"")) {
      WriteLog(L"web chat: the browsing-trail window could not be made", L"ui");
      delete page;
    } else {
      m_webDlg = page;
      m_webDlg->CenterWindow();
      m_webDlg->ShowWindow(false, false);
      AdoptPageWindow(m_webDlg->GetHWND(), m_webHostWnd);
      // The page stays blank for now: its address needs the token, which LoadSidePages receives
      // later under the same kind.
      if (m_owner) m_owner->RequestPageToken(kBrowsingTrailToken, m_hWnd, L"");
    }
  } else {
    WriteLog(L"web chat: the layout has no browsing-trail host (web_dlg)", L"ui");
  }
  CreateSmartQuery();
}

void CZTSupportChatWithWebDlg::CreateSmartQuery() {
  // Without its host the page window would outlive this window.
  if (!m_smartHostWnd) {
    WriteLog(L"web chat: the layout has no smart-query host (smart_query_wnd)", L"ui");
    return;
  }
  auto* page = new CZTSmartQueryDlg(this);
  if (!page->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"web chat: the smart-query window could not be made", L"ui");
    delete page;
    return;
  }
  // Unlike the browsing trail, this page is shown at once. What the agent sees is decided by the
  // page switch in the side panel, which offers a waiting page until the first load state arrives.
  m_smartQuery = page;
  m_smartQuery->ShowWindow(true, false);
  AdoptPageWindow(m_smartQuery->GetHWND(), m_smartHostWnd);
  if (m_owner) m_owner->RequestPageToken(kSmartQueryToken, m_hWnd, L"");
}

// Takes the token requested earlier and loads the page it belongs to. The kind selects the page,
// and a token for a page that was not created is dropped.
void CZTSupportChatWithWebDlg::LoadSidePages(int kind, const std::wstring& token, const std::wstring& /*url*/) {
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring login = m_agent ? m_agent->login_name : std::wstring();
  const std::wstring company = m_agent ? m_agent->company_id : std::wstring();
  if (kind == kSmartQueryToken) {
    if (!m_smartQuery) return;
    // The API server's host setting; without one, the web API server the program signs in to.
    std::wstring host = config.GetApiServer();
    if (host.empty()) host = config.GetCurrAddr() + (config.GetCurrPort().empty() ? L"" : L":" + config.GetCurrPort());
    const std::wstring base = L"http://" + host +
                              L"/vmt2016/ztapi/embed/supportIntelligentSearch.php?VendorID=" + UrlEncodeW(company) +
                              L"&UserName=" + UrlEncodeW(login);
    // The second argument is the same address without the token. The token is put on last, so that
    // the two differ only in that part.
    m_smartQuery->LoadUrl(base + L"&PassPhrase=" + UrlEncodeW(token), base);
    return;
  }
  if (kind == kBrowsingTrailToken) {
    if (!m_webDlg) return;
    const std::wstring site = L"http://" + config.GetWebHost();
    // This is the page the visitor's trail is really shown on. It goes inside the sign-in address
    // as one parameter, so it is first turned into Base64 and then URL-encoded, because Base64 can
    // contain plus, slash and equals signs that a query would misread.
    const std::wstring inner = site + L"/vmt2016/chat/IMGetBrowse.php?uname=" + UrlEncodeW(VisitorId()) +
                               L"&VendorID=" + UrlEncodeW(company) + L"&SupportID=" +
                               UrlEncodeW(m_agent ? m_agent->client_id : std::wstring());
    const std::wstring base = site + L"/vmt2016/ztapi/AutoLogin.php?UserName=" + UrlEncodeW(login) + L"&url=" +
                              UrlEncodeW(WStrToBase64(inner));
    m_webDlg->LoadUrl(base + L"&PassPhrase=" + UrlEncodeW(token), base);
    return;
  }
  // The ticket page: opened in the browser, signed in with the page token.
  if (kind != kTicketPageToken || !m_agent || m_ticketId.empty()) return;
  // The format's "%s" places take the login name, the token and the page, in this order.
  const std::wstring values[] = {m_agent->login_name, token, WStrToBase64(m_ticketPath + m_ticketId)};
  std::wstring address;
  size_t next = 0;
  // Copies the format character by character and puts the next value in at each "%s". With the
  // values ann, k1 and p, "u=%s&t=%s&g=%s" becomes "u=ann&t=k1&g=p". Inserted text is not scanned
  // again, so a "%s" inside a login name stays as it is, and a fourth place in the format is
  // copied unchanged.
  for (size_t at = 0; at < m_autoLoginFormat.size(); ++at) {
    if (next < 3 && m_autoLoginFormat.compare(at, 2, L"%s") == 0) {
      address += values[next++];
      // Skips the "s"; the loop's own step skips the percent sign.
      ++at;
    } else {
      address += m_autoLoginFormat[at];
    }
  }
  OpenUrlInBrowser(address);
}

// ---- The browsing trail -------------------------------------------------------------------

void CZTSupportChatWithWebDlg::PlaceWebPage(bool belowLabel) {
  CControlUI* label = FindControl(L"label_web");
  if (!label || !m_webHost || !m_chat) return;
  const RECT chat = m_chat->GetPos();
  const int width = chat.right - chat.left;
  if (m_webDlg && IsWindow(m_webDlg->GetHWND())) {
    ::SetWindowPos(m_webDlg->GetHWND(), nullptr, 0, 0, width, kWebPageHeight, SWP_NOREDRAW | SWP_NOZORDER);
  }
  const RECT at = label->GetPos();
  // With the label's top at 80, the page starts at 110; without regard to the label it starts at
  // 30.
  const int top = belowLabel ? at.top + 30 : 30;
  const RECT place{at.left, top, width, top + kWebPageHeight};
  // A floating control: where the layout puts it again at every pass.
  m_webHost->SetAttribute(L"pos", (std::to_wstring(place.left) + L"," + std::to_wstring(place.top) + L"," +
                                   std::to_wstring(place.right) + L"," + std::to_wstring(place.bottom))
                                      .c_str());
  // The attribute above holds for later layout passes, while this call moves the host right away.
  m_webHost->SetPos(place);
}

// The state is -1 until the trail is first opened, then 1 while it is shown and 0 while it is
// folded. If the page window does not exist, the state is left alone.
void CZTSupportChatWithWebDlg::ToggleWebPage() {
  if (m_webState != -1) PlaceWebPage(true);
  if (!m_webDlg || !IsWindow(m_webDlg->GetHWND())) return;
  // Both -1 and 0 lead to showing, only 1 to folding.
  const bool show = m_webState < 1;
  if (m_webState == -1) PlaceWebPage(true);
  ShowNamed(L"WebLayout1", show);
  m_webDlg->Show(show);
  if (m_webHost) m_webHost->SetVisible(show);
  if (CControlUI* button = FindControl(L"btn_web")) button->SetBkImage(show ? L"uparrows.png" : L"downarrows.png");
  m_webState = show ? 1 : 0;
}

// Hides the trail whatever its state and turns the button's arrow down. It can be called
// repeatedly, as it is from each resize.
void CZTSupportChatWithWebDlg::FoldWebPage() {
  if (!m_webHost || !m_webDlg || !IsWindow(m_webDlg->GetHWND())) return;
  if (CControlUI* button = FindControl(L"btn_web")) button->SetBkImage(L"downarrows.png");
  CControlUI* layout = FindControl(L"WebLayout1");
  // Visibility has to be read before the layout is hidden below. A trail that was never opened
  // keeps its -1, which ResizeChat still tests for after this call.
  if (layout && layout->IsVisible()) m_webState = 0;
  if (layout) layout->SetVisible(false);
  m_webDlg->Show(false);
  m_webHost->SetVisible(false);
}

void CZTSupportChatWithWebDlg::OnOpenUrl(const std::wstring& url) { OpenUrlInBrowser(url); }

// A resize folds an open trail instead of stretching it; the next click on its button places it
// anew at the new width.
void CZTSupportChatWithWebDlg::ResizeChat(int width, int height) {
  CZTWindowImplChildrenChat::ResizeChat(width, height);
  FoldWebPage();
  if (m_webState == -1) PlaceWebPage(false);
}

// The page windows are not layout controls, so the layout does not size them and it is done here
// by hand.
LRESULT CZTSupportChatWithWebDlg::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  // Measured from the whole window including its frame, not from the client size in lParam: a
  // window 700 high leaves 555 for the pages.
  const int height = (rc.bottom - rc.top) - kPageHeightMargin;
  const UINT flags = SWP_NOREDRAW | SWP_NOZORDER;
  if (m_smartQuery && IsWindow(m_smartQuery->GetHWND())) {
    ::SetWindowPos(m_smartQuery->GetHWND(), nullptr, 0, 0, kSmartQueryWidth, height, flags);
  }
  if (m_crmDlg && IsWindow(m_crmDlg->GetHWND())) {
    ::SetWindowPos(m_crmDlg->GetHWND(), nullptr, 0, 0, CrmPageWidth(), height, flags);
  }
  return CZTWindowImplChildrenChat::OnSize(uMsg, wParam, lParam, bHandled);
}

// ---- The smart query ----------------------------------------------------------------------

void CZTSupportChatWithWebDlg::OnSmartQueryLoadState(int /*state*/) {
  m_smartLoaded = true;
  auto* option = FindControlAs<COptionUI>(L"opt_smartquery", L"Option");
  if (!option || !option->IsSelected()) return;
  if (m_switch) m_switch->SelectItem(kSmartPage);
  if (m_smartQuery) m_smartQuery->RecheckBrowser();
}

void CZTSupportChatWithWebDlg::OnSmartQueryText(const std::wstring& text) {
  if (!m_chat) return;
  // The answer is stamped with the server's time when that is known, and with this computer's
  // clock until then.
  const double time = ZTServerClock::IsKnown() ? ZTServerClock::Now(GetTickCount()) : LocalDateValueNow();
  m_chat->SendAnswer(WideToUtf8(text), time);
}

// Until the page has reported a load state, the panel shows the waiting page, and
// OnSmartQueryLoadState makes the change later.
void CZTSupportChatWithWebDlg::ShowSmartQuery() {
  if (m_smartLoaded) {
    ShowSidePanel(kInfoWidth, kSmartPage);
    if (m_smartQuery) m_smartQuery->RecheckBrowser();
  } else {
    ShowSidePanel(kInfoWidth, kSmartWaitPage);
  }
}

// Works as a switch: from any page other than the info page it returns there, and from the info
// page it opens the smart query. Without a page switch the info page is assumed, so the smart
// query opens.
void CZTSupportChatWithWebDlg::OnSmartQueryButton() {
  m_recordShown = false;
  const int page = m_switch ? m_switch->GetCurSel() : kInfoPage;
  if (page != kInfoPage) {
    if (TicketsOn()) ShowNamed(L"layout_ticketinfo", true);
    if (auto* option = FindControlAs<COptionUI>(L"opt_chatinfo", L"Option")) option->Selected(true);
    ShowNamed(L"querylayout", true);
    ShowSidePanel(kInfoWidth, kInfoPage);
    return;
  }
  ShowNamed(L"layout_ticketinfo", false);
  if (auto* option = FindControlAs<COptionUI>(L"opt_smartquery", L"Option")) option->Selected(true);
  ShowNamed(L"querylayout", true);
  ShowSmartQuery();
}

// Opens the smart query and passes the text selected in the chat to the page's own ctrlSearch
// function. Here the page itself is shown even if it has not yet reported a load state. With
// nothing selected, the page opens and no search is made.
void CZTSupportChatWithWebDlg::SearchSelection() {
  m_recordShown = false;
  ShowNamed(L"layout_ticketinfo", false);
  const std::wstring selection = m_chat && m_chat->GetDisplay() ? m_chat->GetDisplay()->GetSelText() : std::wstring();
  if (auto* option = FindControlAs<COptionUI>(L"opt_smartquery", L"Option")) option->Selected(true);
  ShowSidePanel(kInfoWidth, kSmartPage);
  if (!m_smartQuery) return;
  if (!selection.empty()) m_smartQuery->CallPageFunction(L"ctrlSearch", selection);
  m_smartQuery->RecheckBrowser();
}

void CZTSupportChatWithWebDlg::HideBrowsers() {
  if (m_smartQuery) m_smartQuery->RecheckBrowser();
}

// ---- The external CRM page ----------------------------------------------------------------

void CZTSupportChatWithWebDlg::CreateCrmPanel() {
  if (!m_crmHostWnd) {
    WriteLog(L"web chat: the layout has no CRM page host (crm_external_wnd)", L"ui");
    return;
  }
  ShowNamed(L"btn_external", true);
  auto* page = new CZTCrmExternalDlg(CrmPageWidth(), kCrmPageHeight, this);
  if (!page->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"web chat: the CRM page window could not be made", L"ui");
    delete page;
    return;
  }
  m_crmDlg = page;
  m_crmDlg->ShowWindow(true, false);
  AdoptPageWindow(m_crmDlg->GetHWND(), m_crmHostWnd);
}

// An empty result means that no address is configured, and ToggleCrmPage then shows a message
// instead of opening the page. The last parameter tells the customer's system which kind of
// visitor id it has received.
std::wstring CZTSupportChatWithWebDlg::CrmPageUrl() const {
  if (!m_agent || m_agent->m_crmTexts[kCrmAddressText].empty()) return std::wstring();
  std::wstring address = m_agent->m_crmTexts[kCrmAddressText];
  if (address.find(L'?') == std::wstring::npos) address += L'?';
  // Every value is encoded, so that no visitor text can add to or change the address.
  address += L"userId=" + UrlEncodeW(VisitorId()) + L"&authCode=" + UrlEncodeW(m_agent->m_crmTexts[kCrmAuthCodeText]) +
             L"&supportAccount=" + UrlEncodeW(m_agent->login_name) + L"&custominfo=" +
             UrlEncodeW(m_entry ? m_entry->customerInfo : std::wstring()) +
             (IsWeChat() ? L"&type=weChatId" : L"&type=webChatId");
  return address;
}

// If the CRM page is showing, this returns to the info page and brings back the query and ticket
// areas. Otherwise it hides those areas and opens the CRM page at the width set for the agent.
void CZTSupportChatWithWebDlg::ToggleCrmPage() {
  auto* button = FindControlAs<CButtonUI>(L"btn_external", L"Button");
  if (m_switch && m_switch->GetCurSel() == kCrmPage) {
    if (button) {
      button->SetNormalImage(L"crm_external_up_nor.png");
      button->SetHotImage(L"crm_external_up_over.png");
    }
    ShowNamed(L"querylayout", true);
    if (TicketsOn()) ShowNamed(L"layout_ticketinfo", true);
    ShowSidePanel(kInfoWidth, kInfoPage);
    return;
  }
  if (button) {
    button->SetNormalImage(L"crm_external_down_nor.png");
    button->SetHotImage(L"crm_external_down_over.png");
  }
  ShowNamed(L"querylayout", false);
  ShowNamed(L"layout_ticketinfo", false);
  // After a failed load the page is only rechecked here and no address is loaded again.
  if (m_crmDlg && m_crmDlg->IsLoadFailed()) {
    m_crmDlg->RecheckBrowser();
  } else {
    const std::wstring address = CrmPageUrl();
    if (address.empty()) {
      ShowMessage(Text(L"SupportChatWithWebDlg", L"crmurl_null", L"当前CRM页面地址为空，请检查后台配置！").c_str(),
                  m_hWnd);
      return;
    }
    if (m_crmDlg) m_crmDlg->LoadUrl(address);
    // The authorisation code stays out of the log.
    const size_t code = address.find(L"&authCode=");
    // The search starts one past the parameter's own ampersand, or it would find that one again.
    // The value is URL-encoded and so contains no ampersand, which means the next one found begins
    // the following parameter.
    const size_t after = code == std::wstring::npos ? code : address.find(L'&', code + 1);
    // Only the value is replaced: "&authCode=k7&supportAccount=ann" is logged as
    // "&authCode=***&supportAccount=ann".
    WriteLog(L"load crm window url: " +
                 (code == std::wstring::npos ? address
                                             : address.substr(0, code) + L"&authCode=***" +
                                                   (after == std::wstring::npos ? L"" : address.substr(after))),
             L"ui");
  }
  ShowSidePanel(CrmPageWidth(), kCrmPage);
}

// ---- Clicks of the pages' controls --------------------------------------------------------

bool CZTSupportChatWithWebDlg::OnPageClick(const std::wstring& name) {
  if (EqualNoCase(name, L"btn_web")) {
    ToggleWebPage();
  } else if (EqualNoCase(name, L"opt_smartquery")) {
    ShowNamed(L"layout_ticketinfo", false);
    ShowSmartQuery();
  } else if (EqualNoCase(name, L"btn_smartquery")) {
    OnSmartQueryButton();
  } else if (EqualNoCase(name, L"btn_external")) {
    CZTConfig& config = CZTConfig::GetInstance();
    // Each click also flips the stored default between "1" and "0"; any value other than "1", an
    // empty one included, becomes "1".
    config.SetDefaultShowCRM(config.GetDefaultShowCRM() == L"1" ? L"0" : L"1");
    ToggleCrmPage();
  } else {
    return false;
  }
  return true;
}
