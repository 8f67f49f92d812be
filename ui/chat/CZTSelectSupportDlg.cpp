/*
 * Fills two agent lists and links their rows back to the records through control tags. The own
 * list is built once at window initialisation; the parent list grows in two steps, the company
 * reply creating the groups and asking for their agents, and the agent replies being matched to a
 * group by company id. Search filters the current tab's records into a popup, and choosing a match
 * selects and scrolls to its row. Own rows, connect buttons and search items hold raw record
 * pointers, so the records must outlive them.
 */
#include "ui/chat/CZTSelectSupportDlg.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

using namespace DuiLib;

namespace {

const wchar_t kSection[] = L"SelectSupportDlg";
constexpr int kRowHeight = 30;
// ParseParentAgentRow reads pieces up to index 7 and relies on this exact count.
constexpr int kAgentPieces = 8;

std::wstring Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(section, key, fallback);
}

std::wstring NoName() { return Text(kSection, L"no_name", L"无姓名"); }

// A reply row: pieces split at ':', each base64-decoded.
std::vector<std::wstring> Pieces(const std::wstring& row) {
  std::vector<std::wstring> pieces;
  // The split comes before the decoding: base64 has no ':', so a colon inside a decoded name
  // cannot shift the fields.
  SplitWStr(row, L':', pieces);
  Base64DecodeList(pieces);
  return pieces;
}

bool IsWorking(const ZTSupportInfo* agent) {
  return agent->state == ZTSupportInfo::kOnline || agent->state == ZTSupportInfo::kServing;
}

// Agents online or serving first, then the others, each part in list order.
template <typename List>
std::vector<ZTSupportInfo*> InShowingOrder(const List& agents) {
  // With A offline, B online and C serving the result is B, C, A. Null entries are dropped in both
  // passes, so callers can use the pointers unchecked.
  std::vector<ZTSupportInfo*> ordered;
  for (ZTSupportInfo* agent : agents) {
    if (agent && IsWorking(agent)) ordered.push_back(agent);
  }
  for (ZTSupportInfo* agent : agents) {
    if (agent && !IsWorking(agent)) ordered.push_back(agent);
  }
  return ordered;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

}  // namespace

CZTSelectSupportDlg::CZTSelectSupportDlg(bool deleteOnFinalMessage, const std::vector<ZTSupportInfo*>* ownAgents,
                                         const std::wstring& ownLoginName, CZTSelectSupportDlgCallback* callback)
    : CZTWindowImplBase(deleteOnFinalMessage), m_callback(callback), m_ownAgents(ownAgents), m_ownLoginName(ownLoginName) {}

CZTSelectSupportDlg::~CZTSelectSupportDlg() { ClearParentGroups(); }

// The dialog owns the groups. This runs for each usable company reply as well as in the
// destructor, so the list is emptied after the deletes and keeps no dead pointers.
void CZTSelectSupportDlg::ClearParentGroups() {
  for (CZTGroup* group : m_parentGroups) delete group;
  m_parentGroups.clear();
}

CControlUI* CZTSelectSupportDlg::CreateControl(LPCTSTR pstrClass) {
  // DuiLib's builder asks the window for element classes it does not know. OnInitWindow depends on
  // this when it casts list_parent_company to CUsersUI.
  if (pstrClass && EqualNoCase(pstrClass, L"UserList")) return new CUsersUI(&m_PaintManager);
  return CZTWindowImplBase::CreateControl(pstrClass);
}

void CZTSelectSupportDlg::OnInitWindow() {
  if (m_callback) m_callback->RequestParentCompanies();
  m_listCompany = FindControlAs<CListUI>(L"list_company", L"List");
  m_listParentCompany = dynamic_cast<CUsersUI*>(FindControl(L"list_parent_company"));
  m_switch = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout");
  if (m_listCompany && m_ownAgents) {
    for (ZTSupportInfo* agent : InShowingOrder(*m_ownAgents)) AddOwnAgentRow(agent);
  }
  // OnNotify has no case for this button; a hand-over starts from a row's connect button.
  if (CControlUI* ok = FindControl(L"btn_ok")) ok->SetEnabled(false);
}

void CZTSelectSupportDlg::AddOwnAgentRow(ZTSupportInfo* agent) {
  // The first call loads the XML file; later calls build from the markup the builder already
  // holds, so the file is not parsed again for each agent.
  CControlUI* built = m_rowBuilder.HasMarkup() ? m_rowBuilder.Create(this, &m_PaintManager)
                                               : m_rowBuilder.Create(L"support_list_item.xml", nullptr, this, &m_PaintManager);
  if (!built) return;
  built->SetEnabled(false);
  built->SetFixedHeight(kRowHeight);
  // ChooseSearchResult finds the row of an own agent by this tag.
  built->SetTag(reinterpret_cast<UINT_PTR>(agent));
  m_listCompany->Add(built);
  const auto find = [&](const wchar_t* name) { return m_PaintManager.FindSubControlByName(built, name); };
  if (CControlUI* name = find(L"support_name")) {
    if (agent->name.empty()) {
      name->SetText(Text(L"SupportListUI", L"no_name", L"无姓名").c_str());
    } else {
      name->SetText(agent->name.c_str());
      name->SetToolTip(agent->name.c_str());
    }
  }
  if (CControlUI* phone = find(L"support_control")) phone->SetVisible(agent->phoneOnline);
  if (CControlUI* tasks = find(L"support_task")) tasks->SetText(std::to_wstring(agent->taskCount).c_str());
  if (CControlUI* state = find(L"support_state")) state->SetText(agent->GetStateText().c_str());
  if (CControlUI* login = find(L"support_loginname")) {
    login->SetText(agent->loginName.c_str());
    login->SetToolTip(agent->loginName.c_str());
  }
  if (!agent->address.empty()) {
    if (CControlUI* address = find(L"support_address")) {
      address->SetText(agent->address.c_str());
      address->SetToolTip(agent->address.c_str());
    }
  }
  if (CControlUI* connect = find(L"support_connect")) {
    connect->SetVisible(true);
    // There is no hand-over to oneself, to an agent who is not online, or to one with phoneOnline
    // set. Rows of parent agents leave out the phoneOnline test.
    const bool connectable = agent->loginName != m_ownLoginName && agent->IsOnline() && !agent->phoneOnline;
    connect->SetEnabled(connectable);
    // The tag is what OnNotify hands over. A button that is not connectable gets no agent here.
    if (connectable) connect->SetTag(reinterpret_cast<UINT_PTR>(agent));
  }
  if (CControlUI* call = find(L"support_call")) call->SetVisible(false);
  if (CControlUI* bill = find(L"support_bill")) bill->SetEnabled(false);
  built->SetEnabled(true);
}

void CZTSelectSupportDlg::OnParentCompaniesResult(const std::vector<std::wstring>& rows) {
  if (!m_switch || !m_listParentCompany) return;
  m_switch->SelectItem(0);
  // A new reply replaces the former one: the rows go first, then the groups they were built from.
  m_listParentCompany->RemoveAll();
  ClearParentGroups();
  for (const std::wstring& row : rows) {
    std::wstring companyId, companyName;
    if (!ParseParentCompanyRow(row, companyId, companyName)) {
      WriteLog(L"parent company row skipped: no company id and name", L"ui");
      continue;
    }
    auto* group = new CZTGroup;
    group->groupId = companyId;
    group->groupName = companyName;
    m_parentGroups.push_back(group);
    group->groupNode = m_listParentCompany->AddNode(
        true, false, group->groupName + Text(kSection, L"group_name_tip", L"（上级服务商）"), 0, nullptr, false, false, true);
    // The request comes last, when the group is in m_parentGroups and has its node: the reply is
    // matched against that list, and the agents' rows are hung under that node.
    if (m_callback) m_callback->RequestParentAgents(group->groupId);
  }
}

bool CZTSelectSupportDlg::ParseParentCompanyRow(const std::wstring& row, std::wstring& companyId, std::wstring& name) {
  std::vector<std::wstring> pieces = Pieces(row);
  const auto filled = std::count_if(pieces.begin(), pieces.end(), [](const std::wstring& p) { return !p.empty(); });
  // An id followed only by empty pieces counts as one filled piece: it is cut to the id, and the
  // "no name" text becomes the name. An id with an empty second piece and a filled third has two
  // filled pieces and keeps its empty name.
  if (filled == 1 && !pieces.empty() && !pieces[0].empty()) {
    pieces.resize(1);
    pieces.push_back(NoName());
  }
  // A name without an id fails too, because agents are matched to their group by the id.
  if (pieces.size() < 2 || pieces[0].empty()) return false;
  companyId = pieces[0];
  name = pieces[1];
  return true;
}

bool CZTSelectSupportDlg::ParseParentAgentRow(const std::wstring& row, ZTSupportInfo& agent) {
  const std::vector<std::wstring> pieces = Pieces(row);
  // The count is checked before any field is written, so a refused row leaves the record
  // untouched.
  if (pieces.size() != kAgentPieces) return false;
  agent.companyId = pieces[0];
  agent.uid = pieces[1];
  // The peer id is derived from the uid, and it is what the callback receives on a hand-over.
  agent.peerId = FormatClientId(agent.uid);
  agent.workNumber = pieces[2];
  // The state does not come from the row: piece 3 is not read. InShowingOrder therefore puts
  // freshly parsed agents in its first part.
  agent.state = ZTSupportInfo::kOnline;
  agent.name = pieces[4];
  agent.text5 = pieces[5];
  agent.phone = pieces[6];
  agent.loginName = pieces[7];
  return true;
}

// Ids are compared without regard to case; the result is null when no group has the id.
CZTGroup* CZTSelectSupportDlg::FindGroup(const std::wstring& companyId) const {
  for (CZTGroup* group : m_parentGroups) {
    if (SameNoCase(group->groupId, companyId)) return group;
  }
  return nullptr;
}

void CZTSelectSupportDlg::OnParentAgentsResult(const std::vector<std::wstring>& rows) {
  CZTGroup* group = nullptr;
  std::wstring firstCompany;
  bool seenFirst = false;
  for (const std::wstring& row : rows) {
    // The record belongs to this loop until a group takes it, so a skipped row frees it by itself.
    auto agent = std::make_unique<ZTSupportInfo>();
    if (!ParseParentAgentRow(row, *agent)) {
      WriteLog(L"parent company agent row skipped: not the 8 fields of an agent", L"ui");
      continue;
    }
    // The first row that parses decides which group is shown at the end, even if no group was
    // found for that row.
    if (!seenFirst) {
      seenFirst = true;
      firstCompany = agent->companyId;
    }
    // The lookup stops at the first match. From then on the rows of this reply join that group
    // whatever company id they carry.
    if (!group) group = FindGroup(agent->companyId);
    if (!group) {
      WriteLog(L"parent company agent row skipped: no such company", L"ui");
      continue;
    }
    agent->companyName = group->groupName;
    group->agents.push_back(agent.release());
  }
  // No row could be parsed, so there is no company to show.
  if (!seenFirst) return;
  for (CZTGroup* candidate : m_parentGroups) {
    if (candidate->groupId == firstCompany) {
      ShowGroupAgents(candidate);
      break;
    }
  }
}

void CZTSelectSupportDlg::ShowGroupAgents(CZTGroup* group) {
  for (ZTSupportInfo* agent : InShowingOrder(group->agents)) {
    // selectNode is set once an agent has a row, so a later reply for the same group adds rows
    // only for agents still without one.
    if (!agent->selectNode) AddParentAgentRow(agent, group);
  }
}

void CZTSelectSupportDlg::AddParentAgentRow(ZTSupportInfo* agent, CZTGroup* group) {
  if (!group) group = FindGroup(agent->companyId);
  if (!group || !m_listParentCompany) return;
  // The node is made with empty text; its list element is the row whose named controls are filled
  // below.
  UserListNode* node = m_listParentCompany->AddNode(false, true, L"", 0, group->groupNode, false, false, true);
  if (!node) return;
  // Besides marking the agent as shown, this lets ChooseSearchResult find the row, whose tag is
  // compared with the node.
  agent->selectNode = node;
  CControlUI* row = node->listElement;
  const auto find = [&](const wchar_t* name) { return m_PaintManager.FindSubControlByName(row, name); };
  if (CControlUI* name = find(L"support_name")) name->SetText(agent->name.empty() ? NoName().c_str() : agent->name.c_str());
  if (CControlUI* state = find(L"support_state")) state->SetText(agent->GetStateText().c_str());
  if (CControlUI* login = find(L"support_loginname")) {
    login->SetText(agent->loginName.c_str());
    login->SetToolTip(agent->loginName.c_str());
  }
  if (CControlUI* connect = find(L"support_connect")) {
    connect->SetVisible(true);
    const bool connectable = agent->loginName != m_ownLoginName && agent->IsOnline();
    connect->SetEnabled(connectable);
    if (connectable) connect->SetTag(reinterpret_cast<UINT_PTR>(agent));
  }
  if (CControlUI* call = find(L"support_call")) call->SetVisible(false);
  if (CControlUI* bill = find(L"support_bill")) bill->SetEnabled(false);
}

// Without the tab control the own company's tab is assumed.
bool CZTSelectSupportDlg::OnParentTab() const { return m_switch && m_switch->GetCurSel() == 1; }

// Page 0 is the own company's popup and page 1 the parent companies'. The result is null when the
// skin lacks the list, so callers must check it.
CListUI* CZTSelectSupportDlg::SearchList(int page) const {
  CControlUI* control = m_PaintManager.FindControl(page == 1 ? L"_search_list_1" : L"_search_list_0");
  return control ? static_cast<CListUI*>(control->GetInterface(L"List")) : nullptr;
}

CControlUI* CZTSelectSupportDlg::SearchEdit() const {
  return m_PaintManager.FindControl(OnParentTab() ? L"edit_search2" : L"edit_search1");
}

std::wstring CZTSelectSupportDlg::Placeholder() const { return Text(kSection, L"search_support", L"在这里搜索客服"); }

void CZTSelectSupportDlg::HideSearchLists() {
  for (int page : {0, 1}) {
    if (CListUI* list = SearchList(page)) list->SetVisible(false);
  }
}

void CZTSelectSupportDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_self_company" && m_switch) {
      m_switch->SelectItem(0);
      m_parentTab = false;
    } else if (name == L"btn_parent_company" && m_switch) {
      m_switch->SelectItem(1);
      m_parentTab = true;
    } else if (name == L"btn_cancel") {
      Close(1);
    } else if (name == L"support_connect") {
      auto* agent = reinterpret_cast<ZTSupportInfo*>(msg.pSender->GetTag());
      // m_parentTab is set by the two tab buttons above and tells the callback from which side the
      // agent was picked.
      if (agent && m_callback) m_callback->TransferToAgent(agent->peerId, m_parentTab);
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
    if (!m_listParentCompany || std::wstring(msg.pSender->GetClass()) != L"ListContainerElementUI") return;
    // This test must come before the cast: rows of the own company's list carry an agent pointer
    // in their tag, not a node.
    if (m_listParentCompany->GetItemIndex(msg.pSender) < 0) return;
    auto* node = reinterpret_cast<UserListNode*>(msg.pSender->GetTag());
    if (node && m_listParentCompany->CanExpand(node)) m_listParentCompany->SetNodeExpanded(node, !node->expanded);
    return;
  }
  if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && (name == L"edit_search1" || name == L"edit_search2")) {
    Search(msg.pSender->GetText());
    return;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    if (name == L"_search_list_0" || name == L"_search_list_1") {
      ChooseSearchResult(static_cast<CListUI*>(msg.pSender->GetInterface(L"List")));
    } else {
      // A selection in any other control dismisses the search popups.
      HideSearchLists();
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SETFOCUS && (name == L"edit_search1" || name == L"edit_search2")) {
    // The placeholder is ordinary text in the edit, so it has to be removed before the user types.
    // OnLButtonDown puts it back.
    if (msg.pSender->GetText() == Placeholder()) msg.pSender->SetText(L"");
  }
}

void CZTSelectSupportDlg::Search(const std::wstring& text) {
  CListUI* list = SearchList(OnParentTab() ? 1 : 0);
  if (!list) return;
  if (text.empty()) {
    list->SetVisible(false);
    return;
  }
  // When the text equals the last one searched, the popup is shown again with the rows it has.
  if (text == m_lastSearch) {
    list->SetVisible(true);
    return;
  }
  m_lastSearch = text;
  list->SetVisible(false);
  list->RemoveAll();
  std::vector<ZTSupportInfo*> candidates;
  if (OnParentTab()) {
    for (CZTGroup* group : m_parentGroups) candidates.insert(candidates.end(), group->agents.begin(), group->agents.end());
  } else if (m_ownAgents) {
    candidates = *m_ownAgents;
  }
  int items = 0;
  for (ZTSupportInfo* agent : candidates) {
    if (!agent) continue;
    // The text may occur anywhere in the login name or the name, and case counts: "li" finds
    // "oliver" but not "Li".
    if (agent->loginName.find(text) == std::wstring::npos && agent->name.find(text) == std::wstring::npos) continue;
    auto* item = new CListLabelElementUI;
    item->SetName(L"search_item");
    item->SetText((agent->name + L"(" + agent->loginName + L")").c_str());
    item->SetTag(reinterpret_cast<UINT_PTR>(agent));
    list->Add(item);
    ++items;
  }
  const int height = 25 * items + 8;
  // The popup grows by 25 per match plus 8 and stops at ten rows: 9 matches give 233, while 10
  // give 258, which is also the height for any larger number.
  list->SetFixedHeight(height < 251 ? height : 258);
  list->NeedUpdate();
  list->SetVisible(true);
}

void CZTSelectSupportDlg::ChooseSearchResult(CListUI* searchList) {
  if (!searchList) return;
  CControlUI* chosen = searchList->GetItemAt(searchList->GetCurSel());
  // With nothing selected there is no item, and the null agent ends the call below.
  auto* agent = chosen ? reinterpret_cast<ZTSupportInfo*>(chosen->GetTag()) : nullptr;
  if (!agent) return;
  const bool parent = OnParentTab();
  CListUI* target = parent ? static_cast<CListUI*>(m_listParentCompany) : m_listCompany;
  CControlUI* edit = m_PaintManager.FindControl(parent ? L"edit_search2" : L"edit_search1");
  if (!target) return;
  int index = -1;
  for (int i = 0; i < target->GetCount(); ++i) {
    CControlUI* row = target->GetItemAt(i);
    row->SetEnabled(true);
    const UINT_PTR tag = row->GetTag();
    // The two lists tag their rows differently: a parent agent's row is recognised by its node, an
    // own agent's row by the record itself.
    if ((agent->selectNode && tag == reinterpret_cast<UINT_PTR>(agent->selectNode)) || tag == reinterpret_cast<UINT_PTR>(agent)) {
      index = i;
      break;
    }
  }
  if (index < 0) return;
  if (parent) {
    for (CZTGroup* group : m_parentGroups) {
      if (std::find(group->agents.begin(), group->agents.end(), agent) != group->agents.end()) {
        // The group is expanded before the selection, as a row inside a collapsed group would not
        // be visible.
        m_listParentCompany->SetNodeExpanded(group->groupNode, true);
      }
    }
  }
  target->SelectItem(index, false);
  // The offset counts kRowHeight for each row above the chosen one, so index 5 scrolls to 150.
  target->SetScrollPos(SIZE{0, kRowHeight * index});
  if (edit) edit->SetText((agent->name + L"(" + agent->loginName + L")").c_str());
  searchList->SetVisible(false);
}

LRESULT CZTSelectSupportDlg::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (CControlUI* edit = SearchEdit()) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT rect = edit->GetPos();
    // A click outside the current tab's search edit restores the placeholder, but only if the edit
    // is empty, so a typed search stays. The base class gets the click in either case.
    if (!PtInRect(&rect, point) && edit->GetText().empty()) edit->SetText(Placeholder().c_str());
  }
  return CZTWindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

void CZTSelectSupportDlg::OnFinalMessage(HWND hWnd) {
  // These are read before the base call because the object may no longer exist after it. A dialog
  // that does not delete itself is then reported to the callback as closed.
  const bool deleteSelf = IsDeleteSelf();
  CZTSelectSupportDlgCallback* callback = m_callback;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (!deleteSelf && callback) callback->OnSelectSupportDlgClosed(this);
}
