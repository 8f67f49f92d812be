/*
 * Keeps a logged-in session with a tunnel service over one connected UDP socket and passes
 * payloads between peers and the program's callbacks. API calls change state under mutex_ and wake
 * a worker thread, which alternates between reading datagrams (HandleDatagram) and running due
 * work (OnTimer), then sleeps in poll for MsUntilTimer. Both collect events under the lock and
 * carry them out after releasing it. Init must come first, then Login, and CreateSocket works once
 * a login has succeeded. A lost service leads to a new login for the same account, while the open
 * sockets stay.
 */
#include "vendor/natlink/NatlinkClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "vendor/shared/tunnel_wire.h"

namespace natlink {

using tunnel_wire::Packet;
using tunnel_wire::ParseError;
using tunnel_wire::Type;

namespace {
// The public limits must equal the wire format's: Send checks a payload against
// NATLINK_MAX_PAYLOAD and then hands it to the encoder without another check of its own.
static_assert(NATLINK_MAX_PAYLOAD == tunnel_wire::kMaxPayloadBytes);
static_assert(NATLINK_ID_LENGTH == tunnel_wire::kIdLength);

constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// Log the first bad datagrams, then only every thousandth, so that garbage cannot flood stderr.
constexpr uint64_t kDroppedLogsInFull = 20;

// Monotonic time, so that setting the system clock cannot trigger or delay a timeout. 12 s and
// 345678901 ns give 12345.
uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Accepts whole numbers from 1 to 3600000. An unset or empty variable gives the fallback silently;
// "500ms" or "0" gives it with a message.
uint32_t EnvMs(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  unsigned long n = std::strtoul(v, &end, 10);
  if (*end != '\0' || n == 0 || n > 3600000) {
    std::fprintf(stderr, "natlink: ignoring %s=%s (not a time in ms)\n", name, v);
    return fallback;
  }
  return static_cast<uint32_t>(n);
}

// Zero is drawn again, so a nonce is never 0.
uint64_t RandomNonce() {
  static std::mt19937_64 random{std::random_device{}()};
  uint64_t n = 0;
  while (n == 0) n = random();
  return n;
}

// A range test, which relies on the kind constants being consecutive. Their values must also match
// tunnel_wire::Kind, because Send casts between the two and HandleDatagram compares them as
// integers.
bool ValidKind(int kind) { return kind >= NATLINK_SOCKET_TCP && kind <= NATLINK_SOCKET_UDP_BY_PROXY; }
}  // namespace

// Takes a numeric IPv4 or IPv6 address with a port; host names are not looked up. The outputs are
// meaningful only after a true return, since out is already cleared when the host turns out to be
// bad.
bool ParseServiceAddress(const char* text, sockaddr_storage* out, socklen_t* length) {
  if (!text) return false;
  std::string s(text);
  std::string host, port;
  if (!s.empty() && s[0] == '[') {
    auto close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
  } else {
    // Without brackets the last colon separates the port, so an IPv6 address needs brackets to
    // keep its last group from being read as one.
    auto colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  char* end = nullptr;
  // Port 0, trailing text and anything above 65535 are refused. A negative number wraps to a huge
  // value here and fails the same range check.
  unsigned long p = std::strtoul(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || p == 0 || p > 65535) return false;
  *out = sockaddr_storage{};
  auto* a4 = reinterpret_cast<sockaddr_in*>(out);
  if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<uint16_t>(p));
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* a6 = reinterpret_cast<sockaddr_in6*>(out);
  if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<uint16_t>(p));
    *length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

NatlinkClient::~NatlinkClient() { Uninit(); }

// Address, sockets and buffers are set up in locals first. A failing step closes what it opened
// and returns before any member changes, so Init can be called again.
int NatlinkClient::Init(const char* service, natlink_event_callback onEvent, void* user) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialised_) return NATLINK_E_STATE;
  // The argument wins over the environment variable, which wins over the built-in default; an
  // empty string counts as not given at each step.
  const char* address = service && *service ? service : std::getenv(NATLINK_SERVICE_ENV);
  if (!address || !*address) address = NATLINK_DEFAULT_SERVICE;
  Settings s;
  if (!ParseServiceAddress(address, &s.service, &s.serviceLength)) {
    std::fprintf(stderr, "natlink: bad service address \"%s\" (want IP:port)\n", address);
    return NATLINK_E_ARGUMENT;
  }
  s.keepAliveMs = EnvMs("NATLINK_KEEPALIVE_MS", s.keepAliveMs);
  s.offlineMs = EnvMs("NATLINK_OFFLINE_MS", s.offlineMs);
  s.loginRetryMs = EnvMs("NATLINK_LOGIN_RETRY_MS", s.loginRetryMs);

  int fd = socket(s.service.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return NATLINK_E_SYSTEM;
  // Connected: the kernel then passes up datagrams from the service's address only.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&s.service), s.serviceLength) != 0) {
    std::fprintf(stderr, "natlink: cannot reach %s: %s\n", address, std::strerror(errno));
    close(fd);
    return NATLINK_E_SYSTEM;
  }
  int size = kSocketBufferBytes;
  // The FORCE options may exceed the system's limit but need a privilege. Without it the plain
  // option asks for the same size and the kernel caps it; a smaller buffer does not make Init
  // fail.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof(size)) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  // Lets other threads interrupt the worker's poll, see Wake.
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(fd);
    return NATLINK_E_SYSTEM;
  }
  settings_ = s;
  onEvent_ = onEvent;
  eventUser_ = user;
  status_ = NATLINK_STATUS_IDLE;
  everLoggedIn_ = false;
  repeatLoggedInEvent_ = false;
  account_.clear();
  token_ = 0;
  sockets_.clear();
  fd_ = fd;
  wakeFd_ = wake;
  stop_ = false;
  initialised_ = true;
  // The thread starts while mutex_ is still held. Its first timer pass has to wait for the lock,
  // so threadId_ is set before any callback can run and call Uninit.
  thread_ = std::thread([this] { ThreadMain(); });
  threadId_ = thread_.get_id();
  return NATLINK_OK;
}

// Marks the client initialised without opening a socket or starting a thread. The caller then
// plays the worker by calling HandleDatagram and OnTimer with times of its own choosing.
void NatlinkClient::PrepareForTest(const Settings& settings, natlink_event_callback onEvent, void* user) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
  onEvent_ = onEvent;
  eventUser_ = user;
  initialised_ = true;
}

// A login answer must carry this value to be accepted by HandleDatagram.
uint64_t NatlinkClient::CurrentNonce() {
  std::lock_guard<std::mutex> lock(mutex_);
  return nonce_;
}

// The hook sees what goes through Transmit, which is logins and pings. Logouts and payloads are
// sent directly and do not reach it.
void NatlinkClient::SetTransmitForTest(void (*transmit)(void*, const std::string&), void* user) {
  std::lock_guard<std::mutex> lock(mutex_);
  testTransmit_ = transmit;
  testTransmitUser_ = user;
}

// Does nothing on a client that is not initialised, so the destructor may follow an explicit call.
void NatlinkClient::Uninit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialised_) return;
    // The worker cannot join itself, so a call from one of its callbacks has to be turned away.
    if (thread_.joinable() && std::this_thread::get_id() == threadId_) {
      std::fprintf(stderr, "natlink: natlink_uninit called from a callback is ignored\n");
      return;
    }
    if (token_ && fd_ >= 0) {
      std::string bye = tunnel_wire::EncodeTokenPacket(Type::Logout, token_);
      send(fd_, bye.data(), bye.size(), MSG_DONTWAIT);
    }
  }
  // The lock is released by now because the worker takes it on every pass, and joining with it
  // held would deadlock. stop_ is set before Wake so that the woken loop sees it.
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  // Descriptors are closed only after the join, when the worker can no longer use them.
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) close(fd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  fd_ = wakeFd_ = -1;
  initialised_ = false;
  status_ = NATLINK_STATUS_IDLE;
  token_ = 0;
  account_.clear();
  sockets_.clear();
  onEvent_ = nullptr;
  eventUser_ = nullptr;
}

// Returns as soon as the request is recorded. The worker sends the login, and its outcome arrives
// as an event.
int NatlinkClient::Login(const char* account) {
  if (!account || !tunnel_wire::IsValidId(account)) return NATLINK_E_ARGUMENT;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialised_) return NATLINK_E_NOT_INITIALIZED;
    if (status_ == NATLINK_STATUS_LOGGED_IN && account_ == account) {
      // Already logged in to this account: nothing is sent, and OnTimer repeats the logged-in
      // event so that the caller still gets its answer through the callback.
      repeatLoggedInEvent_ = true;
    } else {
      // Changing accounts ends the old session first. MSG_DONTWAIT keeps the send from blocking
      // while mutex_ is held.
      if (status_ == NATLINK_STATUS_LOGGED_IN && token_ && fd_ >= 0) {
        std::string bye = tunnel_wire::EncodeTokenPacket(Type::Logout, token_);
        send(fd_, bye.data(), bye.size(), MSG_DONTWAIT);
      }
      account_ = account;
      StartLogin();
    }
  }
  Wake();
  return NATLINK_OK;
}

// The caller holds mutex_. The new nonce makes late answers to an earlier login fail the check in
// HandleDatagram, and loginDue_ lets the first datagram go out without waiting for the retry
// interval.
void NatlinkClient::StartLogin() {
  status_ = NATLINK_STATUS_LOGGING_IN;
  nonce_ = RandomNonce();
  token_ = 0;
  loginDue_ = true;
}

int NatlinkClient::Logout() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialised_) return NATLINK_E_NOT_INITIALIZED;
  if (token_ && fd_ >= 0) {
    std::string bye = tunnel_wire::EncodeTokenPacket(Type::Logout, token_);
    send(fd_, bye.data(), bye.size(), MSG_DONTWAIT);
  }
  // Clearing the account stops login retries, and a LoginOk still under way is ignored because the
  // status is no longer logging in or offline. Open sockets stay in the table.
  token_ = 0;
  account_.clear();
  loginDue_ = false;
  repeatLoggedInEvent_ = false;
  // A kick-out stays visible until the next login.
  if (status_ != NATLINK_STATUS_KICKED_OUT) status_ = NATLINK_STATUS_IDLE;
  return NATLINK_OK;
}

int NatlinkClient::Status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

int NatlinkClient::CreateSocket(int kind, natlink_receive_callback onReceive, void* user) {
  if (!ValidKind(kind) || !onReceive) return NATLINK_E_ARGUMENT;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialised_) return NATLINK_E_NOT_INITIALIZED;
  // One successful login since Init is enough; sockets can also be created while the client is
  // offline or logged out.
  if (!everLoggedIn_) return NATLINK_E_NOT_LOGGED_IN;
  // One socket per kind, because an incoming packet is matched to its socket by kind alone.
  for (const auto& [handle, s] : sockets_)
    if (s.kind == kind) return NATLINK_E_STATE;
  int handle = nextSocket_++;
  if (nextSocket_ <= 0) nextSocket_ = 1;
  sockets_[handle] = Socket{kind, onReceive, user};
  return handle;
}

int NatlinkClient::CloseSocket(int socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialised_) return NATLINK_E_NOT_INITIALIZED;
  return sockets_.erase(socket) ? NATLINK_OK : NATLINK_E_NO_SOCKET;
}

// On success returns the payload length, not the size of the datagram, and says nothing about
// arrival. Nothing is queued: while the client is offline the call fails with
// NATLINK_E_NOT_LOGGED_IN.
int NatlinkClient::Send(int socket, const char* peer, const char* proxy, const void* data, unsigned int length) {
  if (!peer || !tunnel_wire::IsValidId(peer)) return NATLINK_E_ARGUMENT;
  if (!data && length) return NATLINK_E_ARGUMENT;
  if (length > NATLINK_MAX_PAYLOAD) return NATLINK_E_TOO_LARGE;
  std::string proxyId = proxy ? proxy : "";
  std::string bytes;
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialised_) return NATLINK_E_NOT_INITIALIZED;
    auto it = sockets_.find(socket);
    if (it == sockets_.end()) return NATLINK_E_NO_SOCKET;
    auto kind = static_cast<tunnel_wire::Kind>(it->second.kind);
    // Proxy kinds need a valid proxy id; for the others the proxy must be null or empty.
    if (tunnel_wire::IsProxyKind(kind) ? !tunnel_wire::IsValidId(proxyId) : !proxyId.empty()) return NATLINK_E_ARGUMENT;
    if (status_ != NATLINK_STATUS_LOGGED_IN) return NATLINK_E_NOT_LOGGED_IN;
    // Encoded under the lock so that token and socket kind belong to the same state. The send
    // itself may block and so happens after the lock is released.
    bytes = tunnel_wire::EncodeSend(token_, kind, peer, proxyId, data, length);
    fd = fd_;
  }
  if (fd < 0) return static_cast<int>(length);  // a client prepared for tests has no socket
  if (send(fd, bytes.data(), bytes.size(), 0) < 0 && errno != ECONNREFUSED) {
    // A refused datagram is one lost on the way: the service is gone, which the keep-alive notices.
    return NATLINK_E_SYSTEM;
  }
  return static_cast<int>(length);
}

int NatlinkClient::SetRouteCallback(natlink_route_callback onRefused, void* user) {
  std::lock_guard<std::mutex> lock(mutex_);
  onRefused_ = onRefused;
  refusedUser_ = user;
  return NATLINK_OK;
}

// Updates state under mutex_ and only notes which callbacks are due. They run after the lock is
// released, because a callback may call back into the client and mutex_ is not recursive.
void NatlinkClient::HandleDatagram(const uint8_t* data, size_t length, uint64_t nowMs) {
  if (length > tunnel_wire::kMaxDatagramBytes) {
    LogDropped("a datagram of " + std::to_string(length) + " bytes, above the limit");
    return;
  }
  Packet p;
  ParseError e = tunnel_wire::Parse(data, length, p);
  if (e != ParseError::None) {
    LogDropped(std::string("a bad datagram from the service: ") + tunnel_wire::Describe(e));
    return;
  }
  Actions actions;
  natlink_receive_callback onReceive = nullptr;
  void* receiveUser = nullptr;
  int receiveSocket = 0;
  bool unclaimed = false;
  natlink_route_callback onRefused = nullptr;
  void* refusedUser = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (p.type) {
      case Type::LoginOk:
        // Only an answer to the current nonce counts, and only while one is awaited. A duplicate
        // LoginOk therefore raises no second event.
        if (p.nonce != nonce_ || (status_ != NATLINK_STATUS_LOGGING_IN && status_ != NATLINK_STATUS_OFFLINE)) break;
        status_ = NATLINK_STATUS_LOGGED_IN;
        token_ = p.token;
        everLoggedIn_ = true;
        loginDue_ = false;
        // Both clocks start at the login, so the first keep-alive ping is due one full interval
        // later and the offline timeout does not count time from before the session.
        lastHeardMs_ = lastPingSentMs_ = nowMs;
        pingAnswered_ = true;
        silenceAfterTraffic_ = false;
        actions.events.push_back(NATLINK_EVENT_LOGGED_IN);
        break;
      case Type::LoginRefused:
        if (p.nonce != nonce_ || (status_ != NATLINK_STATUS_LOGGING_IN && status_ != NATLINK_STATUS_OFFLINE)) break;
        status_ = NATLINK_STATUS_IDLE;
        loginDue_ = false;
        // Without an account OnTimer sends no more logins; the program has to call Login again.
        account_.clear();
        actions.events.push_back(NATLINK_EVENT_LOGIN_REFUSED);
        break;
      case Type::Pong:
        // A token from an earlier session does not match, so its late packets cannot affect this
        // one.
        if (!token_ || p.token != token_) break;
        lastHeardMs_ = nowMs;
        if (!pingAnswered_) {
          pingAnswered_ = true;
          const double sample = static_cast<double>(nowMs - lastPingSentMs_);
          // Smoothed with a weight of one eighth for the new sample: 40 ms with a sample of 80 ms
          // gives (280 + 80) / 8 = 45 ms. The first sample is taken as it is, and only the first
          // Pong after a ping is measured.
          serviceRttMs_ = haveServiceRtt_ ? (7 * serviceRttMs_ + sample) / 8 : sample;
          haveServiceRtt_ = true;
        }
        // The service answers: a silence that follows is the peers' own, not a lost service.
        silenceAfterTraffic_ = false;
        break;
      case Type::Kicked:
        if (!token_ || p.token != token_) break;
        // Unlike going offline, this starts no new login, since OnTimer retries only in the
        // logging-in and offline states. Otherwise two clients on one account could keep
        // displacing each other.
        status_ = NATLINK_STATUS_KICKED_OUT;
        token_ = 0;
        loginDue_ = false;
        actions.events.push_back(NATLINK_EVENT_KICKED_OUT);
        break;
      case Type::NotLoggedIn:
        // The service lost our session (restarted, or timed us out during a cut).
        if (!token_ || p.token != token_ || status_ != NATLINK_STATUS_LOGGED_IN) break;
        GoOffline(actions);
        break;
      case Type::NoRoute:
        if (!token_ || p.token != token_ || status_ != NATLINK_STATUS_LOGGED_IN) break;
        lastHeardMs_ = nowMs;
        onRefused = onRefused_;
        refusedUser = refusedUser_;
        break;
      case Type::Deliver: {
        if (status_ != NATLINK_STATUS_LOGGED_IN) break;
        lastHeardMs_ = nowMs;
        // Packets half a probe interval apart or closer are traffic whose end is worth asking
        // about: a silence of a probe interval is then twice their gap at least. Sparser ones (a
        // peer's keep-alive, a chat line, a steady trickle) leave the keep-alive as it is.
        silenceAfterTraffic_ = lastDeliveryMs_ != 0 && 2 * (nowMs - lastDeliveryMs_) <= ProbeIntervalMs();
        // Stored after the gap was measured against the previous delivery. With a probe interval
        // of 400 ms, a gap of 200 ms sets the flag above and one of 201 ms clears it.
        lastDeliveryMs_ = nowMs;
        for (const auto& [handle, s] : sockets_) {
          if (s.kind == static_cast<int>(p.kind)) {
            onReceive = s.onReceive;
            receiveUser = s.user;
            receiveSocket = handle;
          }
        }
        if (!onReceive) unclaimed = true;
        break;
      }
      default:
        break;  // client-side packets coming back: nothing to do
    }
  }
  // State changes are announced before the packet's own callbacks run.
  RunActions(actions);
  if (unclaimed) LogDropped("a packet from " + p.peer + " for a socket kind that is not open");
  if (onRefused) onRefused(refusedUser, static_cast<int>(p.kind), p.peer.c_str(), p.proxy.c_str());
  if (onReceive) {
    onReceive(receiveUser, receiveSocket, p.peer.c_str(), p.proxy.c_str(), p.payload,
              static_cast<unsigned int>(p.payloadLength));
  }
}

// The caller holds mutex_, so the event is queued rather than raised. account_ is kept, which lets
// the worker log in again by itself.
void NatlinkClient::GoOffline(Actions& actions) {
  status_ = NATLINK_STATUS_OFFLINE;
  token_ = 0;
  nonce_ = RandomNonce();
  loginDue_ = true;
  actions.events.push_back(NATLINK_EVENT_OFFLINE);
}

void NatlinkClient::OnTimer(uint64_t nowMs) {
  Actions actions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (repeatLoggedInEvent_) {
      repeatLoggedInEvent_ = false;
      if (status_ == NATLINK_STATUS_LOGGED_IN) actions.events.push_back(NATLINK_EVENT_LOGGED_IN);
    }
    // Checked before the login step, so that a session found dead here gets its new login datagram
    // in the same pass.
    if (status_ == NATLINK_STATUS_LOGGED_IN && nowMs - lastHeardMs_ > settings_.offlineMs) GoOffline(actions);
    bool loggingIn = status_ == NATLINK_STATUS_LOGGING_IN || status_ == NATLINK_STATUS_OFFLINE;
    // The first login goes out at once, then again every loginRetryMs without a limit on attempts.
    // Repeats carry the same nonce, so a late answer to an earlier one still counts.
    if (loggingIn && !account_.empty() && (loginDue_ || nowMs - lastLoginSentMs_ >= settings_.loginRetryMs)) {
      loginDue_ = false;
      lastLoginSentMs_ = nowMs;
      actions.datagrams.push_back(tunnel_wire::EncodeLogin(nonce_, account_));
    }
    if (status_ == NATLINK_STATUS_LOGGED_IN && nowMs >= NextPingDueMs()) {
      // Set for each ping, so a round trip is measured from the latest one even if an earlier ping
      // went unanswered.
      lastPingSentMs_ = nowMs;
      pingAnswered_ = false;
      actions.datagrams.push_back(tunnel_wire::EncodeTokenPacket(Type::Ping, token_));
    }
  }
  RunActions(actions);
}

// Must consider every deadline OnTimer acts on, or the worker would sleep past it. With nothing
// due it still returns within 1000 ms.
uint64_t NatlinkClient::MsUntilTimer(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (repeatLoggedInEvent_ || loginDue_) return 0;
  uint64_t wait = 1000;
  auto until = [&](uint64_t last, uint64_t interval) {
    // A login sent at 5000 with a retry interval of 3000 leaves 400 ms at time 7600. A deadline
    // already past gives 0, not a wrapped unsigned difference.
    uint64_t due = last + interval;
    wait = std::min<uint64_t>(wait, due > nowMs ? due - nowMs : 0);
  };
  if (status_ == NATLINK_STATUS_LOGGING_IN || status_ == NATLINK_STATUS_OFFLINE) until(lastLoginSentMs_, settings_.loginRetryMs);
  if (status_ == NATLINK_STATUS_LOGGED_IN) {
    const uint64_t due = NextPingDueMs();
    wait = std::min<uint64_t>(wait, due > nowMs ? due - nowMs : 0);
    // One more than the timeout because OnTimer requires the silence to exceed it; waking at
    // exactly offlineMs would find nothing to do.
    until(lastHeardMs_, settings_.offlineMs + 1);
  }
  return wait;
}

// Four smoothed round trips, but at least kMinIntervalMs and at most the keep-alive interval,
// which wins if the two bounds conflict. The caller holds mutex_.
uint64_t NatlinkClient::ProbeIntervalMs() const {
  const uint64_t fromRtt = static_cast<uint64_t>(4 * serviceRttMs_);
  return std::min<uint64_t>(settings_.keepAliveMs, std::max<uint64_t>(ProbeRule::kMinIntervalMs, fromRtt));
}

uint64_t NatlinkClient::NextPingDueMs() const {
  // Counted from the last ping, not from the last packet heard, so steady traffic does not put off
  // the regular pings.
  const uint64_t keepAlive = lastPingSentMs_ + settings_.keepAliveMs;
  if (!silenceAfterTraffic_) return keepAlive;
  const uint64_t probe = ProbeIntervalMs();
  // No probe yet in this silence: the first one a probe interval after the last word.
  if (lastPingSentMs_ < lastHeardMs_) return std::min(keepAlive, lastHeardMs_ + probe);
  // Past the steady window, each interval is the silence beyond the window when the last probe
  // went out: the intervals double from the probe interval up to the keep-alive's.
  const uint64_t silence = lastPingSentMs_ - lastHeardMs_;
  // With a probe interval of 400 ms, a probe sent 800 ms beyond the window puts the next one 800
  // ms later, at 1600 beyond, and the one after that at 3200, as long as the keep-alive interval
  // is longer.
  const uint64_t beyond = silence > ProbeRule::kSteadyWindowMs ? silence - ProbeRule::kSteadyWindowMs : 0;
  const uint64_t interval = std::min<uint64_t>(settings_.keepAliveMs, std::max(probe, beyond));
  return lastPingSentMs_ + interval;
}

// Must be called without mutex_, which it takes itself to copy the callback. Datagrams go out
// before the events, so a slow callback cannot delay them.
void NatlinkClient::RunActions(Actions& actions) {
  for (const std::string& d : actions.datagrams) Transmit(d);
  natlink_event_callback onEvent;
  void* user;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    onEvent = onEvent_;
    user = eventUser_;
  }
  if (!onEvent) return;
  for (int e : actions.events) onEvent(user, e);
}

void NatlinkClient::Transmit(const std::string& bytes) {
  if (testTransmit_) testTransmit_(testTransmitUser_, bytes);
  if (fd_ < 0) return;
  send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);  // errors show as silence, which the timers handle
}

// The eventfd keeps the signal until it is read, so a wake that comes just before poll is not
// lost.
void NatlinkClient::Wake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof(one));
}

void NatlinkClient::LogDropped(const std::string& why) {
  // Every drop is counted, logged or not, so the printed total also covers the silent ones: after
  // the 20th message the next appears at 1000.
  uint64_t n = ++droppedLogs_;
  if (n <= kDroppedLogsInFull || n % 1000 == 0) {
    std::fprintf(stderr, "natlink: dropped %s (%llu so far)\n", why.c_str(), static_cast<unsigned long long>(n));
  }
}

void NatlinkClient::ThreadMain() {
  std::vector<uint8_t> buffer(tunnel_wire::kMaxDatagramBytes + 1);
  while (!stop_) {
    // What is waiting is read before the timers look at it: a thread that was held up (a busy
    // machine, a slow receive callback) must not count the service silent while its answers wait.
    for (int i = 0; i < 256 && !stop_; ++i) {
      // MSG_TRUNC returns the datagram's real length even when it was cut to fit the buffer.
      // HandleDatagram therefore has to refuse oversized lengths before it reads any bytes.
      ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
      if (n < 0) break;
      HandleDatagram(buffer.data(), static_cast<size_t>(n), NowMs());
    }
    // Read after the datagrams were handled, so that now is not earlier than lastHeardMs_ and the
    // unsigned differences in OnTimer cannot wrap. The bounded read loop above also lets the
    // timers run during a flood.
    uint64_t now = NowMs();
    OnTimer(now);
    // The clock is read again because callbacks run by OnTimer may have taken time.
    int waitMs = static_cast<int>(MsUntilTimer(NowMs()));
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "natlink: poll failed: %s\n", std::strerror(errno));
      return;
    }
    if (fds[0].revents & POLLERR) {
      // A pending refusal (the service is down) would keep poll from ever blocking: clear it.
      int error = 0;
      socklen_t len = sizeof(error);
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Reading resets the counter, so several wakes collapse into one pass. Left unread, it would
      // make every later poll return at once.
      [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof(count));
    }
    // The datagrams that woke poll are read at the top of the loop (a recv error there, drained
    // or a refusal reported by the kernel, both mean nothing to read).
  }
}

}  // namespace natlink
