// The XMPP client against a real prosody on loopback: login and link states, one-to-one messages
// and presence, rooms and invitations, and what it does with bad input from peers.
#include "im/CZTIMClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "im/CZTMUCInvitation.h"
#include "im/PercentDecode.h"
#include <json/json.h>
#include "testing/ProsodyServer.h"
#include "im_test_support.h"
#include "xmpp_peer.h"

namespace {

using testing_support::ProsodyServer;
using testing_support::WaitFor;

constexpr auto kWait = std::chrono::seconds(10);
const char kAgentPassword[] = "agent-pw";
const char kAgentJid[] = "kf_agent1@test.local";
const char kServiceJid[] = "imservice@test.local";
const char kVisitor[] = "u2_visitor1";
const char kStranger[] = "u2_stranger";

// Copies of every record, as the main window keeps them.
struct Recorder : gloox::CZTIMClientCallback {
  std::mutex lock;
  std::vector<gloox::CZTIMMessage> links;
  std::vector<gloox::CZTIMChatMessage> chats;
  std::vector<gloox::CZTIMRoomMessage> rooms;
  bool OnIMMessage(const gloox::CZTIMMessage& m) override {
    std::lock_guard<std::mutex> g(lock);
    links.push_back(m);
    return true;
  }
  bool OnChatMessage(const gloox::CZTIMChatMessage& m) override {
    std::lock_guard<std::mutex> g(lock);
    chats.push_back(m);
    return true;
  }
  bool OnRoomMessage(const gloox::CZTIMRoomMessage& m) override {
    std::lock_guard<std::mutex> g(lock);
    rooms.push_back(m);
    return true;
  }
  std::vector<int> States() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<int> states;
    for (auto& m : links) states.push_back(m.state);
    return states;
  }
  bool WaitState(int state) {
    return WaitFor([&] {
      auto s = States();
      return !s.empty() && s.back() == state;
    }, kWait);
  }
  std::vector<gloox::CZTIMChatMessage> Chats(int kind) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<gloox::CZTIMChatMessage> out;
    for (auto& m : chats) {
      if (m.kind == kind) out.push_back(m);
    }
    return out;
  }
  bool WaitChats(int kind, size_t count) { return WaitFor([&] { return Chats(kind).size() >= count; }, kWait); }
  std::vector<gloox::CZTIMRoomMessage> Rooms() {
    std::lock_guard<std::mutex> g(lock);
    return rooms;
  }
  bool WaitRooms(size_t count) { return WaitFor([&] { return Rooms().size() >= count; }, kWait); }
};

class IMClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CZTLog::GetInstance().Start(L"C:\\imlog\\", true);
    server_ = new ProsodyServer();
    ASSERT_TRUE(server_->Register("kf_agent1", kAgentPassword));
    ASSERT_TRUE(server_->Register("imservice", "service-pw"));
    ASSERT_TRUE(server_->Register(kVisitor, "visitor-pw"));
    ASSERT_TRUE(server_->Register(kStranger, "stranger-pw"));
    ASSERT_TRUE(server_->Start());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  IMClientTest() {
    ZTIMSettings settings;
    settings.serverHost = "127.0.0.1";
    settings.caFile = server_->certificate();
    settings.serviceJids = {kServiceJid};
    client_.SetSettings(settings);
  }

  bool Login(const std::wstring& account = L"Agent1", const std::string& password = kAgentPassword) {
    client_.AddCallback(&recorder_);
    if (!client_.Connect(L"test.local", server_->port(), account, Utf8ToWide(password), L"company7", L"agent9"))
      return false;
    if (recorder_.WaitState(CZTIMClient::kConnected)) return true;
    ADD_FAILURE() << "no login; the client's log:\n" << ReadLogText(L"IM");
    return false;
  }
  std::unique_ptr<XmppPeer> Peer(const std::string& user, const std::string& password,
                                 const std::string& resource = "web_1") {
    auto peer = std::make_unique<XmppPeer>(user + "@test.local/" + resource, password, server_->port());
    EXPECT_TRUE(peer->Start()) << user;
    return peer;
  }

  static ProsodyServer* server_;
  Recorder recorder_;
  CZTIMClient client_;
};

ProsodyServer* IMClientTest::server_ = nullptr;

TEST_F(IMClientTest, LinkStatesThroughLoginKickRefusalRestartAndDrop) {
  {
    // A server whose certificate no trusted authority signed is left at once.
    CZTIMClient untrusting;
    ZTIMSettings settings;
    settings.serverHost = "127.0.0.1";
    settings.caFile = server_->folder() + "/no-such-authority.crt";
    untrusting.SetSettings(settings);
    Recorder refused;
    untrusting.AddCallback(&refused);
    ASSERT_TRUE(untrusting.Connect(L"test.local", server_->port(), L"agent1", Utf8ToWide(kAgentPassword), L"", L""));
    ASSERT_TRUE(refused.WaitState(CZTIMClient::kDisconnected));
    EXPECT_EQ(refused.States(), (std::vector<int>{2, 4}));
    EXPECT_NE(ReadLogText(L"IM").find("status: 3\n"), std::string::npos);
  }
  ASSERT_TRUE(Login());
  EXPECT_NE(ReadLogText(L"IM").find("status: 0\nissuer: /CN=test.local"), std::string::npos);
  EXPECT_EQ(recorder_.States(), (std::vector<int>{2, 3}));
  EXPECT_TRUE(IsIMOnline());
  EXPECT_TRUE(client_.Connect(L"test.local", server_->port(), L"Agent1", L"x", L"", L""));  // already up: no-op
  EXPECT_EQ(recorder_.States().size(), 2u);

  // The same account with resource "pc" elsewhere signs this one out for good.
  auto twin = Peer("kf_agent1", kAgentPassword, "pc");
  ASSERT_TRUE(recorder_.WaitState(CZTIMClient::kKickedOut));
  EXPECT_FALSE(IsIMOnline());
  EXPECT_NE(ReadLogText(L"IM").find("IM Kickout by another"), std::string::npos);
  twin.reset();

  // A wrong password: state 4 and the reason in the log, never the password.
  client_.AddCallback(&recorder_);
  ASSERT_TRUE(client_.Connect(L"test.local", server_->port(), L"agent1", L"wrong-secret", L"", L""));
  ASSERT_TRUE(recorder_.WaitState(CZTIMClient::kDisconnected));
  const std::string log = ReadLogText(L"IM");
  EXPECT_NE(log.find("auth failed. reason:"), std::string::npos);
  EXPECT_EQ(log.find("wrong-secret"), std::string::npos);
  EXPECT_EQ(log.find(kAgentPassword), std::string::npos);
  EXPECT_EQ(log.find("<auth"), std::string::npos);

  // Up again; a server restart and a killed server each end in state 4, and a new login works.
  ASSERT_TRUE(Login());
  ASSERT_TRUE(server_->Stop());
  ASSERT_TRUE(recorder_.WaitState(CZTIMClient::kDisconnected));
  ASSERT_TRUE(server_->Start());
  ASSERT_TRUE(Login());
  server_->Kill();
  ASSERT_TRUE(recorder_.WaitState(CZTIMClient::kDisconnected));
  // A login while the server is down fails the same way, and leaves the next one free.
  client_.AddCallback(&recorder_);
  const size_t downAt = recorder_.States().size();
  ASSERT_TRUE(client_.Connect(L"test.local", server_->port(), L"agent1", Utf8ToWide(kAgentPassword), L"", L""));
  ASSERT_TRUE(WaitFor([&] { return recorder_.States().size() == downAt + 2; }, kWait))
      << ::testing::PrintToString(recorder_.States()) << " after " << downAt << "; the client's log:\n"
      << ReadLogText(L"IM");
  EXPECT_EQ(recorder_.States().back(), CZTIMClient::kDisconnected);
  EXPECT_FALSE(IsIMOnline());
  ASSERT_TRUE(server_->Start());
  ASSERT_TRUE(Login());

  // A disconnect the program asks for reaches no callback, and the next login without a new
  // AddCallback reports nothing.
  const size_t before = recorder_.States().size();
  client_.Disconnect();
  EXPECT_FALSE(IsIMOnline());
  ASSERT_TRUE(client_.Connect(L"test.local", server_->port(), L"agent1", Utf8ToWide(kAgentPassword), L"", L""));
  auto visitor = Peer(kVisitor, "visitor-pw");
  visitor->SendChat(kAgentJid, "ping");
  EXPECT_TRUE(WaitFor([&] { return client_.GetState() == CZTIMClient::kConnected; }, kWait));
  EXPECT_EQ(recorder_.States().size(), before);
}

TEST_F(IMClientTest, ChatsRoundTripExactlyAndPresenceGivesStates) {
  ASSERT_TRUE(Login());
  auto visitor = Peer(kVisitor, "visitor-pw", "web_77");
  auto service = Peer("imservice", "service-pw");

  struct Case {
    std::string body, custom;
  } cases[] = {
      {"你好，客服", ""},
      {"1+1=2 and 100% sure", "a+b %41 %"},
      {"", R"({"type":"text","content":{"msg":"价格 5% + 运费","url":"http://x/?a=1&b=%2B"}})"},
  };
  // Agent to visitor: the payload travels as it stands; the visitor's reply comes percent-encoded,
  // as the visitors' side sends it, and reaches the owner decoded, exactly as written.
  for (auto& c : cases) {
    ASSERT_TRUE(client_.SendChatMessage(Utf8ToWide(kVisitor), Utf8ToWide(c.body), Utf8ToWide(c.custom)));
  }
  ASSERT_TRUE(visitor->WaitMessages(3));
  auto got = visitor->Messages();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].body, cases[i].body);
    EXPECT_EQ(got[i].customType, cases[i].custom.empty() ? "" : "chat");
    EXPECT_EQ(got[i].customContent, cases[i].custom);
    EXPECT_EQ(got[i].from, std::string(kAgentJid) + "/pc");
    visitor->SendChat(kAgentJid, got[i].body, got[i].customType, UrlEncode(got[i].customContent));
  }
  ASSERT_TRUE(recorder_.WaitChats(1, 3));
  auto chats = recorder_.Chats(1);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chats[i].body, cases[i].body);
    EXPECT_EQ(chats[i].customContent, cases[i].custom);
    EXPECT_EQ(chats[i].sender, kVisitor);
    EXPECT_EQ(chats[i].account, "visitor1");
    EXPECT_EQ(chats[i].clientKind, "web");
    EXPECT_FALSE(chats[i].fromAgent);
  }

  // Bad input: no body and no payload, a payload without type, escapes cut at the end, a control
  // message from a visitor. Each is logged or read safely; the link stays up.
  visitor->SendChat(kAgentJid, "");
  visitor->SendChat(kAgentJid, "typeless", "", "content");
  visitor->SendChat(kAgentJid, "", "chat", "%E4%B8%AD%E4%B8");
  visitor->SendChat(kAgentJid, "", "chat", UrlEncode(R"({"type":"service_control","content":{"operation":"end"}})"));
  service->SendChat(kAgentJid, "", "chat", UrlEncode(R"({"type":"queue","content":{"username":"u2_a","operation":"enqueue"}})"));
  ASSERT_TRUE(recorder_.WaitChats(1, 6));
  // The control message, the visitor's last, is refused with a log line instead of being passed
  // on; the service's message may have come before it.
  ASSERT_TRUE(WaitFor(
      [&] { return ReadLogText(L"IM").find("control message refused from u2_visitor1@test.local") != std::string::npos; },
      kWait));
  chats = recorder_.Chats(1);
  ASSERT_EQ(chats.size(), 6u);
  // The visitor's stay in order; the service's may come in between.
  std::vector<gloox::CZTIMChatMessage> fromVisitor, fromService;
  for (size_t i = 3; i < chats.size(); ++i) (chats[i].sender == "imservice" ? fromService : fromVisitor).push_back(chats[i]);
  ASSERT_EQ(fromVisitor.size(), 2u);
  ASSERT_EQ(fromService.size(), 1u);
  EXPECT_EQ(fromVisitor[0].body, "typeless");
  EXPECT_TRUE(fromVisitor[0].customType.empty());
  EXPECT_EQ(fromVisitor[1].customContent, "中?");
  EXPECT_NE(fromService[0].customContent.find("enqueue"), std::string::npos);
  const std::string log = ReadLogText(L"IM");
  EXPECT_NE(log.find("handle empty chat msg"), std::string::npos);
  EXPECT_EQ(log.find("你好"), std::string::npos);  // chat texts stay out of the log
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);

  // Presence: away 3, dnd 2, chat 0, with the status text.
  const std::pair<gloox::Presence::PresenceType, int> presences[] = {
      {gloox::Presence::Away, 3}, {gloox::Presence::DND, 2}, {gloox::Presence::Chat, 0}};
  for (auto& [type, state] : presences) visitor->SendPresence(kAgentJid, type, "status text");
  ASSERT_TRUE(recorder_.WaitChats(3, 3));
  auto states = recorder_.Chats(3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(states[i].state, presences[i].second);
    EXPECT_EQ(states[i].userName, kVisitor);
    EXPECT_EQ(states[i].body, "status text");
    EXPECT_EQ(states[i].clientKind, "web");
  }
}

TEST_F(IMClientTest, OwnPresenceCarriesItsStatusJson) {
  ASSERT_TRUE(Login());
  // The agent's own web console sees the presence the client broadcasts.
  auto console = Peer("kf_agent1", kAgentPassword, "web");
  auto fromClient = [&] {
    std::vector<XmppPeer::SeenPresence> seen;
    for (auto& p : console->Presences()) {
      if (p.from == std::string(kAgentJid) + "/pc" && !p.status.empty()) seen.push_back(p);
    }
    return seen;
  };
  const size_t before = 0;  // the login presence has no status text
  client_.SetPresenceStatus(L"im", L"1", L"support_online");
  client_.SetPresenceStatus(L"im", L"-1", L"");
  client_.SetPresenceStatus(L"im", L"1", L"support_online");
  client_.SetPresenceStatus(L"im", L"2", L"");  // a value the service does not know: unavailable
  ASSERT_TRUE(WaitFor([&] { return fromClient().size() >= before + 4; }, kWait));
  auto seen = fromClient();
  ASSERT_EQ(seen.size(), before + 4);
  struct Expected {
    gloox::Presence::PresenceType type;
    std::string value, remote;
  } expected[] = {{gloox::Presence::Chat, "1", "support_online"},
                  {gloox::Presence::Unavailable, "4", ""},
                  {gloox::Presence::Chat, "1", "support_online"},
                  {gloox::Presence::Unavailable, "4", ""}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = seen[before + i];
    EXPECT_EQ(p.type, expected[i].type);
    Json::Value status;
    ASSERT_TRUE(Json::Reader().parse(PercentDecode(p.status, false), status)) << p.status;
    EXPECT_EQ(status["aId"].asString(), "company7");
    EXPECT_EQ(status["sId"].asString(), "agent9");
    EXPECT_TRUE(status["timestamp"].isIntegral());
    EXPECT_EQ(status["status"]["im"].asString(), expected[i].value);
    EXPECT_EQ(status["remote"].asString(), expected[i].remote);
  }
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);
}

TEST_F(IMClientTest, OwnWebConsoleIsReportedOnlyInPluginMode) {
  ASSERT_TRUE(Login());
  for (bool plugin : {false, true}) {
    ASSERT_TRUE(CZTConfig::GetInstance().SetSupportMode(plugin ? L"plugin" : L"normal"));
    auto console = Peer("kf_agent1", kAgentPassword, "web");
    console->Stop();  // available, then unavailable
    if (!plugin) {
      // Seen, and let go, before the mode changes.
      ASSERT_TRUE(WaitFor([&] {
        return ReadLogText(L"IM").find("received Presence from=kf_agent1, type=5") != std::string::npos;
      }, kWait));
      continue;
    }
    ASSERT_TRUE(recorder_.WaitChats(4, 2));
  }
  auto own = recorder_.Chats(4);
  ASSERT_EQ(own.size(), 2u);  // nothing from the round outside plugin mode
  EXPECT_EQ(own[0].state, 0);
  EXPECT_EQ(own[1].state, 4);
  EXPECT_EQ(own[1].userName, "kf_agent1");
  EXPECT_EQ(own[1].clientKind, "web");
  EXPECT_TRUE(recorder_.Chats(3).empty());  // the own account is never another user
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);
  CZTConfig::GetInstance().SetSupportMode(L"normal");
}

TEST_F(IMClientTest, RoomsJoinTalkEndAndLeave) {
  ASSERT_TRUE(Login());
  auto visitor = Peer(kVisitor, "visitor-pw");
  const std::string room = std::string(kVisitor) + "@conference.test.local";
  visitor->JoinRoom(room + "/visitor");
  ASSERT_TRUE(WaitFor([&] { return visitor->RoomEntered(); }, kWait));
  visitor->SayInRoom("早上好 before the agent came");
  ASSERT_TRUE(visitor->WaitMessages(1));  // the room echoes it: it is in the history now

  ASSERT_TRUE(client_.JoinRoom(L"U2_Visitor1", L"2000-01-01 00:00:00"));
  ASSERT_TRUE(recorder_.WaitRooms(1));
  auto rooms = recorder_.Rooms();
  EXPECT_EQ(rooms[0].body, "早上好 before the agent came");
  EXPECT_EQ(rooms[0].roomName, kVisitor);
  EXPECT_EQ(rooms[0].roomJid, room);
  EXPECT_EQ(rooms[0].userName, "visitor");
  EXPECT_EQ(rooms[0].clientKind, "web");
  EXPECT_FALSE(rooms[0].stamp.empty());

  ASSERT_TRUE(WaitFor([&] { return client_.IsRoomEntered("u2_visitor1"); }, kWait));
  client_.SendRoomMessage(L"u2_visitor1", L"您好, agent here");
  ASSERT_TRUE(visitor->WaitMessages(2));
  EXPECT_EQ(visitor->Messages()[1].body, "您好, agent here");
  visitor->SayInRoom("live line");
  auto live = [&] {
    for (auto& m : recorder_.Rooms()) {
      if (m.body == "live line") return std::optional<gloox::CZTIMRoomMessage>(m);
    }
    return std::optional<gloox::CZTIMRoomMessage>();
  };
  ASSERT_TRUE(WaitFor([&] { return live().has_value(); }, kWait));
  EXPECT_TRUE(live()->stamp.empty());
  EXPECT_EQ(live()->userName, "visitor");

  // The end notice carries the encoded service-control text; the agent stays in the room.
  ASSERT_TRUE(client_.EndRoomService(L"u2_visitor1", true));
  ASSERT_TRUE(WaitFor([&] {
    for (auto& m : visitor->Messages()) {
      if (m.customType == "chat") return true;
    }
    return false;
  }, kWait));
  PeerMessage end;
  for (auto& m : visitor->Messages()) {
    if (m.customType == "chat") end = m;
  }
  EXPECT_TRUE(end.body.empty());
  EXPECT_EQ(end.customContent, UrlEncode(R"({"type":"service_control","content":{"operation":"end","username":"u2_visitor1"}})"));
  EXPECT_TRUE(client_.HasRoom(kVisitor));
  ASSERT_TRUE(client_.EndRoomService(L"u2_visitor1", false));
  EXPECT_FALSE(client_.HasRoom(kVisitor));
  const std::string log = ReadLogText(L"IM");
  EXPECT_NE(log.find("MUCMessage: u2_visitor1"), std::string::npos);
  EXPECT_EQ(log.find("早上好"), std::string::npos);  // room texts stay out of the log
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);
}

TEST_F(IMClientTest, RoomErrorDropsTheRoomAndReportsIt) {
  ASSERT_TRUE(Login());
  auto visitor = Peer(kVisitor, "visitor-pw");
  // Someone already holds the agent's nick: the join fails with a conflict.
  visitor->JoinRoom("u2_busy@conference.test.local/kf_agent1");
  ASSERT_TRUE(WaitFor([&] { return visitor->RoomEntered(); }, kWait));
  ASSERT_TRUE(client_.JoinRoom(L"u2_busy", L""));
  ASSERT_TRUE(recorder_.WaitRooms(1));
  auto error = recorder_.Rooms()[0];
  EXPECT_EQ(error.customType, "groupchat");
  EXPECT_EQ(error.customContent,
            R"({"type":"service_control","content":{"operation":"error","username":"u2_busy","message":"MUCError: [u2_busy] [1]"}})");
  EXPECT_EQ(error.roomJid, "u2_busy@conference.test.local");
  EXPECT_TRUE(WaitFor([&] { return !client_.HasRoom("u2_busy"); }, kWait));
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);
}

TEST_F(IMClientTest, InvitationsFollowedOnlyFromTheService) {
  ASSERT_TRUE(Login());
  auto service = Peer("imservice", "service-pw");
  auto stranger = Peer(kStranger, "stranger-pw");

  auto invite = [](const std::string& room) {
    auto* message = XmppPeer::MakeMessage(kAgentJid, "normal", "");
    gloox::CZTMUCInvitation invitation(room, "", "visitor waiting", false, "");
    message->addChild(invitation.tag());
    return message;
  };
  stranger->Send(invite("u2_trap@conference.test.local"));
  service->Send(invite("bad@@jid/"));
  service->Send(invite(""));  // no room at all: an ordinary (empty) message
  auto* nested = XmppPeer::MakeMessage(kAgentJid, "chat", "nested payload");
  (new gloox::Tag(nested, "x", "xmlns", "jabber:x:conference"))->addChild(new gloox::Tag("ZTCustField1", "x"));
  service->Send(nested);
  service->Send(invite("u2_elsewhere@conference.other.example"));
  service->Send(invite("u2_direct@conference.test.local"));
  ASSERT_TRUE(WaitFor([&] { return client_.HasRoom("u2_direct"); }, kWait));
  // A mediated invitation from the service through its room.
  service->JoinRoom("u2_mediated@conference.test.local/imservice");
  ASSERT_TRUE(WaitFor([&] { return service->RoomEntered(); }, kWait));
  service->InviteMediated(kAgentJid);
  ASSERT_TRUE(WaitFor([&] { return service->SawOccupant("kf_agent1"); }, kWait)) << ReadLogText(L"IM");
  EXPECT_TRUE(client_.HasRoom("u2_mediated"));
  EXPECT_FALSE(client_.HasRoom("u2_trap"));
  EXPECT_FALSE(client_.HasRoom("u2_elsewhere"));
  // Direct invitations never reach the chat records; the nested payload is no payload.
  ASSERT_TRUE(recorder_.WaitChats(1, 1));
  EXPECT_EQ(recorder_.Chats(1).size(), 1u);
  EXPECT_EQ(recorder_.Chats(1)[0].body, "nested payload");
  EXPECT_TRUE(recorder_.Chats(1)[0].customType.empty());
  const std::string log = ReadLogText(L"IM");
  EXPECT_NE(log.find("MUCInvitation refused: from=u2_stranger@test.local"), std::string::npos);
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);
}

// Bad input at scale: a room line of 1 MB arrives whole and the room goes on; a peer that changes
// its presence a thousand times in a burst gives a thousand state records in order, and the
// link stays up through both.
TEST_F(IMClientTest, AMegabyteRoomLineAndAThousandPresenceChangesInABurst) {
  ASSERT_TRUE(Login());
  auto visitor = Peer(kVisitor, "visitor-pw");
  const std::string room = std::string(kVisitor) + "@conference.test.local";
  visitor->JoinRoom(room + "/visitor");
  ASSERT_TRUE(WaitFor([&] { return visitor->RoomEntered(); }, kWait));
  ASSERT_TRUE(client_.JoinRoom(Utf8ToWide(kVisitor), L""));
  ASSERT_TRUE(WaitFor([&] { return client_.IsRoomEntered(kVisitor); }, kWait));

  std::string big;
  big.reserve(1 << 20);
  for (size_t i = 0; big.size() < (1u << 20); ++i) big += "line " + std::to_string(i) + " 打印机 <&> ";
  big.resize(1u << 20);
  // Cut back to a whole character: a UTF-8 sequence broken at the end is no text a peer could send.
  while (!big.empty() && (static_cast<unsigned char>(big.back()) & 0xC0) == 0x80) big.pop_back();
  if (!big.empty() && (static_cast<unsigned char>(big.back()) & 0x80)) big.pop_back();
  visitor->SayInRoom(big);
  visitor->SayInRoom("after the big one");
  auto body = [&](const std::string& text) {
    for (auto& m : recorder_.Rooms()) {
      if (m.body == text) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor([&] { return body("after the big one"); }, std::chrono::seconds(60))) << ReadLogText(L"IM");
  EXPECT_TRUE(body(big)) << "the big line arrives whole";
  EXPECT_EQ(ReadLogText(L"IM").find("打印机"), std::string::npos) << "room texts stay out of the log";

  constexpr int kChanges = 1000;
  const gloox::Presence::PresenceType kinds[] = {gloox::Presence::Away, gloox::Presence::DND, gloox::Presence::Chat};
  for (int i = 0; i < kChanges; ++i) visitor->SendPresence(kAgentJid, kinds[i % 3], "change " + std::to_string(i));
  ASSERT_TRUE(WaitFor([&] { return recorder_.Chats(3).size() >= static_cast<size_t>(kChanges); },
                      std::chrono::seconds(60)))
      << recorder_.Chats(3).size() << " of " << kChanges;
  const auto states = recorder_.Chats(3);
  ASSERT_EQ(states.size(), static_cast<size_t>(kChanges));
  const int expected[] = {3, 2, 0};
  for (int i = 0; i < kChanges; ++i) {
    ASSERT_EQ(states[static_cast<size_t>(i)].body, "change " + std::to_string(i));
    ASSERT_EQ(states[static_cast<size_t>(i)].state, expected[i % 3]);
  }
  EXPECT_EQ(client_.GetState(), CZTIMClient::kConnected);
  // The room still works both ways after the flood.
  client_.SendRoomMessage(Utf8ToWide(kVisitor), L"still here");
  ASSERT_TRUE(WaitFor([&] {
    for (auto& m : visitor->Messages()) {
      if (m.body == "still here") return true;
    }
    return false;
  }, kWait));
}

}  // namespace

// The XMPP library never frees the TLS credentials of a connection it has encrypted; that memory
// belongs to the TLS library and is no fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\n"
         "leak:gnutls_session_channel_binding\n"
         "leak:libtasn1.so\n"
         "leak:libgnutls.so\n";
}
