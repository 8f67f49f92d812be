// The main window's raw input: the ID field's hint, the call tip under the pointer, the status
// menu.
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

const wchar_t kIdHint[] = L"在这里输入对方ID，然后点击下面“连接”";

TEST_F(MainWindowTest, IdFieldHintGoesOnAClickInsideAndComesBackOnAClickElsewhere) {
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Control(L"opt_remote").Click());
  UiControl id = ui.Control(L"edit_id");
  EXPECT_EQ(id.RawText(), kIdHint);
  ASSERT_TRUE(id.Click());
  EXPECT_EQ(id.RawText(), L"");
  ASSERT_TRUE(ui.Control(L"btn_more_prize").Click());  // elsewhere: the empty field shows the hint again
  EXPECT_EQ(id.RawText(), kIdHint);
  ASSERT_TRUE(id.Type(L"12"));
  EXPECT_EQ(id.RawText(), L"12");
  ASSERT_TRUE(ui.Control(L"btn_more_prize").Click());  // an ID stays
  EXPECT_EQ(id.RawText(), L"12");
  // Typing shows no drop-down while there is nothing to match, and an emptied field hides it.
  EXPECT_FALSE(ui.Control(L"_main_search_list").Visible());
  ASSERT_TRUE(id.Key(VK_BACK));
  ASSERT_TRUE(id.Key(VK_BACK));
  EXPECT_EQ(id.RawText(), L"");
  EXPECT_FALSE(ui.Control(L"_main_search_list").Visible());
}

TEST_F(MainWindowTest, CallTipShowsWhileThePointerIsOverItOnTheCallPage) {
  UiWindow ui = Open();
  EXPECT_FALSE(ui.Control(L"call_tip").MouseEnter());  // not on its page: hidden
  m_window->ShowPage(CZTMainDlg::kPageCall);
  ASSERT_TRUE(ui.Control(L"call_tip").MouseEnter());
  EXPECT_TRUE(ui.Control(L"ver_calltip").Visible());
  ASSERT_TRUE(ui.Control(L"call_tip").MouseLeave());
  EXPECT_FALSE(ui.Control(L"ver_calltip").Visible());
}

TEST_F(MainWindowTest, StatusMenuOffersTheStatesOfTheAgentsConnection) {
  struct Case {
    int online;
    std::vector<std::wstring> entries;
  };
  const Case cases[] = {{0, {L"离线"}}, {1, {L"空闲", L"隐身"}}};
  // Without the IM link an agent with the ask right shows offline to web visitors.
  m_self->m_rights.ask = false;
  UiWindow ui = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.online);
    m_window->OnOnlineStateChanged(c.online);
    ASSERT_TRUE(ui.Control(L"btn_status").Click());
    UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
    ASSERT_TRUE(menu);
    const std::wstring dump = menu.Dump();
    for (const std::wstring& entry : c.entries) EXPECT_NE(dump.find(entry), std::wstring::npos) << dump;
    EXPECT_EQ(dump.find(c.online ? L"离线" : L"空闲"), std::wstring::npos) << dump;
    menu.Close();
    UiDriver::Pump();
  }
  // Online, the state button shows the agent's state as the server confirms it; offline the
  // offline picture.
  ConfirmLastState();
  EXPECT_EQ(ui.Control(L"btn_status").Image(), L"btn_idle.png");
  EXPECT_EQ(ui.Control(L"control_status1").Image(), L"ball_green.png");
  m_window->OnOnlineStateChanged(-1);
  EXPECT_EQ(ui.Control(L"btn_status").Image(), L"btn_offline.png");
  EXPECT_EQ(ui.Control(L"control_status1").Image(), L"ball_grey.png");
}

}  // namespace
}  // namespace main_test

namespace main_test {
namespace {

TEST_F(MainWindowTest, RightClickInAContactListRemembersItsKind) {
  struct Case {
    const wchar_t* list;
    int kind;
  };
  const Case cases[] = {{L"_user_list", 1}, {L"_search_user_list", 2}};
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  EXPECT_EQ(m_window->GetMenuKind(), -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* list = ui.Control(c.list).as<DuiLib::CListUI>(L"List");
    ASSERT_NE(list, nullptr);
    list->SetVisible(true);
    auto* row = new DuiLib::CListTextElementUI;
    row->SetName(L"row");
    list->Add(row);
    row->SetText(0, L"蓝海公司");
    UiDriver::Pump();
    ui.Paint();
    ASSERT_TRUE(UiControl(row, ui.hwnd()).RightClick());
    EXPECT_EQ(m_window->GetMenuKind(), c.kind);
  }
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMenuDlg"));  // no entries without the contacts list
}

}  // namespace
}  // namespace main_test

namespace main_test {
namespace {

TEST_F(MainWindowTest, ClickedRowsOfTheSessionAndWaitingListsActOnTheirIds) {
  UiWindow ui = Open();
  // The session list's row: its first column and its socket index go to the owner.
  // The session page (its option is hidden for most vendors).
  m_window->ShowPage(CZTMainDlg::kPageSessions);
  m_window->AddSessionListRow("123456789", L"张三的电脑", 4);
  UiDriver::Pump();
  ui.Paint();
  auto* sessions = ui.Control(L"_session_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(sessions, nullptr);
  ASSERT_EQ(sessions->GetCount(), 1);
  ASSERT_TRUE(UiControl(sessions->GetItemAt(0), ui.hwnd()).Click());
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"chat 123456789 4"});

  // A waiting row's first column may carry a label before "> ": the ID after the last one counts.
  m_window->ShowPage(CZTMainDlg::kPageMain);
  auto* waiting = ui.Control(L"_waiting_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(waiting, nullptr);
  auto* row = new DuiLib::CListTextElementUI;
  waiting->Add(row);
  row->SetText(0, L"VIP > 排队 > 987654321");
  UiDriver::Pump();
  ui.Paint();
  ASSERT_TRUE(UiControl(row, ui.hwnd()).Click());
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"987654321");
}

}  // namespace
}  // namespace main_test
