// The stream protocol core against itself: two cores joined by a simulated path with loss,
// duplication, reordering and delay, on a virtual clock in microseconds, so time-outs take no
// real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transport/CZTStreamProtocol.h"
#include "transport/ZTStreamSegment.h"

namespace {

using Reason = CZTStreamProtocol::CloseReason;
using State = CZTStreamProtocol::State;

struct Side : CZTStreamProtocol::Output {
  explicit Side(CZTStreamProtocol::Options o) : core(*this, o) {}
  void OnSegment(const uint8_t* d, size_t n) override { outbox.emplace_back(d, d + n); }
  void OnOpened() override { ++opened; }
  void OnReadable() override { ++readable; }
  void OnPeerFinished() override { ++peerFinished; }
  void OnClosed(Reason r) override {
    ++closed;
    reason = r;
  }

  CZTStreamProtocol core;
  std::vector<std::vector<uint8_t>> outbox;
  int opened = 0, readable = 0, peerFinished = 0, closed = 0;
  Reason reason = Reason::None;
  std::string received;
  bool reads = true;  // the application reads what arrives
};

struct Faults {
  double loss = 0, duplicate = 0, reorder = 0;
  uint64_t delayMs = 1;
  // A bottleneck of that many bytes per microsecond each way (0: none): segments queue behind
  // each other there, as in a real path.
  double bytesPerUs = 0;
};

// Two sides and the path between them.
class Net {
 public:
  // legacyPeer: b speaks as a program that knows only the MSS option.
  explicit Net(Faults f = {}, CZTStreamProtocol::Options o = {}, bool legacyPeer = false) : faults_(f), random_(7) {
    o.seed = 11;
    a = std::make_unique<Side>(o);
    o.seed = 12;
    if (legacyPeer) o.selectiveAcks = false;
    b = std::make_unique<Side>(o);
  }

  void Open() {
    b->core.Listen();
    a->core.Connect(now);
    Pump();
  }

  // Moves what both sides sent onto the path.
  void Pump() {
    for (Side* from : {a.get(), b.get()}) {
      Side* to = from == a.get() ? b.get() : a.get();
      for (auto& seg : from->outbox) {
        ++sent[from];
        if (onSent) onSent(from, seg);
        if (cut || (drop && drop(from, seg)) || Chance(faults_.loss)) continue;
        int copies = Chance(faults_.duplicate) ? 2 : 1;
        uint64_t leaves = now;
        if (faults_.bytesPerUs > 0) {
          uint64_t& free = linkFree[from];
          free = std::max(free, now) + static_cast<uint64_t>(seg.size() / faults_.bytesPerUs);
          leaves = free;
        }
        for (int i = 0; i < copies; ++i) {
          uint64_t at = leaves + 1000 * (faults_.delayMs + (Chance(faults_.reorder) ? 1 + random_() % 20 : 0));
          path_.emplace(at, std::make_pair(to, seg));
        }
      }
      from->outbox.clear();
    }
  }

  void AppWork(std::string* toSend) {
    if (toSend && !toSend->empty() && a->core.CanSend()) {
      size_t n = std::min<size_t>({toSend->size(), a->core.SendSpace(), 65536});
      if (n > 0 && a->core.Send(reinterpret_cast<const uint8_t*>(toSend->data()), n)) toSend->erase(0, n);
      a->core.Flush(now);
    }
    for (Side* s : {a.get(), b.get()}) {
      if (!s->reads) continue;
      uint8_t buf[65536];
      size_t got;
      while ((got = s->core.Receive(buf, sizeof(buf), false)) > 0) s->received.append(reinterpret_cast<char*>(buf), got);
      if (s->core.WantsFlush()) s->core.Flush(now);
    }
    Pump();
  }

  // One event: a segment arrives or a timer runs. False when nothing is left to happen.
  bool Step() {
    uint64_t next = std::min(a->core.NextClockUs(), b->core.NextClockUs());
    if (!path_.empty()) next = std::min(next, path_.begin()->first);
    if (next == UINT64_MAX) return false;
    now = std::max(now, next);
    if (!path_.empty() && path_.begin()->first <= now) {
      auto item = path_.begin()->second;
      path_.erase(path_.begin());
      item.first->core.HandleSegment(item.second.data(), item.second.size(), now);
    } else {
      a->core.HandleClock(now);
      b->core.HandleClock(now);
    }
    Pump();
    return true;
  }

  // Sends `data` from a to b and closes a once all of it is queued; runs until both closed or
  // the virtual time limit (absolute, us) passes.
  void Transfer(std::string data, uint64_t limitUs) {
    bool closing = false;
    while (now < limitUs) {
      AppWork(&data);
      if (!closing && data.empty()) {
        a->core.Close(now);
        closing = true;
        Pump();
      }
      if (a->closed && b->closed) break;
      if (!Step()) break;
    }
  }

  bool Chance(double rate) { return rate > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < rate; }

  Faults faults_;
  std::mt19937_64 random_;
  std::unique_ptr<Side> a, b;
  std::multimap<uint64_t, std::pair<Side*, std::vector<uint8_t>>> path_;
  std::map<Side*, int> sent;
  std::map<Side*, uint64_t> linkFree;  // when the bottleneck is free again, per direction
  uint64_t now = 1000000;  // us
  bool cut = false;
  // Sees every segment put on the path; drop takes it off (after onSent saw it).
  std::function<void(Side* from, const std::vector<uint8_t>& segment)> onSent;
  std::function<bool(Side* from, const std::vector<uint8_t>& segment)> drop;
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

struct TransferCase {
  const char* name;
  Faults faults;
  size_t bytes;
  uint64_t limitMs;  // virtual time
  bool legacyPeer = false;
};

class StreamTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(StreamTransfer, ArrivesByteExactAndClosesCleanly) {
  const TransferCase& c = GetParam();
  Net net(c.faults, {}, c.legacyPeer);
  net.Open();
  const std::string data = Pattern(c.bytes);
  net.Transfer(data, net.now + c.limitMs * 1000);
  EXPECT_EQ(net.a->core.sackEnabled(), !c.legacyPeer);
  ASSERT_EQ(net.b->received.size(), data.size());
  EXPECT_TRUE(net.b->received == data);
  EXPECT_EQ(net.a->opened, 1);
  EXPECT_EQ(net.b->opened, 1);
  EXPECT_EQ(net.a->reason, Reason::Normal);
  EXPECT_EQ(net.b->reason, Reason::Normal);
  EXPECT_EQ(net.b->peerFinished, 1);
  EXPECT_EQ(net.a->core.counters().badAcknowledgement, 0u);
  if (c.faults.loss > 0) {
    EXPECT_GT(net.a->core.counters().fastResends, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StreamTransfer,
    ::testing::Values(TransferCase{"Clean", {}, 4 << 20, 60000},
                      TransferCase{"LossReorderDuplicate", {0.10, 0.10, 0.10, 5}, 2 << 20, 600000},
                      TransferCase{"Loss1Percent", {0.01, 0, 0, 5}, 2 << 20, 120000},
                      // 100 ms each way: a 64 KiB window would need 6 s of virtual time for
                      // 2 MiB; the scaled 1 MiB window does it well within 4 s.
                      TransferCase{"Delay100ms", {0, 0, 0, 100}, 2 << 20, 4000},
                      TransferCase{"LossReorderDuplicateLegacyPeer", {0.10, 0.10, 0.10, 5}, 2 << 20, 600000, true},
                      TransferCase{"Loss1PercentLegacyPeer", {0.01, 0, 0, 5}, 2 << 20, 120000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamProtocol, RoundTripEstimateFollowsThePath) {
  Net net(Faults{0, 0, 0, 100});
  net.Open();
  net.Transfer(Pattern(256 * 1024), net.now + 20000000);
  ASSERT_EQ(net.b->received.size(), 256u * 1024);
  EXPECT_GE(net.a->core.rtoUs(), 200000u);
  EXPECT_LE(net.a->core.rtoUs(), 400000u);
}

// With selective acknowledgement a loss is repaired from the peer's report of what it holds, not
// by a time-out, and a peer that holds its acknowledgements back only briefly gets a time-out of a
// few milliseconds on a fast path; a peer without it gets the old margin.
TEST(StreamProtocol, SelectiveAcknowledgementRepairsLossWithoutTimeOuts) {
  for (bool legacy : {false, true}) {
    Net net(Faults{0.01, 0, 0, 1}, {}, legacy);
    net.Open();
    const std::string data = Pattern(4 << 20);
    net.Transfer(data, net.now + 120000000);
    ASSERT_TRUE(net.b->received == data) << legacy;
    const auto& c = net.a->core.counters();
    EXPECT_GT(c.fastResends, 0u) << legacy;
    if (!legacy) {
      EXPECT_EQ(c.retransmitTimeouts, 0u);
      EXPECT_LE(net.a->core.rtoUs(), 10000u);
    } else {
      EXPECT_GE(net.a->core.rtoUs(), 40000u);
    }
  }
}

// Through a bottleneck of 10 MB/s the stream keeps the path busy without a standing queue:
// its round trip stays near the path's own (2 ms) and a few milliseconds of margin, where a
// window that only grows would fill the receiver's whole megabyte (100 ms).
TEST(StreamProtocol, WindowStaysNearWhatThePathHolds) {
  Net net(Faults{0, 0, 0, 1, 10.0});
  net.Open();
  const std::string data = Pattern(8 << 20);
  const uint64_t start = net.now;
  net.Transfer(data, net.now + 60000000);
  ASSERT_TRUE(net.b->received == data);
  const double seconds = (net.now - start) / 1e6;
  EXPECT_GT(data.size() / seconds / 1e6, 8.0);  // at least 80% of the path
  EXPECT_LT(net.a->core.smoothedRttUs(), 2000 + 2 * 2000 + 3000 + 2000.0);
}

// The path is gone for two seconds in the middle of a transfer: the stream sees it back within
// the outage probes' pace and goes on at its old rate, not from one segment up.
TEST(StreamProtocol, BackAtFullRateSoonAfterAnOutage) {
  Net net(Faults{0, 0, 0, 1, 10.0});
  net.Open();
  std::string data = Pattern(8 << 20);
  const std::string copy = data;
  const uint64_t start = net.now;
  while (net.b->received.size() < copy.size() / 2) {
    net.AppWork(&data);
    ASSERT_TRUE(net.Step());
  }
  const uint64_t halfway = net.now - start;
  net.cut = true;
  const uint64_t cutUntil = net.now + 2000000;
  while (net.now < cutUntil) {
    net.AppWork(&data);
    if (!net.Step()) break;
  }
  net.cut = false;
  const uint64_t back = net.now;
  net.Transfer(data, net.now + 60000000);
  ASSERT_TRUE(net.b->received == copy);
  // The second half takes about as long as the first, plus what it takes to see the path back.
  EXPECT_LT(net.now - back, halfway * 3 / 2 + 150000);
  EXPECT_GT(net.a->core.counters().outageProbes, 0u);
}

// The path is gone for over a second, deep into the back-off, and returns just after an outage
// probe went out, so that the next is a tenth of a second away. The side told that the path is
// back resends, or acknowledges, at once; the other resends on the first word it hears (one that
// acknowledges nothing new: everything sent in the outage was lost). Either way the sender is
// acknowledged within one round trip of the notice or of the word it heard, also when it was
// told first and its resend was lost because the receiver came back a little later.
struct PathReturnCase {
  const char* name;
  bool senderTold, receiverTold;
  uint64_t receiverLaterUs;  // 0: both at once
  uint64_t withinUs;         // of the path's return to the receiver
  uint64_t senderReturns, receiverReturns;
};

class StreamPathReturn : public ::testing::TestWithParam<PathReturnCase> {};

TEST_P(StreamPathReturn, ResumesWithinOneRoundTripOfTheNoticeOrTheWordHeard) {
  const PathReturnCase& c = GetParam();
  Net net(Faults{0, 0, 0, 1});  // a round trip of 2 ms
  net.Open();
  const std::string data = Pattern(3 << 20);
  auto queue = [&](size_t from, size_t length) {
    ASSERT_TRUE(net.a->core.Send(reinterpret_cast<const uint8_t*>(data.data()) + from, length));
    net.a->core.Flush(net.now);
    net.Pump();
  };
  queue(0, 1 << 20);
  while (net.a->core.QueuedBytes() > 0) {
    net.AppWork(nullptr);
    ASSERT_TRUE(net.Step());
  }
  net.cut = true;
  const uint64_t cutAt = net.now;
  queue(1 << 20, 1 << 20);
  for (bool probed = false; !(probed && net.now > cutAt + 1000000);) {
    const uint64_t probes = net.a->core.counters().outageProbes;
    ASSERT_TRUE(net.Step());
    probed = net.a->core.counters().outageProbes != probes;
  }
  ASSERT_GT(net.a->core.NextClockUs() - net.now, 50000u);
  if (c.receiverLaterUs != 0) {
    net.a->core.OnPathBack(net.now);
    net.Pump();
    const uint64_t later = net.now + c.receiverLaterUs;
    while (std::min(net.a->core.NextClockUs(), net.b->core.NextClockUs()) <= later) ASSERT_TRUE(net.Step());
    net.now = later;
  }
  net.cut = false;
  const uint64_t back = net.now;
  const size_t queued = net.a->core.QueuedBytes();
  if (c.senderTold && c.receiverLaterUs == 0) net.a->core.OnPathBack(net.now);
  if (c.receiverTold) net.b->core.OnPathBack(net.now);
  net.Pump();
  while (net.a->core.QueuedBytes() == queued) {
    net.AppWork(nullptr);
    ASSERT_TRUE(net.Step());
  }
  EXPECT_LE(net.now - back, c.withinUs);
  net.Transfer(data.substr(2 << 20), net.now + 60000000);
  ASSERT_EQ(net.b->received.size(), data.size());
  EXPECT_TRUE(net.b->received == data);
  EXPECT_EQ(net.a->core.counters().pathReturns, c.senderReturns);
  EXPECT_EQ(net.b->core.counters().pathReturns, c.receiverReturns);
}

INSTANTIATE_TEST_SUITE_P(Notices, StreamPathReturn,
                         ::testing::Values(PathReturnCase{"SenderTold", true, false, 0, 2000, 1, 0},
                                           // the word takes 1 ms, then one round trip
                                           PathReturnCase{"ReceiverTold", false, true, 0, 3000, 1, 1},
                                           // the sender's first time-out after its notice is
                                           // 5 ms later, its next 15 ms
                                           PathReturnCase{"ReceiverTenMillisecondsLater", true, true, 10000,
                                                          3000, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Losses of the path itself, one segment here and there, are not congestion: the hole is sent
// again once, the window is not cut for it and goes on growing, and the receiver reports the
// hole at once but does not answer every segment after it. A run of lost segments, a queue that
// overflowed, still cuts the window.
struct PathLossCase {
  const char* name;
  int lostRun;       // data segments lost one after the other
  bool windowKept;   // the window after recovery is at least what it was before the loss
};

class StreamPathLoss : public ::testing::TestWithParam<PathLossCase> {};

TEST_P(StreamPathLoss, WindowReactsToWhatTheLossSays) {
  const PathLossCase& c = GetParam();
  Net net(Faults{0, 0, 0, 1, 10.0});  // 2 ms round trip, 10 MB/s
  net.Open();
  std::string data = Pattern(6 << 20);
  const std::string copy = data;
  std::map<uint32_t, int> dataSent;  // by sequence number, what a sent
  int lost = 0;
  bool losing = false;
  uint64_t windowBefore = 0;
  uint64_t acksWhileHoleOpen = 0, dataWhileHoleOpen = 0;
  net.onSent = [&](Side* from, const std::vector<uint8_t>& bytes) {
    ZTStreamSegment seg;
    ASSERT_EQ(ParseStreamSegment(bytes.data(), bytes.size(), &seg), ZTSegmentError::None);
    if (from == net.a.get() && seg.dataLength > 0) ++dataSent[seg.sequence];
  };
  net.drop = [&](Side* from, const std::vector<uint8_t>& bytes) {
    ZTStreamSegment seg;
    ParseStreamSegment(bytes.data(), bytes.size(), &seg);
    if (from != net.a.get() || seg.dataLength == 0 || lost == c.lostRun) return false;
    // Once 2 MiB are through, the window has grown to what the path holds.
    if (!losing && net.b->received.size() < (2u << 20)) return false;
    if (!losing) windowBefore = net.a->core.congestionWindow();
    losing = true;
    if (dataSent[seg.sequence] != 1) return false;  // only first sendings are lost
    ++lost;
    return true;
  };
  uint64_t recoveredWindow = 0;
  const uint64_t limit = net.now + 60000000;
  bool closing = false;
  while (net.now < limit) {
    const uint64_t bSentBefore = net.sent[net.b.get()];
    const uint64_t bInBefore = net.b->core.counters().segmentsIn;
    net.AppWork(&data);
    if (!closing && data.empty()) {
      net.a->core.Close(net.now);
      closing = true;
      net.Pump();
    }
    if (net.a->closed && net.b->closed) break;
    if (!net.Step()) break;
    if (lost == c.lostRun && net.b->core.OutOfOrderBytes() > 0) {
      acksWhileHoleOpen += net.sent[net.b.get()] - bSentBefore;
      dataWhileHoleOpen += net.b->core.counters().segmentsIn - bInBefore;
    }
    // Recovery is over once everything sent before the loss was acknowledged: the window a
    // round trip later.
    if (lost == c.lostRun && recoveredWindow == 0 && net.b->core.OutOfOrderBytes() == 0 &&
        net.a->core.counters().fastResends >= static_cast<uint64_t>(c.lostRun) &&
        net.a->core.BytesInFlight() > 0)
      recoveredWindow = net.a->core.congestionWindow();
  }
  ASSERT_TRUE(net.b->received == copy);
  ASSERT_EQ(lost, c.lostRun);
  const auto& counters = net.a->core.counters();
  EXPECT_EQ(counters.retransmitTimeouts, 0u);
  // Every lost segment went out once more, and nothing else was sent twice.
  int resent = 0;
  for (const auto& [sequence, times] : dataSent) resent += times - 1;
  EXPECT_EQ(resent, c.lostRun);
  EXPECT_GT(dataWhileHoleOpen, 8u);
  // While the hole was open, b answered a few of the segments, not each one.
  EXPECT_LE(acksWhileHoleOpen * 2, dataWhileHoleOpen) << acksWhileHoleOpen << " of " << dataWhileHoleOpen;
  ASSERT_GT(windowBefore, 0u);
  ASSERT_GT(recoveredWindow, 0u);
  if (c.windowKept) {
    EXPECT_GE(recoveredWindow, windowBefore);
  } else {
    EXPECT_LE(recoveredWindow, windowBefore * 70 / 100 + net.a->core.mss());
  }
}

INSTANTIATE_TEST_SUITE_P(Losses, StreamPathLoss,
                         ::testing::Values(PathLossCase{"OneSegment", 1, true},
                                           PathLossCase{"TwoSegments", 2, true},
                                           PathLossCase{"RunOfTwenty", 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 1% random loss through a 30 MB/s path with a 10 ms round trip the stream still carries most of what the path does
// (virtual time: the figure depends on what the stream sends, not on the machine).
TEST(StreamProtocol, RandomLossKeepsThePathBusy) {
  CZTStreamProtocol::Options o;
  o.receiveBufferBytes = 4 << 20;  // a hole open for a round trip does not close the window
  Net net(Faults{0.01, 0, 0, 5, 30.0}, o);
  net.Open();
  const std::string data = Pattern(32 << 20);
  const uint64_t start = net.now;
  net.Transfer(data, net.now + 60000000);
  ASSERT_TRUE(net.b->received == data);
  const double seconds = (net.now - start) / 1e6;
  EXPECT_GT(data.size() / seconds / 1e6, 24.0) << data.size() / seconds / 1e6 << " MB/s";
  EXPECT_EQ(net.a->core.counters().retransmitTimeouts, 0u);
}

TEST(StreamProtocol, ConnectGivesUpAfterTheResendBound) {
  Net net;
  net.a->core.SetMaxResends(1000 / 500 + 3);
  net.cut = true;
  net.Open();
  while (net.Step()) {
  }
  EXPECT_EQ(net.a->reason, Reason::TimedOut);
  // the SYN, its 5 resends, then the reset
  EXPECT_EQ(net.sent[net.a.get()], 7);
  EXPECT_EQ(net.a->core.counters().resetsSent, 1u);
  EXPECT_EQ(net.a->core.counters().timeouts, 1u);
}

TEST(StreamProtocol, VanishedPeerGivesUpAfterTheResendBound) {
  Net net;
  net.a->core.SetMaxResends(5);
  net.Open();
  while (!net.a->opened || !net.b->opened) ASSERT_TRUE(net.Step());
  const uint64_t openedAt = net.now;
  net.cut = true;
  net.sent.clear();
  std::string one = "x";
  net.AppWork(&one);
  while (net.Step()) {
  }
  EXPECT_EQ(net.a->reason, Reason::TimedOut);
  // Five time-outs resend, the sixth gives up; the tail probe and the outage probes in between
  // do not count against the bound.
  EXPECT_EQ(net.a->core.counters().retransmitTimeouts, 5u);
  EXPECT_EQ(net.a->core.counters().resetsSent, 1u);
  EXPECT_GE(net.a->core.counters().tailProbes, 1u);
  // backed off from the measured time-out (at least 5 ms), doubling: 63 of it at least
  EXPECT_GE(net.now - openedAt, 63u * 5000);
  EXPECT_LE(net.now - openedAt, 6000000u);
}

// A side whose application does not read: the sender stops at the receiver's buffer, probes the
// closed window without giving up, and goes on once the receiver reads again.
TEST(StreamProtocol, ClosedWindowStallsWithoutGivingUp) {
  CZTStreamProtocol::Options o;
  o.receiveBufferBytes = 256 * 1024;
  o.maxResends = 5;
  Net net({}, o);
  net.b->reads = false;
  net.Open();
  std::string data = Pattern(1 << 20);
  const std::string copy = data;
  uint64_t until = net.now + 60000000;  // far beyond the give-up time of 5 resends
  while (net.now < until) {
    net.AppWork(&data);
    if (!net.Step()) break;
  }
  EXPECT_EQ(net.a->closed, 0);
  EXPECT_EQ(net.b->core.ReceivedBytes(), 256u * 1024);
  net.b->reads = true;
  net.Transfer(data, net.now + 60000000);
  EXPECT_TRUE(net.b->received == copy);
  EXPECT_EQ(net.a->reason, Reason::Normal);
}

TEST(StreamProtocol, SendAfterCloseFailsAndQueuedDataStillArrives) {
  Net net;
  net.Open();
  std::string text = "header:disconnect";
  ASSERT_TRUE(net.a->core.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  net.a->core.Close(net.now);
  EXPECT_FALSE(net.a->core.Send(reinterpret_cast<const uint8_t*>("x"), 1));
  net.Pump();
  while (net.Step()) net.AppWork(nullptr);
  EXPECT_EQ(net.b->received, text);
  EXPECT_EQ(net.a->reason, Reason::Normal);
  EXPECT_EQ(net.b->reason, Reason::Normal);
}

// ---- resets ----

std::vector<uint8_t> Reset() { return {kStreamResetPacket, kStreamResetPacket + kStreamResetPacketBytes}; }

TEST(StreamProtocol, ReceivedResetClosesAndIsNotAnswered) {
  Net net;
  net.Open();
  while (!net.b->opened) ASSERT_TRUE(net.Step());
  net.Pump();
  auto reset = Reset();
  net.b->core.HandleSegment(reset.data(), reset.size(), net.now);
  EXPECT_EQ(net.b->reason, Reason::Reset);
  EXPECT_TRUE(net.b->outbox.empty());
  net.b->core.HandleSegment(reset.data(), reset.size(), net.now);  // closed: still no answer
  EXPECT_TRUE(net.b->outbox.empty());
  EXPECT_EQ(net.b->closed, 1);
}

TEST(StreamProtocol, RefusedAndClosedStreamsAnswerWithTheResetPacket) {
  CZTStreamProtocol::Options o;
  Side listener(o);
  listener.core.Listen();
  // A data segment where a connection request was expected.
  ZTStreamSegment s;
  s.conversation = 77;
  s.flags = kStreamFlagAck;
  s.timestamp = 1;
  const uint8_t byte = 'x';
  s.data = &byte;
  s.dataLength = 1;
  std::vector<uint8_t> wire;
  EncodeStreamSegment(s, &wire);
  listener.core.HandleSegment(wire.data(), wire.size(), 5);
  EXPECT_EQ(listener.reason, Reason::Refused);
  ASSERT_EQ(listener.outbox.size(), 1u);
  EXPECT_TRUE(IsStreamResetPacket(listener.outbox[0].data(), listener.outbox[0].size()));
  // Closed now: every further segment but a reset is answered the same way.
  listener.core.HandleSegment(wire.data(), wire.size(), 6);
  ASSERT_EQ(listener.outbox.size(), 2u);
  EXPECT_TRUE(IsStreamResetPacket(listener.outbox[1].data(), listener.outbox[1].size()));
}

TEST(StreamSegment, ResetPacketIsRecognisedByItsFirstWordAndFlags) {
  auto reset = Reset();
  EXPECT_EQ(static_cast<int32_t>(reset[0] | reset[1] << 8 | reset[2] << 16 | reset[3] << 24), -241);
  EXPECT_TRUE(IsStreamResetPacket(reset.data(), reset.size()));
  ZTStreamSegment s;
  ASSERT_EQ(ParseStreamSegment(reset.data(), reset.size(), &s), ZTSegmentError::None);
  EXPECT_EQ(s.conversation, kStreamResetConversation);
  EXPECT_TRUE(s.Has(kStreamFlagRst));
  EXPECT_EQ(s.dataLength, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data), 6), "374721");
  auto other = reset;
  other[20] = 0x55;  // nothing else is looked at
  EXPECT_TRUE(IsStreamResetPacket(other.data(), other.size()));
  other[13] = 4;
  EXPECT_FALSE(IsStreamResetPacket(other.data(), other.size()));
  EXPECT_FALSE(IsStreamResetPacket(reset.data(), 31));
}

struct ParseCase {
  const char* name;
  std::vector<uint8_t> bytes;
  ZTSegmentError error;
};

std::vector<uint8_t> Header(uint8_t shift, uint8_t flags, std::vector<uint8_t> options, size_t data = 0) {
  std::vector<uint8_t> h(kStreamSegmentHeaderBytes + options.size() + data, 'd');
  std::fill(h.begin(), h.begin() + kStreamSegmentHeaderBytes, 0);
  h[12] = shift;
  h[13] = flags;
  h[24] = static_cast<uint8_t>(options.size());
  std::copy(options.begin(), options.end(), h.begin() + kStreamSegmentHeaderBytes);
  return h;
}

class SegmentParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SegmentParse, ChecksEveryField) {
  ZTStreamSegment s;
  EXPECT_EQ(ParseStreamSegment(GetParam().bytes.data(), GetParam().bytes.size(), &s), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentParse,
    ::testing::Values(
        ParseCase{"Empty", {}, ZTSegmentError::Truncated},
        ParseCase{"OneShort", std::vector<uint8_t>(24, 0), ZTSegmentError::Truncated},
        ParseCase{"HeaderOnly", Header(0, kStreamFlagAck, {}), ZTSegmentError::None},
        ParseCase{"MssOption", Header(3, kStreamFlagSyn, {1, 4, 5, 120}, 3), ZTSegmentError::None},
        ParseCase{"UnknownOptionSkipped", Header(0, kStreamFlagSyn, {9, 3, 0, 1, 4, 5, 120}), ZTSegmentError::None},
        ParseCase{"EndOption", Header(0, 0, {0, 0xFF}), ZTSegmentError::None},
        ParseCase{"OptionsPastEnd", [] { auto h = Header(0, 0, {}); h[24] = 1; return h; }(),
                  ZTSegmentError::OptionsTruncated},
        ParseCase{"OptionLengthZero", Header(0, 0, {7, 0}), ZTSegmentError::BadOption},
        ParseCase{"OptionRunsPastList", Header(0, 0, {7, 5, 0}), ZTSegmentError::BadOption},
        ParseCase{"LoneOptionKind", Header(0, 0, {7}), ZTSegmentError::BadOption},
        ParseCase{"MssOptionWrongLength", Header(0, 0, {1, 3, 5}), ZTSegmentError::BadOption},
        ParseCase{"FeaturesOption", Header(0, kStreamFlagSyn, {3, 4, 1, 2}), ZTSegmentError::None},
        ParseCase{"FeaturesOptionWrongLength", Header(0, kStreamFlagSyn, {3, 3, 1}), ZTSegmentError::BadOption},
        ParseCase{"SackOneBlock", Header(0, kStreamFlagAck, {2, 10, 0, 0, 0, 5, 0, 0, 0, 9}), ZTSegmentError::None},
        ParseCase{"SackNoBlock", Header(0, kStreamFlagAck, {2, 2}), ZTSegmentError::BadOption},
        ParseCase{"SackPartialBlock", Header(0, kStreamFlagAck, {2, 6, 0, 0, 0, 5}), ZTSegmentError::BadOption},
        ParseCase{"SackFiveBlocks", Header(0, kStreamFlagAck, [] {
                    std::vector<uint8_t> o = {2, 42};
                    o.resize(42, 1);
                    return o;
                  }()),
                  ZTSegmentError::BadOption},
        ParseCase{"WindowShift15", Header(15, 0, {}), ZTSegmentError::BadWindowShift},
        ParseCase{"SynWithFin", Header(0, kStreamFlagSyn | kStreamFlagFin, {}), ZTSegmentError::BadFlags},
        ParseCase{"SynWithRst", Header(0, kStreamFlagSyn | kStreamFlagRst, {}), ZTSegmentError::BadFlags}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamSegment, EncodeAndParseRoundTrip) {
  ZTStreamSegment s;
  s.conversation = 0x01020304;
  s.sequence = 0xFFFFFFF0;
  s.acknowledgement = 7;
  s.windowShift = 4;
  s.flags = kStreamFlagSyn | kStreamFlagAck;
  s.window = 0xFFFF;
  s.timestamp = 99;
  s.timestampEcho = 98;
  s.mss = 1400;
  s.hasFeatures = true;
  s.features = kStreamFeatureSack;
  s.ackDelayMs = 2;
  s.sackCount = 2;
  s.sack[0] = {0xFFFFFFF0, 0x00000010};  // across the wrap
  s.sack[1] = {100, 200};
  const char text[] = "abc";
  s.data = reinterpret_cast<const uint8_t*>(text);
  s.dataLength = 3;
  std::vector<uint8_t> wire;
  EncodeStreamSegment(s, &wire);
  EXPECT_EQ(wire[0], 0x01);  // big-endian conversation
  ZTStreamSegment back;
  ASSERT_EQ(ParseStreamSegment(wire.data(), wire.size(), &back), ZTSegmentError::None);
  EXPECT_EQ(back.sequence, s.sequence);
  EXPECT_EQ(back.WindowBytes(), 0xFFFFull << 4);
  EXPECT_EQ(back.mss, 1400);
  EXPECT_TRUE(back.hasFeatures);
  EXPECT_EQ(back.features, kStreamFeatureSack);
  EXPECT_EQ(back.ackDelayMs, 2);
  ASSERT_EQ(back.sackCount, 2);
  EXPECT_EQ(back.sack[0].left, 0xFFFFFFF0u);
  EXPECT_EQ(back.sack[0].right, 0x10u);
  EXPECT_EQ(back.sack[1].right, 200u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data), back.dataLength), "abc");
}

// ---- bad input in the middle of a transfer ----

TEST(StreamProtocol, BadSegmentsAreDroppedAndCountedWhileTheTransferGoesOn) {
  Net net;
  net.Open();
  while (!net.a->opened || !net.b->opened) ASSERT_TRUE(net.Step());
  std::string data = Pattern(1 << 20);
  const std::string copy = data;
  // Run a little, then capture one of b's acknowledgements as the model of forged segments.
  std::vector<uint8_t> model;
  while (model.empty()) {
    net.AppWork(&data);
    for (auto& seg : net.b->outbox) model = seg;
    ASSERT_TRUE(net.Step());
    for (auto& item : net.path_)
      if (item.second.first == net.a.get()) model = item.second.second;
  }
  ZTStreamSegment m;
  ASSERT_EQ(ParseStreamSegment(model.data(), model.size(), &m), ZTSegmentError::None);
  auto forge = [&](uint32_t conversation, uint32_t seqDelta, uint32_t ackDelta, uint8_t flags, size_t n) {
    ZTStreamSegment s = m;
    s.conversation = conversation;
    s.sequence += seqDelta;
    s.acknowledgement += ackDelta;
    s.flags = flags;
    static const std::vector<uint8_t> bytes(4096, 'z');
    s.data = bytes.data();
    s.dataLength = n;
    s.mss = 0;
    std::vector<uint8_t> wire;
    EncodeStreamSegment(s, &wire);
    return wire;
  };
  const auto before = net.a->core.counters();
  const uint32_t conv = m.conversation;
  auto feed = [&](const std::vector<uint8_t>& w) { net.a->core.HandleSegment(w.data(), w.size(), net.now); };
  feed(forge(conv + 1, 0, 0, kStreamFlagAck, 100));                 // wrong conversation
  feed(forge(conv, 0x40000000, 0, kStreamFlagAck, 100));            // sequence far beyond the window
  feed(forge(conv, 0x80000000u, 0, kStreamFlagAck, 100));           // far before it
  feed(forge(conv, 0, 0x10000000, kStreamFlagAck, 0));              // acknowledges what was never sent
  feed(forge(conv, 0, 0, 0, 10));                                   // no ACK flag
  feed(forge(conv, 0, 0, kStreamFlagSyn | kStreamFlagAck, 0));      // a SYN that is no repeat
  for (size_t cut = 0; cut < kStreamSegmentHeaderBytes; ++cut) feed(std::vector<uint8_t>(model.begin(), model.begin() + cut));
  const auto& after = net.a->core.counters();
  EXPECT_EQ(after.wrongConversation - before.wrongConversation, 1u);
  EXPECT_EQ(after.outOfWindow - before.outOfWindow, 2u);
  EXPECT_EQ(after.badAcknowledgement - before.badAcknowledgement, 1u);
  EXPECT_EQ(after.unexpected - before.unexpected, 2u);
  EXPECT_EQ(after.malformed - before.malformed, kStreamSegmentHeaderBytes);
  EXPECT_TRUE(net.b->received.empty() || copy.compare(0, net.b->received.size(), net.b->received) == 0);

  // A flood of duplicate acknowledgements: the window stays bounded, nothing grows.
  const uint64_t window = net.a->core.congestionWindow();
  const auto dupAck = forge(conv, 0, 0, kStreamFlagAck, 0);
  for (int i = 0; i < 100000; ++i) feed(dupAck);
  EXPECT_LE(net.a->core.congestionWindow(), std::max<uint64_t>(window, 4u << 20));
  net.Pump();
  net.Transfer(data, net.now + 120000000);
  EXPECT_TRUE(net.b->received == copy);
  EXPECT_EQ(net.b->reason, Reason::Normal);
}

TEST(StreamProtocol, OutOfOrderStoreIsBoundedByPiecesAndWindow) {
  Net net;
  net.Open();
  while (!net.a->opened || !net.b->opened) ASSERT_TRUE(net.Step());
  net.Pump();
  // b's view of a: forge one-byte segments of a into every other position of b's window.
  ZTStreamSegment probe;
  std::string one = "a";
  net.AppWork(&one);
  std::vector<uint8_t> model;
  for (auto& item : net.path_)
    if (item.second.first == net.b.get()) model = item.second.second;
  ASSERT_FALSE(model.empty());
  ASSERT_EQ(ParseStreamSegment(model.data(), model.size(), &probe), ZTSegmentError::None);
  const uint8_t byte = 'q';
  for (uint32_t i = 0; i < 20000; ++i) {
    ZTStreamSegment s = probe;
    s.sequence += 2 + 2 * i;
    s.data = &byte;
    s.dataLength = 1;
    std::vector<uint8_t> wire;
    EncodeStreamSegment(s, &wire);
    net.b->core.HandleSegment(wire.data(), wire.size(), net.now);
  }
  EXPECT_GT(net.b->core.counters().outOfOrderDropped, 0u);
  net.b->outbox.clear();
}

}  // namespace
