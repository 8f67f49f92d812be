// The peer protocol between real agent processes: each one a tunnel socket container and a peer
// container wired together as the hub wires them (datagrams in on the receive thread, handled on
// the window's thread after message 2131, the check timer 257), through a real tunnelsvc on
// loopback that drops packets when told to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "transport/CZTSocketContainer.h"
#include "transport/CZTUdpContainer.h"
#include "testing/streampeer/udp_event_recorder.h"
#include "vendor/natlink/natlink_api.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing_support::ChildProcess;
using testing_support::TunnelService;
using testing_support::WaitFor;

const std::string kSelf = "f00000001";
const std::string kPeer = "f00000002";
const std::string kOther = "f00000003";
const std::string kCustomer = "123456789";

constexpr UINT kMsgPeerDataReady = 2131;
constexpr UINT_PTR kCheckTimer = 257;

// The agent's settings and log live in a program folder of its own on the test's drive.
void UseProgramFolder(const std::string& account) {
  std::filesystem::create_directories(std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + account + "/log");
  const std::wstring folder = L"C:\\" + std::wstring(account.begin(), account.end()) + L"\\";
  SetModuleFolderForTest(folder);
  CZTLog::GetInstance().Start(folder + L"log", true);
}

// The peer-protocol log of an agent, as text (its lines are UTF-16LE).
std::string UdpLogOf(const std::string& account) {
  std::string text;
  const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + account + "/log";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().string().find("_udp.log") == std::string::npos) continue;
    const std::string bytes = testing_support::ReadFile(entry.path().string());
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
  }
  return text;
}

// One agent (or, with rawCustomer, a customer's program that only records what it gets): the
// tunnel, the peer container, and a message-only window on this thread for both.
class PeerAgent : public CZTSocketContainerCallback, public UdpEventRecorder {
 public:
  explicit PeerAgent(const std::string& account, bool rawCustomer = false)
      : account_(account), rawCustomer_(rawCustomer) {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &PeerAgent::WindowProc;
      wc.lpszClassName = L"PeerProtocolTestAgent";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, L"PeerProtocolTestAgent", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    udp_ = new CZTUdpContainer(account, this);
    tunnel_ = new CZTSocketContainer(this);
  }
  ~PeerAgent() override {
    KillTimer(window_, kCheckTimer);
    udp_->Uninit();
    delete tunnel_;  // no datagram arrives after this
    delete udp_;
    DestroyWindow(window_);
  }

  CZTUdpContainer& udp() { return *udp_; }
  CZTSocketContainer& tunnel() { return *tunnel_; }
  void StartTimer(UINT periodMs) { SetTimer(window_, kCheckTimer, periodMs, nullptr); }

  // Logs in and creates the tunnel sockets at the first login, as the hub does.
  bool LogIn() {
    return tunnel_->Login(account_, window_) && PumpUntil([&] { return socketsReady_; }, 10s);
  }
  // Handles this thread's messages until cond holds; with tickEveryMs the check tick is given
  // by hand at that pace.
  bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout, int tickEveryMs = 0) {
    auto nextTick = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          if (tickEveryMs > 0 && std::chrono::steady_clock::now() >= nextTick) {
            udp_->OnTimer();
            nextTick += std::chrono::milliseconds(tickEveryMs);
          }
          return cond();
        },
        timeout, 2ms);
  }
  // Gives the tick n times, handling what arrives between them.
  void Ticks(int n, std::chrono::milliseconds gap = 20ms) {
    for (int i = 0; i < n; ++i) {
      udp_->OnTimer();
      PumpUntil([] { return false; }, gap);
    }
  }
  int SendRaw(const std::string& peer, const std::string& bytes) {
    return tunnel_->SendUdp(peer, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  }

  const std::vector<std::string>& events() const { return events_; }
  int CountExactly(const std::string& line) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), line));
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& e : events_) n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  // What a raw customer received, parsed.
  std::vector<ZTKeyValueMessage> RawReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raw_;
  }
  std::function<void(const std::string&)> onEvent;

  // The tunnel's receive thread.
  void OnTcpData(const std::string&, uint16_t, const unsigned char*, int) override {}
  void OnTcpDataByProxy(const std::string&, uint16_t, const std::string&, const unsigned char*, int) override {}
  void OnUdpData(const std::string& peer, const unsigned char* data, int length) override {
    OnUdpDataByProxy("", peer, data, length);
  }
  void OnUdpDataByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data,
                        int length) override {
    if (!rawCustomer_) {
      udp_->PushReceived(peer, proxy, data, length);
      return;
    }
    ZTKeyValueMessage message;
    if (message.Parse(data, static_cast<size_t>(length))) {
      std::lock_guard<std::mutex> lock(mutex_);
      raw_.push_back(message);
    }
  }

  // The peer container's side.
  void OnDataReady() override { PostMessageW(window_, kMsgPeerDataReady, 0, 0); }
  int SendDatagram(const std::string& peer, const std::string& proxy, const std::wstring& text) override {
    const std::string bytes = ZTKeyValueMessage::Utf16LEFromText(text);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    return proxy.empty() ? tunnel_->SendUdp(peer, data, length) : tunnel_->SendUdpByProxy(proxy, peer, data, length);
  }

 protected:
  void Event(const std::string& line) override {
    events_.push_back(line);
    if (onEvent) onEvent(line);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PeerAgent*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case kMsgPeerDataReady:
        self->udp_->ProcessReceived();
        return 0;
      case WM_TIMER:
        if (wParam == kCheckTimer) self->udp_->OnTimer();
        return 0;
      case kMsgTunnelLoggedIn:
        if (wParam == 1 && !self->socketsReady_) self->socketsReady_ = self->tunnel_->CreateSockets();
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  std::string account_;
  bool rawCustomer_;
  HWND window_ = nullptr;
  CZTUdpContainer* udp_ = nullptr;
  CZTSocketContainer* tunnel_ = nullptr;
  bool socketsReady_ = false;
  std::vector<std::string> events_;
  std::mutex mutex_;
  std::vector<ZTKeyValueMessage> raw_;
};

// Another agent: logs in as args[0] and prints every event of its peer container as
// "event <line>". Options: --tick MS (the check timer), --agent ID (a colleague in its agent
// table), --max-wait (its queue is limited: set_max_wait_user).
TEST_CHILD_MODE(peer_agent) {
  if (args.empty()) return 2;
  UseProgramFolder(args[0]);
  PeerAgent agent(args[0]);
  agent.onEvent = [](const std::string& line) {
    std::printf("event %s\n", line.c_str());
    std::fflush(stdout);
  };
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--tick" && i + 1 < args.size()) {
      agent.StartTimer(static_cast<UINT>(std::atoi(args[++i].c_str())));
    } else if (args[i] == "--agent" && i + 1 < args.size()) {
      agent.udp().AddSupportPeer(args[++i], "", false, true);
    } else if (args[i] == "--max-wait") {
      CZTConfig::GetInstance().SetMaxWaitUser(true, 20, L"请稍候");
    }
  }
  agent.udp().AssignCheckGroups();
  if (!agent.LogIn()) return 3;
  agent.udp().SendSupportOnline(1, 0);
  std::printf("ready\n");
  std::fflush(stdout);
  agent.PumpUntil([] { return false; }, 120s);  // the test kills it long before
  return 0;
}

class PeerProtocolTest : public ::testing::Test {
 protected:
  void StartService(const std::vector<std::string>& options) {
    ASSERT_EQ(chdir(testing_support::BinDir().c_str()), 0);  // where natlink.dll is found
    setenv("NATLINK_KEEPALIVE_MS", "200", 1);
    setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
    ASSERT_TRUE(service_.Start(options));
    setenv(NATLINK_SERVICE_ENV, service_.address().c_str(), 1);
    UseProgramFolder(kSelf);
  }
  void StartPeer(ChildProcess& child, const std::vector<std::string>& args) {
    // Numbered over the program, whose drive root outlives each test: an earlier test's peer of
    // the same account wrote its own.
    static int started = 0;
    const std::string log = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/peer-" + args[0] + "-" +
                            std::to_string(++started) + ".log";
    logs_[args[0]] = log;
    ASSERT_TRUE(child.startChild("peer_agent", args, {}, log));
    ASSERT_TRUE(WaitFor([&] { return PeerLog(args[0]).find("ready") != std::string::npos; }, 10s)) << PeerLog(args[0]);
  }
  std::string PeerLog(const std::string& account) { return testing_support::ReadFile(logs_[account]); }
  size_t PeerLogCount(const std::string& account, const std::string& text) {
    const std::string log = PeerLog(account);
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  TunnelService service_;
  std::map<std::string, std::string> logs_;
};

// With 30% of the packets lost, every reliable message either gets its answer or is reported as
// given up; a message the peer answered was handled there exactly once, although copies of it
// arrived again whenever an answer was lost.
TEST_F(PeerProtocolTest, ReliableMessagesThroughThirtyPercentLossAreAnsweredOrReportedAndHandledOnce) {
  StartService({"--loss", "0.3", "--seed", "11"});
  ChildProcess peer;
  StartPeer(peer, {kPeer, "--tick", "100", "--agent", kSelf});
  PeerAgent agent(kSelf);
  ASSERT_TRUE(agent.LogIn());
  agent.udp().AddSupportPeer(kPeer, "", false, true);
  agent.udp().AssignCheckGroups();
  agent.udp().SendSupportOnline(1, 0);
  constexpr int kOrders = 20;
  for (int i = 0; i < kOrders; ++i) agent.udp().SendOrderReply(L"order-" + std::to_wstring(i), kPeer, L"new");

  ASSERT_TRUE(agent.PumpUntil([&] { return agent.Count("OnNewOrder ") + agent.Count("OnReliableDropped ") >= kOrders; },
                              30s, 100))
      << testing::PrintToString(agent.events());
  // Both learnt that the other is online, from the announcement or from the keep-alive.
  ASSERT_TRUE(agent.PumpUntil([&] { return agent.Count("OnPeerOnline " + kPeer + " 1") >= 1; }, 10s, 100));
  ASSERT_TRUE(WaitFor([&] { return PeerLogCount(kPeer, "event OnPeerOnline " + kSelf + " 1") >= 1; }, 10s));

  int answered = 0;
  for (int i = 0; i < kOrders; ++i) {
    const std::string id = "order-" + std::to_string(i);
    const int acked = agent.CountExactly("OnNewOrder " + kPeer + " " + id);
    const int dropped = agent.CountExactly("OnReliableDropped " + kPeer + " " + id);
    EXPECT_EQ(acked + dropped, 1) << id;
    answered += acked;
    const size_t handled = PeerLogCount(kPeer, "event OnOrderAnswered " + kSelf + " " + id + " new \n");
    if (acked) {
      EXPECT_EQ(handled, 1u) << id;
    } else {
      EXPECT_LE(handled, 1u) << id;
    }
  }
  EXPECT_GT(answered, 0);
  auto stats = service_.Stats();
  EXPECT_GT(stats["lost"], 0u);
}

// Nothing gets through: the message goes out on the call and on the next two ticks of the real
// 2000 ms timer, then it is given up and reported, and nothing more is sent.
TEST_F(PeerProtocolTest, WithEverythingLostTheSenderGivesUpAfterExactlyTheThirdSend) {
  StartService({"--loss", "1"});
  ChildProcess peer;
  StartPeer(peer, {kPeer});
  PeerAgent agent(kSelf);
  ASSERT_TRUE(agent.LogIn());
  agent.StartTimer(CZTUdpContainer::kTickMs);
  agent.udp().SendOrderReply(L"lost-1", kPeer, L"new");

  ASSERT_TRUE(agent.PumpUntil([&] { return agent.Count("OnReliableDropped ") >= 1; }, 15s));
  EXPECT_EQ(agent.events(), std::vector<std::string>{"OnReliableDropped " + kPeer + " lost-1"});
  auto stats = service_.Stats();
  EXPECT_EQ(stats[kSelf + ".sent"], 3u);
  EXPECT_EQ(stats[kPeer + ".lost"], 3u);

  agent.PumpUntil([] { return false; }, std::chrono::milliseconds(CZTUdpContainer::kTickMs + 500));
  EXPECT_EQ(service_.Stats()[kSelf + ".sent"], 3u);
  EXPECT_EQ(agent.Count("OnReliableDropped "), 1);
  EXPECT_EQ(PeerLogCount(kPeer, "OnOrderAnswered"), 0u);
  EXPECT_NE(UdpLogOf(kSelf).find("no answer to order from " + kPeer + " after 3 sends, given up"), std::string::npos);
}

TEST_F(PeerProtocolTest, ASilentAgentTimesOutButTheExemptOneDoesNot) {
  StartService({});
  ChildProcess silent, exempt;
  StartPeer(silent, {kPeer});
  StartPeer(exempt, {kOther});
  PeerAgent agent(kSelf);
  ASSERT_TRUE(agent.LogIn());
  agent.udp().AddSupportPeer(kPeer, "", false, true);
  agent.udp().AddSupportPeer(kOther, "", false, true);
  agent.udp().SetPeerNoTimeout(kOther);
  agent.udp().AssignCheckGroups();
  agent.udp().SendSupportOnline(1, 0);
  // They answer the checks, so both come online.
  ASSERT_TRUE(agent.PumpUntil(
      [&] { return agent.Count("OnPeerOnline " + kPeer) >= 1 && agent.Count("OnPeerOnline " + kOther) >= 1; }, 10s,
      20));

  ASSERT_EQ(service_.Control("cut " + kPeer), "ok");
  ASSERT_EQ(service_.Control("cut " + kOther), "ok");
  agent.Ticks(CZTUdpContainer::kReceiveTimeoutTicks + 10);
  EXPECT_EQ(agent.Count("OnSupportTimedOut " + kPeer), 1);
  EXPECT_EQ(agent.Count("OnSupportTimedOut " + kOther), 0);

  // Back again: the first answer to a check brings it online.
  ASSERT_EQ(service_.Control("uncut " + kPeer), "ok");
  ASSERT_TRUE(agent.PumpUntil([&] { return agent.Count("OnPeerOnline " + kPeer) >= 2; }, 10s, 20));
  EXPECT_EQ(agent.Count("OnSupportTimedOut "), 1);
}

// A customer's program (this process, speaking raw datagrams) queues with an agent: the agent asks
// its owner for the queue position and answers with the five items. Garbage sent first is logged
// and dropped by the agent, which goes on serving.
TEST_F(PeerProtocolTest, WaitServiceFromACustomerIsAnsweredWithTheQueueInfo) {
  StartService({});
  ChildProcess agent;
  StartPeer(agent, {kPeer, "--max-wait"});
  PeerAgent customer(kCustomer, true);
  ASSERT_TRUE(customer.LogIn());

  EXPECT_EQ(customer.SendRaw(kPeer, "abc"), 3);
  EXPECT_GT(customer.SendRaw(kPeer, ZTKeyValueMessage::Utf16LEFromText(L"text:no header")), 0);
  EXPECT_GT(customer.SendRaw(kPeer, ZTKeyValueMessage(L"no_such_command").ToBytes()), 0);
  EXPECT_GT(customer.SendRaw(kPeer, std::string(8000, '\0')), 0);
  const ZTKeyValueMessage request =
      ZTKeyValueMessage(L"wait_service").Add(L"support_id", L"f00000002").Add(L"contact_person", L"张三");
  ASSERT_GT(customer.SendRaw(kPeer, request.ToBytes()), 0);

  auto answer = [&]() -> std::optional<ZTKeyValueMessage> {
    for (const ZTKeyValueMessage& m : customer.RawReceived()) {
      if (m.GetCommand() == L"waitinfo_from_support") return m;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(WaitFor([&] { return answer().has_value(); }, 10s));
  const ZTKeyValueMessage info = *answer();
  EXPECT_EQ(info.Get(L"wait_user_count"), L"3");
  EXPECT_EQ(info.Get(L"set_wait_count"), L"1");
  EXPECT_EQ(info.Get(L"max_wait_user_count"), L"20");
  EXPECT_EQ(info.Get(L"max_wait_user_tip"), L"请稍候");
  EXPECT_EQ(info.Get(L"version_low"), L"0");
  EXPECT_EQ(PeerLogCount(kPeer, "event OnUserJoinQueue " + kCustomer + "  f00000002 张三 -1"), 1u) << PeerLog(kPeer);

  const std::string log = UdpLogOf(kPeer);
  for (const char* dropped : {"odd byte count", "no header item", "unknown command \"no_such_command\""}) {
    EXPECT_NE(log.find(dropped), std::string::npos) << dropped << "\n" << log;
  }
}

}  // namespace
