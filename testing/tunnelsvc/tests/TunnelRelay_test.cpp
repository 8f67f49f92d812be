// The relay's rules, driven directly with datagrams and a clock: logins and kick-outs, time-outs,
// routing with the sender and proxy ids, bad input, and the exact accounting of every fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/tunnelsvc/TunnelRelay.h"

namespace {

using tunnel_wire::Kind;
using tunnel_wire::Type;
using tunnelsvc::Endpoint;
using tunnelsvc::TunnelRelay;

struct Received {
  tunnel_wire::Packet packet;
  // A copy, because packet.payload is only a pointer with a length, and the bytes it was parsed
  // from are destroyed when Take replaces `sent`.
  std::string payload;
};

// Keeps what the relay sends in sending order until a test takes it. Packets for an address that
// has not been asked for stay queued, so a test can look at a side effect, such as a Kicked to the
// old address, long after the call that caused it.
class FakeOutput : public TunnelRelay::Output {
 public:
  void SendTo(const Endpoint& to, const std::string& bytes) override { sent.emplace_back(to, bytes); }
  void Log(const std::string& line) override { logs.push_back(line); }

  // Parses and removes what was sent to `to`.
  std::vector<Received> Take(const Endpoint& to) {
    std::vector<Received> out;
    // Packets for other addresses move here in their old order and become the new `sent`; dropping
    // them would hide packets that a later Take expects.
    std::vector<std::pair<Endpoint, std::string>> rest;
    for (auto& [where, bytes] : sent) {
      if (where != to) {
        rest.emplace_back(where, std::move(bytes));
        continue;
      }
      Received r;
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      // Everything a test takes must parse, so each Take also checks the relay's own encoding.
      EXPECT_EQ(tunnel_wire::Parse(data, bytes.size(), r.packet), tunnel_wire::ParseError::None);
      r.payload.assign(reinterpret_cast<const char*>(r.packet.payload), r.packet.payloadLength);
      out.push_back(std::move(r));
    }
    sent = std::move(rest);
    return out;
  }

  std::vector<std::pair<Endpoint, std::string>> sent;
  std::vector<std::string> logs;
};

// Each TEST_F gets a fresh fixture, and so a new relay with empty statistics and the clock at
// 1000. The helpers encode a packet and hand it over at now_; they neither advance the clock nor
// call Tick, so a test that depends on time-outs or delays must do both itself.
class TunnelRelayTest : public ::testing::Test {
 protected:
  void Feed(const std::string& bytes, const Endpoint& from) {
    relay_.HandleDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), from, now_);
  }
  // Logs `id` in from `from` and returns the session's token (0 when no LoginOk came).
  uint64_t Login(const std::string& id, const Endpoint& from, uint64_t nonce) {
    Feed(tunnel_wire::EncodeLogin(nonce, id), from);
    uint64_t token = 0;
    // Take empties the whole queue for `from`, so after a login no older packet to that address is
    // left for the test to find. The nonce ties the LoginOk to this request.
    for (const Received& r : out_.Take(from))
      if (r.packet.type == Type::LoginOk && r.packet.nonce == nonce) token = r.packet.token;
    return token;
  }
  void Send(uint64_t token, const Endpoint& from, Kind kind, const std::string& peer, const std::string& proxy,
            const std::string& payload) {
    // The payload goes in as pointer and size, so it may contain zero bytes.
    Feed(tunnel_wire::EncodeSend(token, kind, peer, proxy, payload.data(), payload.size()), from);
  }

  // Declared before relay_ because members are initialised in this order and the relay is built
  // from both. The relay takes its options by value: changing options_ later has no effect on it,
  // so tests alter faults through relay_.faults().
  FakeOutput out_;
  TunnelRelay::Options options_;
  TunnelRelay relay_{out_, options_};
  uint64_t now_ = 1000;
  const Endpoint a_ = Endpoint::Loopback4(40001);
  const Endpoint b_ = Endpoint::Loopback4(40002);
  const Endpoint c_ = Endpoint::Loopback4(40003);
};

TEST_F(TunnelRelayTest, RelaysEveryKindWithSenderAndProxyIds) {
  uint64_t ta = Login("f00000001", a_, 11);
  uint64_t tb = Login("123456789", b_, 22);
  ASSERT_NE(ta, 0u);
  ASSERT_NE(tb, 0u);

  struct Case {
    Kind kind;
    const char* proxy;
  } cases[] = {{Kind::Tcp, ""}, {Kind::Udp, ""}, {Kind::TcpByProxy, "f00000099"}, {Kind::UdpByProxy, "f00000099"}};
  for (const Case& c : cases) {
    Send(ta, a_, c.kind, "123456789", c.proxy, "hello");
    auto got = out_.Take(b_);
    // ASSERT rather than EXPECT: the lines below index got[0], which must not be read when nothing
    // arrived.
    ASSERT_EQ(got.size(), 1u) << static_cast<int>(c.kind);
    EXPECT_EQ(got[0].packet.type, Type::Deliver);
    EXPECT_EQ(got[0].packet.kind, c.kind);
    // The peer field changes meaning on the way: the Send named the destination 123456789, the
    // Deliver names the sender.
    EXPECT_EQ(got[0].packet.peer, "f00000001");
    EXPECT_EQ(got[0].packet.proxy, c.proxy);
    EXPECT_EQ(got[0].payload, "hello");
  }
  // The answer goes back the same way.
  Send(tb, b_, Kind::UdpByProxy, "f00000001", "f00000099", std::string("\0\1", 2));
  auto back = out_.Take(a_);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].packet.peer, "123456789");
  EXPECT_EQ(back[0].packet.proxy, "f00000099");
  EXPECT_EQ(back[0].payload, std::string("\0\1", 2));
  // One for each of the four cases; the answer counts under f00000001, the id it was delivered to.
  EXPECT_EQ(relay_.stats().peers.at("123456789").delivered, 4u);
}

TEST_F(TunnelRelayTest, LaterLoginOfTheSameIdKicksOutTheEarlier) {
  uint64_t first = Login("f00000001", a_, 1);
  // A repeated request (its answer was lost) gets the same session, not a kick.
  EXPECT_EQ(Login("f00000001", a_, 1), first);
  uint64_t second = Login("f00000001", c_, 2);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);

  // Both LoginOk packets to a_ were consumed by Login, and the later login only took packets for
  // c_, so the Kicked is the one packet left here.
  auto atFirst = out_.Take(a_);
  ASSERT_EQ(atFirst.size(), 1u);
  EXPECT_EQ(atFirst[0].packet.type, Type::Kicked);
  EXPECT_EQ(atFirst[0].packet.token, first);
  EXPECT_EQ(relay_.stats().kicks, 1u);

  // The kicked session's token is worthless now, and a ping with it says so.
  Login("f00000002", b_, 3);
  Send(first, a_, Kind::Udp, "f00000002", "", "x");
  EXPECT_TRUE(out_.Take(b_).empty());
  EXPECT_EQ(relay_.stats().unauthorised, 1u);
  Feed(tunnel_wire::EncodeTokenPacket(Type::Ping, first), a_);
  auto pings = out_.Take(a_);
  ASSERT_FALSE(pings.empty());
  // Only the last answer is checked, so it does not matter here whether the rejected Send above
  // was answered as well.
  EXPECT_EQ(pings.back().packet.type, Type::NotLoggedIn);

  // The same client logging in again after it counted itself offline is no kick-out.
  uint64_t third = Login("f00000001", c_, 4);
  EXPECT_NE(third, 0u);
  EXPECT_TRUE(out_.Take(c_).empty());
  EXPECT_EQ(relay_.stats().kicks, 1u);
  // Only the login with nonce 4 counts: it came from the address already logged in, with a new
  // nonce. The repeat of nonce 1 was answered from the existing session and counts as neither
  // relogin nor kick.
  EXPECT_EQ(relay_.stats().relogins, 1u);
}

TEST_F(TunnelRelayTest, SilentSessionGoesOfflineAndPingsKeepItAlive) {
  uint64_t ta = Login("f00000001", a_, 1);
  Login("f00000002", b_, 2);
  for (int i = 0; i < 5; ++i) {
    // Half the time-out, 3000 ms with the default of 6000, so the pinging session is never silent
    // for longer than that. The other was last heard at 1000 and has been silent for 9000 ms by
    // the third step. The ping must come before Tick, which judges the silence.
    now_ += options_.sessionTimeoutMs / 2;
    Feed(tunnel_wire::EncodeTokenPacket(Type::Ping, ta), a_);
    relay_.Tick(now_);
  }
  EXPECT_TRUE(relay_.IsLoggedIn("f00000001"));
  EXPECT_FALSE(relay_.IsLoggedIn("f00000002"));
  EXPECT_EQ(relay_.stats().timeouts, 1u);
  auto pongs = out_.Take(a_);
  ASSERT_EQ(pongs.size(), 5u);
  EXPECT_EQ(pongs[0].packet.type, Type::Pong);

  // Packets for a peer that went offline have no route; for a stream packet the sender hears
  // which route was refused, for a datagram nothing.
  Send(ta, a_, Kind::Tcp, "f00000002", "", "x");
  EXPECT_EQ(relay_.stats().noRoute, 1u);
  EXPECT_TRUE(out_.Take(b_).empty());
  Login("f00000003", c_, 3);
  out_.Take(c_);
  Send(ta, a_, Kind::TcpByProxy, "f00000002", "f00000003", "x");
  Send(ta, a_, Kind::Udp, "f00000002", "", "x");
  // The Tcp, TcpByProxy and Udp packets each count, though only the first two are answered.
  EXPECT_EQ(relay_.stats().noRoute, 3u);
  auto refused = out_.Take(a_);
  ASSERT_EQ(refused.size(), 2u);
  for (size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].packet.type, Type::NoRoute);
    // The answer carries the sender's own token together with kind, peer and proxy, which is
    // enough to tell which of several routes failed.
    EXPECT_EQ(refused[i].packet.token, ta);
    EXPECT_EQ(refused[i].packet.peer, "f00000002");
  }
  EXPECT_EQ(refused[0].packet.kind, Kind::Tcp);
  EXPECT_EQ(refused[1].packet.kind, Kind::TcpByProxy);
  EXPECT_EQ(refused[1].packet.proxy, "f00000003");
}

TEST_F(TunnelRelayTest, BadInputIsCountedAndDroppedAndOthersAreStillServed) {
  uint64_t ta = Login("f00000001", a_, 1);
  uint64_t tb = Login("f00000002", b_, 2);
  std::string good = tunnel_wire::EncodeSend(ta, Kind::Tcp, "f00000002", "", "ok", 2);
  // Spoils one byte of a valid Send. The offsets follow the wire layout: 0 magic, 2 version, 3
  // type, 12 kind, 13 the first byte of the peer id and, nine bytes on, 22 the first of the proxy
  // id. If the layout changes, these must change with it.
  auto withByte = [&](size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  const std::pair<const char*, std::string> garbage[] = {
      {"empty", ""},
      {"shorter than a header", "NL"},
      {"bad magic", withByte(0, 'X')},
      {"bad version", withByte(2, 9)},
      {"unknown type", withByte(3, 42)},
      {"send shorter than its fixed part", good.substr(0, 20)},
      {"login with a trailing byte", tunnel_wire::EncodeLogin(5, "f00000003") + "x"},
      {"bad kind", withByte(12, 7)},
      {"peer id with a blank", withByte(13, ' ')},
      {"direct kind with a proxy", withByte(22, 'f')},
      {"proxy kind without a proxy", withByte(12, static_cast<char>(Kind::TcpByProxy))},
      {"a packet only the service sends", tunnel_wire::EncodeTokenPacket(Type::Pong, ta)},
      {"random bytes", std::string("\x4e\x4c\x01\x09\xff\xff\xff\xff\xff\xff\xff\xff\x01", 13)},
  };
  for (const auto& [name, bytes] : garbage) {
    uint64_t bad = relay_.stats().bad;
    Feed(bytes, a_);
    // Compared with the count just before, so that each input must add exactly one and a failure
    // names its case.
    EXPECT_EQ(relay_.stats().bad, bad + 1) << name;
    EXPECT_TRUE(out_.Take(b_).empty()) << name;
  }

  // Over the limit: not even parsed.
  std::string big = tunnel_wire::EncodeSend(ta, Kind::Udp, "f00000002", "", std::string(9000, 'x').data(), 9000);
  Feed(big, a_);
  EXPECT_EQ(relay_.stats().oversize, 1u);
  // A malformed account id is refused with an answer, so the client can stop asking.
  std::string login = tunnel_wire::EncodeLogin(77, "f0000000!");
  Feed(login, c_);
  auto refused = out_.Take(c_);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].packet.type, Type::LoginRefused);
  EXPECT_EQ(refused[0].packet.nonce, 77u);
  // Unknown peer and unknown token.
  Send(ta, a_, Kind::Udp, "f00000404", "", "x");
  EXPECT_EQ(relay_.stats().noRoute, 1u);
  Send(12345, c_, Kind::Udp, "f00000002", "", "x");
  EXPECT_EQ(relay_.stats().unauthorised, 1u);
  // A valid token from another address is somebody else's.
  Send(tb, a_, Kind::Udp, "f00000001", "", "x");
  EXPECT_EQ(relay_.stats().unauthorised, 2u);

  // The untouched packet goes last, to show that a_'s session and token survived all the bad input
  // sent from its address.
  Feed(good, a_);
  auto got = out_.Take(b_);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, "ok");
  // The clock stands still in this test, so one second's allowance applies: 20 lines for bad input
  // and 20 for logins.
  EXPECT_LE(out_.logs.size(), 40u);  // bad input is logged, within the rate limit
}

TEST_F(TunnelRelayTest, FaultsAreCountedExactly) {
  relay_.faults().lossRate = 0.2;
  relay_.faults().duplicateRate = 0.1;
  relay_.faults().reorderRate = 0.1;
  // Packets leave 1 ms apart but wait 2 to 8 ms, so jitter alone can already change their order.
  relay_.faults().delayMs = 5;
  relay_.faults().jitterMs = 3;
  uint64_t ta = Login("f00000001", a_, 1);
  Login("f00000002", b_, 2);
  constexpr int kPackets = 2000;
  std::vector<int> order;
  for (int i = 0; i < kPackets; ++i) {
    std::string payload = std::to_string(i);
    Send(ta, a_, Kind::Udp, "f00000002", "", payload);
    now_ += 1;
    relay_.Tick(now_);
    for (const Received& r : out_.Take(b_)) order.push_back(std::stoi(r.payload));
  }
  // Far beyond the longest wait, 5 + 3 + 20 ms even if delay, jitter and the default hold add up,
  // so the queue must be empty afterwards.
  now_ += 1000;
  relay_.Tick(now_);
  for (const Received& r : out_.Take(b_)) order.push_back(std::stoi(r.payload));

  const auto& s = relay_.stats();
  const auto& b = s.peers.at("f00000002");
  EXPECT_EQ(relay_.queuedPackets(), 0u);
  EXPECT_EQ(order.size(), b.delivered);
  // For example, 400 lost and 160 duplicated out of 2000 would give 1760 deliveries.
  EXPECT_EQ(b.delivered, kPackets - b.lost + b.duplicated);
  EXPECT_EQ(s.peers.at("f00000001").sent, static_cast<uint64_t>(kPackets));
  // The rates are near what was asked (2000 draws: well inside these bounds).
  EXPECT_NEAR(static_cast<double>(b.lost) / kPackets, 0.2, 0.04);
  // Measured against the packets that survived the loss, since a lost packet is not duplicated.
  EXPECT_NEAR(static_cast<double>(b.duplicated) / (kPackets - b.lost), 0.1, 0.03);
  EXPECT_GT(s.reordered, 0u);
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
  // Duplicates show up as repeated payloads, exactly as many as were counted.
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, copies are neighbours and std::unique leaves one of each; what remains behind
  // its returned end is the number of extra copies. 0 1 1 2 gives 1. Lost packets only leave gaps
  // and do not disturb this.
  EXPECT_EQ(sorted.end() - std::unique(sorted.begin(), sorted.end()), static_cast<long>(b.duplicated));
}

TEST_F(TunnelRelayTest, FloodsCannotGrowTheRelayWithoutBound) {
  uint64_t ta = Login("f00000001", a_, 1);
  Login("f00000002", b_, 2);
  // Made-up destinations get no counters of their own.
  for (int i = 0; i < 5000; ++i) {
    char id[16];
    std::snprintf(id, sizeof(id), "x%08d", i);
    Send(ta, a_, Kind::Udp, id, "", "x");
  }
  // Counted as having no route rather than as bad: the ids are well formed, a letter and eight
  // digits, but nobody is logged in under them.
  EXPECT_EQ(relay_.stats().noRoute, 5000u);
  EXPECT_LE(relay_.stats().peers.size(), 2u);
  EXPECT_LE(out_.logs.size(), 30u);
  // A long delay under a flood: the queue stops at its bound and the rest is counted.
  relay_.faults().delayMs = 60000;
  const uint64_t kFlood = 100010;
  for (uint64_t i = 0; i < kFlood; ++i) Send(ta, a_, Kind::Udp, "f00000002", "", "x");
  // The clock does not move during the flood, so nothing is released: 100000 packets wait and the
  // last 10 of the 100010 are dropped.
  EXPECT_EQ(relay_.queuedPackets(), 100000u);
  EXPECT_EQ(relay_.stats().overflow, 10u);
  // One past the delay. All packets were queued at the same time without jitter, so a single Tick
  // must release them all.
  now_ += 60001;
  relay_.Tick(now_);
  EXPECT_EQ(relay_.queuedPackets(), 0u);
  EXPECT_EQ(out_.Take(b_).size(), 100000u);
}

TEST_F(TunnelRelayTest, CutIdCarriesNothingUntilUncut) {
  uint64_t ta = Login("f00000001", a_, 1);
  uint64_t tb = Login("f00000002", b_, 2);
  ASSERT_EQ(relay_.HandleControl("cut f00000002", now_), "ok");
  Send(ta, a_, Kind::Tcp, "f00000002", "", "x");
  Send(ta, a_, Kind::TcpByProxy, "f00000003", "f00000002", "x");  // through the cut id
  Send(tb, b_, Kind::Tcp, "f00000001", "", "x");
  Feed(tunnel_wire::EncodeTokenPacket(Type::Ping, tb), b_);
  EXPECT_TRUE(out_.Take(b_).empty());
  EXPECT_TRUE(out_.Take(a_).empty());
  // To, through and from the cut id. The proxied packet names a peer that is not logged in, yet a_
  // got no NoRoute: the cut is decided before the route.
  EXPECT_EQ(relay_.stats().cut, 3u);

  ASSERT_EQ(relay_.HandleControl("uncut f00000002", now_), "ok");
  // No new login is needed: the session outlived the cut, as the clock has not moved.
  Send(ta, a_, Kind::Tcp, "f00000002", "", "x");
  EXPECT_EQ(out_.Take(b_).size(), 1u);
}

TEST_F(TunnelRelayTest, ControlCommands) {
  const std::pair<const char*, bool> commands[] = {
      {"loss 0.25", true},   {"dup 1", true},         {"reorder 0.5 30", true}, {"delay 40 10", true},
      {"cut f00000001", true}, {"clear", true},       {"seed 9", true},         {"loss 1.5", false},
      {"loss -0.1", false},  {"loss abc", false},     {"delay -5", false},      {"cut toolongid1", false},
      {"", false},           {"launch missiles", false}, {"reorder", false},
  };
  for (const auto& [command, ok] : commands) {
    std::string reply = relay_.HandleControl(command, now_);
    EXPECT_EQ(reply == "ok", ok) << command << " -> " << reply;
    if (!ok) {
      // rfind with position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(reply.rfind("error: ", 0), 0u) << command;
    }
  }
  // Set again, because the `clear` in the table came after the earlier values.
  relay_.HandleControl("loss 0.25", now_);
  relay_.HandleControl("delay 40 10", now_);
  EXPECT_DOUBLE_EQ(relay_.faults().lossRate, 0.25);
  EXPECT_EQ(relay_.faults().delayMs, 40u);
  EXPECT_EQ(relay_.faults().jitterMs, 10u);
  EXPECT_EQ(relay_.HandleControl("stats", now_).rfind("received=", 0), 0u);
}

// A flood of logins and control commands leaves a bounded log: so many lines a second of each
// kind, then a count; the cut set stops growing at its limit.
TEST_F(TunnelRelayTest, LoginAndControlFloodsAreLoggedBoundedAndTheCutSetIsCapped) {
  out_.logs.clear();
  for (int i = 0; i < 500; ++i) {
    // A new nonce every time, so each is a login of its own and not a repeated request.
    Feed(tunnel_wire::EncodeLogin(100 + i, "f00000001"), a_);
    relay_.HandleControl("loss 0", now_);
  }
  EXPECT_EQ(out_.logs.size(), 2u * TunnelRelay::kLogLinesPerSecond);
  now_ += 1000;
  Feed(tunnel_wire::EncodeLogin(99, "f00000001"), a_);
  relay_.HandleControl("dup 0", now_);
  // The last four lines are the login count, the new login line, the control count and the new
  // control line: each count is written ahead of the first line of the new second. 500 attempts
  // less 20 logged leaves 480.
  const std::vector<std::string> tail(out_.logs.end() - 4, out_.logs.end());
  EXPECT_EQ(tail[0], std::to_string(500 - TunnelRelay::kLogLinesPerSecond) + " more login lines were not logged");
  EXPECT_EQ(tail[2], std::to_string(500 - TunnelRelay::kLogLinesPerSecond) + " more control commands were not logged");

  // Declared outside the loop because the last id, f00001033, is used again below.
  char id[16];
  for (size_t i = 0; i < TunnelRelay::kMaxCutIds; ++i) {
    std::snprintf(id, sizeof id, "f%08zu", i + 10);
    ASSERT_EQ(relay_.HandleControl(std::string("cut ") + id, now_), "ok") << id;
  }
  EXPECT_EQ(relay_.HandleControl("cut f99999999", now_).rfind("error: ", 0), 0u);
  // Cutting an id that is in the set already adds nothing, so it succeeds even when the set is
  // full.
  EXPECT_EQ(relay_.HandleControl(std::string("cut ") + id, now_), "ok") << "an id cut already";
  EXPECT_EQ(relay_.HandleControl(std::string("uncut ") + id, now_), "ok");
  EXPECT_EQ(relay_.HandleControl("cut f99999999", now_), "ok");
  // 1024 less the one uncut plus f99999999: the freed place was used and the limit still holds.
  EXPECT_EQ(relay_.faults().cut.size(), TunnelRelay::kMaxCutIds);
}

}  // namespace
