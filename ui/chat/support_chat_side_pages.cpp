// The support chat window's side pages beside the chat: the knowledge smart query and the
// customer's own CRM page. The browser host draws each page in a window of its own, which the
// chat window makes a child of a native placeholder (CWndUI) in its side tab and sizes with
// itself; the smart search of selected display text (context menu, or Ctrl pressed three times).
#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/chat/CWndUI.h"
#include "ui/chat/CZTSupportChatDlg.h"
#include "ui/shell/ui_helpers.h"
#include "ui/webchat/CZTCustomInfoUI.h"
#include "ui/webchat/CZTShowRichEditUI.h"

using namespace DuiLib;

namespace {

const wchar_t kLogTag[] = L"SupportChatDlg";
// The page windows as children of their placeholders.
constexpr DWORD kPageStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// What the window's height leaves for the side pages below the title and tool bars.
constexpr int kPageHeightMargin = 145;
// Positions in m_selfProfile->m_crmTexts. The address, the authorisation code and the page width
// are read by index alone, so these numbers must stay in step with the order in which the profile
// is filled.
constexpr size_t kCrmAddressText = 1;
constexpr size_t kCrmAuthCodeText = 2;
constexpr size_t kCrmWidthText = 3;
const wchar_t kCustomInfoVendor[] = L"kqmrt";
// Index of the customer information page in the side tab. InitSidePages pads a shorter tab with
// empty containers so that the panel still lands on 7.
constexpr int kCustomInfoPage = 7;

}  // namespace

// Keeps the placeholder's window handle beside the control, because CreateSmartQueryPanel later
// hangs the page window into it. An empty m_smartQueryWnd tells that method the skin has no
// placeholder, so this has to run before InitSidePages.
CControlUI* CZTSupportChatDlg::CreateSmartQueryHost() {
  m_smartQueryHost = new CWndUI(m_hWnd);
  m_smartQueryWnd = m_smartQueryHost->GetHwnd();
  return m_smartQueryHost;
}

// Works like CreateSmartQueryHost; here CreateCrmPanel is the one that gives up when m_crmWnd is
// empty.
CControlUI* CZTSupportChatDlg::CreateCrmHost() {
  m_crmHost = new CWndUI(m_hWnd);
  m_crmWnd = m_crmHost->GetHwnd();
  return m_crmHost;
}

// Without the agent's own profile the external CRM counts as off.
bool CZTSupportChatDlg::ExternalCrmOn() const { return m_selfProfile && m_selfProfile->m_externalCrm; }

// The profile holds the width as text. The same value sizes the page window when it is made, at
// each resize and for the side panel, so the three agree.
int CZTSupportChatDlg::CrmPageWidth() const {
  return m_selfProfile ? WStrToInt(m_selfProfile->m_crmTexts[kCrmWidthText]) : 0;
}

// The list is held as a plain control and asked for its container interface before its rows can be
// counted. A skin without the list gives the same answer as an empty one.
bool CZTSupportChatDlg::TransfersListed() const {
  auto* list = m_pcTransferList ? static_cast<CContainerUI*>(m_pcTransferList->GetInterface(L"Container")) : nullptr;
  return list && list->GetCount() > 0;
}

// Without a tab the result is -1, which is no valid page index.
int CZTSupportChatDlg::SidePage() const { return m_pcSwitch ? m_pcSwitch->GetCurSel() : -1; }

// SetParent does not change a window's style bits, so the whole style is replaced as well; that
// drops any frame or popup bits the page window was created with. A null handle on either side
// leaves both windows as they are.
void CZTSupportChatDlg::AdoptPageWindow(HWND page, HWND placeholder) {
  if (!page || !placeholder) return;
  ::SetParent(page, placeholder);
  ::SetWindowLongPtrW(page, GWL_STYLE, static_cast<LONG_PTR>(kPageStyle));
}

// Called at the end of OnInitWindow.
void CZTSupportChatDlg::InitSidePages() {
  // Only a chat with a customer gets these pages; the CRM page also needs the agent's profile to
  // switch it on.
  if (!m_peerIsAgent) {
    CreateSmartQueryPanel();
    if (ExternalCrmOn()) CreateCrmPanel();
  }
  if (!m_peerIsAgent && CZTConfig::GetInstance().GetVendorId() == kCustomInfoVendor && m_pcSwitch) {
    auto* panel = new CZTCustomInfoUI(m_serviceRecord->contactPerson);
    // The tab has seven pages before it; the panel builds its skin once it is in the tree.
    while (m_pcSwitch->GetCount() < kCustomInfoPage) m_pcSwitch->Add(new CContainerUI);
    // When the tab refuses the panel, nobody else owns it and it is deleted here. Once it has been
    // added, a failed Create takes it out through the tab's Remove instead.
    if (!m_pcSwitch->AddAt(panel, kCustomInfoPage)) {
      delete panel;
    } else if (!panel->Create(m_hWnd, &m_PaintManager, true)) {
      WriteLog(L"the customer information page could not be built", kLogTag);
      m_pcSwitch->Remove(panel);
    } else {
      // Set only after both the insertion and Create have succeeded, so a non-null pointer means a
      // working panel.
      m_customInfoUI = panel;
      m_pcSwitch->SelectItem(kCustomInfoPage);
    }
  }
  // Opens the CRM page at the start when the saved setting is "1". m_crmExternalDlg is set only if
  // CreateCrmPanel succeeded, and testing the address here keeps ToggleCrmPanel from greeting the
  // agent with its empty-address message box.
  if (m_crmExternalDlg && ExternalCrmOn() && CZTConfig::GetInstance().GetDefaultShowCRM() == L"1" && m_selfProfile &&
      !m_selfProfile->m_crmTexts[kCrmAddressText].empty()) {
    ToggleCrmPanel();
  }
}

void CZTSupportChatDlg::CreateSmartQueryPanel() {
  // Without its placeholder the page window would outlive this window.
  if (!m_smartQueryWnd) {
    WriteLog(L"the skin has no smart-query placeholder: no smart query", kLogTag);
    return;
  }
  ShowControl(L"btn_smartquery", true);
  m_smartQueryDlg = new CZTSmartQueryDlg(this);
  if (!m_smartQueryDlg->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"the smart-query window could not be made", kLogTag);
    // The pointer goes back to null because OnSize, HideSmartQuery, HideBrowsers and
    // SearchSelectedText take a non-null value as a usable window.
    delete m_smartQueryDlg;
    m_smartQueryDlg = nullptr;
    return;
  }
  // The second argument shows the window without giving it the focus.
  m_smartQueryDlg->ShowWindow(true, false);
  AdoptPageWindow(m_smartQueryDlg->GetHWND(), m_smartQueryWnd);
  // Asked for last, so a page that could not be built requests no token.
  if (m_supportCallback) m_supportCallback->RequestToken(kTokenSmartQuery);
}

void CZTSupportChatDlg::CreateCrmPanel() {
  // For such an account neither the button is shown nor the window made, so m_crmExternalDlg stays
  // unset.
  if (m_peerProfile && m_peerProfile->IsFPrefixedAccount()) return;
  if (!m_crmWnd) {
    WriteLog(L"the skin has no CRM page placeholder: no CRM page", kLogTag);
    return;
  }
  ShowControl(L"btn_external", true);
  m_crmExternalDlg = new CZTCrmExternalDlg(CrmPageWidth(), kCrmPageHeight, this);
  if (!m_crmExternalDlg->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"the CRM page window could not be made", kLogTag);
    delete m_crmExternalDlg;
    m_crmExternalDlg = nullptr;
    return;
  }
  m_crmExternalDlg->ShowWindow(true, false);
  AdoptPageWindow(m_crmExternalDlg->GetHWND(), m_crmWnd);
}

LRESULT CZTSupportChatDlg::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  // The height comes from the whole window, frame included, not from the client size in lParam. A
  // window 700 pixels high gives pages of 700 - 145 = 555.
  const int height = (rc.bottom - rc.top) - kPageHeightMargin;
  const UINT flags = SWP_NOZORDER | SWP_NOREDRAW;
  // The pages are separate windows that the layout does not size. Position 0, 0 is relative to the
  // placeholder, and only the height follows the chat window.
  if (m_smartQueryDlg && ::IsWindow(m_smartQueryDlg->GetHWND()))
    ::SetWindowPos(m_smartQueryDlg->GetHWND(), nullptr, 0, 0, kSideInfoWidth, height, flags);
  if (m_crmExternalDlg && ::IsWindow(m_crmExternalDlg->GetHWND()))
    ::SetWindowPos(m_crmExternalDlg->GetHWND(), nullptr, 0, 0, CrmPageWidth(), height, flags);
  return CZTChatDlg::OnSize(uMsg, wParam, lParam, bHandled);
}

// The number is kept because ShowSmartPage, OnSmartSearchSelection and the Ctrl shortcut compare
// it with 1: below that, the page counts as not ready.
void CZTSupportChatDlg::OnSmartQueryLoadState(int state) {
  m_smartQueryCount = state;
  // The waiting page gives way only while the smart-query option is selected, so a late report
  // does not pull the agent away from another page.
  auto* option = FindControlAs<COptionUI>(L"opt_smartquery", L"Option");
  if (option && option->IsSelected() && m_pcSwitch) m_pcSwitch->SelectItem(kSmartPage);
}

void CZTSupportChatDlg::OnSmartQueryText(const std::wstring& text) { SendRichAnswer(text); }

// Has the window recheck its browser and leaves the selected side page alone. ShowSmartPage calls
// it after bringing the page up.
void CZTSupportChatDlg::HideSmartQuery() {
  if (m_smartQueryDlg) m_smartQueryDlg->RecheckBrowser();
}

void CZTSupportChatDlg::HideBrowsers() {
  if (m_smartQueryDlg) m_smartQueryDlg->RecheckBrowser();
  if (m_crmExternalDlg) m_crmExternalDlg->RecheckBrowser();
}

// Chooses the side page to fall back to. A chat with an agent gets page 0; one with a customer
// gets the chat information on page 1, or the transfer page while transfers are listed.
void CZTSupportChatDlg::RestoreSidePanel(bool afterTransfer) {
  if (m_peerIsAgent) {
    ShowSidePanel(kSideInfoWidth, 0);
    if (auto* tools = FindControlAs<CTabLayoutUI>(L"switch_tools", L"TabLayout")) {
      tools->SelectItem(1);
      ShowControl(L"hor_switch", m_closeOnFinish);
      ShowControl(L"querylayout", false);
    }
    return;
  }
  // afterTransfer outweighs the list: rows that are still in it do not bring the transfer page
  // back.
  if (afterTransfer || !TransfersListed()) {
    ShowSidePanel(kSideInfoWidth, 1);
    if (auto* info = FindControlAs<COptionUI>(L"opt_chatinfo", L"Option")) info->Selected(true);
    ShowControl(L"querylayout", true);
    ShowControl(L"layout_ticketinfo", TicketsOn());
    return;
  }
  ShowSidePanel(kTransferPageWidth, kTransferPage);
  ShowControl(L"querylayout", false);
  ShowControl(L"layout_ticketinfo", false);
}

// The page of the smart query: the waiting page until its page has reported.
void CZTSupportChatDlg::ShowSmartPage(bool refresh) {
  ShowControl(L"querylayout", true);
  if (auto* option = FindControlAs<COptionUI>(L"opt_smartquery", L"Option")) option->Selected(true);
  if (m_smartQueryCount < 1) {
    ShowSidePanel(kSideInfoWidth, kSmartWaitPage);
    return;
  }
  ShowSidePanel(kSideInfoWidth, kSmartPage);
  if (refresh) HideSmartQuery();
}

void CZTSupportChatDlg::OnSmartQueryButton() {
  ShowControl(L"layout_ticketinfo", false);
  if (auto* option = FindControlAs<COptionUI>(L"opt_smartquery", L"Option")) option->Selected(true);
  const int page = SidePage();
  // The waiting page counts as the smart query too, so a second press leaves it even before the
  // page has reported.
  if (page == kSmartWaitPage || page == kSmartPage) {
    if (!TransfersListed()) {
      ShowControl(L"querylayout", true);
      if (auto* info = FindControlAs<COptionUI>(L"opt_chatinfo", L"Option")) info->Selected(true);
      ShowControl(L"layout_ticketinfo", TicketsOn());
      ShowSidePanel(kSideInfoWidth, 1);
    } else {
      ShowControl(L"querylayout", false);
      ShowSidePanel(kTransferPageWidth, kTransferPage);
    }
    return;
  }
  ShowSmartPage(true);
}

// Hands the selection to the page's ctrlSearch function and does nothing when no text is selected.
// It does not switch pages; its callers follow it with ShowSmartPage.
void CZTSupportChatDlg::SearchSelectedText() {
  ShowControl(L"layout_ticketinfo", false);
  const std::wstring text = m_pcShow ? m_pcShow->GetSelText() : std::wstring();
  if (!text.empty() && m_smartQueryDlg) m_smartQueryDlg->CallPageFunction(L"ctrlSearch", text);
}

void CZTSupportChatDlg::OnSmartSearchSelection() {
  ShowControl(L"layout_ticketinfo", false);
  if (m_smartQueryCount < 1) return;
  SearchSelectedText();
  ShowSmartPage(true);
}

void CZTSupportChatDlg::ToggleCrmPanel() {
  auto* button = FindControlAs<CButtonUI>(L"btn_external", L"Button");
  // Pressed while the CRM page is up, the button closes it: the image goes back to "up", and the
  // transfer page or the chat information returns.
  if (SidePage() == kCrmPage) {
    if (button) {
      button->SetNormalImage(L"crm_external_up_nor.png");
      button->SetHotImage(L"crm_external_up_over.png");
    }
    if (!TransfersListed()) {
      RestoreSidePanel(false);
    } else {
      ShowControl(L"querylayout", false);
      ShowControl(L"layout_ticketinfo", false);
      ShowSidePanel(kTransferPageWidth, kTransferPage);
    }
    return;
  }
  if (button) {
    button->SetNormalImage(L"crm_external_down_nor.png");
    button->SetHotImage(L"crm_external_down_over.png");
  }
  ShowControl(L"querylayout", false);
  ShowControl(L"layout_ticketinfo", false);
  // After a failed load no new address is built; the window rechecks its browser and the panel
  // opens as usual.
  if (m_crmExternalDlg && m_crmExternalDlg->IsLoadFailed()) {
    m_crmExternalDlg->RecheckBrowser();
  } else {
    std::wstring address = m_selfProfile ? m_selfProfile->m_crmTexts[kCrmAddressText] : std::wstring();
    // A missing agent profile also ends here as an empty address, which is why the lines below can
    // use m_selfProfile without testing it.
    if (address.empty()) {
      CreateMessageBox(SupportText(L"crmurl_null", L"当前CRM页面地址为空，请检查后台配置！"), m_hWnd, nullptr, 0);
      return;
    }
    // The values go in encoded: none of them may end the query or start a parameter of its own.
    address += address.find(L'?') == std::wstring::npos ? L"?" : L"&";
    // An address with a query, such as page?x=1, continues with &type=clientId; one without starts
    // ?type=clientId. The log line below cuts at &authCode=, so whatever is placed before that
    // parameter gets logged.
    address += L"type=clientId&userId=" + UrlEncodeW(m_peerProfile ? m_peerProfile->GetAccount() : L"") +
               L"&authCode=" + UrlEncodeW(m_selfProfile->m_crmTexts[kCrmAuthCodeText]) + L"&supportAccount=" +
               UrlEncodeW(m_selfProfile->login_name) + L"&custominfo=" + UrlEncodeW(m_serviceRecord->customInfo);
    if (m_crmExternalDlg) m_crmExternalDlg->LoadUrl(address);
    // The authorisation code stays out of the log.
    WriteLog(L"load crm window url: " + address.substr(0, address.find(L"&authCode=")), kLogTag);
  }
  ShowSidePanel(CrmPageWidth(), kCrmPage);
}

// Returns true for what it has dealt with and false for any other notification.
bool CZTSupportChatDlg::OnSidePageNotify(TNotifyUI& msg) {
  const std::wstring type = msg.sType;
  // The gap has passed without another Ctrl, so counting starts over. A window timer repeats until
  // it is killed, hence the stop at its first tick.
  if (EqualNoCase(type, DUI_MSGTYPE_TIMER) && msg.wParam == kCtrlTimer) {
    m_ctrlCount = 0;
    KillTimer(kCtrlTimer);
    return true;
  }
  if (!EqualNoCase(type, DUI_MSGTYPE_CLICK) || !msg.pSender) return false;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (EqualNoCase(name, L"opt_chatinfo")) {
    if (TicketsOn()) ShowControl(L"layout_ticketinfo", true);
    ShowSidePanel(kSideInfoWidth, 1);
    return true;
  }
  if (EqualNoCase(name, L"opt_smartquery")) {
    ShowControl(L"layout_ticketinfo", false);
    ShowSmartPage(true);
    return true;
  }
  // This button toggles between the smart query and the page behind it, whereas opt_smartquery
  // above only opens it.
  if (EqualNoCase(name, L"btn_smartquery")) {
    OnSmartQueryButton();
    return true;
  }
  if (EqualNoCase(name, L"btn_external")) {
    CZTConfig& config = CZTConfig::GetInstance();
    // Each click also flips the saved default that InitSidePages reads for later windows. Any
    // value other than "1" counts as off and becomes "1".
    config.SetDefaultShowCRM(config.GetDefaultShowCRM() == L"1" ? L"0" : L"1");
    ToggleCrmPanel();
    return true;
  }
  return false;
}

LRESULT CZTSupportChatDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == WM_KEYDOWN && wParam == VK_CONTROL && !m_peerIsAgent && m_smartQueryCount > 0) {
    // Setting the timer again under the same id restarts it, so the count survives as long as each
    // press follows the last within kCtrlGapMs.
    SetTimer(kCtrlTimer, kCtrlGapMs);
    // Equality makes the search run once per series: the third press searches, a fourth within the
    // gap only counts on.
    if (++m_ctrlCount == 3) {
      SearchSelectedText();
      ShowSmartPage(true);
    }
  }
  // The key is passed on in every case, so counting it takes nothing from the base window's
  // handling.
  return CZTChatDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
