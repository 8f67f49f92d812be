// The peer protocol's container driven directly: datagrams in through PushReceived, the tick
// through OnTimer, everything it reports and sends recorded by a hub stand-in.
#include "transport/CZTUdpContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/support.h"
#include "testing/streampeer/udp_event_recorder.h"

namespace {

using namespace std::string_literals;

const std::string kSelf = "f00000001";
const std::string kAgent = "f00000002";
const std::string kAgent2 = "f00000003";
const std::string kCustomer = "123456789";
const std::string kProxy = "987654321";

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

struct Sent {
  std::string peer, proxy;
  ZTKeyValueMessage message;
};

// Records every callback as one line of text, and every datagram sent.
class Recorder : public UdpEventRecorder {
 public:
  std::vector<std::string> events;
  std::vector<Sent> sent;
  int dataReady = 0;

  void OnDataReady() override { ++dataReady; }
  int SendDatagram(const std::string& peer, const std::string& proxy, const std::wstring& text) override {
    Sent s{peer, proxy, {}};
    EXPECT_TRUE(s.message.ParseText(text)) << Narrow(text);
    sent.push_back(s);
    return static_cast<int>(text.size() * 2);
  }
  // The datagrams sent with this header, and their number.
  std::vector<Sent> SentWith(const std::wstring& command) const {
    std::vector<Sent> out;
    for (const Sent& s : sent) {
      if (s.message.GetCommand() == command) out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }

 protected:
  void Event(const std::string& line) override { events.push_back(line); }
};

// The settings and the log of these tests live in a program folder of their own (made once the
// test's private drive exists).
bool UseProgramFolder() {
  static const bool done = [] {
    std::filesystem::create_directories(std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/agent");
    SetModuleFolderForTest(L"C:\\agent\\");
    return true;
  }();
  return done;
}

class UdpContainerTest : public ::testing::Test {
 protected:
  UdpContainerTest() : folderSet_(UseProgramFolder()), udp_(kSelf, &hub_) {}

  void Deliver(const std::string& peer, const std::wstring& text, const std::string& proxy = "") {
    PushBytes(peer, ZTKeyValueMessage::Utf16LEFromText(text), proxy);
    udp_.ProcessReceived();
  }
  void PushBytes(const std::string& peer, const std::string& bytes, const std::string& proxy = "") {
    udp_.PushReceived(peer, proxy, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) udp_.OnTimer();
  }

  bool folderSet_;
  Recorder hub_;
  CZTUdpContainer udp_;
};

// Each message a colleague or a customer sends reaches the callback its command names, with the
// values its items carry.
TEST_F(UdpContainerTest, EveryCommandReachesItsCallback) {
  struct Case {
    std::string from;
    std::wstring text;
    std::string event;
  };
  const std::vector<Case> cases = {
      {kAgent, L"header:begin_service\0user_unique_id:123456789"s, "OnBeginService f00000002 123456789"},
      {kAgent, L"header:end_service\0user_unique_id:123456789"s, "OnEndService f00000002 123456789"},
      {kAgent,
       L"header:ask_operate\0title:小李\0operate_type:1\0user_unique_id:123456789\0socket_index:7\0"
       L"datetime:2024-05-01 10:00:00\0flag:2"s,
       "OnAskOperate f00000002 小李 123456789 7 2024-05-01 10:00:00 2"},
      {kAgent, L"header:reply_operate\0accept:1\0title:小李\0user_unique_id:123456789\0datetime:d1"s,
       "OnReplyOperate f00000002 accept 小李 123456789 d1"},
      {kAgent, L"header:order\0id:77\0action:refuse\0reason:busy"s, "OnOrderAnswered f00000002 77 refuse busy"},
      // Both spellings of the customer's ids are read.
      {kAgent, L"header:deal_bill\0user_uniqueid:123456789\0user_proxy_uniqueid:987654321"s,
       "OnDealBill f00000002 123456789 987654321"},
      {kAgent, L"header:deal_bill\0user_uniqueId:123456789\0user_proxy_uniqueId:987654321"s,
       "OnDealBill f00000002 123456789 987654321"},
      {kAgent, L"header:cacel_remote_bill\0user_uniqueId:123456789\0user_proxy_uniqueId:987654321"s,
       "OnCancelRemoteBill f00000002 123456789 987654321"},
      {kAgent, L"header:switch_support_ok\0support_id:f00000002\0support_socket_index:12"s,
       "OnSwitchSupportOk f00000002 12"},
      {kAgent, L"header:message\0support_name:王\0content:hello"s, "OnMessage f00000002 王 hello"},
      {kAgent, L"header:notify_client\0sender_name:王\0title:t\0content:c\0datetime:d"s,
       "OnNotifyClient f00000002 王 t c d"},
      {kAgent,
       L"header:waitinfo_from_support\0wait_user_count:2\0set_wait_count:1\0max_wait_user_count:9\0"
       L"max_wait_user_tip:full\0version_low:0"s,
       "OnWaitInfoFromSupport f00000002 2 set full 9"},
      {kAgent, L"header:waitinfo_from_support\0version_low:1"s, "OnWaitInfoReply f00000002 waitinfo_from_support"},
      {kAgent, L"header:wait_info\0reply:1"s, "OnWaitInfoReply f00000002 wait_info"},
      {kAgent, L"header:task_count\0reply:1\0count:5"s, "OnTaskCountReply f00000002 5"},
      {kAgent, L"header:apply_visit\0reply:1"s, "OnApplyVisitReply f00000002"},
      {kCustomer, L"header:apply_visit\0address:路1号"s, "OnApplyVisit 123456789 路1号"},
      {kCustomer, L"header:answer_question\0question:why"s, "OnAnswerQuestion 123456789 why"},
      {kCustomer, L"header:commit_question"s, "OnCommitQuestion 123456789"},
      {kCustomer, L"header:urge_service"s, "OnUrgeService 123456789"},
      {kCustomer, L"header:appraise_service\0socket_index:4\0score:5"s, "OnAppraiseService 123456789 4 5"},
      {kCustomer, L"header:user_appraise_service\0score:3"s, "OnAppraiseService 123456789 0 3"},
      {kCustomer, L"header:deal_user_apply"s, "OnDealUserApply 123456789"},
      {kCustomer, L"header:unwait_service\0support_id:f00000001\0company_id:6001"s,
       "OnUserQuitQueue 123456789 f00000001 6001"},
      {kCustomer, L"header:user_quit_queue\0support_id:f00000001"s, "OnUserQuitQueue 123456789 f00000001 "},
      {kAgent, L"header:user_quit_queue\0target_unique_id:123456789\0support_id:f00000001"s,
       "OnUserQuitQueue 123456789 f00000001 "},
      {kCustomer, L"header:user_online\0state:1"s, "OnPeerState 123456789 1"},
      {kCustomer, L"header:user_offline"s, "OnUserOffline 123456789"},
      {kAgent, L"header:support_offline"s, "OnSupportOffline f00000002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    hub_.events.clear();
    Deliver(c.from, c.text);
    EXPECT_EQ(hub_.Take(), std::vector<std::string>{c.event});
  }
}

TEST_F(UdpContainerTest, RequestsAreAnsweredToTheSenderThroughItsProxy) {
  CZTConfig::GetInstance().SetMaxWaitUser(true, 20, L"请稍候");
  struct Case {
    std::wstring request;
    std::wstring answer;  // the whole text of the answer
  };
  const std::vector<Case> cases = {
      {L"header:wait_info"s,
       L"header:waitinfo_from_support\0wait_user_count:3\0set_wait_count:1\0max_wait_user_count:20\0"
       L"max_wait_user_tip:请稍候\0version_low:1"s},
      {L"header:task_count"s, L"header:task_count\0reply:1\0count:4"s},
      {L"header:task_count\0seq:9"s, L"header:task_count\0reply:1\0seq:9\0count:4"s},
      {L"header:notify_client\0title:t\0content:c\0datetime:d"s,
       L"header:notify_client\0reply:1\0title:t\0datetime:d"s},
      {L"header:order\0id:1\0action:new\0seq:4294967295"s, L"header:order\0reply:1\0seq:4294967295"s},
      {L"header:check"s, L"header:check\0reply:1"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.request));
    hub_.sent.clear();
    Deliver(kAgent, c.request, kProxy);
    ASSERT_EQ(hub_.sent.size(), 1u);
    EXPECT_EQ(hub_.sent[0].peer, kAgent);
    EXPECT_EQ(hub_.sent[0].proxy, kProxy);
    EXPECT_EQ(hub_.sent[0].message.GetText(), c.answer);
  }
  // Once announced, the keep-alive answer carries the agent's state.
  udp_.SendSupportOnline(1, 0);
  hub_.sent.clear();
  Deliver(kAgent, L"header:check\0state:1"s);
  ASSERT_EQ(hub_.sent.size(), 1u);
  EXPECT_EQ(hub_.sent[0].message.GetText(), L"header:check\0reply:1\0state:1\0mobile:0"s);
}

TEST_F(UdpContainerTest, WaitServiceOfACustomerIsQueuedAndAnsweredWithTheQueuePosition) {
  CZTConfig::GetInstance().SetMaxWaitUser(false, 0, L"");
  Deliver(kCustomer, L"header:wait_service\0support_id:f00000001\0contact_person:张三"s, kProxy);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnUserJoinQueue 123456789 987654321 f00000001 张三 -1"});
  auto answers = hub_.SentWith(L"waitinfo_from_support");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].peer, kCustomer);
  EXPECT_EQ(answers[0].proxy, kProxy);
  const ZTKeyValueMessage& a = answers[0].message;
  EXPECT_EQ(a.Get(L"wait_user_count"), L"3");
  EXPECT_EQ(a.Get(L"set_wait_count"), L"0");
  EXPECT_EQ(a.Get(L"max_wait_user_count"), L"20");
  EXPECT_EQ(a.Get(L"max_wait_user_tip"), L"请稍候");
  EXPECT_EQ(a.Get(L"version_low"), L"0");

  // user_join_queue is the same request.
  hub_.sent.clear();
  Deliver(kCustomer, L"header:user_join_queue\0support_id:f00000001"s);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnUserJoinQueue 123456789  f00000001  -1"});
  EXPECT_EQ(hub_.SentWith(L"waitinfo_from_support").size(), 1u);
}

// An agent dispatches a customer to us: the customer named by the order is queued and gets the
// queue answer through its proxy; the agent gets the acknowledgement. A customer may only queue
// itself.
TEST_F(UdpContainerTest, OnlyAnAgentMayQueueSomebodyElse) {
  Deliver(kAgent,
          L"header:wait_service\0target_unique_id:123456789\0proxy_unique_id:987654321\0support_id:f00000001\0"
          L"seq:5"s);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnUserJoinQueue 123456789 987654321 f00000001  -1"});
  auto answers = hub_.SentWith(L"waitinfo_from_support");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].peer, kCustomer);
  EXPECT_EQ(answers[0].proxy, kProxy);
  EXPECT_EQ(answers[0].message.Get(L"wait_user_count"), L"3");
  EXPECT_EQ(answers[0].message.Get(L"version_low"), L"0");
  ASSERT_EQ(hub_.SentWith(L"wait_service").size(), 1u);  // the acknowledgement
  EXPECT_EQ(hub_.SentWith(L"wait_service")[0].peer, kAgent);
  EXPECT_EQ(hub_.SentWith(L"wait_service")[0].message.Get(L"reply"), L"1");

  for (const std::wstring& bad :
       {L"header:wait_service\0target_unique_id:555555555"s, L"header:user_quit_queue\0target_unique_id:555555555"s}) {
    hub_.sent.clear();
    Deliver(kCustomer, bad);
    EXPECT_TRUE(hub_.Take().empty()) << Narrow(bad);
    EXPECT_TRUE(hub_.sent.empty());
  }
  Deliver(kAgent, L"header:wait_service\0target_unique_id:12345\0support_id:f00000001"s);
  EXPECT_TRUE(hub_.Take().empty());
  // Agent-to-agent commands from a customer's id are dropped.
  for (const std::wstring& text : {L"header:ask_operate\0title:x"s, L"header:order\0id:1\0action:new"s,
                                   L"header:deal_bill\0user_uniqueid:1"s, L"header:begin_service"s}) {
    Deliver(kCustomer, text);
    EXPECT_TRUE(hub_.Take().empty()) << Narrow(text);
  }
}

TEST_F(UdpContainerTest, ReliableMessageIsResentOnEachTickAndGivenUpAfterTheThirdSend) {
  udp_.SendOrderReply(L"A-1", kAgent, L"new");
  udp_.SendOrderReply(L"A-2", kAgent, L"refuse");
  ASSERT_EQ(hub_.SentWith(L"order").size(), 2u);
  Ticks(2);
  auto orders = hub_.SentWith(L"order");
  ASSERT_EQ(orders.size(), 6u);
  for (const Sent& s : orders) {
    EXPECT_EQ(s.peer, kAgent);
    EXPECT_TRUE(s.message.Has(L"seq"));
  }
  // Every copy of one message carries the same sequence number.
  EXPECT_EQ(orders[0].message.Get(L"seq"), orders[4].message.Get(L"seq"));
  EXPECT_NE(orders[0].message.Get(L"seq"), orders[1].message.Get(L"seq"));
  EXPECT_TRUE(hub_.Take().empty());

  Ticks(1);
  EXPECT_EQ(hub_.SentWith(L"order").size(), 6u);
  // Only the new order is reported; the other is just logged.
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnReliableDropped f00000002 A-1"});
  Ticks(5);
  EXPECT_EQ(hub_.SentWith(L"order").size(), 6u);
  EXPECT_TRUE(hub_.Take().empty());
}

TEST_F(UdpContainerTest, AcknowledgementEndsTheResendAndANewOrderIsReportedOnce) {
  udp_.SendOrderReply(L"B-7", kAgent, L"new");
  const std::wstring seq = hub_.SentWith(L"order").at(0).message.Get(L"seq");
  const std::wstring ack = L"header:order\0reply:1\0seq:"s + seq;
  Deliver(kAgent2, ack);  // from somebody else: not ours
  EXPECT_TRUE(hub_.Take().empty());
  Deliver(kAgent, ack);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnNewOrder f00000002 B-7"});
  Deliver(kAgent, ack);  // a second copy of the answer to a resent copy
  Ticks(4);
  EXPECT_TRUE(hub_.Take().empty());
  EXPECT_EQ(hub_.SentWith(L"order").size(), 1u);

  // The receipt of a notification is the answer to it.
  udp_.SendNotifyClient(kCustomer, L"王", L"t", L"c", L"d1");
  const std::wstring notifySeq = hub_.SentWith(L"notify_client").at(0).message.Get(L"seq");
  Deliver(kCustomer, L"header:notify_client\0reply:1\0seq:"s + notifySeq + L"\0title:t\0datetime:d1"s);
  Deliver(kCustomer, L"header:notify_client\0reply:1\0seq:"s + notifySeq + L"\0title:t\0datetime:d1"s);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnNotifyReceipt 123456789 t d1"});
}

TEST_F(UdpContainerTest, AResentMessageIsAnsweredEachTimeButHandledOnce) {
  const std::wstring order = L"header:order\0id:9\0action:new\0seq:31"s;
  Deliver(kAgent, order);
  Deliver(kAgent, order);
  Deliver(kAgent2, order);  // the same number from another peer is another message
  EXPECT_EQ(hub_.Take(),
            (std::vector<std::string>{"OnOrderAnswered f00000002 9 new ", "OnOrderAnswered f00000003 9 new "}));
  EXPECT_EQ(hub_.SentWith(L"order").size(), 3u);
}

TEST_F(UdpContainerTest, SilentPeersTimeOutExceptTheExemptOnes) {
  udp_.AddSupportPeer(kAgent, "", false, true);
  udp_.AddSupportPeer(kAgent2, "", false, true);
  udp_.SetPeerNoTimeout(kAgent2);
  udp_.AddUserPeer(kCustomer, kProxy);
  udp_.AssignCheckGroups();
  Deliver(kAgent, L"header:support_online\0state:1\0mobile:0"s);
  Deliver(kAgent2, L"header:support_online\0state:1\0mobile:1\0location:1,2\0address:here"s);
  EXPECT_EQ(hub_.Take(),
            (std::vector<std::string>{"OnPeerOnline f00000002 1 -  ", "OnPeerOnline f00000003 1 mobile 1,2 here"}));

  Ticks(CZTUdpContainer::kReceiveTimeoutTicks);
  EXPECT_TRUE(hub_.Take().empty());
  Ticks(1);
  EXPECT_EQ(hub_.Take(), (std::vector<std::string>{"OnSupportTimedOut f00000002", "OnUserOffline 123456789"}));
  Ticks(20);
  EXPECT_TRUE(hub_.Take().empty());

  // A timed-out agent heard again is online again, at state 1 for any message.
  Deliver(kAgent, L"header:message\0support_name:x\0content:y"s);
  EXPECT_EQ(hub_.Take(), (std::vector<std::string>{"OnPeerOnline f00000002 1 -  ", "OnMessage f00000002 x y"}));
}

// Checks go to one pair of agents a tick; the time-out grows with the number of pairs, so that
// a colleague that answers each of its checks is never timed out however many there are.
TEST_F(UdpContainerTest, ChecksGoToOnePairATickAndAnsweringPeersStayOnline) {
  std::vector<std::string> agents;
  for (int i = 0; i < 40; ++i) {
    agents.push_back(FormatClientId(std::to_string(100 + i)));
    udp_.AddSupportPeer(agents.back(), "", false, true);
  }
  udp_.AddSupportPeer(kSelf, "", false, true);  // never a peer of its own
  udp_.AssignCheckGroups();
  udp_.SendSupportOnline(1, 0);
  for (const std::string& agent : agents) Deliver(agent, L"header:support_online\0state:1"s);
  hub_.Take();

  for (int tick = 0; tick < 200; ++tick) {
    hub_.sent.clear();
    udp_.OnTimer();
    std::vector<std::string> checked;
    for (const Sent& s : hub_.SentWith(L"check")) checked.push_back(s.peer);
    const size_t pair = static_cast<size_t>(tick % 20) * 2;
    ASSERT_EQ(checked, (std::vector<std::string>{agents[pair], agents[pair + 1]})) << tick;
    EXPECT_EQ(hub_.SentWith(L"check")[0].message.Get(L"state"), L"1");
    for (const std::string& peer : checked) Deliver(peer, L"header:check\0reply:1\0state:1"s);
    // Each answer is an online report of its own, though nothing changed.
    ASSERT_EQ(hub_.Take(), (std::vector<std::string>{"OnPeerOnline " + agents[pair] + " 1 -  ",
                                                     "OnPeerOnline " + agents[pair + 1] + " 1 -  "}))
        << tick;
  }
}

// Every check with a state reaches the hub, so that what it sends at an online report (the
// notifications the peer has not confirmed) goes out again at the next check.
TEST_F(UdpContainerTest, EveryCheckWithAStateIsAnOnlineReport) {
  udp_.AddSupportPeer(kAgent, "", false, true);
  udp_.AddUserPeer(kCustomer, "");
  for (int i = 0; i < 2; ++i) {
    Deliver(kAgent, L"header:check\0state:3"s);
    Deliver(kCustomer, L"header:check\0state:0"s);
  }
  Deliver(kCustomer, L"header:check\0reply:1\0state:0"s);
  EXPECT_EQ(hub_.Take(), (std::vector<std::string>{"OnPeerOnline f00000002 3 -  ", "OnPeerState 123456789 0",
                                                   "OnPeerOnline f00000002 3 -  ", "OnPeerState 123456789 0",
                                                   "OnPeerState 123456789 0"}));
  // A check without a state reports only a peer that counted as offline.
  Deliver(kCustomer, L"header:check"s);
  EXPECT_TRUE(hub_.Take().empty());
}

TEST_F(UdpContainerTest, PeerTablesFollowTheirOperations) {
  udp_.AddSupportPeer(kAgent, "", false, true);
  udp_.AddSupportPeer(kAgent2, "", false, false);
  udp_.AddSupportPeer(kSelf, "", false, false);
  udp_.AddSupportPeer("f0000", "", false, false);
  EXPECT_FALSE(udp_.HasSupportPeer(kSelf));
  EXPECT_FALSE(udp_.HasSupportPeer("f0000"));
  udp_.RemoveMarkedPeers();
  EXPECT_FALSE(udp_.HasSupportPeer(kAgent));
  EXPECT_TRUE(udp_.HasSupportPeer(kAgent2));

  // An agent first known through support_online joins the agent table.
  const std::string newcomer = "f00000042";
  Deliver(newcomer, L"header:support_online\0state:1"s);
  EXPECT_TRUE(udp_.HasSupportPeer(newcomer));
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnPeerOnline f00000042 1 -  "});

  udp_.AddUserPeer(kCustomer, kProxy);
  udp_.AddUserPeer("111111111", "");
  udp_.RemoveUserPeer(kCustomer);
  EXPECT_FALSE(udp_.HasUserPeer(kCustomer));
  EXPECT_TRUE(udp_.HasUserPeer("111111111"));
  udp_.AddUserPeer(kCustomer, kProxy);
  udp_.RemoveUserPeer("");
  EXPECT_FALSE(udp_.HasUserPeer(kCustomer));
  EXPECT_FALSE(udp_.HasUserPeer("111111111"));

  // Sends to the tables: agents get the agents' messages, customers the mass message, through
  // the proxy of their entry; support_offline goes to both.
  udp_.AddUserPeer(kCustomer, kProxy);
  udp_.SendPeerMessage(L"王", L"稍等");
  udp_.SendWaitService(ZTOrderInfo());
  udp_.SendBeginService(L"123456789");
  udp_.SendSwitchSupportOk(kSelf, 258, "f00000042");
  udp_.SendSupportOffline();
  std::vector<std::string> lines;
  for (const Sent& s : hub_.sent) lines.push_back(Narrow(s.message.GetCommand()) + " " + s.peer + " " + s.proxy);
  EXPECT_EQ(lines, (std::vector<std::string>{"message 123456789 987654321", "wait_service f00000003 ",
                                             "wait_service f00000042 ", "begin_service f00000003 ",
                                             "begin_service f00000042 ", "switch_support_ok f00000042 ",
                                             "support_offline f00000003 ",
                                             "support_offline f00000042 ", "support_offline 123456789 987654321"}));
  EXPECT_EQ(hub_.SentWith(L"switch_support_ok")[0].message.Get(L"support_socket_index"), L"258");

  // A mass message for named customers reaches only those of them in the table, each once.
  hub_.sent.clear();
  udp_.SendPeerMessage(L"王", L"稍等", {"222222222", kCustomer, kCustomer, kAgent});
  lines.clear();
  for (const Sent& s : hub_.sent) lines.push_back(Narrow(s.message.GetCommand()) + " " + s.peer + " " + s.proxy);
  EXPECT_EQ(lines, (std::vector<std::string>{"message 123456789 987654321"}));

  udp_.ClearPeers();
  Ticks(3);  // what waits for its answers is still sent until given up
  hub_.sent.clear();
  udp_.SendSupportOnline(1, 0);
  Ticks(3);
  EXPECT_TRUE(hub_.sent.empty());
}

TEST_F(UdpContainerTest, OfflineReportsFollowTheKindOfPeer) {
  udp_.AddSupportPeer(kAgent, "", false, false);
  udp_.AddUserPeer(kCustomer, "");
  Deliver(kAgent, L"header:support_online"s);
  Deliver(kAgent, L"header:support_offline"s);
  Deliver(kCustomer, L"header:support_offline"s);
  Deliver(kAgent2, L"header:user_offline"s);
  Deliver("222222222", L"header:user_offline"s);
  EXPECT_EQ(hub_.Take(), (std::vector<std::string>{"OnPeerOnline f00000002 1 -  ", "OnSupportOffline f00000002",
                                                   "OnUserOffline 123456789", "OnSupportOffline f00000003",
                                                   "OnUserOffline 222222222"}));
  // Any message of a peer that counted offline brings it back (a customer reports state 1).
  Deliver(kAgent, L"header:order\0id:1\0action:x"s);
  Deliver(kCustomer, L"header:urge_service"s);
  EXPECT_EQ(hub_.Take(), (std::vector<std::string>{"OnPeerOnline f00000002 1 -  ", "OnOrderAnswered f00000002 1 x ",
                                                   "OnPeerState 123456789 1", "OnUrgeService 123456789"}));
}

// Outside bytes that are no message, or no message of ours, are logged and dropped; the good
// message behind them is still served.
TEST_F(UdpContainerTest, BadDatagramsAreLoggedAndDropped) {
  CZTLog::GetInstance().Start(L"C:\\agent\\log", true);
  udp_.AddSupportPeer(kAgent, "", false, false);
  Deliver(kAgent, L"header:support_online"s);
  hub_.Take();
  hub_.sent.clear();

  const std::string odd = ZTKeyValueMessage::Utf16LEFromText(L"header:chat") + "x";
  const std::string megabyte(1 << 20, '\0');
  const std::string withData =
      ZTKeyValueMessage(L"message").ToBytes() + ZTKeyValueMessage::Utf16LEFromText(L"\0data:x"s);
  PushBytes(kAgent, odd);
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"text:no header\0header:message"s));
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:no_such_command\0seq:1"s));
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:no_such_command\0reply:1\0seq:1"s));
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:order\0id:1\0seq:-3"s));
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:switch_support_ok\0support_socket_index:65536"s));
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:appraise_service\0socket_index:x"s));
  PushBytes(kAgent, withData);
  PushBytes(kAgent, std::string(8000, '\0'));
  PushBytes(kAgent, megabyte);
  PushBytes("f0000000", ZTKeyValueMessage::Utf16LEFromText(L"header:support_online"s));
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:support_online"s), "bad proxy");
  udp_.PushReceived(kAgent, "", nullptr, 10);
  udp_.PushReceived(kAgent, "", reinterpret_cast<const unsigned char*>("x"), -1);
  udp_.ProcessReceived();
  EXPECT_TRUE(hub_.Take().empty());
  EXPECT_TRUE(hub_.sent.empty());

  Deliver(kAgent, L"header:message\0support_name:a\0content:still here"s);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnMessage f00000002 a still here"});

  std::string log;
  const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/agent/log";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().string().find("_udp.log") == std::string::npos) continue;
    const std::string bytes = testing_support::ReadFile(entry.path().string());
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) log += bytes[i];
  }
  for (const char* expected :
       {"odd byte count", "no header item", "unknown command \"no_such_command\"", "reply to the unknown command",
        "bad sequence number", "without a socket index", "bad socket index", "a data tail", "datagram of 1048576 bytes",
        "bad id f0000000 ", "bad id f00000002", "datagram of 10 bytes", "datagram of -1 bytes"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
}

// The debug trace shows every peer message, but never the value of a secret in it.
TEST_F(UdpContainerTest, DebugTraceMasksSecretsOfPeerMessages) {
  ASSERT_TRUE(testing_support::WriteFile(std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/VMT_EnableDebug", ""));
  // The marker is looked for at most once a second, and an earlier test may just have looked.
  ASSERT_TRUE(testing_support::WaitFor([] { return CZTLog::IsDebugTraceOn(); }, std::chrono::seconds(10)));
  CZTLog::GetInstance().Start(L"C:\\agent\\log", true);
  udp_.AddSupportPeer(kAgent, "", false, false);
  Deliver(kAgent, L"header:message\0support_name:a\0content:hi\0pwd:Peer-Pw-1\0usertoken:Peer-Tok-2"s);
  Deliver(kAgent, L"header:check"s);  // answered: a line of its own going out
  EXPECT_EQ(ZTKeyValueMessage::LogTextOf(L"header:x\0password:Peer-Pw-3\0id:1"s), L"header:x password:**** id:1");

  std::string log;
  const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/agent/log";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().string().find("_udp.log") == std::string::npos) continue;
    const std::string bytes = testing_support::ReadFile(entry.path().string());
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) log += bytes[i];
  }
  EXPECT_NE(log.find("<== "), std::string::npos) << log;
  EXPECT_NE(log.find("==> "), std::string::npos) << log;
  EXPECT_NE(log.find("pwd:**** usertoken:****"), std::string::npos) << log;
  EXPECT_EQ(log.find("Peer-"), std::string::npos) << log;
}

// A peer that floods us fills its share of the queue and no more; one wake-up message stands for
// every datagram queued until the owner takes them.
TEST_F(UdpContainerTest, AFloodFromOnePeerDoesNotGrowTheQueue) {
  const std::string check = ZTKeyValueMessage::Utf16LEFromText(L"header:check"s);
  for (int i = 0; i < 100000; ++i) PushBytes(kAgent, check);
  EXPECT_EQ(udp_.QueuedDatagramCount(), CZTUdpContainer::kMaxQueuedPerPeer);
  EXPECT_EQ(hub_.dataReady, 1);
  PushBytes(kCustomer, ZTKeyValueMessage::Utf16LEFromText(L"header:urge_service"s));
  EXPECT_EQ(udp_.QueuedDatagramCount(), CZTUdpContainer::kMaxQueuedPerPeer + 1);

  udp_.ProcessReceived();
  EXPECT_EQ(udp_.QueuedDatagramCount(), 0u);
  EXPECT_EQ(hub_.SentWith(L"check").size(), CZTUdpContainer::kMaxQueuedPerPeer);
  EXPECT_EQ(hub_.Take(), std::vector<std::string>{"OnUrgeService 123456789"});
  PushBytes(kAgent, check);
  EXPECT_EQ(hub_.dataReady, 2);

  // Many flooding peers together stop at the queue's whole bound.
  for (int peer = 0; peer < 20; ++peer) {
    const std::string id = std::to_string(300000000 + peer);
    for (int i = 0; i < 1000; ++i) PushBytes(id, check);
  }
  EXPECT_EQ(udp_.QueuedDatagramCount(), CZTUdpContainer::kMaxQueuedDatagrams);
}

TEST_F(UdpContainerTest, DatagramsPushedFromOtherThreadsAreAllHandled) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      const std::string peer = std::to_string(400000000 + t);
      for (int i = 0; i < 100; ++i) {
        PushBytes(peer, ZTKeyValueMessage::Utf16LEFromText(L"header:urge_service"s));
        if (i % 10 == 0) std::this_thread::yield();
      }
    });
  }
  // A datagram lost on the way fails the test at the deadline rather than leaving it waiting.
  size_t handled = 0;
  const bool allHandled = testing_support::WaitFor(
      [&] {
        udp_.ProcessReceived();
        handled += hub_.Take().size();
        return handled >= 400;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(0));
  for (auto& t : threads) t.join();
  EXPECT_TRUE(allHandled) << handled << " of 400 datagrams handled";
  udp_.ProcessReceived();
  EXPECT_EQ(handled + hub_.Take().size(), 400u);
}

TEST_F(UdpContainerTest, NothingHappensAfterUninit) {
  udp_.AddSupportPeer(kAgent, "", false, false);
  udp_.SendOrderReply(L"1", kAgent, L"new");
  hub_.sent.clear();
  udp_.Uninit();
  PushBytes(kAgent, ZTKeyValueMessage::Utf16LEFromText(L"header:urge_service"s));
  udp_.ProcessReceived();
  Ticks(5);
  udp_.SendSupportOnline(1, 0);
  udp_.SendOrderReply(L"2", kAgent, L"new");
  EXPECT_TRUE(hub_.sent.empty());
  EXPECT_TRUE(hub_.Take().empty());
  EXPECT_EQ(udp_.QueuedDatagramCount(), 0u);
}

}  // namespace
