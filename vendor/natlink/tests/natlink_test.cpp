// The tunnel library as a program uses it: natlink.so loaded by file name, its exports resolved
// by name, logged in to a real tunnelsvc on loopback, talking to a second client process.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "vendor/shared/tunnel_wire.h"
#include "vendor/natlink/NatlinkClient.h"
#include "vendor/natlink/natlink_api.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TunnelService;
using testing_support::WaitFor;

constexpr const char* kSelf = "f00000001";
constexpr const char* kPeer = "f00000002";
constexpr const char* kProxy = "f00000009";
const int kKinds[] = {NATLINK_SOCKET_TCP, NATLINK_SOCKET_UDP, NATLINK_SOCKET_TCP_BY_PROXY, NATLINK_SOCKET_UDP_BY_PROXY};

bool IsProxyKind(int kind) { return kind == NATLINK_SOCKET_TCP_BY_PROXY || kind == NATLINK_SOCKET_UDP_BY_PROXY; }

// Short timers, so that a lost service is noticed in two seconds rather than five.
void UseFastTimers() {
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "2000", 1);
  setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
}

struct Library {
  void* handle = nullptr;
  natlink_init_fn init = nullptr;
  natlink_uninit_fn uninit = nullptr;
  natlink_login_fn login = nullptr;
  natlink_logout_fn logout = nullptr;
  natlink_get_status_fn status = nullptr;
  natlink_create_socket_fn createSocket = nullptr;
  natlink_close_socket_fn closeSocket = nullptr;
  natlink_send_fn send = nullptr;

  bool Load() {
    handle = dlopen(testing_support::BinPath("natlink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      return fn != nullptr;
    };
    return get(init, "natlink_init") && get(uninit, "natlink_uninit") && get(login, "natlink_login") &&
           get(logout, "natlink_logout") && get(status, "natlink_get_status") &&
           get(createSocket, "natlink_create_socket") && get(closeSocket, "natlink_close_socket") &&
           get(send, "natlink_send");
  }
  ~Library() {
    if (handle && uninit) uninit();
    if (handle) dlclose(handle);
  }
};

struct Packet {
  int kind;
  std::string sender, proxy, data;
};

// The one tunnel of this process, with what it reported.
class Agent {
 public:
  bool Open(const std::string& service) {
    if (!lib_.Load()) return false;
    return lib_.init(service.c_str(), &Agent::OnEvent, this) == NATLINK_OK;
  }
  bool LogIn(const char* account) {
    return lib_.login(account) == NATLINK_OK && WaitEvent(NATLINK_EVENT_LOGGED_IN, 1, 10s);
  }
  bool CreateSockets() {
    for (int kind : kKinds) {
      int s = lib_.createSocket(kind, &Agent::OnReceive, this);
      if (s <= 0) return false;
      sockets_[kind] = s;
    }
    return true;
  }
  int Send(int kind, const std::string& peer, const std::string& data) {
    return lib_.send(sockets_[kind], peer.c_str(), IsProxyKind(kind) ? kProxy : nullptr, data.data(),
                     static_cast<unsigned>(data.size()));
  }
  int Count(int event) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (int e : events_) n += e == event;
    return n;
  }
  bool WaitEvent(int event, int count, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return Count(event) >= count; }, timeout);
  }
  std::vector<Packet> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
  }
  int SocketKind(int socket) {
    for (auto& [kind, s] : sockets_)
      if (s == socket) return kind;
    return 0;
  }
  Library& lib() { return lib_; }
  int socket(int kind) { return sockets_[kind]; }

 private:
  static void OnEvent(void* user, int event) {
    auto* self = static_cast<Agent*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->events_.push_back(event);
  }
  static void OnReceive(void* user, int socket, const char* sender, const char* proxy, const unsigned char* data,
                        unsigned int length) {
    auto* self = static_cast<Agent*>(user);
    Packet p{self->SocketKind(socket), sender, proxy, std::string(reinterpret_cast<const char*>(data), length)};
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->received_.push_back(p);
  }

  Library lib_;
  std::mutex mutex_;
  std::vector<int> events_;
  std::vector<Packet> received_;
  std::map<int, int> sockets_;
};

// A second client: logs in as args[0] and sends every packet back to its sender, the same way.
// Prints "echo ready" once its sockets exist, and "logged in" at every login.
struct Echo {
  static void OnEvent(void* user, int event) {
    auto* self = static_cast<Echo*>(user);
    if (event == NATLINK_EVENT_LOGGED_IN) {
      if (!self->ready) {
        for (int kind : kKinds) self->sockets[kind] = self->lib.createSocket(kind, &Echo::OnReceive, user);
        self->ready = true;
        std::printf("echo ready\n");
      }
      std::printf("logged in\n");
    } else {
      std::printf("event %d\n", event);
    }
    std::fflush(stdout);
  }
  static void OnReceive(void* user, int socket, const char* sender, const char* proxy, const unsigned char* data,
                        unsigned int length) {
    auto* self = static_cast<Echo*>(user);
    self->lib.send(socket, sender, *proxy ? proxy : nullptr, data, length);
  }
  Library lib;
  std::map<int, int> sockets;
  bool ready = false;
};

TEST_CHILD_MODE(natlink_echo) {
  if (args.empty()) return 2;
  static Echo echo;
  if (!echo.lib.Load() || echo.lib.init(nullptr, &Echo::OnEvent, &echo) != NATLINK_OK) return 3;
  if (echo.lib.login(args[0].c_str()) != NATLINK_OK) return 4;
  std::this_thread::sleep_for(120s);  // the test kills it long before
  return 0;
}

class NatlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFastTimers();
    ASSERT_TRUE(service_.Start());
    setenv(NATLINK_SERVICE_ENV, service_.address().c_str(), 1);
  }
  // Starts the echo client as `account` and waits until it can answer.
  void StartEcho(ChildProcess& child, const std::string& account, std::string* log) {
    static int started = 0;
    *log = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/echo-" + account + "-" + std::to_string(++started) + ".log";
    ASSERT_TRUE(child.startChild("natlink_echo", {account}, {}, *log));
    ASSERT_TRUE(WaitFor([&] { return testing_support::ReadFile(*log).find("echo ready") != std::string::npos; }, 10s))
        << testing_support::ReadFile(*log);
  }

  TunnelService service_;
  Agent agent_;
};

TEST_F(NatlinkTest, ExchangesStreamPacketsAndDatagramsDirectAndByProxy) {
  ChildProcess echo;
  std::string log;
  StartEcho(echo, kPeer, &log);
  ASSERT_TRUE(agent_.Open(""));
  ASSERT_TRUE(agent_.LogIn(kSelf));
  ASSERT_TRUE(agent_.CreateSockets());
  EXPECT_EQ(agent_.lib().status(), NATLINK_STATUS_LOGGED_IN);

  // Binary payloads of every size class, up to the largest, arrive whole.
  const std::string payloads[] = {std::string("\x01\x00", 2), "hello", std::string(1400, '\xab'),
                                  std::string(NATLINK_MAX_PAYLOAD, 'z')};
  for (int kind : kKinds)
    for (const std::string& p : payloads) ASSERT_EQ(agent_.Send(kind, kPeer, p), static_cast<int>(p.size()));
  ASSERT_TRUE(WaitFor([&] { return agent_.ReceivedCount() == 16; }, 5s)) << agent_.ReceivedCount();

  std::vector<Packet> got = agent_.Received();
  for (int kind : kKinds) {
    std::vector<std::string> data;
    for (const Packet& p : got) {
      if (p.kind != kind) continue;
      EXPECT_EQ(p.sender, kPeer);
      EXPECT_EQ(p.proxy, IsProxyKind(kind) ? kProxy : "");
      data.push_back(p.data);
    }
    EXPECT_EQ(data, std::vector<std::string>(std::begin(payloads), std::end(payloads))) << "kind " << kind;
  }
}

TEST_F(NatlinkTest, SecondLoginOfTheSameIdKicksOutTheFirst) {
  ASSERT_TRUE(agent_.Open(""));
  ASSERT_TRUE(agent_.LogIn(kSelf));
  ASSERT_TRUE(agent_.CreateSockets());

  ChildProcess second;
  std::string log;
  StartEcho(second, kSelf, &log);
  ASSERT_TRUE(agent_.WaitEvent(NATLINK_EVENT_KICKED_OUT, 1, 5s));
  EXPECT_EQ(agent_.lib().status(), NATLINK_STATUS_KICKED_OUT);
  EXPECT_EQ(agent_.Send(NATLINK_SOCKET_UDP, kPeer, "x"), NATLINK_E_NOT_LOGGED_IN);
  // A kicked-out tunnel does not log in again by itself, so the newer login stays.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(agent_.lib().status(), NATLINK_STATUS_KICKED_OUT);
  EXPECT_EQ(agent_.Count(NATLINK_EVENT_LOGGED_IN), 1);
  EXPECT_EQ(service_.Stats()["kicks"], 1u);
}

TEST_F(NatlinkTest, LostServiceGoesOfflineAndLogsInAgainWithTheSameSockets) {
  ChildProcess echo;
  std::string log;
  StartEcho(echo, kPeer, &log);
  ASSERT_TRUE(agent_.Open(""));
  ASSERT_TRUE(agent_.LogIn(kSelf));
  ASSERT_TRUE(agent_.CreateSockets());
  int port = service_.port();

  service_.Stop();
  ASSERT_TRUE(agent_.WaitEvent(NATLINK_EVENT_OFFLINE, 1, 5s));
  EXPECT_EQ(agent_.lib().status(), NATLINK_STATUS_OFFLINE);
  EXPECT_EQ(agent_.Send(NATLINK_SOCKET_UDP, kPeer, "x"), NATLINK_E_NOT_LOGGED_IN);
  ASSERT_TRUE(WaitFor([&] { return testing_support::ReadFile(log).find("event 4") != std::string::npos; }, 5s));

  ASSERT_TRUE(service_.Start({}, port));
  ASSERT_TRUE(agent_.WaitEvent(NATLINK_EVENT_LOGGED_IN, 2, 5s));
  ASSERT_TRUE(WaitFor([&] { return service_.Stats()["sessions"] == 2; }, 5s));
  for (int kind : kKinds) EXPECT_EQ(agent_.Send(kind, kPeer, "again"), 5);
  EXPECT_TRUE(WaitFor([&] { return agent_.ReceivedCount() == 4; }, 5s)) << agent_.ReceivedCount();
}

TEST_F(NatlinkTest, CutOfOneIdTakesItOfflineUntilUncut) {
  ASSERT_TRUE(agent_.Open(""));
  ASSERT_TRUE(agent_.LogIn(kSelf));
  ASSERT_EQ(service_.Control(std::string("cut ") + kSelf), "ok");
  ASSERT_TRUE(agent_.WaitEvent(NATLINK_EVENT_OFFLINE, 1, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(agent_.lib().status(), NATLINK_STATUS_OFFLINE);  // logins are cut too
  ASSERT_EQ(service_.Control(std::string("uncut ") + kSelf), "ok");
  EXPECT_TRUE(agent_.WaitEvent(NATLINK_EVENT_LOGGED_IN, 2, 5s));
}

TEST_F(NatlinkTest, FaultCountsAtBothEndsMatchTheService) {
  ASSERT_EQ(service_.Control("loss 0.2"), "ok");
  ASSERT_EQ(service_.Control("dup 0.1"), "ok");
  ASSERT_EQ(service_.Control("reorder 0.1 5"), "ok");
  ChildProcess echo;
  std::string log;
  StartEcho(echo, kPeer, &log);
  ASSERT_TRUE(agent_.Open(""));
  ASSERT_TRUE(agent_.LogIn(kSelf));
  ASSERT_TRUE(agent_.CreateSockets());

  constexpr int kPackets = 400;
  for (int i = 0; i < kPackets; ++i) {
    ASSERT_EQ(agent_.Send(i % 2 ? NATLINK_SOCKET_UDP : NATLINK_SOCKET_TCP, kPeer, "packet " + std::to_string(i)),
              static_cast<int>(std::string("packet " + std::to_string(i)).size()));
    if (i % 50 == 49) std::this_thread::sleep_for(5ms);  // keeps the bursts small for the kernel
  }
  // Settled when the echo has sent back all it got and every echo reached us.
  std::map<std::string, uint64_t> s;
  auto settled = [&] {
    s = service_.Stats();
    return s["queued"] == 0 && s[std::string(kPeer) + ".sent"] == s[std::string(kPeer) + ".delivered"] &&
           s[std::string(kSelf) + ".delivered"] == agent_.ReceivedCount();
  };
  ASSERT_TRUE(WaitFor(settled, 10s));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(settled());

  const std::string self = kSelf, peer = kPeer;
  EXPECT_EQ(s[self + ".sent"], static_cast<uint64_t>(kPackets));
  EXPECT_EQ(s[peer + ".delivered"], kPackets - s[peer + ".lost"] + s[peer + ".duplicated"]);
  EXPECT_EQ(agent_.ReceivedCount(), s[peer + ".sent"] - s[self + ".lost"] + s[self + ".duplicated"]);
  EXPECT_EQ(s["lost"], s[peer + ".lost"] + s[self + ".lost"]);
  EXPECT_EQ(s["duplicated"], s[peer + ".duplicated"] + s[self + ".duplicated"]);
  EXPECT_GT(s["lost"], 0u);
  EXPECT_GT(s["duplicated"], 0u);
  EXPECT_GT(s["reordered"], 0u);
  EXPECT_EQ(s["kernel_drops"], 0u);
}

// Sends raw bytes to a UDP port on loopback.
void SendRaw(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(fd);
}

TEST_F(NatlinkTest, BadInputIsRefusedOrDroppedAndTheServiceKeepsServing) {
  ChildProcess echo;
  std::string log;
  StartEcho(echo, kPeer, &log);
  ASSERT_TRUE(agent_.Open(""));
  EXPECT_EQ(agent_.lib().createSocket(NATLINK_SOCKET_UDP, nullptr, nullptr), NATLINK_E_ARGUMENT);
  EXPECT_EQ(agent_.lib().login("f0000001"), NATLINK_E_ARGUMENT);
  ASSERT_TRUE(agent_.LogIn(kSelf));
  ASSERT_TRUE(agent_.CreateSockets());
  EXPECT_EQ(agent_.lib().createSocket(NATLINK_SOCKET_UDP, nullptr, nullptr), NATLINK_E_ARGUMENT);

  // Refused by the library before anything is sent.
  struct Case {
    const char* name;
    int socket;
    const char* peer;
    const char* proxy;
    unsigned length;
    int result;
  };
  const std::string big(NATLINK_MAX_PAYLOAD + 1, 'x');
  const Case cases[] = {
      {"too large", agent_.socket(NATLINK_SOCKET_UDP), kPeer, nullptr, NATLINK_MAX_PAYLOAD + 1, NATLINK_E_TOO_LARGE},
      {"short peer id", agent_.socket(NATLINK_SOCKET_UDP), "f0001", nullptr, 1, NATLINK_E_ARGUMENT},
      {"no peer", agent_.socket(NATLINK_SOCKET_UDP), nullptr, nullptr, 1, NATLINK_E_ARGUMENT},
      {"proxy on a direct socket", agent_.socket(NATLINK_SOCKET_TCP), kPeer, kProxy, 1, NATLINK_E_ARGUMENT},
      {"no proxy on a proxy socket", agent_.socket(NATLINK_SOCKET_TCP_BY_PROXY), kPeer, "", 1, NATLINK_E_ARGUMENT},
      {"unknown socket", 999, kPeer, nullptr, 1, NATLINK_E_NO_SOCKET},
  };
  for (const Case& c : cases)
    EXPECT_EQ(agent_.lib().send(c.socket, c.peer, c.proxy, big.data(), c.length), c.result) << c.name;

  // Dropped by the service: garbage, a datagram over its limit, a peer nobody logged in as.
  SendRaw(service_.port(), "garbage");
  SendRaw(service_.port(), std::string(tunnel_wire::kMaxDatagramBytes + 100, 'N'));
  SendRaw(service_.port(), tunnel_wire::EncodeSend(42, tunnel_wire::Kind::Udp, kPeer, "", "x", 1));
  EXPECT_EQ(agent_.Send(NATLINK_SOCKET_UDP, "f00000404", "nobody"), 6);
  ASSERT_TRUE(WaitFor([&] { return service_.Stats()["no_route"] == 1; }, 5s));
  auto s = service_.Stats();
  EXPECT_EQ(s["bad"], 1u);
  EXPECT_EQ(s["oversize"], 1u);
  EXPECT_EQ(s["unauthorised"], 1u);

  EXPECT_EQ(agent_.Send(NATLINK_SOCKET_UDP, kPeer, "still here"), 10);
  ASSERT_TRUE(WaitFor([&] { return agent_.ReceivedCount() == 1; }, 5s));
  EXPECT_EQ(agent_.Received()[0].data, "still here");
  EXPECT_NE(service_.Stop().find("bad=1 oversize=1"), std::string::npos);
}

TEST(NatlinkSettings, ServiceAddressIsNumericIpAndPortOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:7650", true}, {"[::1]:9", true},        {"127.0.0.1", false},     {"127.0.0.1:0", false},
      {"127.0.0.1:65536", false}, {"127.0.0.1:7x", false}, {"[::1]9", false},        {"[::1", false},
      {"localhost:7650", false},  // names are never resolved
      {":7650", false},           {"", false},
  };
  for (const auto& [text, ok] : cases) {
    sockaddr_storage addr;
    socklen_t length = 0;
    EXPECT_EQ(natlink::ParseServiceAddress(text, &addr, &length), ok) << text;
  }
}

// A service that answers with garbage before it answers properly: the library drops the garbage.
TEST(NatlinkReceive, GarbageFromTheServiceIsDroppedAndTheLoginStillSucceeds) {
  UseFastTimers();
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  Agent agent;
  ASSERT_TRUE(agent.Open("127.0.0.1:" + std::to_string(ntohs(addr.sin_port))));
  ASSERT_EQ(agent.lib().login(kSelf), NATLINK_OK);

  char buffer[2048];
  sockaddr_in from{};
  socklen_t fromLen = sizeof(from);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
  tunnel_wire::Packet login;
  ASSERT_EQ(tunnel_wire::Parse(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(n), login),
            tunnel_wire::ParseError::None);
  ASSERT_EQ(login.type, tunnel_wire::Type::Login);

  auto reply = [&](const std::string& bytes) {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  };
  const std::string garbage[] = {
      "", "x", std::string(tunnel_wire::kMaxDatagramBytes + 1, 'N'),
      tunnel_wire::EncodeLoginOk(login.nonce + 1, 5),                            // someone else's login
      tunnel_wire::EncodeTokenPacket(tunnel_wire::Type::Kicked, 0),              // not our session
      tunnel_wire::EncodeDeliver(tunnel_wire::Kind::Udp, kPeer, "", "early", 5),  // before the login
      tunnel_wire::EncodeLoginOk(login.nonce, 77).substr(0, 12),
  };
  for (const std::string& g : garbage) reply(g);
  reply(tunnel_wire::EncodeLoginOk(login.nonce, 77));
  ASSERT_TRUE(agent.WaitEvent(NATLINK_EVENT_LOGGED_IN, 1, 5s));
  EXPECT_EQ(agent.Count(NATLINK_EVENT_KICKED_OUT), 0);
  ASSERT_TRUE(agent.CreateSockets());
  EXPECT_EQ(agent.ReceivedCount(), 0u);

  // A packet for a socket after login arrives whole; a kick-out with our token is honoured.
  reply(tunnel_wire::EncodeDeliver(tunnel_wire::Kind::Tcp, kPeer, "", "\x05\x00seg", 5));
  ASSERT_TRUE(WaitFor([&] { return agent.ReceivedCount() == 1; }, 5s));
  EXPECT_EQ(agent.Received()[0].data, std::string("\x05\x00seg", 5));
  reply(tunnel_wire::EncodeTokenPacket(tunnel_wire::Type::Kicked, 77));
  EXPECT_TRUE(agent.WaitEvent(NATLINK_EVENT_KICKED_OUT, 1, 5s));
  close(fd);
}

// A refused route of this session reaches the route callback with the route as the service
// named it; one of another session, or before the login, does not.
TEST(NatlinkReceive, ARefusedRouteOfItsOwnSessionIsReported) {
  natlink::NatlinkClient client;
  natlink::Settings settings;
  settings.offlineMs = 60000;
  client.PrepareForTest(settings, [](void*, int) {}, nullptr);
  client.SetTransmitForTest([](void*, const std::string&) {}, nullptr);
  std::vector<std::string> refused;
  client.SetRouteCallback(
      [](void* user, int kind, const char* peer, const char* proxy) {
        static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(kind) + " " + peer + " " + proxy);
      },
      &refused);
  auto feed = [&](const std::string& bytes) {
    client.HandleDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1);
  };
  ASSERT_EQ(client.Login(kSelf), NATLINK_OK);
  client.OnTimer(0);
  feed(tunnel_wire::EncodeNoRoute(7, tunnel_wire::Kind::Tcp, kPeer, ""));
  feed(tunnel_wire::EncodeLoginOk(client.CurrentNonce(), 7));
  feed(tunnel_wire::EncodeNoRoute(8, tunnel_wire::Kind::Tcp, kPeer, ""));
  feed(tunnel_wire::EncodeNoRoute(7, tunnel_wire::Kind::Tcp, kPeer, ""));
  feed(tunnel_wire::EncodeNoRoute(7, tunnel_wire::Kind::TcpByProxy, kPeer, "f00000009"));
  EXPECT_EQ(refused, (std::vector<std::string>{std::string("1 ") + kPeer + " ",
                                               std::string("3 ") + kPeer + " f00000009"}));
}

// The keep-alive after traffic stops, on the client's injected clock: a client logged in with
// token 7, fed deliveries and pongs, whose pings are recorded by the millisecond.
class ProbeClock {
 public:
  static constexpr uint32_t kKeepAliveMs = 200;

  ProbeClock() {
    natlink::Settings settings;
    settings.keepAliveMs = kKeepAliveMs;
    settings.offlineMs = 60000;
    settings.loginRetryMs = 100;
    m_client.PrepareForTest(settings, [](void*, int) {}, nullptr);
    m_client.SetTransmitForTest(&ProbeClock::OnTransmit, this);
    m_client.Login(kSelf);
    m_client.OnTimer(m_now);
    Feed(tunnel_wire::EncodeLoginOk(m_client.CurrentNonce(), 7));
    m_client.CreateSocket(NATLINK_SOCKET_TCP, [](void*, int, const char*, const char*, const unsigned char*, unsigned) {},
                          nullptr);
  }
  // `count` packets `gapMs` apart; the clock runs on between them.
  void Deliver(int count, uint64_t gapMs) {
    for (int i = 0; i < count; ++i) {
      Run(gapMs);
      Feed(tunnel_wire::EncodeDeliver(tunnel_wire::Kind::Tcp, kPeer, "", "seg", 3));
    }
  }
  // The clock runs for `ms`, the client's timers every millisecond; a service that is up answers
  // each ping after its round trip.
  void Run(uint64_t ms) {
    for (uint64_t end = m_now + ms; m_now < end;) {
      ++m_now;
      if (m_pongDue && m_now >= m_pongDue) {
        m_pongDue = 0;
        Feed(tunnel_wire::EncodeTokenPacket(tunnel_wire::Type::Pong, 7));
      }
      m_pinged = false;
      m_client.OnTimer(m_now);
      if (!m_pinged) continue;
      m_pings.push_back(m_now);
      if (!m_serviceUp) continue;
      if (m_roundTripMs == 0) Feed(tunnel_wire::EncodeTokenPacket(tunnel_wire::Type::Pong, 7));
      else m_pongDue = m_now + m_roundTripMs;
    }
  }
  void SetService(bool up, uint64_t roundTripMs = 0) {
    m_serviceUp = up;
    m_roundTripMs = roundTripMs;
  }
  uint64_t now() const { return m_now; }
  // The gaps between the pings after `since`, the first from `since`.
  std::vector<uint64_t> GapsSince(uint64_t since) const {
    std::vector<uint64_t> gaps;
    for (uint64_t t : m_pings) {
      if (t <= since) continue;
      gaps.push_back(t - since);
      since = t;
    }
    return gaps;
  }

 private:
  static void OnTransmit(void* user, const std::string& bytes) {
    tunnel_wire::Packet p;
    if (tunnel_wire::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p) == tunnel_wire::ParseError::None &&
        p.type == tunnel_wire::Type::Ping)
      static_cast<ProbeClock*>(user)->m_pinged = true;
  }
  void Feed(const std::string& d) { m_client.HandleDatagram(reinterpret_cast<const uint8_t*>(d.data()), d.size(), m_now); }

  natlink::NatlinkClient m_client;
  uint64_t m_now = 1000;
  bool m_pinged = false;
  bool m_serviceUp = true;
  uint64_t m_roundTripMs = 0;
  uint64_t m_pongDue = 0;
  std::vector<uint64_t> m_pings;
};

// Traffic that stops with the service gone is probed for at the short interval over a restart's
// length, then backs off, doubling, to the keep-alive; sparse packets, an idle tunnel, or a
// service that answers the first probe keep the keep-alive's pace.
TEST(NatlinkProbe, SilenceAfterTrafficIsProbedSoonAndBacksOff) {
  constexpr uint64_t kProbe = natlink::ProbeRule::kMinIntervalMs;
  constexpr uint64_t kWindow = natlink::ProbeRule::kSteadyWindowMs;
  constexpr uint64_t kKeepAlive = ProbeClock::kKeepAliveMs;
  // Probes up to the window and two beyond it (the silence beyond the window is not yet a probe
  // interval), then intervals of that silence: doubling up to the keep-alive's.
  auto backOff = [&](uint64_t probe) {
    std::vector<uint64_t> gaps(kWindow / probe + 2, probe);
    for (uint64_t gap = 2 * probe; gap < kKeepAlive; gap *= 2) gaps.push_back(gap);
    gaps.resize(gaps.size() + 6, kKeepAlive);
    return gaps;
  };
  const std::vector<uint64_t> keepAliveOnly(12, kKeepAlive);

  struct Case {
    const char* name;
    uint64_t serviceRoundTripMs;
    int deliveries;
    uint64_t deliveryGapMs;
    std::vector<uint64_t> gaps;  // of the pings after the last delivery
  };
  const Case cases[] = {
      {"a busy stream", 0, 50, 1, backOff(kProbe)},
      {"packets half a probe interval apart", 0, 10, kProbe / 2, backOff(kProbe)},
      {"a busy stream, the service 5 ms away", 5, 50, 1, backOff(4 * 5)},
      {"sparser packets", 0, 10, kProbe / 2 + 1, keepAliveOnly},
      {"one packet", 0, 1, 1, keepAliveOnly},
      {"idle", 0, 0, 1, keepAliveOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeClock clock;
    clock.SetService(true, c.serviceRoundTripMs);
    clock.Run(kKeepAlive + 50);  // one keep-alive answered, then the service is gone
    clock.SetService(false);
    clock.Deliver(c.deliveries, c.deliveryGapMs);
    const uint64_t silentSince = clock.now();
    clock.Run(kWindow + 14 * kKeepAlive);
    std::vector<uint64_t> gaps = clock.GapsSince(silentSince);
    // Without probes, the first ping falls where the keep-alive's phase puts it.
    if (c.gaps == keepAliveOnly && !gaps.empty()) gaps.erase(gaps.begin());
    ASSERT_GE(gaps.size(), c.gaps.size());
    gaps.resize(c.gaps.size());
    EXPECT_EQ(gaps, c.gaps);
  }

  // The service answers the first probe: the silence is the peer's, the keep-alive goes on as before.
  ProbeClock clock;
  clock.Deliver(50, 1);
  const uint64_t silentSince = clock.now();
  clock.Run(3 * kKeepAlive);
  EXPECT_EQ(clock.GapsSince(silentSince), (std::vector<uint64_t>{kProbe, kKeepAlive, kKeepAlive}));
}
}  // namespace
