// The session list's REST calls through the real IM request worker against the stand-in of the
// IM agents service: exact requests of kinds 2-6, their replies, token errors and bad replies.
#include "im/CZTChatListRest.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <deque>
#include <mutex>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "im_test_support.h"
#include "testing/ImAgentsServer.h"
#include "testing/support.h"

namespace {

using testing_support::ImAgentsServer;
using testing_support::WaitFor;

// Given to both the server and the requester: the tokens tested below are hashed with it, so the
// two sides must share one value.
const char kKey[] = "im-key-7";

// The session list without its windows: tasks run when the test pumps, and what it would show
// is recorded.
class RecordingList : public CZTChatListRest {
 public:
  // Guards tasks only; the records below are written and read without it.
  std::mutex lock;
  // The list owns a task only while it is queued here: Pump takes it out before Invoke, so the
  // destructor does not delete one that has run.
  std::deque<ZTWebCallbackBase*> tasks;
  std::vector<std::pair<std::wstring, std::wstring>> joins;
  std::vector<std::pair<std::wstring, bool>> boxes;
  std::vector<std::pair<std::wstring, std::vector<ZTIMQueueItem>>> accepted;
  std::vector<std::wstring> cleared;
  int counterUpdates = 0;
  // Raised after Invoke returns, so a test that waits for it to grow sees what the reply has
  // already changed.
  int tasksRun = 0;
  int activations = 0;

  ~RecordingList() override {
    for (auto* t : tasks) delete t;
  }
  // Runs the posted replies on this thread, as the main window does for message 2049.
  void Pump() {
    // The lock is held just to take one task and is free again during Invoke, because a task that
    // posts another would otherwise block on this non-recursive mutex. Such a new task is still
    // run before Pump returns.
    while (true) {
      ZTWebCallbackBase* task;
      {
        std::lock_guard<std::mutex> g(lock);
        if (tasks.empty()) return;
        task = tasks.front();
        tasks.pop_front();
      }
      task->Invoke();
      ++tasksRun;
    }
  }
  // Pumps before each check of the condition, on the calling thread, so a condition may read the
  // list's members without a lock. Gives up after 10 seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    return WaitFor([&] {
      Pump();
      return done();
    }, std::chrono::seconds(10));
  }

 protected:
  void PostTask(ZTWebCallbackBase* task) override {
    std::lock_guard<std::mutex> g(lock);
    tasks.push_back(task);
  }
  void JoinRoom(const std::wstring& room, const std::wstring& since) override { joins.push_back({room, since}); }
  void SetNoUnread(bool) override {}
  void ActivateMainWindow() override { ++activations; }
  void ShowMessageBox(const std::wstring& text, bool owned) override { boxes.push_back({text, owned}); }
  void AddToCurList(const ZTChatSessionItem&, const std::wstring&, const std::wstring&) override {}
  void ShowQueueList(int) override {}
  void UpdateQueueTip() override {}
  void UpdateCounters() override { ++counterUpdates; }
  void ClearChat(ZTChatWindowEntry& entry) override { cleared.push_back(entry.user); }
  void AcceptSession(const ZTChatSessionItem& item, const std::vector<ZTIMQueueItem>& lines) override {
    accepted.push_back({item.user, lines});
  }
  // Turns a queue item's UTF-8 texts into a session item and appends it to m_queue. The robot chat
  // id goes through atoi: "55" becomes 55, and a text with no leading number becomes 0.
  void OnIMControlMessage(const ZTIMQueueItem& q) override {
    ZTChatSessionItem item;
    item.user = Utf8ToWide(q.user);
    item.roomName = Utf8ToWide(q.roomName);
    item.roomJid = Utf8ToWide(q.roomJid);
    item.chatId = Utf8ToWide(q.chatId);
    item.displayName = Utf8ToWide(q.nick);
    item.kind = Utf8ToWide(q.kind);
    item.robotChatId = std::atoi(q.robotChatId.c_str());
    m_queue.push_back(item);
  }
};

class IMRestTest : public ::testing::Test {
 protected:
  IMRestTest() : server_(kKey) {}
  void SetUp() override {
    // The log is started before the worker because the tests read its lines back with ReadLogText,
    // some of them as the sign that a call has ended.
    CZTLog::GetInstance().Start(L"C:\\imlog\\", true);
    ASSERT_TRUE(server_.Start());
    requester_.SetApiBase(Utf8ToWide(server_.base()));
    // The space and the slash in the ids are there to exercise escaping: the paths must hold
    // "co%201" and "agent%2F9", and the name's space becomes a plus in the query.
    ASSERT_TRUE(requester_.Start(L"co 1", L"agent/9", L"Agent Nine", Utf8ToWide(kKey)));
    list_.Init(&requester_, Utf8ToWide(server_.base()), L"co 1", L"agent/9");
    // Three short delays go with the three resends that the token test expects before a call is
    // given up.
    list_.SetTokenResendDelays({1, 1, 1});
  }
  // Pump follows Stop so that replies posted up to the worker's end are still run, while the
  // fixture's members are alive.
  void TearDown() override {
    requester_.Stop();
    list_.Pump();
  }
  // Keeps the requests under "/agents/" in the order the server lists them. The fetch of the
  // random value is not among them, so the counts in the tests are of session calls alone.
  std::vector<ImAgentsServer::Request> AgentsRequests() {
    std::vector<ImAgentsServer::Request> out;
    for (auto& r : server_.Requests()) {
      if (r.path.find("/agents/") != std::string::npos) out.push_back(r);
    }
    return out;
  }

  // Members are destroyed in reverse order: the list goes before the requester it points to, and
  // the server goes last.
  ImAgentsServer server_;
  CZTIMWebRequester requester_;
  RecordingList list_;
};

// Builds one visitor as the service lists it. Numbers travel as texts, and user and room get a
// domain that the list has to cut off again. With the nickname left empty, the display name is
// expected to be the user, as in "u2_c1".
Json::Value Visitor(const std::string& user, const std::string& room, const std::string& chat, const std::string& robot,
                    const std::string& unread) {
  Json::Value v;
  v["jid"] = user + "@test.local";
  v["roomJid"] = room + "@conference.test.local";
  v["chatId"] = chat;
  v["ipInfo"] = "";
  v["nickName"] = "";
  v["unread"] = unread;
  v["enqueueTime"] = "2026-12-26 10:00:00";
  v["robotChatID"] = robot;
  v["customerInfo"] = "客户";
  return v;
}

// Loads the lists, serves a plain and a robot visitor, ends the first session, and then compares
// all the requests at once. Each step waits for its result before the next starts, which keeps the
// order of the requests fixed.
TEST_F(IMRestTest, ServiceLifeFromTheListsToTheEndWithExactRequests) {
  Json::Value chats(Json::arrayValue), queue(Json::arrayValue), lines(Json::arrayValue);
  chats.append(Visitor("u2_c1", "u2_c1", "chat-c1", "0", "2"));
  queue.append(Visitor("u2_q1", "u2_q1", "chat-q1", "0", "1"));
  // This visitor's room differs from its user, so the request bodies show which of the two is sent
  // as visitorID: the room. Its robot chat id 55 leads to the history request.
  queue.append(Visitor("u3_q2", "room_q2", "chat-q2", "55", "1"));
  // Out of order on purpose: the accepted lines must come back sorted by time, from 10:01 to
  // 10:05.
  for (const char* t : {"10:05", "10:01", "10:03"}) {
    Json::Value line;
    line["sayer"] = "robot";
    line["time"] = t;
    line["content"] = std::string("at ") + t;
    lines.append(line);
  }
  server_.SetChatList(chats);
  server_.SetQueueList(queue);
  server_.SetLimits("7", "1");
  server_.SetHistory("55", lines);

  list_.RequestInitData();
  ASSERT_TRUE(list_.PumpUntil([&] { return list_.m_bInitDataLoaded; }));
  EXPECT_EQ(list_.m_chatLimit, 7);
  EXPECT_EQ(list_.m_chatMode, 2);
  ASSERT_EQ(list_.m_curSessions.size(), 1u);
  EXPECT_EQ(list_.m_curSessions[0].displayName, L"u2_c1");
  EXPECT_EQ(list_.m_curSessions[0].customerInfo, L"客户");
  ASSERT_EQ(list_.m_queue.size(), 2u);
  EXPECT_EQ(list_.m_queue[1].kind, L"wx");
  EXPECT_EQ(list_.m_queue[1].roomName, L"room_q2");
  // Two unread messages of the current session plus one for each of the two queued visitors.
  EXPECT_EQ(list_.m_unreadCount, 2 + 2);
  // Loading joins the room of the current session but not those of the queued visitors.
  ASSERT_EQ(list_.joins.size(), 1u);
  EXPECT_EQ(list_.joins[0].first, L"u2_c1");

  // Copies, since a reference into m_queue might not survive the changes that starting a service
  // makes to the list.
  const ZTChatSessionItem plain = list_.m_queue[0], robot = list_.m_queue[1];
  // The id differs in case from the queued "u2_q1" and must still find it.
  list_.OnNotifyView(L"U2_Q1", 0);  // the queue reminder clicked: its visitor's service starts
  EXPECT_EQ(list_.activations, 1);
  ASSERT_TRUE(list_.PumpUntil([&] { return list_.accepted.size() == 1; }));
  EXPECT_EQ(list_.accepted[0].first, plain.user);
  // Robot chat id 0 means there is no history to fetch, so the session is accepted without lines.
  EXPECT_TRUE(list_.accepted[0].second.empty());
  list_.BeginService(robot);
  ASSERT_TRUE(list_.PumpUntil([&] { return list_.accepted.size() == 2; }));
  ASSERT_EQ(list_.accepted[1].second.size(), 3u);
  EXPECT_EQ(list_.accepted[1].second[0].time, "10:01");
  EXPECT_EQ(list_.accepted[1].second[2].text, "at 10:05");
  list_.EndService(list_.m_curSessions[0]);
  ASSERT_TRUE(WaitFor([&] { return ReadLogText(L"").find("IM End Service success") != std::string::npos; },
                      std::chrono::seconds(10)));

  // Bodies are compared as text, so the order of the members counts too. Each service takes a
  // start and then a join, the robot visitor's history follows its join, and the end request alone
  // carries an endType.
  struct Expected {
    std::string method, path, body;
  } expected[] = {
      {"GET", "/vmt2016/api/v1/im/agents/co%201/servicers/agent%2F9/configInfo", ""},
      {"PUT", "/vmt2016/api/v1/im/agents/co%201/servicers/agent%2F9/services",
       R"({"visitorID":"u2_q1","roomName":"u2_q1","chatID":"chat-q1","action":"start"})"},
      {"PUT", "/vmt2016/api/v1/im/agents/co%201/servicers/agent%2F9/services",
       R"({"visitorID":"u2_q1","roomName":"u2_q1","chatID":"chat-q1","action":"join"})"},
      {"PUT", "/vmt2016/api/v1/im/agents/co%201/servicers/agent%2F9/services",
       R"({"visitorID":"room_q2","roomName":"room_q2","chatID":"chat-q2","action":"start"})"},
      {"PUT", "/vmt2016/api/v1/im/agents/co%201/servicers/agent%2F9/services",
       R"({"visitorID":"room_q2","roomName":"room_q2","chatID":"chat-q2","action":"join"})"},
      {"GET", "/vmt2016/api/v1/im/agents/co%201/chatHistory/55", ""},
      {"PUT", "/vmt2016/api/v1/im/agents/co%201/servicers/agent%2F9/services",
       R"({"visitorID":"u2_c1","roomName":"u2_c1","chatID":"chat-c1","endType":"1","action":"end"})"},
  };
  auto requests = AgentsRequests();
  ASSERT_EQ(requests.size(), std::size(expected));
  // The server's random value is "r1" here: its hash, followed by the key, is hashed again.
  const std::string token = Md5Hex(Md5Hex("r1") + kKey);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, expected[i].method) << i;
    EXPECT_EQ(requests[i].path, expected[i].path) << i;
    EXPECT_EQ(requests[i].body, expected[i].body) << i;
    EXPECT_NE(requests[i].query.find("&UserID=agent%2F9&UserName=Agent+Nine&PassPhrase2=" + token), std::string::npos)
        << requests[i].query;
  }
  // The service's own view agrees: both served, the first one's service ended.
  EXPECT_EQ(server_.QueueList().size(), 0u);
  // One session from the start plus two served, less the one ended, leaves two.
  EXPECT_EQ(server_.ChatList().size(), 2u);
}

TEST_F(IMRestTest, TokenErrorsAreResentAFewTimesThenGivenUp) {
  // The number of requests the server refuses for their token, and whether the call still
  // succeeds. One refusal takes 2 requests and three take 4; with four, the fourth request is
  // refused as well and no fifth follows.
  struct Case {
    int expired;
    bool served;
  } cases[] = {{1, true}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    list_.m_bInitDataLoaded = false;
    // The server's record grows over the whole test, so each count is taken relative to this one.
    const size_t before = AgentsRequests().size();
    server_.ExpireToken(c.expired);
    list_.RequestInitData();
    const size_t tries = c.served ? static_cast<size_t>(c.expired) + 1 : 4;
    ASSERT_TRUE(list_.PumpUntil([&] { return AgentsRequests().size() >= before + tries; })) << c.expired;
    if (c.served) {
      EXPECT_TRUE(list_.PumpUntil([&] { return list_.m_bInitDataLoaded; })) << c.expired;
    } else {
      EXPECT_TRUE(list_.PumpUntil([&] {
        return ReadLogText(L"").find("IM Web Response PassPhrase error, given up:2") != std::string::npos;
      }));
      EXPECT_FALSE(list_.m_bInitDataLoaded);
      // Clears any refusal still pending, so that it cannot hit the end request below.
      server_.ExpireToken(0);
    }
  }
  // The end request is resent from the worker thread, as it was.
  ZTChatSessionItem done;
  done.user = L"u2_done";
  done.roomName = L"u2_done";
  done.chatId = L"chat-done";
  server_.ExpireToken(1);
  const size_t beforeEnd = AgentsRequests().size();
  list_.EndService(done);
  ASSERT_TRUE(WaitFor([&] { return ReadLogText(L"").find("IM End Service fail") != std::string::npos; },
                      std::chrono::seconds(10)));
  auto ends = AgentsRequests();
  // The refused request and a single resend, which must repeat the first body unchanged.
  ASSERT_EQ(ends.size(), beforeEnd + 2);
  EXPECT_EQ(ends[beforeEnd].body, ends[beforeEnd + 1].body);
  EXPECT_EQ(ends[beforeEnd + 1].method, "PUT");
  EXPECT_NE(ends[beforeEnd + 1].body.find(R"("action":"end")"), std::string::npos);
  EXPECT_NE(ReadLogText(L"").find("IM Web Response PassPhrase error, resend:5"), std::string::npos);

  // A resend of an item without chat id is not possible: logged, nothing sent.
  ZTChatSessionItem empty;
  empty.user = L"u2_x";
  server_.ExpireToken(1);
  const size_t before = AgentsRequests().size();
  list_.EndService(empty);
  ASSERT_TRUE(WaitFor([&] {
    return ReadLogText(L"").find("IM Chat End Service, Get Rand Fail, The User Data is empty") != std::string::npos;
  }, std::chrono::seconds(10)));
  // The one new request is the refused first try; the resend is dropped before it reaches the
  // server.
  EXPECT_EQ(AgentsRequests().size(), before + 1);
}

TEST_F(IMRestTest, TokenIsDerivedFromEachRandomValue) {
  // Plain text, a space and a non-ASCII character: each must reach the hash as the same UTF-8
  // bytes the test uses.
  for (const std::string random : {"abc", "x y", "中"}) {
    server_.SetRandom(random);
    // Without this the token from the previous value could be used again and the new one would not
    // be fetched.
    requester_.ClearToken();
    list_.m_bInitDataLoaded = false;
    list_.RequestInitData();
    ASSERT_TRUE(list_.PumpUntil([&] { return list_.m_bInitDataLoaded; })) << random;
    EXPECT_EQ(requester_.GetTokenForTest(), Utf8ToWide(Md5Hex(Md5Hex(random) + kKey))) << random;
  }
}

TEST_F(IMRestTest, RepliesOfTheWrongShapeAreLoggedAndChangeNothing) {
  // In turn: no JSON, a root that is an array, "data" that is a text, lists and members of the
  // wrong types, and a real list whose one visitor has odd members.
  const char* const replies[] = {
      "not json at all",
      "[1,2,3]",
      R"({"status":"0","data":"text"})",
      R"({"status":"0","data":{"chatList":{"jid":"x@y"},"queueList":[{"jid":5},{"jid":["a@b"]}],"chatLimit":{}}})",
      R"({"status":"0","data":{"chatList":[{"jid":"u2_n@d","roomJid":7,"unread":"3x","ipInfo":null}]}})",
  };
  for (const char* reply : replies) {
    server_.ReplyOnceWith(reply);
    // A bad reply also ends in a task on the list, so a rise of this count shows it has been
    // handled before the next one is set.
    const int handled = list_.tasksRun;
    list_.RequestInitData();
    ASSERT_TRUE(list_.PumpUntil([&] { return list_.tasksRun > handled; })) << reply;
  }
  EXPECT_TRUE(list_.m_bInitDataLoaded);
  // Only the last one was a list, with one visitor whose odd members read as empty texts.
  ASSERT_EQ(list_.m_curSessions.size(), 1u);
  EXPECT_EQ(list_.m_curSessions[0].user, L"u2_n");
  // The number 7 is read as the text "7", and without an "@" the whole of it is the room name.
  EXPECT_EQ(list_.m_curSessions[0].roomName, L"7");
  // Of the unread text "3x" the leading digits count.
  EXPECT_EQ(list_.m_unreadCount, 3);
  const std::string log = ReadLogText(L"");
  EXPECT_NE(log.find("IM Web Response data parse json fail:2"), std::string::npos);
  EXPECT_NE(log.find("IM Config Data Format Error:"), std::string::npos);

  // A "data" that is not an object changes no list, but counts as the handled first reply.
  list_.m_bInitDataLoaded = false;
  server_.ReplyOnceWith(R"({"status":"0","data":[{"jid":"u3@d"}]})");
  const int handled = list_.tasksRun;
  list_.RequestInitData();
  ASSERT_TRUE(list_.PumpUntil([&] { return list_.tasksRun > handled; }));
  EXPECT_TRUE(list_.m_bInitDataLoaded);
  // The one session left from the loop above, not the visitor in the array.
  EXPECT_EQ(list_.m_curSessions.size(), 1u);

  // A start reply without the room lock is a failure with its message box.
  ZTChatSessionItem item;
  item.user = L"u2_n";
  item.roomName = L"u2_n";
  item.chatId = L"c";
  server_.ReplyOnceWith(R"({"status":"0","data":{}})");
  list_.BeginService(item);
  ASSERT_TRUE(list_.PumpUntil([&] { return !list_.boxes.empty(); }));
  // The second value says that the box was asked for as an owned one.
  EXPECT_EQ(list_.boxes[0], std::make_pair(std::wstring(L"开始服务失败"), true));
}

}  // namespace
