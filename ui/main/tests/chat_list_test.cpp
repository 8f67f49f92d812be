// The visitor session list on the main window's controls: IM records into web chat windows,
// unread counters, the queue panel, control messages good and bad, left messages and the room
// leave after a service end. The web chat windows are the recording stand-in of the fixture.
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "ui/main/tests/chat_list_fixture.h"

namespace main_test {
namespace {

// The web API's fields: base64 of the text in the system code page.
std::wstring B64(const std::string& utf8) { return WStrToBase64(Utf8ToWide(utf8)); }

TEST_F(ChatListTest, VisitorMessagesOpenPendingWindowsAndCountUnread) {
  UiWindow ui = OpenSessions();
  ASSERT_NE(m_window->GetChatListUI(), nullptr);
  // A live message of a visitor who is no current session: an entry, a pending window, a notice.
  List().OpenChat(RoomLine("u2_alice", "Alice", "hello"));
  RecordingChatWindow* alice = m_factory.For(L"u2_alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->initialText, L"hello");
  EXPECT_FALSE(alice->visible);
  EXPECT_EQ(alice->lines, std::vector<std::wstring>{L"Alice: hello"});
  EXPECT_EQ(alice->notices, std::vector<std::wstring>{L"Alice: hello"});
  EXPECT_EQ(List().GetUnreadCount(), 1);
  EXPECT_TRUE(ui.Control(L"chat_count_online").Visible());
  EXPECT_EQ(ui.Control(L"chat_count_online").Text(), L"1");

  // Letter case does not make another visitor; the agent's own live line is dropped; a
  // control text with a history stamp is dropped too.
  List().OpenChat(RoomLine("U2_ALICE", "Alice", "second"));
  List().OpenChat(RoomLine("u2_alice", "kf_agent01", "the agent's own"));
  ZTIMQueueItem oldControl = Control(R"({"type":"service_control","content":{"username":"u2_alice","operation":"end"}})");
  oldControl.time = "2026-12-27 09:00:00";
  List().OpenChat(oldControl);
  EXPECT_EQ(m_factory.made, 1);
  EXPECT_EQ(alice->lines, (std::vector<std::wstring>{L"Alice: hello", L"Alice: second"}));
  EXPECT_EQ(List().GetUnreadCount(), 2);
  // The agent's line with a stamp (room history) is shown.
  List().OpenChat(RoomLine("u2_alice", "kf_agent01", "from the history", "2026-12-27 08:00:00"));
  EXPECT_EQ(alice->lines.back(), L"kf_agent01: from the history @2026-12-27 08:00:00");

  // Badges: 9 in the small one, 10 in the wide one, none below 1.
  for (int i = 0; i < 6; ++i) List().OpenChat(RoomLine("u2_alice", "Alice", "more"));
  EXPECT_EQ(List().GetUnreadCount(), 9);
  EXPECT_TRUE(ui.Control(L"message_count").Visible());
  EXPECT_FALSE(ui.Control(L"message_count2").Visible());
  List().OpenChat(RoomLine("u2_alice", "Alice", "tenth"));
  EXPECT_FALSE(ui.Control(L"message_count").Visible());
  EXPECT_TRUE(ui.Control(L"message_count2").Visible());
  EXPECT_EQ(ui.Control(L"message_count2").Text(), L"10");
  List().ReduceUnread(10);
  EXPECT_FALSE(ui.Control(L"message_count").Visible());
  EXPECT_FALSE(ui.Control(L"message_count2").Visible());
  EXPECT_FALSE(ui.Control(L"chat_count_online").Visible());

  // Bringing the main window forward brings the waiting chats with it and clears the count.
  List().OpenChat(RoomLine("u2_zoe", "Zoe", "hi"));
  EXPECT_FALSE(alice->visible);
  m_window->BringToFront();
  EXPECT_TRUE(alice->visible);
  EXPECT_TRUE(m_factory.For(L"u2_zoe")->visible);
  EXPECT_EQ(List().GetUnreadCount(), 0);

  // Without a window to be had the entry is dropped and nothing else happens.
  m_factory.refuse = true;
  List().OpenChat(RoomLine("u2_bob", "Bob", "anyone?"));
  EXPECT_FALSE(List().HasChatWindow(L"u2_bob"));
  EXPECT_EQ(List().GetUnreadCount(), 0);
}

TEST_F(ChatListTest, AcceptedVisitorBecomesACurrentSessionAndMovesToTheEarlierOnesWhenClosed) {
  UiWindow ui = OpenSessions();
  // Manual acceptance (the default before the service's settings arrive): the queue entries wait.
  List().OnIMControlMessage(Queued("u2_carol", "Carol <b>bold</b>"));
  List().OnIMControlMessage(Queued("u2_dave", "Dave"));
  List().OnIMControlMessage(Queued("u3_wx", "微信用户"));
  ASSERT_EQ(List().GetQueue().size(), 3u);
  EXPECT_TRUE(ui.Control(L"chat_queue_tip").Visible());
  EXPECT_EQ(ui.Control(L"chat_queue_title").Text(), L"当前有 3 个客户正在排队");
  List().ShowQueueList(1);
  EXPECT_TRUE(ui.Control(L"chat_queue_layout").Visible());
  EXPECT_EQ(ui.Control(L"chat_queue_layout").Pos().bottom - ui.Control(L"chat_queue_layout").Pos().top, 77);
  EXPECT_EQ(ui.Control(L"chat_queue_list").Rows().size(), 3u);
  List().ShowQueueList(-1);
  EXPECT_FALSE(ui.Control(L"chat_queue_layout").Visible());

  ZTChatSessionItem carol = List().GetQueue()[0];
  List().AcceptSession(carol, {});
  EXPECT_EQ(List().GetQueue().size(), 2u);
  ASSERT_EQ(List().GetCurSessions().size(), 1u);
  // The visitor's own markup shows as text, not as markup.
  ASSERT_EQ(ui.Control(L"chat_cur_list").Rows().size(), 1u);
  auto* row = ui.Control(L"chat_cur_list").as<DuiLib::CListUI>(L"List")->GetItemAt(0);
  auto* label = static_cast<DuiLib::CContainerUI*>(row->GetInterface(L"Container"))->GetItemAt(0);
  EXPECT_EQ(std::wstring(label->GetText()), L"<i msg1.png> Carol ＜b＞bold＜/b＞(u2_carol)");
  EXPECT_EQ(std::wstring(label->GetToolTip()), L"Carol <b>bold</b>(u2_carol)");
  RecordingChatWindow* window = m_factory.For(L"u2_carol");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(window->imRequester != nullptr, true);
  EXPECT_EQ(List().GetUnreadCount(), 2);  // the queued visitors

  // A history line older than the queue time keeps its stamp; a later one is shown as live.
  List().OpenChat(RoomLine("u2_carol", "Carol", "early", "2026-12-27 09:59:00"));
  List().OpenChat(RoomLine("u2_carol", "Carol", "late", "2026-12-27 10:01:00"));
  EXPECT_EQ(window->lines, (std::vector<std::wstring>{L"Carol: early @2026-12-27 09:59:00", L"Carol: late"}));

  // The service ends by a control message: the window closes, the visitor is an earlier session.
  List().OpenChat(Control(R"({"type":"service_control","content":{"username":"u2_carol","operation":"end"}})"));
  EXPECT_TRUE(List().GetCurSessions().empty());
  EXPECT_FALSE(List().HasChatWindow(L"u2_carol"));
  EXPECT_TRUE(ui.Control(L"chat_cur_list").Rows().empty());
  ASSERT_EQ(List().GetOldSessions().size(), 1u);
  EXPECT_EQ(List().GetOldSessions()[0].user, L"u2_carol");
  // Once more into the earlier sessions: the row is selected, not added.
  List().AddToOldList(List().GetOldSessions()[0]);
  EXPECT_EQ(ui.Control(L"chat_old_list").Rows().size(), 1u);

  // The visitor's appraisal names it by its display name; a stranger's by its user name.
  struct Case {
    const char* user;
    const wchar_t* shown;
  } const appraisals[] = {{"u2_carol", L"用户[Carol <b>bold</b>] 对你的服务评价是:\n很好"},
                          {"u2_stranger", L"用户[u2_stranger] 对你的服务评价是:\n很好"}};
  for (const Case& c : appraisals) {
    SCOPED_TRACE(c.user);
    List().OpenChat(Control(std::string(R"({"type":"eva_result","content":{"username":")") + c.user +
                            R"(","result":"5","message":"很好"}})"));
    UiDriver::Pump();
    UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
    ASSERT_TRUE(box.Exists());
    EXPECT_EQ(box.Control(L"text_message2").RawText(), c.shown);
    DestroyWindow(box.hwnd());
    UiDriver::Pump();
  }
}

TEST_F(ChatListTest, ControlMessagesThatCannotBeUsedAreLoggedAndDropped) {
  Open();
  List().OnIMControlMessage(Queued("u2_erin"));
  struct Case {
    const char* custom;
    const wchar_t* logLine;
  } const cases[] = {
      {"not json {", L"IM Control Msg parse fail:not json {"},
      {"[1,2]", L"IM Control Msg format error:[1,2]"},
      {R"({"content":{}})", L"IM Control Msg format error:{\"content\":{}}"},
      {R"({"type":"dance","content":{}})", L"Unknown IM Control Msg:{\"type\":\"dance\",\"content\":{}}"},
      {R"({"type":7})", L"Unknown IM Control Msg:{\"type\":7}"},
      {R"({"type":"queue"})", L"IM Queue Msg format error:"},
      {R"({"type":"queue","content":"u2_erin"})", L"IM Queue Msg format error:"},
      {R"({"type":"service_control","content":{"username":"u2_erin"}})", L"IM Service Control Msg format error:"},
      {R"({"type":"service_control","content":null})", L"IM Service Control Msg format error:"},
      {R"({"type":"eva_result","content":[]})", L"IM Service Appraise Msg format error:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.custom);
    List().OpenChat(Control(c.custom));
    EXPECT_NE(Log().find(c.logLine), std::wstring::npos);
  }
  // Deep nesting is a failed parse, not a crash.
  const std::string deep = "{\"type\":\"queue\",\"content\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  List().OpenChat(Control(deep));
  EXPECT_NE(Log().find(L"IM Control Msg parse fail:"), std::wstring::npos);
  // None of them touched the queue.
  EXPECT_EQ(List().GetQueue().size(), 1u);

  // "content": null passes for a queue message: the first queued visitor with an empty room
  // name (none here) goes, and the count drops all the same.
  const int before = List().GetUnreadCount();
  List().OpenChat(Control(R"({"type":"queue","content":null})"));
  EXPECT_EQ(List().GetQueue().size(), 1u);
  EXPECT_EQ(List().GetUnreadCount(), before - 1);
  // A visitor who left the queue.
  List().OpenChat(Control(R"({"type":"queue","content":{"username":"u2_erin","operation":"dequeue"}})"));
  EXPECT_TRUE(List().GetQueue().empty());
  // "end" and "error" for a visitor who is no current session change nothing.
  List().OpenChat(Control(R"({"type":"service_control","content":{"username":"u2_nobody","operation":"error"}})"));
  EXPECT_TRUE(List().GetOldSessions().empty());
}

TEST_F(ChatListTest, FloodedRoomStaysOneWindowAndOneEntry) {
  UiWindow ui = OpenSessions();
  for (int i = 0; i < 2000; ++i) List().OpenChat(RoomLine("u2_flood", "Flood", "line " + std::to_string(i)));
  EXPECT_EQ(m_factory.made, 1);
  RecordingChatWindow* window = m_factory.For(L"u2_flood");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lines.size(), 2000u);
  EXPECT_EQ(List().GetUnreadCount(), 2000);
  EXPECT_EQ(ui.Control(L"message_count2").Text(), L"2000");
  List().OnChatRead(L"u2_flood");  // no current session: the count stays
  EXPECT_EQ(List().GetUnreadCount(), 2000);
}

TEST_F(ChatListTest, RoomOfAnEndedServiceIsLeftAtTheFirstTickAfterFiveSeconds) {
  Open();
  List().AcceptSession([] {
    ZTChatSessionItem item;
    item.user = L"u2_frank";
    item.roomName = L"u2_frank";
    item.displayName = L"Frank";
    return item;
  }(), {});
  List().EndChatService(L"u2_frank");
  ASSERT_EQ(List().GetPendingRoomLeaves().size(), 1u);
  UiDriver::Advance(5499);
  UiDriver::Pump();
  EXPECT_EQ(List().GetPendingRoomLeaves().size(), 1u);
  UiDriver::Advance(1);
  UiDriver::Pump();
  EXPECT_TRUE(List().GetPendingRoomLeaves().empty());
}

TEST_F(ChatListTest, LeftMessagesAreListedOpenedAndAnswered) {
  UiWindow ui = OpenSessions();
  ASSERT_TRUE(ui.Control(L"opt_message").Click());
  const std::wstring full = B64("11") + L":" + B64("打印机坏了") + L":" + B64("13800000000") + L":" +
                            B64("a@example.com") + L":" + B64("x") + L":" + B64("2026-12-27 09:30:00");
  const std::wstring two = B64("12") + L":" + B64("only content");
  List().ShowLeftMessages({full, L"", two, L":::::", B64("14")});
  ASSERT_EQ(List().GetLeftMessages().size(), 4u);
  EXPECT_EQ(List().GetLeftMessages()[1].content, L"only content");
  EXPECT_TRUE(List().GetLeftMessages()[1].mobile.empty());
  EXPECT_TRUE(List().GetLeftMessages()[2].id.empty());
  EXPECT_EQ(ui.Control(L"chat_count").Text(), L"4");
  EXPECT_TRUE(ui.Control(L"_message_list").Visible());
  EXPECT_EQ(ui.Control(L"text_time", 11).Text(), L"12-27 09:30");

  ASSERT_TRUE(ui.Control(L"chat_operation", 11).Click());
  UiDriver::Pump();
  UiWindow dialog = UiDriver::FindWindow(L"CZTLeaveMessageDlg");
  ASSERT_TRUE(dialog.Exists());
  EXPECT_EQ(dialog.Control(L"edit_content").Text(), L"打印机坏了");
  EXPECT_EQ(dialog.Control(L"edit_mobile").Text(), L"13800000000");
  EXPECT_EQ(dialog.Control(L"edit_email").Text(), L"a@example.com");
  // A second message's button brings the open dialog forward; it keeps its message.
  ASSERT_TRUE(ui.Control(L"chat_operation", 12).Click());
  EXPECT_EQ(List().GetLeaveMessageDlg()->GetMessageId(), L"11");

  // Blanks are no reply; the knowledge option shows once the agent types.
  EXPECT_FALSE(dialog.Control(L"opt_create_knowledge").Visible());
  ASSERT_TRUE(dialog.Control(L"edit_reply").Type(L"   "));
  EXPECT_TRUE(dialog.Control(L"opt_create_knowledge").Visible());
  ASSERT_TRUE(dialog.Control(L"btn_ok").Click());
  UiDriver::Pump();
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"请输入有效的回复内容！"), std::wstring::npos);
  box.Close();
  UiDriver::Pump();
  EXPECT_EQ(m_web.Count("ReMsgByEmail_v4_0.php"), 0u);
  EXPECT_TRUE(dialog.Control(L"btn_ok").Enabled());
  // With the option the answer goes to the knowledge base first, without its blanks.
  dialog.Control(L"edit_reply").get()->SetText(L"");
  ASSERT_TRUE(dialog.Control(L"edit_reply").Type(L"  fixed "));
  ASSERT_TRUE(dialog.Control(L"opt_create_knowledge").Click());
  m_web.specs.clear();
  ASSERT_TRUE(dialog.Control(L"btn_ok").Click());
  EXPECT_FALSE(dialog.Control(L"btn_ok").Enabled());
  EXPECT_EQ(m_web.Pages(), (std::vector<std::string>{"CreateKnowledgeBase.php", "ReMsgByEmail_v4_0.php"}));
  EXPECT_NE(m_web.specs[0].body.find("%22answer%22%3A%22fixed%22%7D"), std::string::npos) << m_web.specs[0].body;
  EXPECT_EQ(m_web.Count("ReMsgByEmail_v4_0.php"), 1u);
  // A failed reply keeps the message and the dialog, with the send button again.
  List().OnReplyResult(false);
  EXPECT_TRUE(dialog.Control(L"btn_ok").Enabled());
  EXPECT_EQ(List().GetLeftMessages().size(), 4u);
  List().OnReplyResult(true);
  UiDriver::Pump();
  EXPECT_EQ(List().GetLeftMessages().size(), 3u);
  EXPECT_EQ(ui.Control(L"chat_count").Text(), L"3");
  EXPECT_EQ(List().GetLeaveMessageDlg(), nullptr);

  // "无需处理" and a successful result remove the message like a reply.
  ASSERT_TRUE(ui.Control(L"chat_operation", 12).Click());
  UiDriver::Pump();
  dialog = UiDriver::FindWindow(L"CZTLeaveMessageDlg");
  dialog.Paint();
  ASSERT_TRUE(dialog.Control(L"btn_setence").Click());
  UiDriver::Pump();
  UiWindow menu = UiDriver::FindWindow(L"CZTMenuDlg");
  ASSERT_TRUE(menu);
  auto* entries = menu.Control(L"_list_menu").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->GetCount(), 2);
  EXPECT_EQ(menu.Control(L"_list_menu").Rows(), (std::vector<std::wstring>{L"派单", L"无需处理"}));
  menu.Paint();
  ASSERT_TRUE(UiControl(entries->GetItemAt(1), menu.hwnd()).Click());
  UiDriver::Pump();
  EXPECT_FALSE(dialog.Exists());
  EXPECT_EQ(m_web.Count("ReMsgByEmail_v4_0.php"), 2u);
  List().OnReplyResult(true);
  UiDriver::Pump();
  EXPECT_EQ(List().GetLeftMessages().size(), 2u);
  EXPECT_EQ(List().FindLeftMessage(L"12").id, L"");
}

}  // namespace
}  // namespace main_test
