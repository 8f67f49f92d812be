// Throughput and round trip of one reliable stream between two processes through the tunnel
// service stand-in on loopback, beside what the same tunnel carries as raw stream packets
// (without any reliability: the ceiling of this path) and the kernel's TCP on loopback.
//
// Run: bench_pseudotcp [MB] [rounds]   (default 32 MB a round clean and at 1% loss, half of it
// at 5% loss, 10 rounds; in a round of a few tens of milliseconds the start of a stream and any
// pause of the machine would weigh heavily, and the 1% figure is held against a long-run bound)
// It starts tunnelsvc and a second copy of itself as the peer. Every ratio is taken in each
// round from a reference and a subject measured one right after the other, so that a change of
// the machine's speed between rounds moves both; a figure is the median of the rounds, printed
// with the spread of their middle half, and a ratio is printed with the interval that holds its
// median with 95% confidence. A ratio whose interval holds its target says so instead of passing
// or failing. Exits 0 when no target is missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/interleaved_ratio.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "testing/streampeer/StreamTunnelPeer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kAgent = "f00000001";
const std::string kPeer = "100000002";
constexpr uint16_t kSinkIndexBase = 10;  // one stream per throughput run
constexpr uint16_t kMaxSinkStreams = 200;
constexpr uint16_t kEchoIndex = 2;
constexpr uint16_t kRawSinkIndex = 300;
constexpr uint16_t kRawEchoIndex = 301;
constexpr size_t kFrameBytes = 64 * 1024;
// A full segment: header and the default segment data.
constexpr size_t kRawPacketBytes = 25 + 1400;
constexpr size_t kPingBytes = 100;
constexpr int kPings = 400;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the peer process ----

// Reads frames off a stream until it closes; echo sends each one back.
void ServeStream(CZTJingleSocket* s, bool echo) {
  std::vector<char> buf(1 << 20);
  for (;;) {
    uint8_t h[4];
    if (s->Receive(h, 4, true, false) != 4) return;
    const int n = h[0] | h[1] << 8 | h[2] << 16 | h[3] << 24;
    if (n < 0 || static_cast<size_t>(n) > buf.size()) return;
    if (s->Receive(buf.data(), n, true, false) != n) return;
    if (echo && s->SendFrame(buf.data(), n) != n) return;
  }
}

int RunPeer() {
  StreamTunnelPeer peer;
  peer.AcceptIncoming(60000);
  std::atomic<uint64_t> rawBytes{0};
  std::atomic<int64_t> rawFirstNs{0}, rawLastNs{0};
  peer.onRawPacket = [&](const std::string& from, uint16_t index, const unsigned char* data, int length) {
    if (index == kRawEchoIndex) {
      peer.container().SendTcp(from, kRawEchoIndex, data, length);
      return true;
    }
    if (index != kRawSinkIndex) return false;
    const int64_t now = Clock::now().time_since_epoch().count();
    if (length == 4 && std::memcmp(data, "stat", 4) == 0) {
      const std::string reply = std::to_string(rawBytes.load()) + " " +
                                std::to_string(rawLastNs.load() - rawFirstNs.load());
      peer.container().SendUdp(from, reinterpret_cast<const unsigned char*>(reply.data()),
                               static_cast<int>(reply.size()));
      // Each round counts its own packets.
      rawBytes = 0;
      rawFirstNs = 0;
      rawLastNs = 0;
      return true;
    }
    int64_t zero = 0;
    rawFirstNs.compare_exchange_strong(zero, now);
    rawLastNs = now;
    rawBytes += static_cast<uint64_t>(length);
    return true;
  };
  if (!peer.LogIn(kPeer)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<std::thread> servers;
  std::vector<CZTJingleSocket*> served;
  const auto until = Clock::now() + 600s;
  while (Clock::now() < until) {
    for (uint16_t index = 1; index < kSinkIndexBase + kMaxSinkStreams; ++index) {
      CZTJingleSocket* s = peer.Find(kAgent, index);
      if (!s || std::find(served.begin(), served.end(), s) != served.end()) continue;
      served.push_back(s);
      servers.emplace_back(ServeStream, s, index == kEchoIndex);
    }
    peer.Pump([] { return false; }, 20ms);
  }
  for (auto& t : servers) t.detach();
  return 0;
}

// ---- the agent's side ----

struct Bench {
  testing_support::TunnelService* service = nullptr;
  StreamTunnelPeer* agent = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  std::string datagram;
  int rawEchoes = 0;
  double restartMs = 0;  // how long the last outage's start of the service took
};

// Seconds one stream takes to carry `bytes` in 64 KiB frames until the peer has acknowledged
// all; 0 when it failed. With outage, the tunnel service is stopped once a quarter is through and
// started again on its port after outage.
double StreamSeconds(Bench& b, uint16_t index, size_t bytes, std::chrono::milliseconds outage = 0ms,
                     double* loadedRttUs = nullptr) {
  CZTJingleSocket* s = b.agent->Connect(kPeer, index, 60000);
  if (!b.agent->Pump([&] { return s->GetState() == kJingleStateOpen; }, 10s)) return 0;
  std::vector<char> frame(kFrameBytes, 'x');
  std::thread outageThread;
  const auto start = Clock::now();
  for (size_t sent = 0; sent < bytes; sent += frame.size()) {
    while (s->GetQueuedBytes() > 8 * 1024 * 1024) std::this_thread::sleep_for(200us);
    if (s->SendFrame(frame.data(), static_cast<int>(frame.size())) != static_cast<int>(frame.size())) return 0;
    if (outage > 0ms && !outageThread.joinable() && sent >= bytes / 4) {
      outageThread = std::thread([&b, outage] {
        const int port = b.service->port();
        b.service->Stop();
        std::this_thread::sleep_for(outage);
        const auto restart = Clock::now();
        b.service->Start({}, port);
        b.restartMs = Seconds(Clock::now() - restart) * 1e3;
      });
    }
  }
  while (s->GetQueuedBytes() > 0 && s->GetState() == kJingleStateOpen) std::this_thread::sleep_for(100us);
  const bool delivered = s->GetQueuedBytes() == 0;
  const double seconds = Seconds(Clock::now() - start);
  if (loadedRttUs) *loadedRttUs = s->GetSmoothedRttUs();
  if (outageThread.joinable()) outageThread.join();
  s->CloseAsync();
  return delivered ? seconds : 0;
}

double StreamThroughput(Bench& b, uint16_t index, size_t bytes, double* loadedRttUs = nullptr) {
  const double seconds = StreamSeconds(b, index, bytes, 0ms, loadedRttUs);
  return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

// MB/s that arrive at the peer when raw stream packets of a segment's size are sent as fast as
// the tunnel takes them (the ones it cannot carry are dropped on the way).
double RawCeiling(Bench& b, size_t bytes) {
  std::vector<unsigned char> packet(kRawPacketBytes, 'r');
  const size_t count = bytes / packet.size();
  for (size_t i = 0; i < count; ++i)
    b.agent->container().SendTcp(kPeer, kRawSinkIndex, packet.data(), static_cast<int>(packet.size()));
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard<std::mutex> lock(b.lock);
    b.datagram.clear();
  }
  b.agent->container().SendTcp(kPeer, kRawSinkIndex, reinterpret_cast<const unsigned char*>("stat"), 4);
  std::unique_lock<std::mutex> lock(b.lock);
  if (!b.changed.wait_for(lock, 5s, [&] { return !b.datagram.empty(); })) return 0;
  unsigned long long got = 0;
  long long ns = 0;
  std::sscanf(b.datagram.c_str(), "%llu %lld", &got, &ns);
  if (ns <= 0) return 0;
  return static_cast<double>(got) / (static_cast<double>(ns) / 1e9) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Median round trip in microseconds of a 100-byte frame echoed by the peer's stream (one stream
// for all rounds).
double FrameRoundTrip(Bench& b) {
  static CZTJingleSocket* s = nullptr;
  if (!s) {
    s = b.agent->Connect(kPeer, kEchoIndex, 60000);
    if (!b.agent->Pump([&] { return s->GetState() == kJingleStateOpen; }, 10s)) return 0;
  }
  std::vector<char> ping(kPingBytes, 'p'), back(kPingBytes);
  std::vector<double> samples;
  for (int i = 0; i < kPings; ++i) {
    const auto start = Clock::now();
    s->SendFrame(ping.data(), static_cast<int>(ping.size()));
    uint8_t h[4];
    if (s->Receive(h, 4, true, false) != 4 || s->Receive(back.data(), kPingBytes, true, false) != kPingBytes) break;
    samples.push_back(Seconds(Clock::now() - start) * 1e6);
  }
  return Median(samples);
}

// Median round trip in microseconds of a 100-byte raw stream packet echoed by the peer.
double RawRoundTrip(Bench& b) {
  std::vector<unsigned char> ping(kPingBytes, 'q');
  std::vector<double> samples;
  for (int i = 0; i < kPings; ++i) {
    std::unique_lock<std::mutex> lock(b.lock);
    const int before = b.rawEchoes;
    const auto start = Clock::now();
    b.agent->container().SendTcp(kPeer, kRawEchoIndex, ping.data(), static_cast<int>(ping.size()));
    if (!b.changed.wait_for(lock, 1s, [&] { return b.rawEchoes > before; })) continue;  // lost: no sample
    samples.push_back(Seconds(Clock::now() - start) * 1e6);
  }
  return Median(samples);
}

// MB/s of the kernel's TCP between two threads on loopback.
double KernelTcp(size_t bytes) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener, 1) != 0) return 0;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread reader([&] {
    int c = accept(listener, nullptr, nullptr);
    std::vector<char> buf(1 << 16);
    size_t got = 0;
    while (got < bytes) {
      ssize_t n = recv(c, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(c);
  });
  int out = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return 0;
  std::vector<char> buf(kFrameBytes, 't');
  const auto start = Clock::now();
  for (size_t sent = 0; sent < bytes;) {
    ssize_t n = send(out, buf.data(), std::min(buf.size(), bytes - sent), 0);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  reader.join();
  const double seconds = Seconds(Clock::now() - start);
  close(out);
  close(listener);
  return static_cast<double>(bytes) / seconds / 1e6;
}

// The ratios of the rounds: median and the middle half.
struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.low = v[v.size() / 4];
  s.high = v[(v.size() * 3) / 4 == v.size() ? v.size() - 1 : (v.size() * 3) / 4];
  return s;
}

void Show(const char* what, const std::vector<double>& values, const char* unit) {
  const Spread s = SpreadOf(values);
  std::printf("  %-50s %9.1f %-4s (middle half %.1f .. %.1f)\n", what, s.median, unit, s.low, s.high);
}

// One ratio against its target: at least `target` (or at most, for upper bounds). 0 when it
// passes, 1 when it fails, and "unsure" when the median's interval holds the target.
int Judge(const char* what, const std::vector<double>& ratios, double target, bool atMost) {
  const bench::RatioFigure f = bench::FigureOf(ratios, target, atMost);
  std::printf("%-54s %6.2f (95%% interval %.2f .. %.2f)  target %s %.2f  %s\n", what, f.median, f.low, f.high,
              atMost ? "<=" : ">=", target,
              f.verdict == bench::RatioFigure::kUnclear ? "unsure: spread wider than the margin"
              : f.verdict == bench::RatioFigure::kMet   ? "pass"
                                                        : "FAIL");
  return f.verdict == bench::RatioFigure::kMissed ? 1 : 0;
}

// The most a stream with that segment size, round trip and loss rate can carry in the long run
// (the Mathis bound, C = sqrt(3/2)), in MB/s.
double MathisBound(double rttUs, double loss) {
  return 1400.0 / (rttUs / 1e6) * std::sqrt(1.5) / std::sqrt(loss) / 1e6;
}

int RunBench(size_t megabytes, int rounds) {
  testing_support::TempRoot root;
  if (chdir(testing_support::BinDir().c_str()) != 0) return 2;
  testing_support::TunnelService service;
  if (!service.Start({})) {
    std::fprintf(stderr, "tunnelsvc did not start\n");
    return 2;
  }
  setenv("NATLINK_SERVICE", service.address().c_str(), 1);
  const std::string peerLog = root.file("peer.log");
  testing_support::ChildProcess child;
  if (!child.startChild("bench_peer", {}, {}, peerLog) ||
      !testing_support::WaitFor([&] { return testing_support::ReadFile(peerLog).find("ready") != std::string::npos; },
                                15s)) {
    std::fprintf(stderr, "peer did not start: %s\n", testing_support::ReadFile(peerLog).c_str());
    return 2;
  }
  StreamTunnelPeer agent;
  Bench b;
  b.service = &service;
  b.agent = &agent;
  agent.onDatagram = [&](const std::string&, const unsigned char* data, int length) {
    std::lock_guard<std::mutex> lock(b.lock);
    b.datagram.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    b.changed.notify_all();
  };
  agent.onRawPacket = [&](const std::string&, uint16_t index, const unsigned char*, int) {
    if (index != kRawEchoIndex) return false;
    std::lock_guard<std::mutex> lock(b.lock);
    ++b.rawEchoes;
    b.changed.notify_all();
    return true;
  };
  if (!agent.LogIn(kAgent)) {
    std::fprintf(stderr, "login failed\n");
    return 2;
  }
  const size_t bytes = megabytes << 20;
  std::printf("one stream through tunnelsvc on loopback: %d rounds of %zu MB clean and at 1%% loss, %zu MB at 5%%\n",
              rounds, megabytes, megabytes / 2);
  std::vector<double> raw, clean, loss1, loss5, rawRtt, frameRtt, loadedRtt;
  std::vector<double> cleanRatio, rttRatio, mathisRatio, lossToClean;
  uint16_t index = kSinkIndexBase;
  for (int round = 0; round < rounds; ++round) {
    // Reference and subject one right after the other, in turns of which comes first.
    double r = 0, c = 0, ping = 0, frame = 0, loaded = 0;
    if (round % 2 == 0) {
      r = RawCeiling(b, bytes);
      c = StreamThroughput(b, index++, bytes, &loaded);
      ping = RawRoundTrip(b);
      frame = FrameRoundTrip(b);
    } else {
      c = StreamThroughput(b, index++, bytes, &loaded);
      r = RawCeiling(b, bytes);
      frame = FrameRoundTrip(b);
      ping = RawRoundTrip(b);
    }
    service.Control("loss 0.01");
    const double l1 = StreamThroughput(b, index++, bytes);
    service.Control("loss 0.05");
    const double l5 = StreamThroughput(b, index++, bytes / 2);
    service.Control("loss 0");
    raw.push_back(r);
    clean.push_back(c);
    rawRtt.push_back(ping);
    frameRtt.push_back(frame);
    loadedRtt.push_back(loaded);
    loss1.push_back(l1);
    loss5.push_back(l5);
    if (r > 0) cleanRatio.push_back(c / r);
    if (ping > 0) rttRatio.push_back(frame / ping);
    // No stream carries more than the path does: the bound is the smaller of the two.
    if (ping > 0 && r > 0) mathisRatio.push_back(l1 / std::min(MathisBound(ping, 0.01), r));
    if (c > 0) lossToClean.push_back(l1 / c);
  }
  // An outage: the tunnel service stopped for a second and started again mid-transfer, against
  // the same transfer undisturbed.
  std::vector<double> recovery, restart, afterRestart;
  constexpr auto kOutage = 1000ms;
  for (int round = 0; round < rounds; ++round) {
    const double undisturbed = StreamSeconds(b, index++, bytes);
    const double disturbed = StreamSeconds(b, index++, bytes, kOutage);
    if (undisturbed > 0 && disturbed > 0) {
      recovery.push_back((disturbed - undisturbed - Seconds(kOutage)) * 1e3);
      restart.push_back(b.restartMs);
      afterRestart.push_back(recovery.back() - b.restartMs);
    }
  }
  const double kernel = KernelTcp(bytes * 4);

  std::printf("figures (median of the rounds):\n");
  Show("raw stream packets (ceiling of the path)", raw, "MB/s");
  Show("stream, no loss", clean, "MB/s");
  Show("stream, 1% loss", loss1, "MB/s");
  Show("stream, 5% loss", loss5, "MB/s");
  Show("raw packet ping-pong, 100 bytes", rawRtt, "us");
  Show("stream frame round trip, 100 bytes", frameRtt, "us");
  Show("smoothed round trip of the stream at full speed", loadedRtt, "us");
  Show("time lost beyond a 1 s outage of the tunnel service", recovery, "ms");
  Show("  of it, the tunnel service starting again", restart, "ms");
  // What the two ends take to find the service and resume, without the start itself (a process
  // start, slow on a busy machine).
  Show("  the rest, once the service is back", afterRestart, "ms");
  std::printf("  %-50s %9.1f MB/s\n", "kernel TCP on loopback (reference)", kernel);
  std::printf("ratios (median of the rounds):\n");
  int missed = 0;
  missed += Judge("stream without loss / raw stream packets", cleanRatio, 0.70, false);
  missed += Judge("stream frame round trip / raw ping-pong", rttRatio, 1.5, true);
  missed += Judge("stream at 1% loss / min(Mathis bound at raw RTT, raw)", mathisRatio, 0.80, false);
  {
    // Where the bound is the raw ceiling, the stream without loss is as far as the loss can be
    // repaired: what the loss itself costs.
    const bench::RatioFigure f = bench::FigureOf(lossToClean, 0, false);
    std::printf("%-54s %6.2f (95%% interval %.2f .. %.2f)  (what 1%% loss costs; no target)\n",
                "stream at 1% loss / stream without loss", f.median, f.low, f.high);
  }
  std::printf("%s\n", missed == 0 ? "no target missed" : "some targets missed");
  child.kill();
  return missed == 0 ? 0 : 1;
}

TEST_CHILD_MODE(bench_peer) { return RunPeer(); }

}  // namespace

int main(int argc, char** argv) {
  const int child = testing_support::RunChildModeIfAsked(argc, argv);
  if (child >= 0) return child;
  size_t megabytes = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 32;
  if (megabytes < 2) megabytes = 2;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  if (rounds < 10) rounds = 10;
  // Five streams a round (clean, two loss rates, the outage and its undisturbed twin), each on an
  // index of its own that the peer serves.
  const int maxRounds = kMaxSinkStreams / 5;
  if (rounds > maxRounds) {
    std::printf("at most %d rounds: taking %d\n", maxRounds, maxRounds);
    rounds = maxRounds;
  }
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "5000", 1);
  setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
  return RunBench(megabytes, rounds);
}
