// The dispatch window: its modes, its set-up, the visit task page and the window's end. The
// remote order form is in CZTDispatchDlgForm.cpp.
#include "ui/main/CZTDispatchDlg.h"

#include <json/json.h>

#include <memory>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "session/CZTClient.h"
#include "ui/main/ZTSupportInfo.h"
#include "ui/shell/ui_helpers.h"

// The visit form controls and the problem edit are the layout's choice.
// skin-optional: edit_problem visit_combo_secondtype visit_edit_support visit_support_list

using namespace DuiLib;

namespace {

bool Is(const std::wstring& name, const wchar_t* other) { return EqualNoCase(name, other); }

// A JSON string with standard escaping (quotes, backslashes and control characters).
std::string JsonString(const std::wstring& text) {
  return Json::valueToQuotedString(utf::Utf8FromWide(text).c_str());
}

}  // namespace

CZTDispatchDlg::CZTDispatchDlg(CZTDispatchDlgCallback* owner, CZTClient* profile)
    : CZTWindowImplBase(false), m_owner(owner), m_profile(profile) {
  // The base already ends in a question mark, so PageUrl can append parameters directly.
  m_pageBase = CZTConfig::GetInstance().GetWebHost() + kPagePath;
}

CZTDispatchDlg::~CZTDispatchDlg() { CloseSearchDialog(); }

std::wstring CZTDispatchDlg::Text(const wchar_t* key, const wchar_t* defaultText) const {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

// The copy lives as long as the window, because nothing removes entries from m_agentCopies. Its
// address stays valid while the vector grows, since the unique_ptrs move and not the records; list
// items and the agent edit keep that address in their tags. Null in gives null out.
ZTSupportInfo* CZTDispatchDlg::Keep(const ZTSupportInfo* agent) {
  if (!agent) return nullptr;
  m_agentCopies.push_back(std::make_unique<ZTSupportInfo>(*agent));
  ZTSupportInfo* copy = m_agentCopies.back().get();
  copy->listItem = nullptr;
  copy->selectNode = nullptr;
  return copy;
}

void CZTDispatchDlg::SetForAgent(ZTSupportInfo* agent) {
  m_mode = kForAgent;
  m_agent = Keep(agent);
  // An online agent with both rights gets both tabs. If that agent is offline, OnInitWindow falls
  // through to the visit page alone.
  m_both = agent && agent->visitRight && agent->remoteRight && agent->IsOnline();
}

void CZTDispatchDlg::SetForLeftMessage(const std::vector<ZTSupportInfo*>& remoteAgents,
                                       const std::vector<ZTSupportInfo*>& visitAgents) {
  m_mode = kForLeftMessage;
  m_remoteAgents.clear();
  m_visitAgents.clear();
  for (const ZTSupportInfo* agent : remoteAgents) {
    if (agent) m_remoteAgents.push_back(Keep(agent));
  }
  for (const ZTSupportInfo* agent : visitAgents) {
    if (agent) m_visitAgents.push_back(Keep(agent));
  }
  m_both = !remoteAgents.empty() && !visitAgents.empty();
}

void CZTDispatchDlg::SetForOrder(const std::wstring& orderId, const std::wstring& orderType) {
  m_mode = kForOrder;
  m_orderId = orderId;
  m_orderType = orderType;
  m_both = false;
}

void CZTDispatchDlg::SetForNewTask() {
  m_mode = kForNewTask;
  m_both = false;
}

void CZTDispatchDlg::CreatePage() {
  if (!m_switch) return;
  m_page = new CZTDispatchUI(this, &m_PaintManager);
  // The page is appended, so kPageItem (2) matches it when the layout brings the form and the
  // loading item as 0 and 1. The token is requested after the page exists, because
  // LoadDispatchPage drops a token that arrives without one.
  m_switch->Add(m_page);
  if (m_owner) m_owner->RequestPageToken();
}

void CZTDispatchDlg::SelectSwitch(int item) {
  if (m_switch) m_switch->SelectItem(item);
}

void CZTDispatchDlg::OnInitWindow() {
  m_switch = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  if (!m_switch) WriteLog(L"dispatch.xml has no tab layout switch; the dispatch window stays empty", L"ui");
  CControlUI* title = FindControl(L"label_title");
  auto setTitle = [&](const std::wstring& text) {
    if (title) title->SetText(text.c_str());
  };
  CControlUI* form = FindControl(L"HorizontalLayoutUI8");
  const bool agentVisits = m_agent && m_agent->visitRight;
  int item = kFormItem;
  // The order of the branches matters: with both ways on offer the window opens on the form while
  // the page is prepared behind it, and the later branches for these two modes rely on m_both
  // being false.
  if ((m_mode == kForAgent || m_mode == kForLeftMessage) && m_both) {
    setTitle(Text(L"bill", L"派单"));
    CreatePage();
    if (CControlUI* tabs = FindControl(L"tab_buttons")) tabs->SetVisible(true);
    if (auto* remote = FindControlAs<COptionUI>(L"opt_remote", L"Option")) remote->Selected(true);
    if (form) form->SetVisible(true);
    if (m_mode == kForLeftMessage) FillRemoteAgents();
  } else if (m_mode == kForAgent && agentVisits) {
    setTitle(Text(L"visit_bill", L"上门任务"));
    CreatePage();
    item = kLoadingItem;
  } else if (m_mode == kForLeftMessage && !m_visitAgents.empty()) {
    setTitle(Text(L"visit_bill", L"上门任务"));
    CreatePage();
    item = kLoadingItem;
  } else if (m_mode == kForAgent || m_mode == kForLeftMessage) {
    // What is left for these two modes: no agent with the visit right, or a left message without
    // visit agents. The form is then the one way to dispatch.
    setTitle(Text(L"remote_bill", L"远程派单"));
    if (form) form->SetVisible(true);
    if (m_mode == kForLeftMessage) FillRemoteAgents();
  } else if (m_mode == kForOrder) {
    setTitle(Text(L"visit_bill", L"上门任务") + L" " + m_orderId);
    CreatePage();
    item = kLoadingItem;
  } else if (m_mode == kForNewTask) {
    setTitle(Text(L"visit_bill", L"上门任务"));
    CreatePage();
    item = kLoadingItem;
  }
  SelectSwitch(item);
  FillProblemTypes();
  CenterLoadingView();
}

// A window of 800 by 600 and a gif of 100 by 100 give left (800 - 100) / 2 = 350 and top (600 -
// 100 - 33) / 2 = 233. The label is centred the same way by its own size and then moved 65 down.
void CZTDispatchDlg::CenterLoadingView() {
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  for (const wchar_t* name : {L"gif_load", L"robot_label_loading"}) {
    CControlUI* control = FindControl(name);
    if (!control) continue;
    const int w = control->GetFixedWidth();
    const int h = control->GetFixedHeight();
    const int left = (width - w) / 2;
    int top = (height - h - 33) / 2;
    if (Is(name, L"robot_label_loading")) top += 65;
    control->SetPos(RECT{left, top, left + w, top + h});
  }
}

std::wstring CZTDispatchDlg::PageUrl() const {
  if (!m_page || !m_profile) return std::wstring();
  // The values go into the address encoded: an order id or name cannot add parameters of its own.
  const std::wstring agent = L"&VendorID=" + UrlEncodeW(m_profile->company_id) + L"&SupportID=" +
                             UrlEncodeW(m_profile->client_id) + L"&UserName=" + UrlEncodeW(m_profile->login_name);
  std::wstring url;
  // An order is named by custServeID and BillType; the other modes send just the account, plus
  // servicerID when the window was opened for one agent.
  if (m_mode == kForOrder) {
    url = m_pageBase + L"custServeID=" + UrlEncodeW(m_orderId) + agent + L"&BillType=" + UrlEncodeW(m_orderType);
  } else {
    url = m_pageBase + agent;
    if (m_mode == kForAgent && m_agent) url += L"&servicerID=" + UrlEncodeW(m_agent->uid);
  }
  // The host name carries no scheme; the page comes over plain HTTP as the vendor's other pages.
  if (url.find(L"://") == std::wstring::npos) url = L"http://" + url;
  return url;
}

void CZTDispatchDlg::LoadDispatchPage(const std::wstring& token) {
  if (!m_page) return;
  const std::wstring url = PageUrl();
  // The token goes into the first address; the second argument is the same address without it.
  m_page->LoadUrl(url + L"&PassPhrase=" + UrlEncodeW(token), url);
}

// Tells whether the page may come to the front. With both ways on offer this follows the opt_visit
// option, so a page that finishes loading in the background does not pull the user away from the
// form. Otherwise it repeats the choice OnInitWindow made.
bool CZTDispatchDlg::VisitOffered() const {
  switch (m_mode) {
    case kForOrder:
    case kForNewTask:
      return true;
    case kForAgent:
    case kForLeftMessage:
      if (m_both) {
        CControlUI* visit = const_cast<CZTDispatchDlg*>(this)->FindControl(L"opt_visit");
        auto* option = visit ? static_cast<COptionUI*>(visit->GetInterface(L"Option")) : nullptr;
        return option && option->IsSelected();
      }
      return m_mode == kForAgent ? (m_agent && m_agent->visitRight) : m_remoteAgents.empty();
    default:
      return false;
  }
}

void CZTDispatchDlg::OnPageLoadState(int state) {
  // The flag stays set once the page has loaded; a later click on opt_visit uses it to pick the
  // page or the loading item. The switch below reacts to any reported state, not just kLoaded.
  if (state == CCEFControlUI::kLoaded) m_pageLoaded = true;
  if (VisitOffered()) SelectSwitch(kPageItem);
}

// The search dialog speaks of a company shown to all; the window's owner asks for a private one.
class CZTDispatchDlg::SearchOwner : public CZTSearchCompanyDlgCallback {
 public:
  explicit SearchOwner(CZTDispatchDlg& window) : m_window(window) {}
  void OnSearchCompany(const std::wstring& name) override { m_window.OnSearchCompanies(name); }
  void OnAddCompany(const std::wstring& name, bool showToAll) override { m_window.OnAddCompany(name, !showToAll); }
  void OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& id, const std::wstring& value) override {
    m_window.OnCompanyChosen(tag, name, id, value == L"1");
  }
  void OnSearchCompanyClosed() override { m_window.CloseSearchDialog(); }

 private:
  CZTDispatchDlg& m_window;
};

void CZTDispatchDlg::CloseSearchDialog() {
  // The member is cleared before the window is destroyed: DestroyWindow sends messages
  // synchronously, and a close report that comes back through SearchOwner must find null, or the
  // dialog would be deleted twice. The object is deleted even when its window is already gone.
  CZTSearchCompanyDlg* dialog = m_searchDlg;
  m_searchDlg = nullptr;
  if (dialog && ::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
  delete dialog;
}

void CZTDispatchDlg::ShowCompanySearch() {
  if (m_profile && m_profile->m_rights.noBindCompany) {
    CreateMessageBox(CZTLanguage::GetInstance().GetText(L"SupportChatDlg", L"forbid_bind", L"对不起，您没有权限进行该操作！"),
                     m_hWnd, nullptr, 0);
    return;
  }
  if (m_searchOpener) {
    m_searchOpener(this);
    return;
  }
  if (!m_searchDlg) {
    // The reporter is made once and kept for later dialogs. It outlives them, because the
    // destructor closes the dialog before the members are destroyed.
    if (!m_searchOwner) m_searchOwner = std::make_unique<SearchOwner>(*this);
    m_searchDlg = new CZTSearchCompanyDlg(false, m_searchOwner.get(), false, 0);
    if (!m_searchDlg->CreateWithStyle(m_hWnd, L"")) {
      WriteLog(L"dispatch window: the company search dialog could not be made", L"ui");
      delete m_searchDlg;
      // Null again, so that the next request makes a new dialog and late replies do not reach a
      // deleted one.
      m_searchDlg = nullptr;
      return;
    }
  }
  m_searchDlg->CenterWindow();
  m_searchDlg->ShowWindow(true, true);
}

void CZTDispatchDlg::OnPageSearchCompany() {
  // Remembers who asked: OnCompanyChosen sends the choice to the page when this is set and to the
  // form otherwise.
  m_pageSearch = true;
  ShowCompanySearch();
}

void CZTDispatchDlg::OnSearchCompanies(const std::wstring& name) {
  if (m_owner) m_owner->SearchCompanies(name);
}

void CZTDispatchDlg::OnAddCompany(const std::wstring& name, bool isPrivate) {
  if (m_owner) m_owner->AddCompany(name, isPrivate, 0);
}

void CZTDispatchDlg::OnSearchCompaniesResult(bool ok, const std::vector<std::wstring>& lines) {
  // Without the search dialog open there is nothing to show them in.
  if (m_searchDlg) m_searchDlg->OnSearchResult(ok, lines);
}

void CZTDispatchDlg::OnAddCompanyResult(bool ok, const std::vector<std::wstring>& lines) {
  if (m_searchDlg) m_searchDlg->OnAddCompanyResult(ok, lines);
}

void CZTDispatchDlg::OnCompanyChosen(int, const std::wstring& companyName, const std::wstring& companyId, bool) {
  if (m_pageSearch) {
    // The flag is used up by one choice, even when nothing can be passed on, so a later choice
    // goes to the form unless the page asks again.
    m_pageSearch = false;
    if (!m_page || companyId.empty()) return;
    // The page gets the company as one quoted JSON text: names with quotes stay data.
    const std::string json = "{\"CompanyId\":" + JsonString(companyId) + ",\"CompanyName\":" + JsonString(companyName) + "}";
    m_page->CallScript(L"setCompanyInfo", {utf::WideFromUtf8(json)});
    return;
  }
  if (CControlUI* button = FindControl(L"remote_btn_company")) {
    // An empty id means no company: the button goes back to its standing text, while the id and
    // name are stored as they came and CommitRemoteOrder puts them in the order.
    const std::wstring shown = companyId.empty() ? Text(L"bind", L"建立客户档案") : companyName;
    button->SetText(shown.c_str());
    button->SetToolTip(shown.c_str());
  }
  m_companyId = companyId;
  m_companyName = companyName;
  // The answer comes back through OnCompanyFound, which fills the id list.
  if (m_lookup) m_lookup(this, companyId);
}

void CZTDispatchDlg::OnPageCommit(const std::wstring& json) {
  // The owner hears of the commit first, with the text as it came, whether or not it parses.
  if (m_owner) m_owner->OnTaskCommitted(json);
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string bytes = utf::Utf8FromWide(json);
  std::wstring state;
  // isObject is tested before the lookup, because operator[] with a name is not allowed on arrays
  // or plain values. Bad JSON or a taskState that is not text leaves state empty, which closes the
  // window.
  if (reader->parse(bytes.data(), bytes.data() + bytes.size(), &value, nullptr) && value.isObject() &&
      value["taskState"].isString()) {
    state = utf::WideFromUtf8(value["taskState"].asString());
  }
  if (state != L"已接收" && state != L"已到达") {
    Close(1);
    return;
  }
  if (!m_page) return;
  // Two states keep the window open: the loading item covers the page until OnPageLoadState brings
  // it back after the reload.
  SelectSwitch(kLoadingItem);
  m_page->ReloadIfLoaded();
}

void CZTDispatchDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring type = msg.sType;
  const std::wstring name = msg.pSender->GetName();
  if (Is(type, DUI_MSGTYPE_CLICK)) {
    if (Is(name, L"opt_remote")) {
      if (CControlUI* form = FindControl(L"HorizontalLayoutUI8")) form->SetVisible(true);
      SelectSwitch(kFormItem);
    } else if (Is(name, L"opt_visit")) {
      if (CControlUI* form = FindControl(L"HorizontalLayoutUI8")) form->SetVisible(false);
      SelectSwitch(m_pageLoaded ? kPageItem : kLoadingItem);
    } else if (Is(name, L"remote_btn_company")) {
      m_pageSearch = false;
      ShowCompanySearch();
    } else if (Is(name, L"btn_ok")) {
      CommitRemoteOrder();
    }
  } else if (Is(type, DUI_MSGTYPE_SETFOCUS)) {
    if (Is(name, L"edit_problem") || Is(name, L"remote_edit_problem")) {
      if (auto* edit = static_cast<CEditUI*>(msg.pSender->GetInterface(L"Edit"))) edit->SetSelAll();
    }
  } else if (Is(type, DUI_MSGTYPE_ITEMSELECT)) {
    if (Is(name, L"remote_combo_problemtype") || Is(name, L"visit_combo_problemtype")) {
      // The remote and visit forms have parallel controls; the sender's name picks the matching
      // second combo, and a missing one is accepted by FillSecondTypes.
      const bool remote = Is(name, L"remote_combo_problemtype");
      FillSecondTypes(static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo")),
                      FindControlAs<CComboUI>(remote ? L"remote_combo_secondtype" : L"visit_combo_secondtype", L"Combo"));
    } else if (Is(name, L"remote_combo_ID")) {
      OnIdChosen();
    } else if (Is(name, L"remote_combo_support") || Is(name, L"visit_combo_support")) {
      OnAgentFromCombo(Is(name, L"remote_combo_support") ? L"remote_edit_support" : L"visit_edit_support",
                       static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo")));
    } else if (Is(name, L"remote_support_list") || Is(name, L"visit_support_list")) {
      OnAgentFromList(Is(name, L"remote_support_list") ? L"remote_edit_support" : L"visit_edit_support",
                      static_cast<CListUI*>(msg.pSender->GetInterface(L"List")));
    }
  } else if (Is(type, DUI_MSGTYPE_TEXTCHANGED)) {
    if (Is(name, L"remote_edit_support") || Is(name, L"visit_edit_support")) OnAgentTyped(name);
  }
}

void CZTDispatchDlg::OnFinalMessage(HWND hWnd) {
  CloseSearchDialog();
  // The owner may delete the window inside OnDispatchDlgClosed, so that call comes last and goes
  // through a local copy; no member may be touched after it.
  CZTDispatchDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnDispatchDlgClosed(this);
}
