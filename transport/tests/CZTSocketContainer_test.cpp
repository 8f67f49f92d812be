// The agent's tunnel as the hub uses it: a CZTSocketContainer with a window for its events,
// logged in through a real tunnelsvc on loopback, talking to a second agent process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CZTLog.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "transport/CZTSocketContainer.h"
#include "vendor/natlink/natlink_api.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TunnelService;
using testing_support::WaitFor;

const std::string kSelf = "f00000001";
const std::string kPeer = "f00000002";
// No test logs in under this id. It is carried along with a proxied packet, and the tests check
// that it comes back unchanged.
const std::string kProxy = "f00000009";

// One comparable record for the different container callbacks. Fields a callback does not supply
// keep a neutral value: proxy is empty for direct traffic, and index is -1 for datagrams and
// refused routes, which no 16-bit stream index can equal.
struct Packet {
  std::string kind, peer, proxy;
  int index = -1;
  std::string data;
  bool operator==(const Packet& o) const {
    return kind == o.kind && peer == o.peer && proxy == o.proxy && index == o.index && data == o.data;
  }
};

// GoogleTest prints packets through this operator when a comparison fails, so the message shows
// readable fields.
std::ostream& operator<<(std::ostream& out, const Packet& p) {
  return out << p.kind << " peer=" << p.peer << " proxy=" << p.proxy << " index=" << p.index << " data=" << p.data;
}

// The library is found in the program's folder or the current one; the tests run from the
// folder the build puts it in, and short timers make a lost service show within two seconds.
void PrepareTunnelEnvironment() {
  ASSERT_EQ(chdir(testing_support::BinDir().c_str()), 0);
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "2000", 1);
  setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
}

// One agent: a container, a message-only window that receives its events on this thread, and
// the packets its callback got. With echo set it answers every packet the same way it came.
class Agent : public CZTSocketContainerCallback {
 public:
  explicit Agent(bool echo = false) : echo_(echo) {
    // A window class name can be registered once per process, so the static local runs the
    // registration for the first Agent and later ones reuse its result.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &Agent::WindowProc;
      wc.lpszClassName = L"TunnelTestAgent";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, L"TunnelTestAgent", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Messages sent while CreateWindowExW is still running find no pointer here, and WindowProc
    // hands them to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    container_ = new CZTSocketContainer(this);
  }
  ~Agent() override {
    // The container goes first because its callbacks write to received_ under mutex_ and its
    // messages go to window_. Both must still exist until it is gone. The window has to be
    // destroyed on the thread that created it.
    delete container_;
    DestroyWindow(window_);
  }

  CZTSocketContainer& container() { return *container_; }
  HWND window() const { return window_; }

  // Handles this thread's messages until cond holds.
  bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    // Must run on the thread that built the Agent, since a window's messages reach only the queue
    // of its creating thread. Queued messages are dispatched before cond is evaluated, so cond
    // already sees what they changed.
    return WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return cond();
        },
        timeout, 2ms);
  }
  // Counts since the Agent was built; nothing resets the list. A negative wParam matches any
  // value: after logins with wParam 1 and 0, the count is 2 without the argument and 1 when asked
  // for 1.
  int CountMessages(UINT message, int wParam = -1) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& [m, w] : messages_) n += m == message && (wParam < 0 || static_cast<int>(w) == wParam);
    return n;
  }
  // The count is a total, not a number of new messages, so a test waiting for its second login
  // asks for 2 even if it has already waited for the first.
  bool WaitMessage(UINT message, int count, std::chrono::milliseconds timeout = 10s) {
    return PumpUntil([&] { return CountMessages(message) >= count; }, timeout);
  }
  // Login only starts the request and the result arrives as a window message, so this pumps before
  // it calls CreateSockets, which fails while not logged in. Taking the count beforehand keeps an
  // earlier login from ending the wait at once.
  bool LogInAndCreateSockets(const std::string& account) {
    int before = CountMessages(kMsgTunnelLoggedIn, 1);
    return container_->Login(account, window_) && WaitMessage(kMsgTunnelLoggedIn, before + 1) &&
           container_->CreateSockets();
  }
  // Returns a copy, because the receive thread may append to the vector while the test compares
  // it.
  std::vector<Packet> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  // Runs on the pumping thread, inside WindowProc, after the message has been stored.
  std::function<void(UINT, WPARAM)> onMessage;
  std::atomic<int> tunnelBacks{0};  // logins after the tunnel was offline

  // The receive thread's side.
  void OnTcpData(const std::string& peer, uint16_t index, const unsigned char* data, int length) override {
    // Recording comes before the echo, and the echo is sent from within the callback, so answers
    // leave in the order the packets arrived. The tests that compare whole packet lists depend on
    // that order.
    Record({"tcp", peer, "", index, Text(data, length)});
    if (echo_) container_->SendTcp(peer, index, data, length);
  }
  void OnUdpData(const std::string& peer, const unsigned char* data, int length) override {
    Record({"udp", peer, "", -1, Text(data, length)});
    if (echo_) container_->SendUdp(peer, data, length);
  }
  void OnTcpDataByProxy(const std::string& proxy, uint16_t index, const std::string& peer, const unsigned char* data,
                        int length) override {
    // The callback names the proxy first, while Packet holds the peer first, so the two swap
    // places here.
    Record({"tcp", peer, proxy, index, Text(data, length)});
    if (echo_) container_->SendTcpByProxy(proxy, index, peer, data, length);
  }
  void OnUdpDataByProxy(const std::string& proxy, const std::string& peer, const unsigned char* data,
                        int length) override {
    Record({"udp", peer, proxy, -1, Text(data, length)});
    if (echo_) container_->SendUdpByProxy(proxy, peer, data, length);
  }
  // Counted apart from the packets, so a returning tunnel does not change what ReceivedCount and
  // Received give.
  void OnTunnelBack() override { ++tunnelBacks; }
  void OnStreamRouteRefused(const std::string& peer, const std::string& proxy) override {
    // The callback gives no stream index, so a refusal identifies the route by peer and proxy
    // alone.
    Record({"refused", peer, proxy, -1, ""});
  }

 private:
  // The explicit length keeps zero bytes inside the data, where a C string would end early.
  static std::string Text(const unsigned char* data, int length) {
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  }
  void Record(const Packet& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(p);
  }
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Agent*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && (message == kMsgTunnelLoggedIn || message == kMsgTunnelKickedOut || message == kMsgTunnelOffline)) {
      {
        // The lock covers just the append. onMessage runs after it is released, because a handler
        // calling CountMessages would otherwise lock the same non-recursive mutex twice and hang.
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.emplace_back(message, wParam);
      }
      if (self->onMessage) self->onMessage(message, wParam);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  bool echo_;
  HWND window_ = nullptr;
  CZTSocketContainer* container_ = nullptr;
  // Guards messages_, filled by the window's thread, and received_, filled by the receive thread.
  std::mutex mutex_;
  std::vector<std::pair<UINT, WPARAM>> messages_;
  std::vector<Packet> received_;
};

// A second agent process: logs in as args[0], creates its sockets at the first login (as the
// hub does) and echoes every packet. Prints each tunnel message it gets.
TEST_CHILD_MODE(tunnel_echo) {
  if (args.empty()) return 2;
  Agent agent(true);
  // Later logins, such as the one after a service restart, keep the existing sockets. If creation
  // fails the flag stays false and the next successful login tries again.
  bool socketsMade = false;
  agent.onMessage = [&](UINT message, WPARAM wParam) {
    if (message == kMsgTunnelLoggedIn && wParam == 1 && !socketsMade) {
      socketsMade = agent.container().CreateSockets();
      std::printf("sockets %s\n", socketsMade ? "ready" : "failed");
    }
    // The parent test searches the log for these plain numbers, so the wording is part of the
    // contract between the two processes. Output to a file is buffered, and without the flush the
    // parent would wait for lines that are not there yet.
    std::printf("message %u %u\n", message, static_cast<unsigned>(wParam));
    std::fflush(stdout);
  };
  if (!agent.container().Login(args[0], agent.window())) return 3;
  agent.PumpUntil([] { return false; }, 120s);  // the test kills it long before
  return 0;
}

// A peer that speaks to the tunnel library directly: it answers every stream packet with a
// datagram holding the packet's raw bytes, and the datagram "short" with malformed stream packets
// followed by a good one.
struct RawPeer {
  natlink_send_fn send = nullptr;
  int tcp = 0, udp = 0;
  static void OnPacket(void* user, int socket, const char* sender, const char*, const unsigned char* data,
                       unsigned int length) {
    auto* self = static_cast<RawPeer*>(user);
    // The handler is shared by both sockets, and the socket number tells streams from datagrams.
    // The bytes are passed on as received, including the index in front, which lets the other side
    // see the raw layout.
    if (socket == self->tcp) {
      self->send(self->udp, sender, nullptr, data, length);
    } else if (std::string(reinterpret_cast<const char*>(data), length) == "short") {
      // The first packet holds half an index, the second a complete index 7 with nothing behind
      // it, and the third index 9 followed by "ok". Only the third is a valid stream packet.
      const unsigned char one[] = {7}, two[] = {7, 0}, good[] = {9, 0, 'o', 'k'};
      self->send(self->tcp, sender, nullptr, one, 1);
      self->send(self->tcp, sender, nullptr, two, 2);
      self->send(self->tcp, sender, nullptr, good, 4);
    }
  }
  static void OnEvent(void*, int event) {
    std::printf("event %d\n", event);
    std::fflush(stdout);
  }
};

TEST_CHILD_MODE(tunnel_raw_peer) {
  if (args.empty()) return 2;
  HMODULE module = LoadLibraryW(L"natlink.dll");
  if (!module) return 3;
  auto init = reinterpret_cast<natlink_init_fn>(GetProcAddress(module, "natlink_init"));
  auto login = reinterpret_cast<natlink_login_fn>(GetProcAddress(module, "natlink_login"));
  auto status = reinterpret_cast<natlink_get_status_fn>(GetProcAddress(module, "natlink_get_status"));
  auto create = reinterpret_cast<natlink_create_socket_fn>(GetProcAddress(module, "natlink_create_socket"));
  // The sockets are given this address for their callbacks, so the object is static and lasts as
  // long as the process. Its send pointer is filled in before any socket exists, because OnPacket
  // calls it unchecked.
  static RawPeer peer;
  peer.send = reinterpret_cast<natlink_send_fn>(GetProcAddress(module, "natlink_send"));
  if (!init || !login || !status || !create || !peer.send) return 4;
  if (init(nullptr, &RawPeer::OnEvent, nullptr) != NATLINK_OK || login(args[0].c_str()) != NATLINK_OK) return 5;
  if (!WaitFor([&] { return status() == NATLINK_STATUS_LOGGED_IN; }, 10s)) return 6;
  // OnPacket recognises sockets by these two numbers. "raw ready" is printed only after both are
  // stored, so a test that waits for that line sends nothing too early.
  peer.tcp = create(NATLINK_SOCKET_TCP, &RawPeer::OnPacket, &peer);
  peer.udp = create(NATLINK_SOCKET_UDP, &RawPeer::OnPacket, &peer);
  std::printf("raw ready\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(120s);
  return 0;
}

// Gives each test its own service, started before any Agent or peer process and announced to them
// through the environment. Peer processes write to a log file, which is how a test observes them.
class SocketContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareTunnelEnvironment();
    // The options are read at this point, so a derived fixture has to fill serviceOptions_ before
    // calling this SetUp.
    ASSERT_TRUE(service_.Start(serviceOptions_));
    setenv(NATLINK_SERVICE_ENV, service_.address().c_str(), 1);
  }
  // Starts a peer process in `mode` and waits for `readyText` in its output.
  void StartPeer(ChildProcess& child, const char* mode, const std::string& account, const char* readyText) {
    // The number gives each peer its own log, for example tunnel_echo-1.log and then
    // tunnel_echo-2.log, so the ready line of an earlier peer cannot satisfy the wait for a new
    // one.
    static int started = 0;
    peerLog_ = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + mode + "-" + std::to_string(++started) + ".log";
    ASSERT_TRUE(child.startChild(mode, {account}, {}, peerLog_));
    ASSERT_TRUE(WaitFor([&] { return PeerLog().find(readyText) != std::string::npos; }, 10s)) << PeerLog();
  }
  // Reads the log of the peer started last, since StartPeer overwrites the path.
  std::string PeerLog() { return testing_support::ReadFile(peerLog_); }
  size_t PeerLogCount(const std::string& text) {
    std::string log = PeerLog();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // Turns a string into the pointer and length the container takes, and returns the container's
  // own result, so callers can check the number of bytes accepted.
  int Send(const std::string& text, std::function<int(const unsigned char*, int)> how) {
    return how(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  }

  std::vector<std::string> serviceOptions_;
  TunnelService service_;
  std::string peerLog_;
};

TEST_F(SocketContainerTest, TwoAgentsExchangeStreamPacketsAndDatagramsDirectAndByProxy) {
  ChildProcess peer;
  StartPeer(peer, "tunnel_echo", kPeer, "sockets ready");
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  EXPECT_EQ(agent.container().GetTunnelStatus(), kTunnelStatusLoggedIn);
  CZTSocketContainer& c = agent.container();

  const std::string big(kMaxTunnelStreamDataBytes, 's');
  using Data = const unsigned char*;
  // The result counts the caller's bytes only: 4 for "chat", although the packet also carries a
  // two-byte index.
  EXPECT_EQ(Send("chat", [&](Data d, int n) { return c.SendTcp(kPeer, 1, d, n); }), 4);
  // This index needs both bytes. If either were lost it would come back as 1 or 3 instead of
  // 0x0301.
  EXPECT_EQ(Send("view", [&](Data d, int n) { return c.SendTcp(kPeer, 0x0301, d, n); }), 4);
  EXPECT_EQ(Send(big, [&](Data d, int n) { return c.SendTcp(kPeer, 255, d, n); }), static_cast<int>(big.size()));
  EXPECT_EQ(Send("text", [&](Data d, int n) { return c.SendUdp(kPeer, d, n); }), 4);
  EXPECT_EQ(Send("proxied", [&](Data d, int n) { return c.SendTcpByProxy(kProxy, 2, kPeer, d, n); }), 7);
  EXPECT_EQ(Send("proxied text", [&](Data d, int n) { return c.SendUdpByProxy(kProxy, kPeer, d, n); }), 12);

  // Packets arrive through callbacks on the receive thread, so a plain WaitFor is enough. Waiting
  // for window messages needs PumpUntil or WaitMessage instead.
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 6; }, 5s)) << agent.ReceivedCount();
  const std::vector<Packet> expected = {
      {"tcp", kPeer, "", 1, "chat"},          {"tcp", kPeer, "", 0x0301, "view"},
      {"tcp", kPeer, "", 255, big},           {"udp", kPeer, "", -1, "text"},
      {"tcp", kPeer, kProxy, 2, "proxied"}, {"udp", kPeer, kProxy, -1, "proxied text"},
  };
  EXPECT_EQ(agent.Received(), expected);
}

// The service refuses a stream packet to a peer that is not logged in, and the container says
// which route it was; a datagram to such a peer is only dropped.
TEST_F(SocketContainerTest, AStreamPacketToAPeerNotLoggedInReportsItsRefusedRoute) {
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  CZTSocketContainer& c = agent.container();
  const unsigned char data[] = {'x'};
  ASSERT_EQ(c.SendUdp("f00000404", data, 1), 1);
  // The send itself succeeds, because the container cannot know yet that the peer is absent. The
  // refusal comes back later through OnStreamRouteRefused.
  ASSERT_EQ(c.SendTcp("f00000404", 1, data, 1), 1);
  ASSERT_EQ(c.SendTcpByProxy(kProxy, 2, "f00000405", data, 1), 1);
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 2; }, 5s)) << agent.ReceivedCount();
  const std::vector<Packet> expected = {{"refused", "f00000404", "", -1, ""}, {"refused", "f00000405", kProxy, -1, ""}};
  EXPECT_EQ(agent.Received(), expected);
}

TEST_F(SocketContainerTest, StreamPacketsCarryTheirIndexLittleEndianInFront) {
  ChildProcess peer;
  StartPeer(peer, "tunnel_raw_peer", kPeer, "raw ready");
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  const unsigned char segment[] = {'a', 'b'};
  ASSERT_EQ(agent.container().SendTcp(kPeer, 0x0102, segment, 2), 2);
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 1; }, 5s));
  // Index 0x0102 travels as 02 then 01, followed by the data. The literal is split because a hex
  // escape takes every hex digit after it, so "\x01ab" would be read as one escape. The kind is
  // "udp" because the raw peer answers with a datagram.
  EXPECT_EQ(agent.Received()[0], (Packet{"udp", kPeer, "", -1, "\x02\x01" "ab"}));
}

TEST_F(SocketContainerTest, StreamPacketsWithoutDataBehindTheIndexAreDropped) {
  ChildProcess peer;
  StartPeer(peer, "tunnel_raw_peer", kPeer, "raw ready");
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  const unsigned char ask[] = {'s', 'h', 'o', 'r', 't'};
  ASSERT_EQ(agent.container().SendUdp(kPeer, ask, 5), 5);
  // The one-byte and two-byte packets went first: only the good one comes through.
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() >= 1; }, 5s));
  // Gives a wrongly delivered packet time to show up before the exact comparison.
  std::this_thread::sleep_for(100ms);
  const std::vector<Packet> expected = {{"tcp", kPeer, "", 9, "ok"}};
  EXPECT_EQ(agent.Received(), expected);
}

TEST_F(SocketContainerTest, SecondLoginOfTheSameIdKicksOutTheFirst) {
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  ChildProcess second;
  // The second process logs in with this agent's own id, which is what displaces the first login.
  StartPeer(second, "tunnel_echo", kSelf, "sockets ready");
  ASSERT_TRUE(agent.WaitMessage(kMsgTunnelKickedOut, 1));
  EXPECT_EQ(agent.container().GetTunnelStatus(), kTunnelStatusKickedOut);
  // Being kicked out is reported by its own message and must not look like a lost service as well.
  EXPECT_EQ(agent.CountMessages(kMsgTunnelOffline), 0);
  const unsigned char x[] = {'x'};
  EXPECT_EQ(agent.container().SendUdp(kPeer, x, 1), 0);
}

TEST_F(SocketContainerTest, StoppedServiceTakesBothOfflineAndTheSameSocketsWorkAfterTheNextLogin) {
  ChildProcess peer;
  StartPeer(peer, "tunnel_echo", kPeer, "sockets ready");
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  // Kept because the restarted service has to answer at the same address, which the agent and the
  // peer already use.
  const int port = service_.port();
  EXPECT_EQ(agent.tunnelBacks, 0);

  service_.Stop();
  ASSERT_TRUE(agent.WaitMessage(kMsgTunnelOffline, 1));
  ASSERT_TRUE(WaitFor([&] { return PeerLogCount("message 2080") == 1; }, 5s)) << PeerLog();
  const unsigned char x[] = {'x'};
  // A send while offline is refused, not queued: the later check finds "after" as the first and
  // only packet.
  EXPECT_EQ(agent.container().SendUdp(kPeer, x, 1), 0);

  ASSERT_TRUE(service_.Start({}, port));
  // Nobody calls Login here. The second message comes from the login that is retried by itself
  // once the service answers again.
  ASSERT_TRUE(agent.WaitMessage(kMsgTunnelLoggedIn, 2));
  ASSERT_TRUE(WaitFor([&] { return PeerLogCount("message 2072 1") == 2; }, 5s)) << PeerLog();
  EXPECT_EQ(agent.container().GetTunnelStatus(), kTunnelStatusLoggedIn);
  // The streams are told that the path is back (right after the message is posted).
  EXPECT_TRUE(WaitFor([&] { return agent.tunnelBacks == 1; }, 5s));
  // An explicit login while logged in is answered with 2072 as well.
  ASSERT_TRUE(agent.container().Login(kSelf, agent.window()));
  ASSERT_TRUE(agent.WaitMessage(kMsgTunnelLoggedIn, 3));
  // No CreateSockets this time: the sockets of the first login carry on.
  ASSERT_EQ(Send("after", [&](const unsigned char* d, int n) { return agent.container().SendTcp(kPeer, 3, d, n); }),
            5);
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 1; }, 5s));
  EXPECT_EQ(agent.Received()[0], (Packet{"tcp", kPeer, "", 3, "after"}));
  EXPECT_EQ(agent.tunnelBacks, 1);  // not for a login while logged in
}

class SocketContainerBadInputTest : public SocketContainerTest {
 protected:
  void SetUp() override {
    // The limit is set below the container's own, so a 2000-byte datagram passes the container's
    // check and is dropped by the service instead.
    serviceOptions_ = {"--max-datagram", "1000"};
    SocketContainerTest::SetUp();
  }
};

TEST_F(SocketContainerBadInputTest, BadPacketsAreDroppedAndTheOthersAreStillServed) {
  ChildProcess peer;
  StartPeer(peer, "tunnel_echo", kPeer, "sockets ready");
  Agent agent;
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  CZTSocketContainer& c = agent.container();
  const std::string over(2000, 'o');
  const std::string tooLong(kMaxTunnelDatagramBytes + 1, 'x');
  auto data = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };

  // Refused here: nothing to send, longer than the tunnel carries, not an id.
  EXPECT_EQ(c.SendUdp(kPeer, data(tooLong), static_cast<int>(tooLong.size())), 0);
  // The length is chosen with the index in mind: the maximum plus 1, minus 2, leaves one byte less
  // than the maximum, and the two index bytes bring the packet to one byte over it.
  EXPECT_EQ(c.SendTcp(kPeer, 1, data(tooLong), static_cast<int>(tooLong.size()) - 2), 0);
  EXPECT_EQ(c.SendUdp(kPeer, data(over), 0), 0);
  EXPECT_EQ(c.SendUdp(kPeer, data(over), -5), 0);
  EXPECT_EQ(c.SendUdp("f0002", data(over), 3), 0);
  EXPECT_EQ(c.SendTcpByProxy("", 1, kPeer, data(over), 3), 0);
  // Dropped by the service: above its limit, to a peer nobody logged in as, garbage.
  EXPECT_EQ(c.SendUdp(kPeer, data(over), static_cast<int>(over.size())), static_cast<int>(over.size()));
  EXPECT_EQ(c.SendTcp("f00000404", 1, data(over), 10), 10);
  // A plain socket is used because the container would not send packets this malformed.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(service_.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // None of these strings contains a zero byte, so strlen gives their full length. Each one adds 1
  // to the service's "bad" count, hence the 4 awaited below.
  for (const char* garbage : {"", "NL", "NL\x01\x09garbage", "\xff\xff\xff\xff\xff\xff\xff\xff"})
    sendto(fd, garbage, std::strlen(garbage), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(fd);

  ASSERT_TRUE(WaitFor([&] { return service_.Stats()["bad"] == 4; }, 5s)) << service_.Control("stats");
  auto s = service_.Stats();
  EXPECT_EQ(s["oversize"], 1u);
  EXPECT_EQ(s["no_route"], 1u);

  // Shows that the container, the service and the peer still work after everything dropped above.
  ASSERT_EQ(Send("still", [&](const unsigned char* d, int n) { return c.SendUdp(kPeer, d, n); }), 5);
  // The stream packet's refused route is told before the answer to the next packet.
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 2; }, 5s));
  EXPECT_EQ(agent.Received()[0], (Packet{"refused", "f00000404", "", -1, ""}));
  EXPECT_EQ(agent.Received()[1], (Packet{"udp", kPeer, "", -1, "still"}));
}

TEST_F(SocketContainerTest, RequestsThatCannotBeMadeFailAndUninitReleasesTheSocketsUntilTheNextLogin) {
  ChildProcess peer;
  StartPeer(peer, "tunnel_echo", kPeer, "sockets ready");
  Agent agent;
  CZTSocketContainer& c = agent.container();
  const unsigned char x[] = {'x'};
  // A valid id has nine characters. The list includes one of eight and one of ten, and two of the
  // right length that contain a space or a newline.
  for (const char* bad : {"", "f0000001", "f000000011", "f0000000 ", "f00000\n01"})
    EXPECT_FALSE(c.Login(bad, agent.window())) << bad;
  EXPECT_FALSE(c.CreateSockets());  // not logged in yet
  EXPECT_EQ(c.SendTcp(kPeer, 1, x, 1), 0);
  ASSERT_TRUE(agent.LogInAndCreateSockets(kSelf));
  EXPECT_TRUE(c.CreateSockets());  // again: they exist
  EXPECT_EQ(c.SendUdp(kPeer, x, 1), 1);
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 1; }, 5s));

  c.Uninit();
  EXPECT_EQ(c.SendUdp(kPeer, x, 1), 0);
  EXPECT_EQ(c.SendTcp(kPeer, 1, x, 1), 0);
  EXPECT_NE(c.GetTunnelStatus(), kTunnelStatusLoggedIn);
  // Uninit also logs out at the service, which would otherwise notice the absence only by a
  // missing keepalive.
  ASSERT_TRUE(WaitFor([&] { return service_.Stats()["logouts"] == 1; }, 5s));

  ASSERT_TRUE(c.Login(kSelf, agent.window()));
  ASSERT_TRUE(agent.WaitMessage(kMsgTunnelLoggedIn, 2));
  // CreateSockets is not called again, yet sending must work after this login. The sockets may not
  // be ready the moment the message arrives, so the send is repeated until one is accepted.
  ASSERT_TRUE(WaitFor([&] { return c.SendUdp(kPeer, x, 1) == 1; }, 5s));
  // The total includes the echo received before Uninit, so 2 means that at least one new answer
  // came.
  EXPECT_TRUE(WaitFor([&] { return agent.ReceivedCount() >= 2; }, 5s));
}

// Stands outside the fixture because it needs neither a service nor the folder with the library.
TEST(SocketContainerWithoutLibrary, EveryRequestFailsAndTheTunnelLogSaysWhy) {
  testing_support::TempRoot empty(false);
  ASSERT_EQ(chdir(empty.path().c_str()), 0);
  // Logging starts before the Agent exists, so that the failed load is written too. The Windows
  // path ends up under AGENTDESK_DRIVE_ROOT, where the test reads it below.
  CZTLog::GetInstance().Start(L"C:\\tunnel-log", true);
  {
    Agent agent;
    const unsigned char x[] = {'x'};
    EXPECT_FALSE(agent.container().Login(kSelf, agent.window()));
    EXPECT_FALSE(agent.container().CreateSockets());
    EXPECT_EQ(agent.container().GetTunnelStatus(), 0);
    EXPECT_EQ(agent.container().SendUdp(kPeer, x, 1), 0);
    agent.container().Uninit();
  }
  // The lines go to the log file of the tunnel's tag, UTF-16LE.
  std::string text;
  const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/tunnel-log";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().string().find("_tunnel.log") == std::string::npos) continue;
    std::string bytes = testing_support::ReadFile(entry.path().string());
    // Keeps the low byte of each two-byte unit, which is enough for ASCII: 'l' is stored as 6C 00
    // and 6C is kept. A single odd byte at the end is skipped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
  }
  EXPECT_NE(text.find("load natlink.dll failed"), std::string::npos) << text;
  EXPECT_NE(text.find("natlink.dll is not loaded"), std::string::npos) << text;
}

}  // namespace
