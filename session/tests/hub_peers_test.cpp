// The hub among its peers through the tunnel service: a colleague agent and a customer, each a
// process of its own that speaks the peer protocol, announce themselves, report events and go;
// notifications wait for their customer; a flood from one peer does not crowd out another; the
// tunnel sees the agent go at the exit.
#include <fstream>
#include <sstream>

#include "testing/hubkit/hub_fixture.h"
#include "hub_ui_journal.h"
#include "testing/streampeer/StreamTunnelPeer.h"
#include "testing/streampeer/udp_event_recorder.h"
#include "transport/ZTKeyValueMessage.h"

namespace session_test {

namespace {

// A peer of the agent: the peer protocol on its own tunnel login, its events printed.
class PeerProgram : public UdpEventRecorder {
 public:
  // The callback only hands the datagram to m_udp's queue; it is handled when Pump calls
  // ProcessReceived. The lambda and m_udp both hold this object's address, so the object has to
  // stay where it was built.
  explicit PeerProgram(const std::string& account) : m_udp(account, this) {
    m_tunnel.onDatagram = [this](const std::string& peer, const unsigned char* data, int length) {
      m_udp.PushReceived(peer, std::string(), data, length);
    };
  }
  bool LogIn(const std::string& account) { return m_tunnel.LogIn(account); }
  // Serves the protocol until cond holds.
  bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 20s) {
    // Received datagrams are processed before cond is asked, so a condition over m_events already
    // sees the events of datagrams that have just come in. The result tells whether cond held
    // before the timeout.
    return m_tunnel.Pump([&] {
      m_udp.ProcessReceived();
      return cond();
    }, timeout);
  }
  // Searches all events since the start of the process, as m_events is never cleared: a wait for
  // something that has already happened succeeds at once. rfind with position 0 matches only at
  // the start of a line.
  bool Heard(const std::string& prefix) const {
    for (const std::string& line : m_events)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // One datagram as the peer's program sends it: items separated by "|".
  void SendRaw(const std::string& text) {
    std::wstring wide = Utf8ToWide(text);
    // The protocol separates items by a zero character, which a script line cannot hold. So
    // "header:user_online|state:3" goes out as "header:user_online", a zero, "state:3". A "|"
    // inside a value cannot be sent this way.
    for (wchar_t& c : wide) c = c == L'|' ? L'\0' : c;
    const std::string bytes = ZTKeyValueMessage::Utf16LEFromText(wide);
    // The length is passed explicitly because the UTF-16 bytes are full of zeros and cannot be
    // measured as a C string.
    m_tunnel.container().SendUdp(kAgent, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
  }
  CZTUdpContainer& udp() { return m_udp; }

  // Nothing to do on the signal: Pump calls ProcessReceived on every round anyway.
  void OnDataReady() override {}
  // The way out for what m_udp itself sends. The text is encoded as it stands, without the "|"
  // replacement of SendRaw.
  int SendDatagram(const std::string& peer, const std::string&, const std::wstring& text) override {
    const std::string bytes = ZTKeyValueMessage::Utf16LEFromText(text);
    return m_tunnel.container().SendUdp(peer, reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
  }

 protected:
  void Event(const std::string& line) override {
    std::printf("peer: %s\n", line.c_str());
    // The output goes to a file that the test reads while this process may still be running, for
    // its failure messages, so each line is flushed at once.
    std::fflush(stdout);
    m_events.push_back(line);
  }

 private:
  // Declared before m_udp and therefore destroyed after it: m_udp sends through this tunnel by way
  // of SendDatagram.
  StreamTunnelPeer m_tunnel;
  CZTUdpContainer m_udp;
  std::vector<std::string> m_events;
};

}  // namespace

// Steps, one a line: "online STATE", "online-until PATH STATE" (announced again each 100 ms, as
// the protocol's ticks would, until the file appears), "offline", "send TEXT", "flood-until PATH TEXT" (sends
// until the file appears), "wait EVENT-PREFIX", "wait-file PATH".
TEST_CHILD_MODE(peer) {
  // Exit codes tell the test where the peer stopped: 2 for wrong arguments, 3 for a failed login,
  // 10 for a failed step, 0 when the script ran to its end.
  if (args.size() != 2) return 2;
  PeerProgram peer(args[0]);
  if (!peer.LogIn(args[0])) return 3;
  std::printf("peer: logged in as %s\n", args[0].c_str());
  std::fflush(stdout);
  std::istringstream script(ts::ReadFile(args[1]));
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    std::istringstream words(line);
    std::string step;
    words >> step;
    std::string rest;
    // The rest of the line is one argument, spaces included: "wait OnNotifyClient f00000001" gives
    // the step "wait" and the prefix "OnNotifyClient f00000001". A step without an argument leaves
    // it empty.
    std::getline(words >> std::ws, rest);
    bool ok = true;
    if (step == "online") {
      peer.udp().AddSupportPeer(kAgent, "", false, false);
      peer.udp().SendSupportOnline(std::atoi(rest.c_str()), 0);
    } else if (step == "online-until") {
      const size_t space = rest.find(' ');
      const std::string file = rest.substr(0, space);
      peer.udp().AddSupportPeer(kAgent, "", false, false);
      // Two pumps, one in the other: each round of the outer one announces once, then the inner
      // one serves the protocol for up to 100 ms while looking for the file. The file's appearance
      // ends both; after 60 seconds without it the step fails.
      ok = peer.Pump([&] {
        peer.udp().SendSupportOnline(std::atoi(rest.substr(space + 1).c_str()), 0);
        return peer.Pump([&] { return access(file.c_str(), F_OK) == 0; }, 100ms);
      }, 60s);
    } else if (step == "offline") {
      peer.udp().SendSupportOffline();
    } else if (step == "send") {
      peer.SendRaw(rest);
    } else if (step == "flood-until") {
      const size_t space = rest.find(' ');
      const std::string file = rest.substr(0, space);
      int sent = 0;
      // The file is looked for only between bursts of 50, so a few more datagrams may follow its
      // appearance. Reaching the cap of 1000000 ends the loop without failing the step. Nothing is
      // received during the flood, since the loop does not pump.
      while (access(file.c_str(), F_OK) != 0 && sent < 1000000) {
        for (int i = 0; i < 50; ++i, ++sent) peer.SendRaw(rest.substr(space + 1));
      }
      std::printf("peer: %d datagrams sent\n", sent);
    } else if (step == "wait") {
      ok = peer.Pump([&] { return peer.Heard(rest); });
    } else if (step == "wait-file") {
      ok = peer.Pump([&] { return access(rest.c_str(), F_OK) == 0; }, 60s);
    } else if (!step.empty()) {
      // An unknown step fails the script, so a misspelt one cannot pass unnoticed; a blank line is
      // skipped.
      ok = false;
    }
    if (!ok) {
      std::printf("peer: line %d failed: %s\n", number, line.c_str());
      return 10;
    }
  }
  // What is still on its way out goes before the tunnel login ends.
  peer.Pump([] { return false; }, 200ms);
  return 0;
}

class HubPeersTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the next line could use a hub that was never made.
    if (HasFatalFailure()) return;
    m_hub->SetUI(std::make_unique<EventsUI>(m_ui));
  }
  void TearDown() override {
    HubTest::TearDown();
    // Exit codes are ignored here; a test that cares about them asks WaitPeer before its end.
    for (auto& peer : m_peers) peer->wait(5s);
  }
  // The number of peers so far is part of the file name, so two peers on one account keep separate
  // scripts and outputs. The returned reference stays valid when more peers start, because the
  // vector holds pointers. Failures are EXPECTs, as a fatal assertion cannot leave a function that
  // returns a value.
  ts::ChildProcess& StartPeer(const std::string& account, const std::string& script) {
    const std::string file = m_app + "/peer-" + account + std::to_string(m_peers.size()) + ".script";
    EXPECT_TRUE(ts::WriteFile(file, script));
    m_peers.push_back(std::make_unique<ts::ChildProcess>());
    m_peerOutputs.push_back(file + ".out");
    EXPECT_TRUE(m_peers.back()->startChild("peer", {account, file}, {m_tunnel.environmentEntry()}, file + ".out"));
    return *m_peers.back();
  }
  std::string PeerOutputs() const {
    std::string all;
    for (const std::string& file : m_peerOutputs) all += ts::ReadFile(file);
    return all;
  }
  // The hub's loop keeps running during the wait, since the peer's script may depend on the hub's
  // answers. A peer still running after 60 seconds gives -1, which no test takes for success.
  int WaitPeer(ts::ChildProcess& peer) {
    if (!Pump([&] { return !peer.running(); }, 60s)) return -1;
    return peer.wait(1s);
  }

  UIEvents m_ui;
  std::vector<std::unique_ptr<ts::ChildProcess>> m_peers;
  std::vector<std::string> m_peerOutputs;
};

TEST_F(HubPeersTest, AColleagueComesAndGoesAndACustomersEventsReachTheUserInterface) {
  const std::string go = NativePath("go");
  ts::ChildProcess& colleague = StartPeer("f00000002", "online 1\nwait-file " + go + "\noffline\n");
  ASSERT_TRUE(Pump([&] { return m_ui.Has("online f00000002 1"); })) << m_ui.All() << PeerOutputs();
  // The colleague goes offline only once the file "go" exists, so an offline event at this point
  // would not come from its script.
  EXPECT_FALSE(m_ui.Has("support offline f00000002"));
  ASSERT_TRUE(ts::WriteFile(go, "1"));
  ASSERT_TRUE(Pump([&] { return m_ui.Has("support offline f00000002"); })) << m_ui.All() << PeerOutputs();
  EXPECT_EQ(WaitPeer(colleague), 0) << PeerOutputs();

  // The appraisal for socket index 7 is sent twice and must show once; the one with index "x" has
  // no valid number. The offline message goes last, so the test can wait for it as the end of the
  // series.
  ts::ChildProcess& customer = StartPeer(kCustomer,
                                         "send header:user_online|state:3\n"
                                         "send header:appraise_service|socket_index:7|score:5\n"
                                         "send header:appraise_service|socket_index:7|score:5\n"
                                         "send header:appraise_service|socket_index:x|score:1\n"
                                         "send header:user_offline\n");
  ASSERT_TRUE(Pump([&] { return m_ui.Has("user offline 123456789"); })) << m_ui.All() << PeerOutputs();
  EXPECT_EQ(WaitPeer(customer), 0) << PeerOutputs();
  EXPECT_TRUE(m_ui.Has("state 123456789 3")) << m_ui.All();
  EXPECT_EQ(m_ui.Count("appraisal 123456789 7 5"), 1) << "an appraisal is shown once";
  EXPECT_NE(Log().find("appraisal of 123456789_7 shown already"), std::string::npos);
}

TEST_F(HubPeersTest, ANotificationWaitsForItsCustomerAndGoesOnItsReceipt) {
  const std::wstring datetime = L"2026-12-27 01:00:00";
  m_hub->SaveAndSendNotification(L"123456789", L"update", L"please restart", datetime);
  EXPECT_EQ(m_hub->GetUnreadNotifications(), 1);
  // The customer is not there: the message's resends run out, the notification stays.
  for (int tick = 0; tick < 4; ++tick) m_clock.Advance(CZTUdpContainer::kTickMs);
  // Gives the hub's loop time to act on the advanced clock before the count is checked again.
  Pump([] { return false; }, 50ms);
  EXPECT_EQ(m_hub->GetUnreadNotifications(), 1);

  ts::ChildProcess& customer = StartPeer(kCustomer,
                                         "send header:user_online|state:1\n"
                                         "wait OnNotifyClient f00000001\n");
  // The customer's announcement sets off the delivery, and the receipt from its protocol brings
  // the count to zero. No clock is advanced for it.
  ASSERT_TRUE(Pump([&] { return m_hub->GetUnreadNotifications() == 0; })) << PeerOutputs() << Log();
  EXPECT_EQ(WaitPeer(customer), 0) << PeerOutputs();
  // The count alone could be wrong, so the database is asked as well: no row for this customer may
  // be left.
  std::vector<std::wstring> left;
  std::wstring error;
  ASSERT_TRUE(m_hub->GetNotifyDatabase().QueryNotifications(L"123456789", left, error)) << WideToUtf8(error);
  EXPECT_TRUE(left.empty());
  const std::string log = Log();
  EXPECT_NE(log.find("123456789 receive notification update,2026-12-27 01:00:00"), std::string::npos) << log;
  EXPECT_NE(PeerOutputs().find("OnNotifyClient f00000001"), std::string::npos);
  EXPECT_NE(PeerOutputs().find("please restart 2026-12-27 01:00:00"), std::string::npos);
}

TEST_F(HubPeersTest, AFloodFromOneCustomerIsCutAtItsShareAndAColleagueIsStillHeard) {
  const std::string enough = NativePath("enough");
  ts::ChildProcess& customer = StartPeer(kCustomer, "flood-until " + enough + " header:user_online|state:2\n");
  // The hub's thread is busy meanwhile: the datagrams wait in the receive queue, up to one
  // peer's share.
  ASSERT_TRUE(ts::WaitFor([&] { return Log().find("receive queue full") != std::string::npos; }, 30s)) << Log();
  ASSERT_TRUE(ts::WriteFile(enough, "1"));
  // WaitFor does not run the hub's loop, unlike Pump. The hub thus handles nothing until the
  // flooding customer has gone.
  ASSERT_TRUE(ts::WaitFor([&] { return !customer.running(); }, 30s));
  const std::string heard = NativePath("heard");
  ts::ChildProcess& colleague = StartPeer("f00000002", "online-until " + heard + " 1\n");
  // The first Pump of this test: the hub now works off its queue. The colleague repeats its
  // announcement until "heard" appears, so a single lost one does no harm.
  ASSERT_TRUE(Pump([&] { return m_ui.Has("online f00000002 1"); })) << m_ui.All() << PeerOutputs() << Log();
  ASSERT_TRUE(ts::WriteFile(heard, "1"));
  ASSERT_TRUE(Pump([&] { return !colleague.running(); }));
  EXPECT_EQ(customer.wait(1s), 0);
  EXPECT_EQ(colleague.wait(1s), 0);
  // The customer had ended before the hub handled anything, so its events can only come from what
  // was queued, at most one peer's share. The lower bound shows that the share was served and not
  // thrown away.
  EXPECT_LE(m_ui.Count("state 123456789 2"), static_cast<int>(CZTUdpContainer::kMaxQueuedPerPeer));
  EXPECT_GE(m_ui.Count("state 123456789 2"), 1);
}

TEST_F(HubPeersTest, AtTheExitTheTunnelAndTheColleaguesSeeTheAgentGo) {
  ts::ChildProcess& colleague = StartPeer("f00000002", "online 1\nwait OnSupportOffline f00000001\n");
  ASSERT_TRUE(Pump([&] { return m_ui.Has("online f00000002 1"); })) << m_ui.All() << PeerOutputs();
  m_hub->RequestExit(false);
  ASSERT_TRUE(Pump([&] { return m_quit; })) << Log();
  EXPECT_EQ(WaitPeer(colleague), 0) << PeerOutputs();
  // The hub's loop has ended by now, so this waits on the tunnel's output without pumping.
  ASSERT_TRUE(ts::WaitFor([&] { return m_tunnel.output().find("logout of f00000001") != std::string::npos; }, 20s))
      << m_tunnel.output();
}

}  // namespace session_test
