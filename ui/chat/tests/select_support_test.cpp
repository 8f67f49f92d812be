// The colleague selection: the own company's agents, the parent providers' rows as the web API
// sends them (GetParentCompany.php, getrecord_b_v4.php), bad rows, connecting and searching.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "foundation/encoding_helpers.h"
#include "ui/chat/CZTChatWindowsUI.h"
#include "ui/chat/CZTSelectSupportDlg.h"
#include "platform/base/utf.h"
#include "testing/WebApiServer.h"
#include "webapi/CZTInteractToWeb.h"
#include "webapi/CZTInteractToWebByContainer.h"

namespace chat_test {
namespace {

using namespace DuiLib;

// Drives the colleague selection with agents built in memory and with reply rows encoded as base64
// pieces, then checks the rows shown and the requests and transfers the owner recorded. Opening
// the dialog asks the owner for the parent companies; their reply makes it ask for the agents of
// each accepted company, and those replies fill the groups. The tests mostly play the server by
// calling the result methods themselves, while the last one lets a web client and a local server
// do it. A closed dialog is kept by the owner and deleted later, unless the owner was told to
// delete it during the callback.
struct SelectOwner : CZTSelectSupportDlgCallback {
  int companyRequests = 0;
  std::vector<std::wstring> agentRequests;
  std::vector<std::wstring> transfers;
  std::vector<CZTSelectSupportDlg*> closed;
  CZTColleagueChooser* deleteOnClose = nullptr;  // deleted in the callback, as the controller does
  void RequestParentCompanies() override { ++companyRequests; }
  void RequestParentAgents(const std::wstring& companyId) override { agentRequests.push_back(companyId); }
  bool TransferToAgent(const std::wstring& peerId, bool parent) override {
    transfers.push_back(peerId + (parent ? L" parent" : L" own"));
    return true;
  }
  // Two ways of ownership: with deleteOnClose set, the chooser is deleted here and not recorded,
  // or TearDown would delete it a second time. Otherwise the pointer is kept, so a test can
  // compare it after the window is gone.
  void OnSelectSupportDlgClosed(CZTSelectSupportDlg* dialog) override {
    if (deleteOnClose) {
      delete deleteOnClose;
      deleteOnClose = nullptr;
      return;
    }
    closed.push_back(dialog);
  }
};

// A reply row: every piece base64 of its system-code-page text, joined by ':'.
std::wstring Row(const std::vector<std::wstring>& pieces) {
  std::wstring row;
  // The separator goes before each piece but the first, so {C1, One} becomes two base64 texts with
  // one ':' between them. Base64 has no ':' of its own, so a piece cannot split a row.
  for (size_t i = 0; i < pieces.size(); ++i) row += (i ? L":" : L"") + WStrToBase64(pieces[i]);
  return row;
}

// Builds the eight pieces an agent row must have. For uid 21 the seventh is "13821", which the
// dialog keeps as the phone; the last is the login, compared with the user's own.
std::wstring AgentRow(const std::wstring& company, const std::wstring& uid, const std::wstring& name,
                      const std::wstring& login) {
  return Row({company, uid, L"W" + uid, L"x", name, L"extra", L"138" + uid, login});
}

// The caller owns the agent; the fixture frees what is put in m_own. The peer id is derived from
// the uid, so 6 becomes f00000006, the id a transfer reports.
ZTSupportInfo* Agent(int uid, int state, const std::wstring& name, const std::wstring& login, bool phone = false) {
  auto* agent = new ZTSupportInfo;
  agent->uid = std::to_wstring(uid);
  agent->peerId = FormatClientId(agent->uid);
  agent->state = state;
  agent->name = name;
  agent->loginName = login;
  agent->phoneOnline = phone;
  agent->taskCount = uid % 3;
  return agent;
}

class SelectSupportTest : public ChatWindowTest {
 protected:
  // The dialogs were given a pointer to m_own, so they are deleted before the agents in it.
  void TearDown() override {
    ChatWindowTest::TearDown();
    for (CZTSelectSupportDlg* dialog : m_owner.closed) delete dialog;
    for (ZTSupportInfo* agent : m_own) delete agent;
  }

  // The login "me" is the user's own: an agent with that login is listed but cannot be connected.
  // The dialog reaches TearDown's deletion through the closing callback, which puts it in
  // m_owner.closed.
  UiWindow Open() {
    m_dialog = new CZTSelectSupportDlg(false, &m_own, L"me", &m_owner);
    m_dialog->CreateWithStyle(nullptr, L"");
    return UiWindow(m_dialog->GetHWND());
  }

  std::vector<ZTSupportInfo*> m_own;
  SelectOwner m_owner;
  CZTSelectSupportDlg* m_dialog = nullptr;
};

TEST_F(SelectSupportTest, OwnAgentsWorkingFirstAndOnlyReachableOnesConnect) {
  // The states are mixed on purpose. Online and serving agents come first and the others after
  // them, each part in the order given here: 2, 4, 5, 6, then 1, 3. Busy therefore stands below
  // offline.
  m_own = {Agent(1, ZTSupportInfo::kOffline, L"Off", L"off"), Agent(2, ZTSupportInfo::kOnline, L"", L"me"),
           Agent(3, ZTSupportInfo::kBusy, L"Busy", L"busy"), Agent(4, ZTSupportInfo::kServing, L"Serv", L"serv"),
           Agent(5, ZTSupportInfo::kOnline, L"Phone", L"phone", true), Agent(6, ZTSupportInfo::kOnline, L"Ann", L"ann")};
  UiWindow ui = Open();
  EXPECT_EQ(m_owner.companyRequests, 1);
  EXPECT_FALSE(ui.Control(L"btn_ok").Enabled());
  auto* list = ui.Control(L"list_company").as<CListUI>(L"List");
  ASSERT_EQ(list->GetCount(), 6);
  struct Expect {
    ZTSupportInfo* agent;
    const wchar_t* name;
    const wchar_t* state;
    bool connect;
  };
  // Connecting is refused for three different reasons: the first row is the user's own login,
  // Phone is online by phone only as its flag says, and Off is offline. Busy and serving agents
  // can still be connected.
  const Expect order[] = {{m_own[1], L"无姓名", L"在线", false}, {m_own[3], L"Serv", L"服务中", true},
                          {m_own[4], L"Phone", L"在线", false},  {m_own[5], L"Ann", L"在线", true},
                          {m_own[0], L"Off", L"离线", false},    {m_own[2], L"Busy", L"忙碌", true}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Each own row carries its agent's address as tag, which tells apart controls that have the
    // same name in every row.
    const UINT_PTR tag = reinterpret_cast<UINT_PTR>(order[i].agent);
    EXPECT_EQ(list->GetItemAt(i)->GetTag(), tag);
    EXPECT_EQ(ui.Control(L"support_name", tag).Text(), order[i].name);
    EXPECT_EQ(ui.Control(L"support_state", tag).Text(), order[i].state);
    EXPECT_EQ(ui.Control(L"support_connect", tag).Enabled(), order[i].connect);
    EXPECT_FALSE(ui.Control(L"support_call", tag).Visible());
    EXPECT_FALSE(ui.Control(L"support_bill", tag).Enabled());
  }
  EXPECT_EQ(ui.Control(L"support_control", reinterpret_cast<UINT_PTR>(m_own[4])).Visible(), true);
  ASSERT_TRUE(ui.Control(L"support_connect", reinterpret_cast<UINT_PTR>(m_own[5])).Click());
  EXPECT_EQ(m_owner.transfers, std::vector<std::wstring>{L"f00000006 own"});
  EXPECT_TRUE(ui.Exists()) << "the dialog stays open";
  ASSERT_TRUE(ui.Control(L"btn_cancel").Click());
  EXPECT_FALSE(ui.Exists());
  EXPECT_EQ(m_owner.closed, std::vector<CZTSelectSupportDlg*>{m_dialog});
}

TEST_F(SelectSupportTest, ParentProvidersAndTheirAgentsFromTheReplyRows) {
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Control(L"btn_parent_company").Click());
  // Six rows give four requests: the empty row and the one with an empty id are dropped. The
  // garbage row counts as a company, the third, and its decoded id is not compared.
  m_dialog->OnParentCompaniesResult({Row({L"C1", L"上级一"}), Row({L"C2"}), L"", L"garbage line ::", Row({L"", L"no id"}),
                                     Row({L"c3", L"Third"})});
  // A garbage row decodes to one piece: a company without a name, as a row with only an id.
  ASSERT_EQ(m_owner.agentRequests.size(), 4u);
  EXPECT_EQ(m_owner.agentRequests[0], L"C1");
  EXPECT_EQ(m_owner.agentRequests[1], L"C2");
  EXPECT_EQ(m_owner.agentRequests[3], L"c3");
  ASSERT_EQ(m_dialog->GetParentGroups().size(), 4u);
  auto* tree = dynamic_cast<CUsersUI*>(ui.Control(L"list_parent_company").get());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(ui.Control(L"switch").CurSel(), 0) << "a reply shows the own company first";
  // The reply has switched back to the own company's tab, so the parent tab is opened again before
  // its rows are looked at.
  ASSERT_TRUE(ui.Control(L"btn_parent_company").Click());
  EXPECT_EQ(ui.Control(L"user_group_name", reinterpret_cast<UINT_PTR>(m_dialog->GetParentGroups().front()->groupNode)).RawText(),
            L"<i list_icon_a.png><x 10>上级一（上级服务商）");
  EXPECT_NE(ui.Control(L"list_parent_company").Rows().size(), 0u);
  const UserListNode* second = (*std::next(m_dialog->GetParentGroups().begin()))->groupNode;
  EXPECT_EQ(ui.Control(L"user_group_name", reinterpret_cast<UINT_PTR>(second)).Text(), L"无姓名（上级服务商）");

  // The agents of the third company, with rows that lack or add fields.
  m_dialog->OnParentAgentsResult({Row({L"C3", L"1"}), AgentRow(L"c3", L"21", L"Zed", L"zed"),
                                  AgentRow(L"c3", L"22", L"", L"me"), Row({L"c3", L"23", L"", L"", L"", L"", L"", L"", L"9"}),
                                  L"%%%not base64%%%", AgentRow(L"C1", L"24", L"Yan", L"yan")});
  CZTGroup* third = m_dialog->GetParentGroups().back();
  ASSERT_EQ(third->agents.size(), 3u) << "every well-formed row joins the group of the first";
  const std::wstring log = Log();
  EXPECT_NE(log.find(L"parent company row skipped"), std::wstring::npos) << "the company row without an id";
  size_t skipped = 0;
  // Searching again from one past the last hit counts each log line once and ends at npos.
  for (size_t at = log.find(L"agent row skipped: not the 8 fields"); at != std::wstring::npos;
       at = log.find(L"agent row skipped: not the 8 fields", at + 1)) {
    ++skipped;
  }
  EXPECT_EQ(skipped, 3u) << "the short, the long and the garbage row";
  ZTSupportInfo* zed = third->agents.front();
  EXPECT_EQ(zed->peerId, L"f00000021");
  EXPECT_EQ(zed->companyName, L"Third");
  EXPECT_EQ(zed->phone, L"13821");
  EXPECT_EQ(zed->state, ZTSupportInfo::kOnline);
  // Rows under a collapsed group are hidden until a click on the group opens it.
  const UINT_PTR zedNode = reinterpret_cast<UINT_PTR>(zed->selectNode);
  ASSERT_NE(zedNode, 0u) << "the rows of the group named by the first row are shown";
  EXPECT_FALSE(ui.Control(L"support_name", zedNode).Visible());
  const UINT_PTR group = reinterpret_cast<UINT_PTR>(third->groupNode);
  // The click opens the group, and its icon changes from list_icon_a to list_icon_b. The 19
  // characters compared are exactly the icon's markup before the name.
  ASSERT_TRUE(ui.Control(L"user_group_name", group).Click());
  EXPECT_TRUE(ui.Control(L"support_name", zedNode).Visible());
  EXPECT_EQ(ui.Control(L"user_group_name", group).RawText().substr(0, 19), L"<i list_icon_b.png>");
  EXPECT_EQ(ui.Control(L"support_name", reinterpret_cast<UINT_PTR>(third->agents.back()->selectNode)).Text(), L"Yan");
  EXPECT_FALSE(ui.Control(L"support_connect", reinterpret_cast<UINT_PTR>((*std::next(third->agents.begin()))->selectNode)).Enabled())
      << "the agent's own login";
  ASSERT_TRUE(ui.Control(L"support_connect", zedNode).Click());
  EXPECT_EQ(m_owner.transfers, std::vector<std::wstring>{L"f00000021 parent"});
  // A second reply starts the tree again.
  m_dialog->OnParentCompaniesResult({Row({L"C9", L"Nine"})});
  EXPECT_EQ(m_dialog->GetParentGroups().size(), 1u);
  EXPECT_EQ(tree->GetCount(), 1);
  // None of these rows may land in the C9 group: an empty one, one of colons only, and one with
  // the right eight pieces whose company has no group.
  m_dialog->OnParentAgentsResult({L"", L"::::::::", Row({L"nobody", L"1", L"", L"", L"", L"", L"", L"x"})});
  EXPECT_TRUE(m_dialog->GetParentGroups().front()->agents.empty());
}

TEST_F(SelectSupportTest, SearchListsMatchesAndChoosingOneFindsItsRow) {
  // All agents are online, so the list keeps this order: Agent0 to Agent11 at rows 0 to 11 and Bob
  // at row 12. The choice further down relies on it.
  for (int i = 0; i < 12; ++i) m_own.push_back(Agent(100 + i, ZTSupportInfo::kOnline, L"Agent" + std::to_wstring(i), L"a" + std::to_wstring(i)));
  m_own.push_back(Agent(200, ZTSupportInfo::kOnline, L"Bob", L"bobby"));
  UiWindow ui = Open();
  UiControl list = ui.Control(L"_search_list_0");
  ASSERT_TRUE(ui.Control(L"edit_search1").Click());
  EXPECT_EQ(ui.Control(L"edit_search1").Text(), L"") << "the placeholder goes when the edit takes the focus";
  ASSERT_TRUE(ui.Control(L"edit_search1").Type(L"bob"));
  EXPECT_TRUE(list.Visible());
  // The match ignores case, as "bob" finds Bob, and a hit is shown as name and login.
  EXPECT_EQ(list.Rows(), std::vector<std::wstring>{L"Bob(bobby)"});
  EXPECT_EQ(list.get()->GetFixedHeight(), 33);
  // Three backspaces remove the three letters typed; with no text left the result list hides.
  ASSERT_TRUE(ui.Control(L"edit_search1").Key(VK_BACK));
  ASSERT_TRUE(ui.Control(L"edit_search1").Key(VK_BACK));
  ASSERT_TRUE(ui.Control(L"edit_search1").Key(VK_BACK));
  EXPECT_FALSE(list.Visible());
  // An empty edit gets its placeholder back at a press outside it.
  ASSERT_TRUE(ui.Control(L"list_company").Click());
  EXPECT_EQ(ui.Control(L"edit_search1").Text(), L"在这里搜索客服");
  ASSERT_TRUE(ui.Control(L"edit_search1").Click());
  EXPECT_EQ(ui.Control(L"edit_search1").Text(), L"");
  ASSERT_TRUE(ui.Control(L"edit_search1").Type(L"Agent"));
  EXPECT_EQ(list.Rows().size(), 12u);
  EXPECT_EQ(list.get()->GetFixedHeight(), 258);
  // Choosing a result puts its text in the edit without opening the result list again, and selects
  // the agent's row in the list behind, here number 11.
  ASSERT_TRUE(list.Select(11));
  EXPECT_FALSE(list.Visible());
  EXPECT_EQ(ui.Control(L"edit_search1").Text(), L"Agent11(a11)");
  EXPECT_EQ(ui.Control(L"list_company").CurSel(), 11);

  // On the parent tab the chosen agent's group opens.
  ASSERT_TRUE(ui.Control(L"btn_parent_company").Click());
  m_dialog->OnParentCompaniesResult({Row({L"P1", L"One"})});
  // Needed again because the companies' reply went back to the own company's tab.
  ASSERT_TRUE(ui.Control(L"btn_parent_company").Click());
  m_dialog->OnParentAgentsResult({AgentRow(L"P1", L"31", L"Carl", L"carl"), AgentRow(L"P1", L"32", L"Cora", L"cora")});
  ASSERT_TRUE(ui.Control(L"edit_search2").Click());
  ASSERT_TRUE(ui.Control(L"edit_search2").Type(L"Cora"));
  UiControl parentList = ui.Control(L"_search_list_1");
  ASSERT_EQ(parentList.Rows(), std::vector<std::wstring>{L"Cora(cora)"});
  ASSERT_TRUE(parentList.Select(0));
  ZTSupportInfo* cora = m_dialog->GetParentGroups().front()->agents.back();
  EXPECT_TRUE(ui.Control(L"support_name", reinterpret_cast<UINT_PTR>(cora->selectNode)).Visible());
  // The group's row counts too: One is row 0, Carl 1 and Cora 2.
  EXPECT_EQ(ui.Control(L"list_parent_company").CurSel(), 2);
}

TEST_F(SelectSupportTest, TheProgramsChooserIsTheDialogAndGoesWithItsOwner) {
  m_own = {Agent(7, ZTSupportInfo::kOnline, L"Gus", L"gus")};
  CZTChatWindowsUI windows;
  CZTColleagueChooser* chooser = windows.CreateColleagueChooser(nullptr, &m_own, L"me", &m_owner);
  ASSERT_NE(chooser, nullptr);
  UiWindow ui(chooser->GetChooserWindow());
  EXPECT_EQ(ui.ClassName(), L"CZTSelectSupportDlg");
  EXPECT_TRUE(ui.Visible());
  EXPECT_EQ(m_owner.companyRequests, 1);
  chooser->OnParentCompaniesResult({Row({L"P", L"Parent"})});
  EXPECT_EQ(m_owner.agentRequests, std::vector<std::wstring>{L"P"});
  // Set just before the closing click, so the chooser is deleted inside its own closing callback.
  // The null pointer afterwards proves that the callback ran, and ui holds the window rather than
  // the chooser, so it can still be asked.
  m_owner.deleteOnClose = chooser;
  ASSERT_TRUE(ui.Control(L"closebtn").Click());
  EXPECT_EQ(m_owner.deleteOnClose, nullptr);
  EXPECT_FALSE(ui.Exists());
}

// The dialog's requests through the web API client to the server stand-in, its replies back: the
// rows as the server sends them.
struct WebOwner : SelectOwner, CZTInteractToWebByContainerCallback {
  // Must be set before the dialog opens, because opening it calls RequestParentCompanies at once.
  CZTInteractToWebByContainer* web = nullptr;
  CZTSelectSupportDlg* dialog = nullptr;
  // Counts refused replies too, so that the wait for all of them can end; only successful ones are
  // passed on to the dialog.
  int replies = 0;
  void RequestParentCompanies() override { web->GetParentCompany(L"7001"); }
  void RequestParentAgents(const std::wstring& companyId) override { web->GetRecordB(companyId); }
  void OnParentCompany(bool ok, const ZTWebItems& items) override {
    ++replies;
    if (ok && dialog) dialog->OnParentCompaniesResult(items);
  }
  void OnRecordList(bool ok, const ZTWebItems& items) override {
    ++replies;
    if (ok && dialog) dialog->OnParentAgentsResult(items);
  }
  void OnWebLogin(bool, int, const ZTWebItems&) override {}
  void OnSupportSetting(bool, const ZTWebItems&) override {}
  void OnFreeColumn(bool, const ZTWebItems&) override {}
  void OnWebLogout(bool) override {}
  void OnServiceList(bool, int, const ZTWebItems&) override {}
  void OnUpdateStatus() override {}
  void OnToken(bool, const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnApiServer(bool, const ZTWebItems&) override {}
  void OnUploadResult(int) override {}
};

TEST_F(SelectSupportTest, ParentProvidersComeFromTheWebApiAndBadRowsAreSkipped) {
  const auto u8 = [](const std::wstring& text) { return utf::Utf8FromWide(text); };
  // Rows are joined by ';', which base64 does not contain, so the reply splits cleanly into C1, C2
  // and the garbage row.
  const std::string companies = u8(Row({L"C1", L"One"}) + L";" + Row({L"C2", L"Two"}) + L";garbage");
  const std::string one = u8(AgentRow(L"C1", L"41", L"Dan", L"dan") + L";" + Row({L"C1", L"short"}) + L";" +
                             AgentRow(L"C1", L"42", L"Eve", L"me"));
  testing_support::WebApiServer server(std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/web");
  // Company C1 gets the rows built above. The last route has no query and answers for the other
  // ids with a refusal, so C2 and the garbage row's company get a reply but no agents.
  ASSERT_TRUE(server.Start(R"({"routes":[
      {"path":"/vmt2016/ztapi/GetParentCompany.php","query":{"VendorID":"7001"},"reply":"APIResult;00;)" +
                           companies + R"(;"},
      {"path":"/vmt2016/ztapi/getrecord_b_v4.php","query":{"CompanyID":"C1"},"reply":"APIResult;00;)" + one + R"(;"},
      {"path":"/vmt2016/ztapi/getrecord_b_v4.php","reply":"APIResult;01;no such company;"}]})"));
  const std::string host = server.host();
  CZTInteractToWeb client(std::wstring(host.begin(), host.end()), true);
  ASSERT_TRUE(client.Start());
  WebOwner owner;
  CZTInteractToWebByContainer builder(&client, &owner);
  // The builder and the owner need each other: the builder takes the owner when it is made, and
  // the owner gets the builder here.
  owner.web = &builder;
  // The dialog asks at once when it opens; its replies are handed over on this thread.
  auto* dialog = new CZTSelectSupportDlg(false, nullptr, L"me", &owner);
  // Set before the window is created, since that sends the first request and a reply that finds no
  // dialog is dropped.
  owner.dialog = dialog;
  dialog->CreateWithStyle(nullptr, L"");
  UiWindow ui(dialog->GetHWND());
  // The replies come in two steps: the companies' reply, handled inside ProcessResults, sends
  // three agent requests, whose replies need further rounds. That makes 1 + 3 = 4.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        client.ProcessResults();
        UiDriver::Pump();
        return owner.replies >= 4;  // the companies, C1, C2 and the garbage row's company
      },
      std::chrono::seconds(20)));
  const std::list<CZTGroup*>& groups = dialog->GetParentGroups();
  ASSERT_EQ(groups.size(), 3u);
  CZTGroup* first = groups.front();
  EXPECT_EQ(first->groupName, L"One");
  ASSERT_EQ(first->agents.size(), 2u) << "the short row is skipped";
  EXPECT_EQ(first->agents.front()->peerId, L"f00000041");
  EXPECT_TRUE(ui.Control(L"support_connect", reinterpret_cast<UINT_PTR>(first->agents.front()->selectNode)).Enabled());
  // Eve's row carries the login "me", so she is listed but cannot be connected, while Dan can.
  EXPECT_FALSE(ui.Control(L"support_connect", reinterpret_cast<UINT_PTR>(first->agents.back()->selectNode)).Enabled());
  EXPECT_TRUE((*std::next(groups.begin()))->agents.empty()) << "a refused company lists nobody";
  ui.Close();
  UiDriver::Pump();
  // This owner is local to the test, so the fixture's TearDown does not see its closed dialogs.
  // They are deleted here, while the owner they were given still exists.
  for (CZTSelectSupportDlg* closed : owner.closed) delete closed;
  client.Stop();
}

}  // namespace
}  // namespace chat_test
