// The agent list of the main window, filled from the web API's agent rows and moved by the
// colleagues' reports, with the agent's clicks on its rows.
#include <json/json.h>

#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "im/CZTIMMessage.h"
#include "ui/main/CZTSupportListUI.h"
#include "ui/webchat/CZTMapDlg.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

struct Agent {
  std::wstring uid, online, name, phone, login;
  std::wstring mobile = L"0", visit = L"0", remote = L"0";
};

// One agent row as the web API sends it: every field base64, 13 fields, or 14 with the last.
std::wstring Row(const Agent& a, bool fourteen = true) {
  const std::vector<std::wstring> fields = {a.uid, L"", L"W" + a.uid, a.online, a.name,  L"t5",  a.phone,
                                            a.login, L"", a.mobile, a.visit,  a.remote, L"t12", L"t13"};
  std::wstring row;
  for (size_t i = 0; i < (fourteen ? fields.size() : fields.size() - 1); ++i) {
    row += (i ? L":" : L"") + WStrToBase64(fields[i]);
  }
  return row;
}

class SupportListTest : public MainWindowTest {
 protected:
  UiWindow OpenWithAgents(const std::vector<std::wstring>& rows) {
    UiWindow ui = Open();
    m_window->ShowPage(CZTMainDlg::kPageSupport);
    m_list = m_window->GetSupportListUI();
    EXPECT_NE(m_list, nullptr);
    ZTWebResult result;
    result.ok = true;
    result.items = rows;
    m_window->OnGetSupportList(result);
    return ui;
  }
  // The login names of the rows from the top.
  std::vector<std::wstring> Order(const UiWindow& ui) const {
    std::vector<std::wstring> names;
    auto* list = ui.Control(L"_support_list").as<DuiLib::CListUI>(L"List");
    for (int i = 0; list && i < list->GetCount(); ++i) {
      names.push_back(UiControl(list->GetItemAt(i), ui.hwnd()).Child(L"support_loginname").Text());
    }
    return names;
  }
  UiControl Cell(const UiWindow& ui, const std::wstring& login, const wchar_t* name) const {
    for (const ZTSupportInfo* agent : m_list->Records()) {
      if (agent->loginName == login) return UiControl(agent->listItem, ui.hwnd()).Child(name);
    }
    return UiControl();
  }
  // Which of the chat and call buttons a row offers, and whether the dispatch button is enabled:
  // "chat", "chat-off" (shown, disabled), "call"; then "bill" or "-".
  std::wstring Buttons(const UiWindow& ui, const std::wstring& login) const {
    std::wstring shown;
    const UiControl connect = Cell(ui, login, L"support_connect");
    const UiControl call = Cell(ui, login, L"support_call");
    if (connect.Visible()) shown += connect.Enabled() ? L"chat" : L"chat-off";
    if (call.Visible()) shown += call.Enabled() ? L"call" : L"call-off";
    return shown + (Cell(ui, login, L"support_bill").Enabled() ? L" bill" : L" -");
  }

  CZTSupportListUI* m_list = nullptr;
};

TEST_F(SupportListTest, RowsGoSelfOnlineUnknownOfflineWithTheButtonsOfEach) {
  const std::vector<std::wstring> rows = {
      Row({L"7", L"0", L"Olga", L"", L"olga", L"0", L"1", L"0"}),  // offline, visit right only
      Row({L"5001", L"0", L"王小明", L"", L"agent01"}, false),      // the agent himself, 13 fields
      Row({L"10", L"1", L"Uwe", L"", L"uwe"}),                     // his state becomes unknown
      Row({L"8", L"1", L"Max", L"139", L"max", L"1", L"0", L"1"}), // online on his phone
      Row({L"9", L"1", L"", L"", L"nina", L"0", L"0", L"1"}),      // online, remote right, no name
  };
  UiWindow ui = OpenWithAgents(rows);
  EXPECT_TRUE(ui.Control(L"_support_list").Visible());
  EXPECT_EQ(Order(ui), (std::vector<std::wstring>{L"agent01", L"uwe", L"max", L"nina", L"olga"}));
  // An unknown state changes his row in place; the next rebuild moves him behind the online ones.
  m_window->OnSupportOnline("f00000010", 0, false, L"", L"");
  EXPECT_EQ(Order(ui), (std::vector<std::wstring>{L"agent01", L"uwe", L"max", L"nina", L"olga"}));
  m_window->OnSupportOffline("f00000009");
  EXPECT_EQ(Order(ui), (std::vector<std::wstring>{L"agent01", L"max", L"uwe", L"olga", L"nina"}));
  EXPECT_EQ(Buttons(ui, L"nina"), L"chat-off -");
  // Back online (busy) he rejoins the online group in load order.
  m_window->OnSupportOnline("f00000009", 11, false, L"", L"");
  EXPECT_EQ(Order(ui), (std::vector<std::wstring>{L"agent01", L"max", L"nina", L"uwe", L"olga"}));

  struct Case {
    const wchar_t* login;
    const wchar_t* state;
    const wchar_t* buttons;
  };
  const Case cases[] = {
      {L"agent01", L"在线", L"chat-off -"},  // never himself, though online
      {L"max", L"在线", L"call -"},          // remote right, but on his phone
      {L"nina", L"忙碌", L"chat bill"},
      {L"uwe", L"未知", L"chat-off -"},
      {L"olga", L"离线", L"chat-off bill"},  // the visit right dispatches to him offline too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.login)));
    EXPECT_EQ(Cell(ui, c.login, L"support_state").Text(), c.state);
    EXPECT_EQ(Buttons(ui, c.login), c.buttons);
  }
  EXPECT_EQ(Cell(ui, L"nina", L"support_name").Text(), L"无姓名");
  EXPECT_TRUE(Cell(ui, L"max", L"support_control").Visible());
  EXPECT_FALSE(Cell(ui, L"nina", L"support_control").Visible());
  EXPECT_EQ(Cell(ui, L"max", L"support_task").Text(), L"0");
  // The agent's own record names him.
  EXPECT_EQ(m_list->FindSupport(L"5001")->state, ZTSupportInfo::kOnlineSelf);
  EXPECT_EQ(m_self->real_name, L"王小明");

  // Reports for agents not in the list change nothing.
  m_window->OnSupportOnline("f00000077", 1, false, L"", L"");
  EXPECT_EQ(m_list->Count(), 5u);
  // The agent-state message of another component sets a state too.
  ASSERT_TRUE(PostMessageW(ui.hwnd(), CZTMainDlg::kAgentStateMessage,
                           reinterpret_cast<WPARAM>(new std::wstring(L"f00000009:3")), 0));
  UiDriver::Pump();
  EXPECT_EQ(Cell(ui, L"nina", L"support_state").Text(), L"服务中");
}

TEST_F(SupportListTest, BadRowsAreSkippedOrShownWithALogLine) {
  Agent good{L"8", L"1", L"Max", L"", L"max"};
  std::wstring twelve = Row(good, false);
  twelve.erase(twelve.rfind(L':'));
  const std::wstring undecodableName = Row({L"9", L"1", L"Nina", L"", L"nina"}).replace(
      Row({L"9", L"1", L"Nina", L"", L"nina"}).find(WStrToBase64(L"Nina")), WStrToBase64(L"Nina").size(), L"Q");
  const std::wstring undecodableLogin = Row({L"11", L"1", L"Eve", L"", L"eve"}).replace(
      Row({L"11", L"1", L"Eve", L"", L"eve"}).find(WStrToBase64(L"eve")), WStrToBase64(L"eve").size(), L"Q");
  const std::vector<std::wstring> rows = {
      twelve,                                              // skipped: 12 fields
      Row({L"12", L"1", L"Kai", L"", L""}),                // skipped: no login name
      Row({L"x1", L"1", L"Zed", L"", L"zed"}),             // skipped: the id is no number
      undecodableLogin,                                    // skipped: the login name does not decode
      L"",                                                 // skipped: no fields
      Row(good),                                           // shown
      Row({L"8", L"0", L"Max2", L"", L"max2"}),            // skipped: the same agent again
      undecodableName,                                     // shown without a name
      Row({L"13", L"1", L"Ida", L"", L"ida"}) + L":eHg=:eXk=",  // shown, two extra fields ignored
  };
  UiWindow ui = OpenWithAgents(rows);
  EXPECT_EQ(Order(ui), (std::vector<std::wstring>{L"max", L"nina", L"ida"}));
  EXPECT_EQ(Cell(ui, L"nina", L"support_name").Text(), L"无姓名");
  const std::wstring log = Log();
  for (const wchar_t* line : {L"row skipped (12 fields)", L"row skipped (no login name)",
                              L"row skipped (the agent id is no number)",
                              L"row skipped (the login name does not decode)", L"row skipped (1 fields)",
                              L"agent f00000008 listed twice", L"agent f00000009: fields 4 do not decode",
                              L"agent f00000013: 2 extra fields ignored"}) {
    EXPECT_NE(log.find(line), std::wstring::npos) << testing::PrintToString(std::wstring(line));
  }
  // The first list asked for the order lists (the agent has the visit right); a later reply
  // replaces the whole list and asks for nothing more.
  EXPECT_EQ(m_web.Count("getUntreatedOrderList.php"), 1u);
  ZTWebResult again;
  again.ok = true;
  again.items = {Row({L"14", L"1", L"Jo", L"", L"jo"})};
  m_window->OnGetSupportList(again);
  EXPECT_EQ(Order(ui), (std::vector<std::wstring>{L"jo"}));
  EXPECT_EQ(m_web.Count("getUntreatedOrderList.php"), 1u);
}

TEST_F(SupportListTest, ServingSetsHoldEachCustomerOnceAndTheAgentsOwnServiceMakesHimBusy) {
  WriteConfig("[Main]\nIdleTime=0\n");
  UiWindow ui = OpenWithAgents({Row({L"5001", L"1", L"Me", L"", L"agent01"}), Row({L"8", L"1", L"Max", L"", L"max"})});
  m_window->OnOnlineStateChanged(1);
  m_web.specs.clear();
  // A colleague serving one customer twice and ending once is free again.
  m_window->OnBeginService(L"f00000008", "123456789");
  m_window->OnBeginService(L"f00000008", "123456789");
  EXPECT_EQ(Cell(ui, L"max", L"support_state").Text(), L"服务中");
  m_window->OnEndService(L"f00000008", "123456789");
  EXPECT_EQ(Cell(ui, L"max", L"support_state").Text(), L"在线");
  EXPECT_TRUE(SentStates().empty());

  // The agent's own service: busy at once, idle again 1.5 s after it ends.
  m_window->OnBeginService(L"f00005001", "123456789");
  EXPECT_EQ(m_self->m_onlineState, 1);
  EXPECT_EQ(m_self->GetLoginState(), ZTSupportInfo::kServing);
  EXPECT_EQ(SentStates(), (std::vector<std::string>{"1"}));
  m_window->OnEndService(L"f00005001", "123456789");
  EXPECT_EQ(m_self->GetLoginState(), ZTSupportInfo::kOnlineSelf);
  UiDriver::Advance(1400);
  EXPECT_EQ(m_self->m_onlineState, 1);
  UiDriver::Advance(200);
  EXPECT_EQ(m_self->m_onlineState, 0);
  EXPECT_EQ(SentStates(), (std::vector<std::string>{"1", "0"}));

  // Away, a service of his own changes no state.
  m_self->m_onlineState = 3;
  m_window->OnBeginService(L"f00005001", "222222222");
  m_window->OnEndService(L"f00005001", "222222222");
  UiDriver::Advance(2000);
  EXPECT_EQ(m_self->m_onlineState, 3);
  EXPECT_EQ(SentStates().size(), 2u);
}

TEST_F(SupportListTest, StateCodesAreToldToTheServerAndItsAnswerSetsTheButton) {
  m_self->m_rights.ask = false;
  UiWindow ui = Open();
  struct Case {
    int state;
    int visibleChats;
    bool stored;
    int kept;
    const char* sent;
  };
  const Case cases[] = {
      {0, 0, true, 0, "0"}, {0, 1, true, 1, "1"}, {2, 0, true, 2, "2"},
      {4, 0, true, 4, "3"}, {5, 0, false, 4, nullptr}, {-1, 0, false, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    m_web.specs.clear();
    m_owner.visibleChats = c.visibleChats;
    EXPECT_EQ(m_window->SetOnlineState(c.state), c.stored);
    EXPECT_EQ(m_self->m_onlineState, c.kept);
    EXPECT_EQ(SentStates(), c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
  }
  struct Answer {
    const wchar_t* code;
    const wchar_t* image;
  };
  const Answer answers[] = {{L"0", L"btn_idle.png"},      {L"1", L"btn_busy.png"}, {L"2", L"btn_invisible.png"},
                            {L"3", L"btn_leave.png"},     {L"4", L"btn_leave.png"}, {L"", L"btn_leave.png"}};
  for (const Answer& a : answers) {
    ZTWebResult result;
    result.ok = true;
    result.items = {a.code};
    m_window->OnUpdateBusyIdleState(result);
    EXPECT_EQ(ui.Control(L"btn_status").Image(), a.image) << testing::PrintToString(std::wstring(a.code));
  }
  // With the ask right and no IM link the agent shows offline whatever the server took.
  m_self->m_rights.ask = true;
  ZTWebResult idle;
  idle.ok = true;
  idle.items = {L"0"};
  m_window->OnUpdateBusyIdleState(idle);
  EXPECT_EQ(ui.Control(L"btn_status").Image(), L"btn_offline.png");
}

// A colleague's position sent by his phone client (message 2047) reaches his row; a value that is
// no object changes nothing.
TEST_F(SupportListTest, APhonesLocationMessageShowsTheColleaguesAddress) {
  UiWindow ui = OpenWithAgents({Row({L"5001", L"1", L"Me", L"", L"agent01"}), Row({L"8", L"1", L"Max", L"", L"max"})});
  auto send = [&](const Json::Value& value) {
    SendMessageW(m_window->GetHWND(), CZTMainDlg::kLocationMessage, reinterpret_cast<WPARAM>(new Json::Value(value)), 0);
  };
  send(Json::Value("not an object"));
  send(Json::Value(Json::objectValue));
  EXPECT_EQ(m_list->Positions().count(L"Max"), 0u);
  Json::Value location;
  location["sId"] = 8;
  location["longitude"] = "116.40";
  location["latitude"] = "39.90";
  location["address"] = WideToUtf8(WStrToBase64(L"Beijing"));
  send(location);
  EXPECT_EQ(Cell(ui, L"max", L"support_address").Text(), L"Beijing");
  ASSERT_EQ(m_list->Positions().count(L"Max"), 1u);
  EXPECT_EQ(m_list->Positions().at(L"Max"), L"116.40,39.90");
}

TEST_F(SupportListTest, MobileColleaguesPositionsGoStaleAfterElevenMinutes) {
  UiWindow ui = OpenWithAgents({Row({L"5001", L"1", L"Me", L"", L"agent01"}), Row({L"8", L"1", L"Max", L"", L"max"}),
                                Row({L"9", L"1", L"", L"", L"nina"})});
  int64_t now = 1800000000;
  m_list->SetClock([&] { return now; });
  m_window->OnSupportOnline("f00000008", 1, true, L"116.40,39.90", L"Beijing");
  m_window->OnSupportOnline("f00000009", 1, true, L"121.47,31.23", L"Shanghai");
  EXPECT_EQ(Cell(ui, L"max", L"support_address").Text(), L"Beijing");
  EXPECT_EQ(Buttons(ui, L"max"), L"call -");
  // Keyed by the name, or the login name without one.
  EXPECT_EQ(m_list->Positions().count(L"Max"), 1u);
  EXPECT_EQ(m_list->Positions().count(L"nina"), 1u);

  now += 5 * 60;
  m_window->OnSupportOnline("f00000009", 11, true, L"121.48,31.24", L"Shanghai");
  now += 7 * 60;  // Max's position is 12 minutes old, Nina's 7
  ASSERT_TRUE(ui.Control(L"support_btn_pos").Click());
  EXPECT_EQ(m_list->FindSupport(L"8")->state, ZTSupportInfo::kOffline);
  EXPECT_EQ(m_list->Positions().count(L"Max"), 0u);
  EXPECT_EQ(Order(ui).back(), L"max");
  EXPECT_NE(Log().find(L"positions of nina (121.48,31.24)"), std::wstring::npos) << Log();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));
  // The map opens with the positions that are still fresh.
  UiWindow map = UiDriver::FindWindow(L"CZTMapDlg");
  ASSERT_TRUE(map);
  auto* dialog = dynamic_cast<CZTMapDlg*>(reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(map.hwnd(), GWLP_USERDATA)));
  ASSERT_TRUE(dialog);
  std::wstring names, coordinates;
  dialog->GetSupportPositions(names, coordinates);
  EXPECT_EQ(names, L"nina");
  EXPECT_EQ(coordinates, L"121.48,31.24");
  DestroyWindow(map.hwnd());

  // Nobody left: the agent is told so.
  now += 20 * 60;
  ASSERT_TRUE(ui.Control(L"support_btn_pos").Click());
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"当前没有客服手机在线"), std::wstring::npos);
}

TEST_F(SupportListTest, IMPresenceOfAColleagueSetsHisStateFromTheStatusWord) {
  UiWindow ui = OpenWithAgents({Row({L"5001", L"1", L"Me", L"", L"agent01"}), Row({L"8", L"1", L"Max", L"", L"max"})});
  struct Case {
    const wchar_t* status;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"%7B%22remote%22%3A%22support_beginservice%22%7D", L"服务中"},
      {L"%7B%22remote%22%3A%22support_offline%22%7D", L"离线"},
      {L"%7B%22remote%22%3A%22support_endservice%22%7D", L"在线"},
      {L"not+json", L"在线"},
      {L"%7B%22remote%22%3A%22support_beginservice%22", L"在线"},  // cut short
      {L"%7B%22remote%22%3A7%7D", L"在线"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.status)));
    m_list->UpdateIMState(L"max", 1, false, L"", L"", c.status);
    EXPECT_EQ(Cell(ui, L"max", L"support_state").Text(), c.shown);
  }
  EXPECT_NE(Log().find(L"the IM status of max is not JSON"), std::wstring::npos);
}

TEST_F(SupportListTest, IMPresenceRecordsReachTheColleagueOfTheirAccount) {
  UiWindow ui = OpenWithAgents({Row({L"5001", L"1", L"Me", L"", L"agent01"}), Row({L"8", L"1", L"Max", L"", L"max"}),
                                Row({L"9", L"1", L"Nina", L"", L"kefu01_nina"})});
  struct Case {
    const char* account;
    const wchar_t* login;  // whose row changes
  };
  // The prefix goes only when its "_" stands at position 5 or earlier.
  const Case cases[] = {{"kf_max", L"max"}, {"kefu01_nina", L"kefu01_nina"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // As the IM client's thread hands it over: a copy posted to the window as message 2040.
    gloox::CZTIMChatMessage record(3);
    record.sender = record.userName = c.account;
    record.bodyW = L"%7B%22remote%22%3A%22support_beginservice%22%7D";
    ASSERT_TRUE(m_window->OnChatMessage(record));
    ASSERT_TRUE(PumpUntil([&] { return Cell(ui, c.login, L"support_state").Text() == L"服务中"; }));
  }
}

TEST_F(SupportListTest, ClicksOnARowChatCallOrDispatch) {
  UiWindow ui = OpenWithAgents({Row({L"5001", L"1", L"Me", L"", L"agent01"}),
                                Row({L"8", L"1", L"Max", L"", L"max", L"0", L"1", L"0"}),
                                Row({L"9", L"1", L"Nina", L"", L"nina", L"1"})});
  m_window->OnOnlineStateChanged(1);
  ASSERT_TRUE(Cell(ui, L"max", L"support_connect").Click());
  EXPECT_EQ(m_owner.calls.back(), L"connect f00000008");
  // Offline himself, the agent chats with nobody.
  m_window->OnOnlineStateChanged(0);
  m_owner.calls.clear();
  ASSERT_TRUE(Cell(ui, L"max", L"support_connect").Click());
  EXPECT_TRUE(m_owner.calls.empty());
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"你已经离线"), std::wstring::npos);
  box.Close();
  UiDriver::Pump();
  // A mobile colleague without a phone number: with the call-centre right the agent is told.
  ASSERT_TRUE(Cell(ui, L"nina", L"support_call").Click());
  box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"该客服未填写手机号"), std::wstring::npos);
  box.Close();
  UiDriver::Pump();
  ASSERT_TRUE(Cell(ui, L"max", L"support_bill").Click());
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(m_window->GetDispatchDlg()->GetMode(), CZTDispatchDlg::kForAgent);
  ASSERT_TRUE(UiDriver::FindWindow(L"CZTDispatchDlg").Close());
  UiDriver::Pump();
  // A disabled button carries no record.
  EXPECT_EQ(Cell(ui, L"agent01", L"support_connect").Tag(), 0u);
}

}  // namespace
}  // namespace main_test
