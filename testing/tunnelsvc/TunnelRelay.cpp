/*
 * Relays packets between logged-in accounts and injects loss, duplication, delay, reordering and
 * cut lines on the way. A datagram is counted, size-checked and parsed, then goes to the handler
 * for its type; a Send continues through Relay and Schedule, and leaves at once or waits in
 * delayed_ until it is due. sessions_ (by account) and tokens_ (token to account) change together,
 * so a token leads to a live session. Callers pass in the time and must call Tick regularly, as it
 * releases due packets and ends silent sessions; MsUntilNextTick says how long they may wait.
 */
#include "testing/tunnelsvc/TunnelRelay.h"

#include <arpa/inet.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace tunnelsvc {

using tunnel_wire::Kind;
using tunnel_wire::Packet;
using tunnel_wire::ParseError;
using tunnel_wire::Type;

namespace {
// Bad input is logged, but a flood of it must not flood the log.
// Long delays under a flood must not hold an unbounded amount of memory.
constexpr size_t kMaxQueuedPackets = 100000;

// Splits at any run of whitespace, so "loss  0.2\n" gives {"loss", "0.2"} and a blank command
// gives an empty vector.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool ParseRate(const std::string& text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The range test is written as a negation so that "nan", which strtod accepts, fails it too.
  if (end == text.c_str() || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
  *out = v;
  return true;
}

bool ParseMs(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // strtoul would accept a minus sign and wrap the value round, hence the look at the first
  // character. "250" passes, "250ms" and "600001" do not, and *out then keeps its old value.
  if (text.empty() || text[0] == '-' || *end != '\0' || v > 600000) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}
}  // namespace

// Only port and address count for the two IP families, so differences in padding or unused bytes
// of the storage cannot make one client look like two.
bool Endpoint::operator==(const Endpoint& other) const {
  if (addr.ss_family != other.addr.ss_family) return false;
  if (addr.ss_family == AF_INET) {
    auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    auto& b = reinterpret_cast<const sockaddr_in&>(other.addr);
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
  }
  if (addr.ss_family == AF_INET6) {
    auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    auto& b = reinterpret_cast<const sockaddr_in6&>(other.addr);
    return a.sin6_port == b.sin6_port && std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof(a.sin6_addr)) == 0;
  }
  return length == other.length && std::memcmp(&addr, &other.addr, length) == 0;
}

std::string Endpoint::ToString() const {
  char text[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET) {
    auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
  }
  if (addr.ss_family == AF_INET6) {
    auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof(text));
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  return "?";
}

Endpoint Endpoint::Loopback4(uint16_t port) {
  Endpoint e;
  auto& a = reinterpret_cast<sockaddr_in&>(e.addr);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  e.length = sizeof(sockaddr_in);
  return e;
}

// Faults draw from a generator with the configured seed, so a run can be repeated; tokens have
// their own, so logins do not shift the fault sequence. The seed is read from options_ after the
// move, so options_ must be declared before faultRandom_.
TunnelRelay::TunnelRelay(Output& output, Options options)
    : output_(output), options_(std::move(options)), faultRandom_(options_.seed), tokenRandom_(std::random_device{}()) {
  if (options_.maxDatagramBytes > tunnel_wire::kMaxDatagramBytes) options_.maxDatagramBytes = tunnel_wire::kMaxDatagramBytes;
}

void TunnelRelay::HandleDatagram(const uint8_t* data, size_t length, const Endpoint& from, uint64_t nowMs) {
  ++stats_.received;
  if (length > options_.maxDatagramBytes) {
    ++stats_.oversize;
    LogBadInput("dropped a datagram of " + std::to_string(length) + " bytes from " + from.ToString() +
                    " (limit " + std::to_string(options_.maxDatagramBytes) + ")",
                nowMs);
    return;
  }
  Packet p;
  ParseError e = tunnel_wire::Parse(data, length, p);
  // Unlike other parse errors this one is answered, with the nonce of the login, so the client can
  // match the refusal to its attempt.
  if (e == ParseError::BadAccount) {
    ++stats_.refused;
    LogBadInput("refused a login with a malformed account id from " + from.ToString(), nowMs);
    output_.SendTo(from, tunnel_wire::EncodeLoginRefused(p.nonce, tunnel_wire::kRefuseBadAccount));
    return;
  }
  if (e != ParseError::None) {
    ++stats_.bad;
    LogBadInput("dropped a bad datagram of " + std::to_string(length) + " bytes from " + from.ToString() + ": " +
                    tunnel_wire::Describe(e),
                nowMs);
    return;
  }
  switch (p.type) {
    case Type::Login: OnLogin(p, from, nowMs); return;
    case Type::Logout: OnLogout(p, from, nowMs); return;
    case Type::Ping: OnPing(p, from, nowMs); return;
    case Type::Send: OnSend(p, from, nowMs); return;
    default:
      // Packets only the service sends have no business arriving here.
      ++stats_.bad;
      LogBadInput("dropped a service-side packet (type " + std::to_string(static_cast<int>(p.type)) + ") from " +
                      from.ToString(),
                  nowMs);
      return;
  }
}

void TunnelRelay::OnLogin(const Packet& p, const Endpoint& from, uint64_t nowMs) {
  if (IsCut(p.account)) return;  // a cut line carries nothing, logins included
  auto it = sessions_.find(p.account);
  if (it != sessions_.end()) {
    Session& s = it->second;
    // The same address and nonce get the same token back, and no login is counted. A new nonce
    // from that address is a fresh login and gets a new token.
    if (s.endpoint == from && s.nonce == p.nonce) {
      // A repeat of a login already granted: its answer was lost or is still on the way.
      s.lastHeardMs = nowMs;
      output_.SendTo(from, tunnel_wire::EncodeLoginOk(s.nonce, s.token));
      return;
    }
    if (s.endpoint == from) {
      ++stats_.relogins;
      LogLimited(loginLog_, "login of " + p.account + " again from " + from.ToString(), nowMs);
    } else {
      ++stats_.kicks;
      LogLimited(loginLog_, "login of " + p.account + " from " + from.ToString() + " kicks out " + s.endpoint.ToString(), nowMs);
      // This has to precede RemoveSession, which destroys the session that s refers to. The packet
      // carries the old token, the one the displaced client knows.
      output_.SendTo(s.endpoint, tunnel_wire::EncodeTokenPacket(Type::Kicked, s.token));
    }
    RemoveSession(p.account);
  } else {
    LogLimited(loginLog_, "login of " + p.account + " from " + from.ToString(), nowMs);
  }
  // One address holds one session: a client that logs in with another id leaves the old one.
  for (auto s = sessions_.begin(); s != sessions_.end(); ++s) {
    if (s->second.endpoint == from) {
      // A copy, because RemoveSession erases the entry that holds the key. The iterator is dead
      // afterwards too, and the break is enough since an address never has more than one session.
      const std::string previous = s->first;
      LogLimited(loginLog_, previous + " left for a new login from the same address", nowMs);
      RemoveSession(previous);
      break;
    }
  }
  ++stats_.logins;
  Session s;
  s.endpoint = from;
  s.nonce = p.nonce;
  s.token = NewToken();
  s.lastHeardMs = nowMs;
  tokens_[s.token] = p.account;
  sessions_[p.account] = s;
  output_.SendTo(from, tunnel_wire::EncodeLoginOk(s.nonce, s.token));
}

void TunnelRelay::OnLogout(const Packet& p, const Endpoint& from, uint64_t nowMs) {
  std::string id;
  if (!Authenticate(p.token, from, &id)) return;
  // A logout on a cut line is lost like other traffic: the session stays until it times out or is
  // replaced.
  if (IsCut(id)) return;
  ++stats_.logouts;
  LogLimited(loginLog_, "logout of " + id, nowMs);
  RemoveSession(id);
}

void TunnelRelay::OnPing(const Packet& p, const Endpoint& from, uint64_t nowMs) {
  std::string id;
  Session* s = Authenticate(p.token, from, &id);
  // No Pong and no refresh of lastHeardMs: if the cut lasts longer than the session timeout, Tick
  // takes the account offline as it would a client that vanished.
  if (s && IsCut(id)) return;
  if (!s) {
    output_.SendTo(from, tunnel_wire::EncodeTokenPacket(Type::NotLoggedIn, p.token));
    return;
  }
  s->lastHeardMs = nowMs;
  output_.SendTo(from, tunnel_wire::EncodeTokenPacket(Type::Pong, p.token));
}

void TunnelRelay::OnSend(const Packet& p, const Endpoint& from, uint64_t nowMs) {
  std::string sender;
  Session* s = Authenticate(p.token, from, &sender);
  if (!s) {
    ++stats_.unauthorised;
    LogBadInput("dropped a packet from " + from.ToString() + " that is not logged in", nowMs);
    output_.SendTo(from, tunnel_wire::EncodeTokenPacket(Type::NotLoggedIn, p.token));
    return;
  }
  // Checked only after authentication, as the sender's id comes from its token. A packet stopped
  // here does not count as sent by the peer.
  if (IsCut(sender)) {
    ++stats_.cut;
    return;
  }
  s->lastHeardMs = nowMs;
  ++stats_.peers[sender].sent;
  Relay(sender, p, nowMs);
}

// Token and source address must both match, so a token used from another address counts as not
// logged in. *id is written only on success. The pointer leads into sessions_ and must not be used
// once that session is removed.
TunnelRelay::Session* TunnelRelay::Authenticate(uint64_t token, const Endpoint& from, std::string* id) {
  auto t = tokens_.find(token);
  if (t == tokens_.end()) return nullptr;
  auto s = sessions_.find(t->second);
  if (s == sessions_.end() || s->second.endpoint != from) return nullptr;
  *id = t->second;
  return &s->second;
}

void TunnelRelay::RemoveSession(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  tokens_.erase(it->second.token);
  sessions_.erase(it);
}

void TunnelRelay::Relay(const std::string& sender, const Packet& p, uint64_t nowMs) {
  auto dest = sessions_.find(p.peer);
  // Tested before the missing route, so a cut destination stays silent even when it is offline,
  // and the sender gets no NoRoute that would give the cut away.
  if (IsCut(p.peer) || IsCut(p.proxy)) {
    ++stats_.cut;
    if (dest != sessions_.end()) ++stats_.peers[p.peer].cut;
    return;
  }
  if (dest == sessions_.end()) {
    ++stats_.noRoute;
    LogBadInput("no route from " + sender + " to " + p.peer + ": not logged in", nowMs);
    // The sender's streams to that peer can end now: it is told which route was refused.
    auto from = sessions_.find(sender);
    if (from != sessions_.end() && (p.kind == Kind::Tcp || p.kind == Kind::TcpByProxy)) {
      output_.SendTo(from->second.endpoint, tunnel_wire::EncodeNoRoute(from->second.token, p.kind, p.peer, p.proxy));
    }
    return;
  }
  // Only logged-in ids get counters of their own, so that made-up ids cannot grow the table.
  PeerCounts& to = stats_.peers[p.peer];
  // A full queue refuses packets before any random draw, including those that would have gone out
  // without delay.
  if (delayed_.size() >= kMaxQueuedPackets) {
    ++stats_.overflow;
    LogBadInput("delay queue full: dropped a packet from " + sender + " to " + p.peer, nowMs);
    return;
  }
  if (Chance(options_.faults.lossRate)) {
    ++stats_.lost;
    ++to.lost;
    return;
  }
  const Endpoint endpoint = dest->second.endpoint;
  // The delivered packet names the sender where the incoming one named the destination, so the
  // receiver sees whom it came from.
  std::string bytes = tunnel_wire::EncodeDeliver(p.kind, sender, p.proxy, p.payload, p.payloadLength);
  int copies = 1;
  if (Chance(options_.faults.duplicateRate)) {
    copies = 2;
    ++stats_.duplicated;
    ++to.duplicated;
  }
  // Each copy gets its own reorder draw and jitter, so a duplicate can arrive well apart from its
  // twin. Delivered counts copies when they are scheduled, not when they leave: one packet sent at
  // duplicate rate 1 adds 1 to duplicated and 2 to delivered.
  for (int i = 0; i < copies; ++i) {
    ++stats_.delivered;
    ++to.delivered;
    Schedule(endpoint, bytes, nowMs, Chance(options_.faults.reorderRate));
  }
}

void TunnelRelay::Schedule(const Endpoint& to, std::string bytes, uint64_t nowMs, bool holdBack) {
  const Faults& f = options_.faults;
  int64_t delay = f.delayMs;
  if (f.jitterMs) {
    std::uniform_int_distribution<int64_t> jitter(-static_cast<int64_t>(f.jitterMs), f.jitterMs);
    delay += jitter(faultRandom_);
  }
  // With a delay of 20 ms and a jitter of 50 ms the sum lies between -30 and 70, and the negative
  // part becomes 0. Clamping comes before the hold-back, so a held packet waits at least its full
  // hold time.
  if (delay < 0) delay = 0;
  if (holdBack) {
    ++stats_.reordered;
    // A hold time of 0 still becomes 1 ms; otherwise the packet could leave at once and nothing
    // would be able to overtake it.
    delay += f.reorderHoldMs ? f.reorderHoldMs : 1;
  }
  if (delay == 0 && delayed_.empty()) {
    output_.SendTo(to, bytes);
    return;
  }
  if (delay > 0) ++stats_.delayed;
  // Packets with no delay still queue behind earlier ones that are due now, keeping their order.
  delayed_.emplace(nowMs + static_cast<uint64_t>(delay), std::make_pair(to, std::move(bytes)));
  if (delay == 0) ReleaseDue(nowMs);
}

void TunnelRelay::ReleaseDue(uint64_t nowMs) {
  while (!delayed_.empty() && delayed_.begin()->first <= nowMs) {
    // The node is taken out of the queue before it is sent, so its address and bytes stay valid
    // during the call without a copy.
    auto node = delayed_.extract(delayed_.begin());
    output_.SendTo(node.mapped().first, node.mapped().second);
  }
}

void TunnelRelay::Tick(uint64_t nowMs) {
  ReleaseDue(nowMs);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // The second test guards the unsigned subtraction: with a time of 4990 and a last sign of life
    // at 5000 the difference wraps to a huge number, and the session would end wrongly.
    if (nowMs - it->second.lastHeardMs > options_.sessionTimeoutMs && nowMs >= it->second.lastHeardMs) {
      ++stats_.timeouts;
      output_.Log(it->first + " went silent: offline");
      // Erased by hand instead of through RemoveSession, because the loop needs the iterator that
      // erase returns.
      tokens_.erase(it->second.token);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

// Looks at the delay queue only, not at session timeouts, so maxWaitMs also bounds how late a
// silent session is noticed. At 1000, with a packet due at 1050 and a maximum of 200, the wait is
// 50; an overdue packet gives 0.
uint64_t TunnelRelay::MsUntilNextTick(uint64_t nowMs, uint64_t maxWaitMs) const {
  uint64_t wait = maxWaitMs;
  if (!delayed_.empty()) {
    uint64_t due = delayed_.begin()->first;
    wait = due <= nowMs ? 0 : std::min(wait, due - nowMs);
  }
  return wait;
}

// Rates of 0 and 1 are decided without a draw, so a fault that is switched off does not shift the
// random sequence the others see.
bool TunnelRelay::Chance(double rate) {
  if (rate <= 0) return false;
  if (rate >= 1) return true;
  return std::uniform_real_distribution<double>(0.0, 1.0)(faultRandom_) < rate;
}

// Never returns 0 or a token in use, so a new login cannot take over another session's entry in
// tokens_.
uint64_t TunnelRelay::NewToken() {
  uint64_t t = 0;
  while (t == 0 || tokens_.count(t)) t = tokenRandom_();
  return t;
}

void TunnelRelay::LogLimited(LogLimit& limit, const std::string& line, uint64_t nowMs) {
  // A window opens with the first line that comes a second or more after the last one opened:
  // after 5000, a line at 5999 still counts in it and one at 6000 starts anew. A clock that steps
  // back also opens one. The number of suppressed lines is reported only then, so it waits for the
  // next line of the same limit.
  if (nowMs - limit.windowMs >= 1000 || nowMs < limit.windowMs) {
    if (limit.suppressed) output_.Log(std::to_string(limit.suppressed) + " more " + limit.what + " were not logged");
    limit.windowMs = nowMs;
    limit.inWindow = 0;
    limit.suppressed = 0;
  }
  if (limit.inWindow < kLogLinesPerSecond) {
    ++limit.inWindow;
    output_.Log(line);
  } else {
    ++limit.suppressed;
  }
}

std::string TunnelRelay::HandleControl(std::string_view command, uint64_t nowMs) {
  std::vector<std::string> w = Words(command);
  if (w.empty()) return "error: empty command";
  const std::string& op = w[0];
  // A reference to the live settings: a change applies to the next packet, while those already
  // queued keep their times. Arguments are parsed into locals first, so a command that fails
  // leaves the faults as they were.
  Faults& f = options_.faults;
  auto done = [&](const std::string& what) {
    LogLimited(controlLog_, "control: " + what, nowMs);
    return std::string("ok");
  };
  if (op == "stats" && w.size() == 1) return FormatStats();
  if ((op == "loss" || op == "dup") && w.size() == 2) {
    double rate = 0;
    if (!ParseRate(w[1], &rate)) return "error: rate must be a number from 0 to 1";
    (op == "loss" ? f.lossRate : f.duplicateRate) = rate;
    return done(op + " " + w[1]);
  }
  if (op == "reorder" && (w.size() == 2 || w.size() == 3)) {
    double rate = 0;
    // Without a third word the earlier hold time stays, whereas "delay 50" without a jitter sets
    // the jitter back to 0.
    uint32_t hold = f.reorderHoldMs;
    if (!ParseRate(w[1], &rate)) return "error: rate must be a number from 0 to 1";
    if (w.size() == 3 && !ParseMs(w[2], &hold)) return "error: bad hold time";
    f.reorderRate = rate;
    f.reorderHoldMs = hold;
    return done("reorder " + w[1] + " hold " + std::to_string(hold) + " ms");
  }
  if (op == "delay" && (w.size() == 2 || w.size() == 3)) {
    uint32_t delay = 0, jitter = 0;
    if (!ParseMs(w[1], &delay) || (w.size() == 3 && !ParseMs(w[2], &jitter))) return "error: bad delay";
    f.delayMs = delay;
    f.jitterMs = jitter;
    return done("delay " + std::to_string(delay) + " ms, jitter " + std::to_string(jitter) + " ms");
  }
  if ((op == "cut" || op == "uncut") && w.size() == 2) {
    if (!tunnel_wire::IsValidId(w[1])) return "error: not an account id";
    // Cutting an id that is cut already succeeds even at the limit, since the set does not grow.
    if (op == "cut" && f.cut.size() >= kMaxCutIds && !f.cut.count(w[1])) {
      return "error: " + std::to_string(kMaxCutIds) + " ids are cut already";
    }
    if (op == "cut") f.cut.insert(w[1]);
    else f.cut.erase(w[1]);
    return done(op + " " + w[1]);
  }
  if (op == "clear" && w.size() == 1) {
    Faults none;
    // The hold time is a setting rather than a fault, so it survives a clear and a later "reorder
    // R" still uses it.
    none.reorderHoldMs = f.reorderHoldMs;
    f = none;
    return done("faults cleared");
  }
  if (op == "seed" && w.size() == 2) {
    char* end = nullptr;
    unsigned long long seed = std::strtoull(w[1].c_str(), &end, 10);
    if (*end != '\0') return "error: bad seed";
    faultRandom_.seed(seed);
    return done("seed " + w[1]);
  }
  return "error: unknown command (stats, loss R, dup R, reorder R [MS], delay MS [JITTER], cut ID, uncut ID, "
         "clear, seed N)";
}

// Totals come first, then one line per peer, in the form "name=value" that readers split at blanks
// and "=". queued and sessions are the present sizes and can fall; the other values only count up.
std::string TunnelRelay::FormatStats() const {
  const Stats& s = stats_;
  std::ostringstream out;
  out << "received=" << s.received << " delivered=" << s.delivered << " lost=" << s.lost
      << " duplicated=" << s.duplicated << " reordered=" << s.reordered << " delayed=" << s.delayed
      << " cut=" << s.cut << " no_route=" << s.noRoute << " bad=" << s.bad << " oversize=" << s.oversize
      << " unauthorised=" << s.unauthorised << " logins=" << s.logins << " relogins=" << s.relogins
      << " kicks=" << s.kicks << " refused=" << s.refused << " timeouts=" << s.timeouts
      << " logouts=" << s.logouts << " overflow=" << s.overflow << " kernel_drops=" << s.kernelDrops << " queued=" << delayed_.size() << " sessions=" << sessions_.size() << "\n";
  for (const auto& [id, c] : s.peers) {
    out << "peer " << id << " sent=" << c.sent << " delivered=" << c.delivered << " lost=" << c.lost
        << " duplicated=" << c.duplicated << " cut=" << c.cut << "\n";
  }
  return out.str();
}

}  // namespace tunnelsvc
