// The tunnel library's one tunnel: the UDP socket towards the tunnel service, the login state
// machine with its keep-alive and reconnection, the sockets, and the receive thread that
// delivers events and packets (see natlink_api.h for the contract the exports give).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vendor/natlink/natlink_api.h"

namespace natlink {

struct Settings {
  sockaddr_storage service{};
  socklen_t serviceLength = 0;
  uint32_t keepAliveMs = 1000;
  uint32_t offlineMs = 5000;
  uint32_t loginRetryMs = 500;
};

// While packets were arriving densely and then everything falls silent, the service may have
// restarted and forgotten this client: it would say so at once, but only when asked. The
// keep-alive then runs at a short probe interval, so a service that is back is found soon, and
// backs off to the normal interval when the silence outlasts a restart.
struct ProbeRule {
  static constexpr uint32_t kMinIntervalMs = 10;      // and at least four round trips to the service
  static constexpr uint32_t kSteadyWindowMs = 2000;   // probing at the short interval this long
};

// "IP:port" or "[IPv6]:port", numeric only (no name is ever resolved).
bool ParseServiceAddress(const char* text, sockaddr_storage* out, socklen_t* length);

class NatlinkClient {
 public:
  NatlinkClient() = default;
  ~NatlinkClient();
  NatlinkClient(const NatlinkClient&) = delete;
  NatlinkClient& operator=(const NatlinkClient&) = delete;

  int Init(const char* service, natlink_event_callback onEvent, void* user);
  void Uninit();
  int Login(const char* account);
  int Logout();
  int Status();
  int CreateSocket(int kind, natlink_receive_callback onReceive, void* user);
  int CloseSocket(int socket);
  int Send(int socket, const char* peer, const char* proxy, const void* data, unsigned int length);
  int SetRouteCallback(natlink_route_callback onRefused, void* user);

  // The receive thread's work, public so that tests and the fuzz target can drive it without a
  // thread: one datagram from the service, and the timers. Callbacks run inside them.
  void HandleDatagram(const uint8_t* data, size_t length, uint64_t nowMs);
  void OnTimer(uint64_t nowMs);
  // For tests and the fuzz target: a client in a state, with no socket and no thread.
  void PrepareForTest(const Settings& settings, natlink_event_callback onEvent, void* user);
  uint64_t CurrentNonce();  // of the login in progress
  // For tests, before the client runs: every datagram it sends goes here too (a prepared client
  // has no socket).
  void SetTransmitForTest(void (*transmit)(void* user, const std::string& bytes), void* user);

 private:
  struct Socket {
    int kind = 0;
    natlink_receive_callback onReceive = nullptr;
    void* user = nullptr;
  };
  // What a handler decided under the lock, carried out after it is released.
  struct Actions {
    std::vector<int> events;
    std::vector<std::string> datagrams;
  };

  void ThreadMain();
  void Wake();
  void Transmit(const std::string& bytes);
  void RunActions(Actions& actions);
  void GoOffline(Actions& actions);  // with mutex_ held
  void StartLogin();                  // with mutex_ held
  uint64_t MsUntilTimer(uint64_t nowMs);
  // With mutex_ held, logged in: when the next ping is due (absolute ms).
  uint64_t NextPingDueMs() const;
  uint64_t ProbeIntervalMs() const;
  void LogDropped(const std::string& why);

  std::mutex mutex_;  // guards everything below but the fds and the thread
  Settings settings_;
  natlink_event_callback onEvent_ = nullptr;
  void* eventUser_ = nullptr;
  natlink_route_callback onRefused_ = nullptr;
  void* refusedUser_ = nullptr;
  bool initialised_ = false;
  int status_ = NATLINK_STATUS_IDLE;
  bool everLoggedIn_ = false;
  bool repeatLoggedInEvent_ = false;  // a login asked while already logged in as that id
  std::string account_;
  uint64_t nonce_ = 0;
  uint64_t token_ = 0;
  uint64_t lastLoginSentMs_ = 0;
  uint64_t lastPingSentMs_ = 0;
  uint64_t lastHeardMs_ = 0;
  bool pingAnswered_ = true;
  bool haveServiceRtt_ = false;
  double serviceRttMs_ = 0;  // smoothed, from the pings' answers
  uint64_t lastDeliveryMs_ = 0;
  bool silenceAfterTraffic_ = false;  // the last word was a delivery soon after the one before
  void (*testTransmit_)(void*, const std::string&) = nullptr;
  void* testTransmitUser_ = nullptr;
  bool loginDue_ = false;
  std::map<int, Socket> sockets_;
  int nextSocket_ = 1;
  uint64_t droppedLogs_ = 0;

  int fd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::thread::id threadId_;
  std::atomic<bool> stop_{false};
};

}  // namespace natlink
