// The visitor session list in the signed-in main window, with a real XMPP server (prosody), the
// IM agents REST stand-in and the web visitor and the IM service as XMPP clients: a visitor
// queues, is taken, chats and leaves; a colleague takes a visitor first; 500 visitors.
#include <json/json.h>

#include <string>

#include "foundation/string_helpers.h"
#include "im/CZTIMClient.h"
#include "testing/ImAgentsServer.h"
#include "testing/ProsodyServer.h"
#include "testing/XmppTestClient.h"
#include "ui/main/tests/chat_list_fixture.h"

namespace main_test {
namespace {

namespace ts = testing_support;

constexpr char kKey[] = "agent-key";
constexpr char kVisitor[] = "u2_alice";

Json::Value Visitor(const std::string& user, const std::string& nick = "") {
  Json::Value v;
  v["jid"] = user + "@test.local";
  v["roomJid"] = user + "@conference.test.local";
  v["chatId"] = "chat-" + user;
  v["nickName"] = nick.empty() ? user : nick;
  v["enqueueTime"] = "2026-12-27 10:59:00";
  v["unread"] = "1";
  return v;
}

class ChatListLiveTest : public ChatListTest {
 protected:
  void SetUp() override {
    ChatListTest::SetUp();
    m_self->m_signInPassword = Utf8ToWide(kKey);
    ASSERT_TRUE(m_prosody.Register("kf_agent01", "otp"));
    ASSERT_TRUE(m_prosody.Register(kVisitor, "visitor-pw"));
    ASSERT_TRUE(m_prosody.Register("imservice", "service-pw"));
    ASSERT_TRUE(m_prosody.Start());
    ASSERT_TRUE(m_rest.Start());
    WriteConfig("[IM]\nRestBase=" + m_rest.base() + "\nDomain=test.local\nServerHost=127.0.0.1\nPort=" +
                std::to_string(m_prosody.port()) + "\nCaFile=" + m_prosody.certificate() +
                "\nServiceJids=imservice@test.local\n");
  }
  void TearDown() override {
    if (m_guest) m_guest->Stop();
    if (m_service) m_service->Stop();
    ChatListTest::TearDown();
    m_rest.Stop();
  }
  // The main window signed in to IM and the visitor and the service logged in.
  void Connect() {
    m_ui = OpenSessions();
    ASSERT_TRUE(PumpUntil([&] { return m_window->IsIMConnected(); }));
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetChatListUI()->m_bInitDataLoaded; }));
    m_guest = std::make_unique<ts::XmppTestClient>(std::string(kVisitor) + "@test.local/web_visitor", "visitor-pw",
                                                   m_prosody.port());
    m_service = std::make_unique<ts::XmppTestClient>("imservice@test.local/service", "service-pw", m_prosody.port());
    ASSERT_TRUE(m_guest->Start());
    ASSERT_TRUE(m_service->Start());
    ASSERT_TRUE(m_guest->EnterRoom(std::string(kVisitor) + "@conference.test.local", kVisitor));
  }
  void Tell(const std::string& type, const std::string& operation) {
    m_service->SendChat("kf_agent01@test.local", "", "chat", ts::XmppTestClient::ControlText(type, kVisitor, operation));
  }

  ts::ProsodyServer m_prosody;
  ts::ImAgentsServer m_rest{kKey};
  std::unique_ptr<ts::XmppTestClient> m_guest;
  std::unique_ptr<ts::XmppTestClient> m_service;
  UiWindow m_ui;
};

TEST_F(ChatListLiveTest, MainWindowProcessesAVisitorQueuesIsTakenChatsAndLeaves) {
  m_rest.SetLimits("10", "0");  // automatic acceptance
  Connect();
  // The visitor joins the agent's queue: the service says so, the list loads the queue again and
  // takes the visitor at once.
  m_rest.SetQueueList([] {
    Json::Value list(Json::arrayValue);
    list.append(Visitor(kVisitor, "Alice"));
    return list;
  }());
  Tell("queue", "enqueue");
  ASSERT_TRUE(PumpUntil([&] { return List().GetCurSessions().size() == 1; }));
  EXPECT_TRUE(List().GetQueue().empty());
  EXPECT_EQ(m_rest.ChatList().size(), 1u);  // joined at the service
  ASSERT_TRUE(m_guest->WaitOccupant("kf_agent01"));
  RecordingChatWindow* window = m_factory.For(Utf8ToWide(kVisitor));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(m_ui.Control(L"chat_cur_list").Rows().size(), 1u);

  // The visitor's lines reach the window through the room, markup and all as text.
  m_guest->SayInRoom("你好, my <b>printer</b>");
  ASSERT_TRUE(PumpUntil([&] { return !window->lines.empty(); }));
  EXPECT_EQ(window->lines.back(), L"u2_alice: 你好, my <b>printer</b>");
  // A room that floods: every line reaches the one window, in order.
  constexpr int kFloodLines = 300;
  for (int i = 0; i < kFloodLines; ++i) m_guest->SayInRoom("flood " + std::to_string(i));
  ASSERT_TRUE(PumpUntil([&] { return window->lines.size() == kFloodLines + 1; }));
  EXPECT_EQ(window->lines.back(), L"u2_alice: flood 299");
  EXPECT_EQ(m_factory.made, 1);
  // The agent answers from the window; the visitor reads it in the room.
  window->owner->SendRoomMessage(Utf8ToWide(kVisitor), L"您好，请稍等");
  ASSERT_TRUE(m_guest->WaitFor([](const ts::XmppTestMessage& m) { return m.body == "您好，请稍等"; }));

  // The visitor leaves mid-chat; the service ends the service: the window closes, the visitor is
  // an earlier session and the agent leaves the room.
  m_guest->LeaveRoom();
  Tell("service_control", "end");
  ASSERT_TRUE(PumpUntil([&] { return List().GetCurSessions().empty(); }));
  EXPECT_EQ(List().GetOldSessions().size(), 1u);
  EXPECT_FALSE(List().HasChatWindow(Utf8ToWide(kVisitor)));
  ASSERT_TRUE(PumpUntil([&] { return !m_window->GetIMClient().HasRoom(kVisitor); }));
}

TEST_F(ChatListLiveTest, MainWindowProcessesAColleagueTakesTheVisitorFirstAndTheListFollows) {
  m_rest.SetLimits("10", "1");  // manual acceptance
  Connect();
  Json::Value queue(Json::arrayValue);
  queue.append(Visitor(kVisitor, "Alice"));
  m_rest.SetQueueList(queue);
  Tell("queue", "enqueue");
  ASSERT_TRUE(PumpUntil([&] { return List().GetQueue().size() == 1; }));
  // The reminder names the visitor.
  ASSERT_TRUE(PumpUntil([&] { return List().GetQueueNotify() != nullptr; }));
  EXPECT_EQ(m_ui.Control(L"chat_queue_title").Text(), L"当前有 1 个客户正在排队");
  EXPECT_EQ(List().GetUnreadCount(), 1);

  // A colleague took the visitor in the meantime: the start fails, the list loads again.
  m_rest.SetQueueList(Json::Value(Json::arrayValue));
  ASSERT_TRUE(m_ui.Control(L"chat_queue_title").Click());
  ASSERT_TRUE(PumpUntil([&] { return List().GetQueue().empty(); }));
  EXPECT_TRUE(List().GetCurSessions().empty());
  EXPECT_FALSE(m_ui.Control(L"chat_queue_tip").Visible());
  ASSERT_TRUE(PumpUntil([&] { return UiDriver::FindWindow(L"CZTMessageBoxDlg").Exists(); }));
}

TEST_F(ChatListLiveTest, MainWindowProcessesFiveHundredVisitors) {
  m_rest.SetLimits("1000", "1");
  Json::Value served(Json::arrayValue), waiting(Json::arrayValue);
  for (int i = 0; i < 500; ++i) {
    served.append(Visitor("u2_s" + std::to_string(i)));
    waiting.append(Visitor("u2_w" + std::to_string(i)));
  }
  m_rest.SetChatList(served);
  m_rest.SetQueueList(waiting);
  m_ui = OpenSessions();
  ASSERT_TRUE(PumpUntil([&] { return m_window->IsIMConnected(); }));
  ASSERT_TRUE(PumpUntil([&] { return List().GetQueue().size() == 500; }));
  EXPECT_EQ(List().GetCurSessions().size(), 500u);
  EXPECT_EQ(m_ui.Control(L"chat_cur_list").Rows().size(), 500u);
  EXPECT_EQ(List().GetUnreadCount(), 1000);
  List().ShowQueueList(1);
  EXPECT_EQ(m_ui.Control(L"chat_queue_list").Rows().size(), 500u);
  // The first in the queue is taken by a double-click on its row.
  auto* queueList = m_ui.Control(L"chat_queue_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(queueList, nullptr);
  ASSERT_TRUE(UiControl(queueList->GetItemAt(0), m_ui.hwnd()).DoubleClick());
  ASSERT_TRUE(PumpUntil([&] { return List().GetCurSessions().size() == 501; }));
  EXPECT_EQ(List().GetQueue().size(), 499u);
}

}  // namespace
}  // namespace main_test
