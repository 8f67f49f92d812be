// The tunnel service's relay: the account table, login and kick-out, keep-alive time-outs, the
// relaying of stream packets and datagrams between logged-in ids, and the faults it injects on
// demand. It does no I/O of its own: datagrams come in through HandleDatagram, go out through
// Output, and time is passed in, so tests and the fuzz target drive it directly. The wire format
// is described in tunnel_wire.h.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vendor/shared/tunnel_wire.h"

namespace tunnelsvc {

// A client's UDP address.
struct Endpoint {
  sockaddr_storage addr{};
  socklen_t length = 0;

  bool operator==(const Endpoint& other) const;
  bool operator!=(const Endpoint& other) const { return !(*this == other); }
  std::string ToString() const;
  static Endpoint Loopback4(uint16_t port);  // 127.0.0.1:port, for tests
};

struct Faults {
  double lossRate = 0;       // share of relayed packets dropped
  double duplicateRate = 0;  // share of relayed packets delivered twice
  double reorderRate = 0;    // share of relayed packets held back so that later ones overtake
  uint32_t reorderHoldMs = 20;
  uint32_t delayMs = 0;   // added to every relayed packet ...
  uint32_t jitterMs = 0;  // ... give or take up to this much
  std::set<std::string> cut;  // ids whose traffic, relayed or not, is dropped
};

struct PeerCounts {
  uint64_t sent = 0;        // packets accepted from this id for relaying
  uint64_t delivered = 0;   // packets passed to this id (duplicates included)
  uint64_t lost = 0;        // packets to this id dropped by the loss fault
  uint64_t duplicated = 0;  // extra copies delivered to this id
  uint64_t cut = 0;         // packets to this id dropped by a cut
};

struct Stats {
  uint64_t received = 0;  // datagrams on the service port
  uint64_t delivered = 0;
  uint64_t lost = 0;
  uint64_t duplicated = 0;
  uint64_t reordered = 0;
  uint64_t delayed = 0;
  uint64_t cut = 0;
  uint64_t noRoute = 0;       // destination not logged in
  uint64_t bad = 0;           // datagrams that failed to parse
  uint64_t oversize = 0;      // datagrams above the size limit
  uint64_t unauthorised = 0;  // packets with a token the sender does not hold
  uint64_t logins = 0;
  uint64_t relogins = 0;  // a new login of an id from the address it was logged in from
  uint64_t kicks = 0;
  uint64_t refused = 0;
  uint64_t timeouts = 0;
  uint64_t logouts = 0;
  uint64_t overflow = 0;     // packets dropped because the delay queue was full
  uint64_t kernelDrops = 0;  // datagrams the kernel dropped before the service read them
  std::map<std::string, PeerCounts> peers;
};

class TunnelRelay {
 public:
  class Output {
   public:
    virtual ~Output() = default;
    virtual void SendTo(const Endpoint& to, const std::string& bytes) = 0;
    virtual void Log(const std::string& line) = 0;
  };

  struct Options {
    uint64_t sessionTimeoutMs = 6000;
    size_t maxDatagramBytes = tunnel_wire::kMaxDatagramBytes;
    uint64_t seed = 1;  // of the fault decisions, so that a run can be repeated
    Faults faults;
  };

  TunnelRelay(Output& output, Options options);

  // One datagram of `length` bytes from `from`. When the datagram was longer than the reader's
  // buffer, pass its real length: data is not read when the length is over the limit.
  void HandleDatagram(const uint8_t* data, size_t length, const Endpoint& from, uint64_t nowMs);
  // Sends the delayed packets that are due and drops sessions that have gone silent.
  void Tick(uint64_t nowMs);
  // Milliseconds until Tick has work, at most maxWaitMs.
  uint64_t MsUntilNextTick(uint64_t nowMs, uint64_t maxWaitMs) const;

  // At most this many ids are cut at once: the set lives as long as the service.
  static constexpr size_t kMaxCutIds = 1024;
  // Lines of one kind (bad input, logins, control commands) logged per second at most; the rest
  // are counted and the count is logged when the next second begins.
  static constexpr uint32_t kLogLinesPerSecond = 20;

  // One command of the control socket at nowMs; returns the reply text.
  std::string HandleControl(std::string_view command, uint64_t nowMs);
  std::string FormatStats() const;

  const Stats& stats() const { return stats_; }
  void SetKernelDrops(uint64_t count) { stats_.kernelDrops = count; }
  Faults& faults() { return options_.faults; }
  bool IsLoggedIn(const std::string& id) const { return sessions_.count(id) != 0; }
  size_t queuedPackets() const { return delayed_.size(); }

 private:
  struct Session {
    Endpoint endpoint;
    uint64_t nonce = 0;
    uint64_t token = 0;
    uint64_t lastHeardMs = 0;
  };

  void OnLogin(const tunnel_wire::Packet& p, const Endpoint& from, uint64_t nowMs);
  void OnLogout(const tunnel_wire::Packet& p, const Endpoint& from, uint64_t nowMs);
  void OnPing(const tunnel_wire::Packet& p, const Endpoint& from, uint64_t nowMs);
  void OnSend(const tunnel_wire::Packet& p, const Endpoint& from, uint64_t nowMs);
  // The session the token names when it was opened from `from`, else null.
  Session* Authenticate(uint64_t token, const Endpoint& from, std::string* id);
  void RemoveSession(const std::string& id);
  void Relay(const std::string& sender, const tunnel_wire::Packet& p, uint64_t nowMs);
  void Schedule(const Endpoint& to, std::string bytes, uint64_t nowMs, bool holdBack);
  void ReleaseDue(uint64_t nowMs);
  bool IsCut(const std::string& id) const { return !id.empty() && options_.faults.cut.count(id) != 0; }
  bool Chance(double rate);
  uint64_t NewToken();
  struct LogLimit {
    const char* what;  // "bad datagrams"
    uint64_t windowMs = 0;
    uint32_t inWindow = 0;
    uint64_t suppressed = 0;
  };
  void LogLimited(LogLimit& limit, const std::string& line, uint64_t nowMs);
  void LogBadInput(const std::string& line, uint64_t nowMs) { LogLimited(badLog_, line, nowMs); }

  Output& output_;
  Options options_;
  Stats stats_;
  std::map<std::string, Session> sessions_;
  std::unordered_map<uint64_t, std::string> tokens_;
  std::multimap<uint64_t, std::pair<Endpoint, std::string>> delayed_;  // by release time
  std::mt19937_64 faultRandom_;
  std::mt19937_64 tokenRandom_;
  LogLimit badLog_{"bad datagrams"};
  LogLimit loginLog_{"login lines"};
  LogLimit controlLog_{"control commands"};
};

}  // namespace tunnelsvc
