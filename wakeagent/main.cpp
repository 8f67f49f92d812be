// wakeagent: asks the wake server to wake a customer's computer. Sends one request datagram,
// repeats it once a second for the -c seconds, never reads an answer, and ends.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <event2/dns.h>
#include <event2/event.h>
#include <event2/util.h>
#include <google/protobuf/stubs/common.h>

#include "wakeagent/wake_options.h"
#include "wakeagent/wake_request.h"
#include "wakeagent/wake_settings.h"

namespace {

constexpr int kExitFailure = -1;
constexpr char kProgramName[] = "wakeagent";
constexpr timeval kResendInterval = {1, 0};
// The end of the run outranks the resend that falls due at the same moment, so that -c N sends
// N datagrams, not N + 1.
constexpr int kEndPriority = 0;
constexpr int kResendPriority = 1;
constexpr int kPriorityCount = 2;

struct EventBaseDeleter {
  void operator()(event_base* base) const { event_base_free(base); }
};
struct EventDeleter {
  void operator()(event* ev) const { event_free(ev); }
};
struct DnsBaseDeleter {
  void operator()(evdns_base* dns) const { evdns_base_free(dns, 0); }
};
using EventBasePtr = std::unique_ptr<event_base, EventBaseDeleter>;
using EventPtr = std::unique_ptr<event, EventDeleter>;
using DnsBasePtr = std::unique_ptr<evdns_base, DnsBaseDeleter>;

// Stand-ins for WSAStartup(2.2) and WSACleanup: POSIX sockets need no start.
bool StartSockets() { return true; }
void StopSockets() {}

class SocketCloser {
 public:
  explicit SocketCloser(evutil_socket_t socket) : socket_(socket) {}
  ~SocketCloser() { evutil_closesocket(socket_); }
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;

 private:
  evutil_socket_t socket_;
};

// Only the library's warnings and errors reach the console; its notes on name servers that time
// out would bury the one line that says what failed.
void LogLibraryMessage(int severity, const char* message) {
  if (severity >= EVENT_LOG_WARN) std::fprintf(stderr, "%s\n", message);
}

// The system's name servers and hosts file. AGENTDESK_RESOLV_CONF names a resolver configuration
// to read instead; tests point it at a name server of their own on loopback.
DnsBasePtr NewResolver(event_base* base) {
  const char* configuration = std::getenv("AGENTDESK_RESOLV_CONF");
  if (configuration == nullptr || *configuration == '\0') {
    return DnsBasePtr(evdns_base_new(base, EVDNS_BASE_INITIALIZE_NAMESERVERS));
  }
  DnsBasePtr dns(evdns_base_new(base, 0));
  if (dns && evdns_base_resolv_conf_parse(dns.get(), DNS_OPTIONS_ALL, configuration) != 0) {
    std::fprintf(stderr, "Cannot use resolver configuration '%s'\n", configuration);
  }
  return dns;
}

struct Resolution {
  bool finished = false;
  int error = 0;
  sockaddr_in address{};
};

void OnResolved(int error, evutil_addrinfo* results, void* arg) {
  auto* resolution = static_cast<Resolution*>(arg);
  resolution->finished = true;
  resolution->error = error;
  if (error == 0) {
    resolution->error = EVUTIL_EAI_NONAME;
    for (evutil_addrinfo* ai = results; ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
      std::memcpy(&resolution->address, ai->ai_addr, sizeof(sockaddr_in));
      resolution->error = 0;
      break;
    }
  }
  if (results != nullptr) evutil_freeaddrinfo(results);
}

// The first IPv4 address of host, with port. Runs the loop until the resolver has answered;
// prints the resolver's message and answers false when it cannot.
bool ResolveServer(event_base* base, const std::string& host, std::uint16_t port, sockaddr_in& server) {
  Resolution resolution;
  DnsBasePtr dns = NewResolver(base);
  if (!dns) {
    resolution.error = EVUTIL_EAI_FAIL;
  } else {
    evutil_addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = EVUTIL_AI_ADDRCONFIG;
    // Answers at once (and returns null) for addresses and hosts-file names.
    evdns_getaddrinfo_request* request =
        evdns_getaddrinfo(dns.get(), host.c_str(), nullptr, &hints, OnResolved, &resolution);
    while (request != nullptr && !resolution.finished) {
      if (event_base_loop(base, EVLOOP_ONCE) != 0) {
        // Nothing left that could answer (no name server at all): give up rather than wait for
        // ever. The cancel reaches OnResolved on the next pass of the loop.
        evdns_getaddrinfo_cancel(request);
        event_base_loop(base, EVLOOP_NONBLOCK);
        break;
      }
    }
    if (!resolution.finished) resolution.error = EVUTIL_EAI_FAIL;
  }
  if (resolution.error != 0) {
    std::fprintf(stderr, "Error while resolving '%s': %s\n", host.c_str(), evutil_gai_strerror(resolution.error));
    return false;
  }
  server = resolution.address;
  server.sin_port = htons(port);
  return true;
}

struct Run {
  evutil_socket_t socket;
  sockaddr_in server;
  WakeTarget target;
};

void OnResend(evutil_socket_t, short, void* arg) {
  const auto* run = static_cast<const Run*>(arg);
  // A lost datagram is made good by the next one; the run goes on whatever this one does.
  SendWakeRequest(run->socket, run->server, run->target);
}

void OnRunOver(evutil_socket_t, short, void* arg) { event_base_loopbreak(static_cast<event_base*>(arg)); }

int SendForTheRun(const WakeOptions& options) {
  EventBasePtr base(event_base_new());
  if (!base || event_base_priority_init(base.get(), kPriorityCount) != 0) return kExitFailure;

  sockaddr_in server{};
  if (!ResolveServer(base.get(), options.serverHost, options.serverPort, server)) return kExitFailure;

  evutil_socket_t socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == EVUTIL_INVALID_SOCKET) {
    std::fprintf(stderr, "%s\n", evutil_socket_error_to_string(EVUTIL_SOCKET_ERROR()));
    return kExitFailure;
  }
  SocketCloser closer(socket);
  evutil_make_socket_nonblocking(socket);

  Run run{socket, server, options.target};
  if (SendWakeRequest(run.socket, run.server, run.target) < 0) return kExitFailure;

  // The end is added before the resend timer so that, on the same clock reading, it is due first.
  EventPtr end(evtimer_new(base.get(), OnRunOver, base.get()));
  EventPtr resend(event_new(base.get(), -1, EV_PERSIST, OnResend, &run));
  if (!end || !resend) return kExitFailure;
  event_priority_set(end.get(), kEndPriority);
  event_priority_set(resend.get(), kResendPriority);
  const timeval runTime = {options.sendSeconds > 0 ? options.sendSeconds : 0, 0};
  if (evtimer_add(end.get(), &runTime) != 0) return kExitFailure;
  if (options.sendSeconds > 0 && evtimer_add(resend.get(), &kResendInterval) != 0) return kExitFailure;

  event_base_dispatch(base.get());
  return 0;
}

int RunWakeAgent(int argc, char** argv) {
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : kProgramName;
  std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));

  std::string problem;
  const std::string defaultHost = DefaultServerHost(problem);
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());

  const ParsedWakeOptions parsed = ParseWakeOptions(args, defaultHost);
  switch (parsed.command) {
    case WakeCommand::kShowUsage:
      std::printf("%s %s\n", program.c_str(), WakeUsageText(defaultHost).c_str());
      return kExitFailure;
    case WakeCommand::kShowName:
      std::printf("%s\n", program.c_str());
      return kExitFailure;
    case WakeCommand::kRun:
      break;
  }

  if (!StartSockets()) return kExitFailure;
  event_set_log_callback(LogLibraryMessage);
  const int code = SendForTheRun(parsed.options);
  StopSockets();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  const int code = RunWakeAgent(argc, argv);
  google::protobuf::ShutdownProtobufLibrary();
  return code;
}
