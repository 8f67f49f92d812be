// The RFB engine's hot paths of a remote view:
//   transport  frames per second and latency (the server's last byte of an update to the frame
//              buffer updated) of full-screen changes over the session stream through the tunnel
//              stand-in, beside the same updates from memory, so that the transport's share shows;
//   recording  the slowdown of the same decoding with a recording open (target: under 5% with two
//              free cores), the recording's size, and the rate a fresh file takes the same bytes
//              at (the most any recording of them can sustain); once as the machine is, once with
//              the process held to the cores the viewer uses and two more;
//   fbs        FBS open and seek times for recordings of 10 MB and 1 GB, beside a plain sequential
//              read of the same file's block headers (targets: open within twice that read; seek
//              time growing no more than twice from 10 MB to 1 GB).
//
// Run: bench_rfb_session [transport|recording|recording-raw|recording-tight|fbs]...   (all parts by
// default; recording-raw and recording-tight measure one encoding of the recording part)
// The session-stream part starts tunnelsvc and a second copy of this program as the server. It
// prints the figures and the targets with pass or fail, and exits 0 when all targets are met.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/interleaved_ratio.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "testing/streampeer/StreamTunnelPeer.h"
#include "vendor/natlink/natlink_api.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/RemoteViewerCore.h"
#include "testing/rfbkit/engine_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

const int kWidth = 1280;
const int kHeight = 720;
const int kFrames = 120;
const std::string kAgent = "f00000001";
const std::string kServer = "100000002";
constexpr uint16_t kViewIndex = 257;

LogWriter g_log(nullptr);
bool g_allMet = true;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void Target(const char* what, bool met) {
  std::printf("  target %-58s %s\n", what, met ? "met" : "MISSED");
  g_allMet = g_allMet && met;
}

// The verdict of a figure: met or missed, or unclear when its rounds fall on both sides.
void Verdict(const std::string& what, const bench::RatioFigure& f) {
  if (f.verdict == bench::RatioFigure::kUnclear) {
    std::printf("  target %-58s unclear: the spread is wider than the margin\n", what.c_str());
    return;
  }
  Target(what.c_str(), f.verdict == bench::RatioFigure::kMet);
}

// A slowdown figure: its median, the median's interval and the rounds' range, in percent.
std::string SlowdownText(const bench::RatioFigure& f) {
  char text[160];
  std::snprintf(text, sizeof(text), "%+.1f%% slower (95%% interval %+.1f%% to %+.1f%%, rounds %+.1f%% to %+.1f%%)",
                (f.median - 1) * 100, (f.low - 1) * 100, (f.high - 1) * 100, (f.lowestRound - 1) * 100,
                (f.highestRound - 1) * 100);
  return text;
}

// ---- the updates ----------------------------------------------------------------------------

// A desktop-like picture that changes everywhere from one frame to the next; pixel (0, 0) carries
// the frame's number + 1, so the viewer's side can tell which frame it shows.
std::vector<uint32_t> Picture(int frame) {
  std::vector<uint32_t> p(size_t(kWidth) * kHeight);
  const uint32_t tint = uint32_t(frame * 0x030507) & 0x1F1F1F;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t c = y < kHeight - 40 ? 0x3A6EA5 : 0xD4D0C8;
      if (x > 100 && x < 900 && y > 80 && y < 600) c = (y / 20) % 2 ? 0xFFFFFF : 0xF0F0F0;
      if (x > 120 && x < 880 && y > 100 && y < 580 && (x / 7 + y / 13) % 5 == 0) c = 0x202020;
      if (x > 950 && y > 200 && y < 400) c = uint32_t(x * 3) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
      p[size_t(y) * kWidth + x] = (c ^ tint) & 0xFFFFFF;
    }
  }
  p[0] = uint32_t(frame + 1);
  return p;
}

// FramebufferUpdates of one full-screen Tight rectangle each (copy filter, zlib stream 0), from one
// continuing zlib stream as a server sends them.
std::vector<Bytes> TightFrames(int count) {
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<Bytes> frames;
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  std::vector<uint8_t> packed(compressBound(rgb.size()) + 1024);
  for (int k = 0; k < count; ++k) {
    std::vector<uint32_t> p = Picture(k);
    for (size_t i = 0; i < p.size(); ++i) {
      rgb[3 * i] = uint8_t(p[i] >> 16);
      rgb[3 * i + 1] = uint8_t(p[i] >> 8);
      rgb[3 * i + 2] = uint8_t(p[i]);
    }
    z.next_in = rgb.data();
    z.avail_in = static_cast<uInt>(rgb.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_SYNC_FLUSH);
    size_t n = packed.size() - z.avail_out;
    rfbtest::Bytes b;
    b.u8(0).u8(0).u16(1).u16(0).u16(0).u16(kWidth).u16(kHeight).u32(7).u8(0x00);
    b.u8(0x80 | (n & 0x7F)).u8(0x80 | ((n >> 7) & 0x7F)).u8(uint8_t(n >> 14));
    b.raw(packed.data(), n);
    frames.push_back(b.data);
  }
  deflateEnd(&z);
  return frames;
}

// FramebufferUpdates of one full-screen raw rectangle each: the recording only copies them.
std::vector<Bytes> RawFrames(int count) {
  std::vector<Bytes> frames;
  for (int k = 0; k < count; ++k) {
    std::vector<uint32_t> p = Picture(k);
    rfbtest::Bytes b;
    b.u8(0).u8(0).u16(1).u16(0).u16(0).u16(kWidth).u16(kHeight).u32(0);
    b.raw(p.data(), p.size() * 4);
    frames.push_back(b.data);
  }
  return frames;
}

// ---- the server's side: answers each update request with the next frame ----------------------

// read(n) gives exactly n bytes or false; write(bytes) sends them whole.
struct ServerLink {
  std::function<bool(size_t, Bytes*)> read;
  std::function<bool(const Bytes&)> write;
};

// Serves the frames; sentNs[k] is when frame k's last byte was handed to the link.
bool Serve(ServerLink& link, const std::vector<Bytes>& frames, std::vector<int64_t>* sentNs) {
  Bytes in;
  if (!link.read(13, &in)) return false;  // version and ClientInit
  if (!link.write(rfbtest::ServerStart(kWidth, kHeight, PixelFormat::fullColor(), "bench"))) return false;
  size_t next = 0;
  while (next < frames.size()) {
    if (!link.read(1, &in)) return false;
    const uint8_t type = in[0];
    size_t rest = type == 0 ? 19 : type == 2 ? 3 : type == 3 ? 9 : type == 4 ? 7 : type == 5 ? 5 : 7;
    if (!link.read(rest, &in)) return false;
    if (type == 2) {
      if (!link.read(4 * (size_t(in[1]) << 8 | in[2]), &in)) return false;
    } else if (type == 6) {
      if (!link.read(size_t(in[3]) << 24 | size_t(in[4]) << 16 | size_t(in[5]) << 8 | in[6], &in)) return false;
    }
    if (type != 3) continue;
    if (!link.write(frames[next])) return false;
    (*sentNs)[next] = NowNs();
    ++next;
  }
  return true;
}

// ---- the viewer's side ------------------------------------------------------------------------

class Viewer : public CoreEventsAdapter {
 public:
  explicit Viewer(int frames) : shownNs(frames, 0) {}
  void frameBufferUpdated(const FrameBuffer* fb, const Rect*) override {
    uint32_t marker = 0;
    std::memcpy(&marker, fb->getBuffer(), 4);
    marker &= 0xFFFFFF;
    // Frames the notifier merged into one call were shown together, at this moment.
    if (marker < 1 || marker > shownNs.size()) return;
    const int64_t now = NowNs();
    for (size_t k = shownUpTo; k < marker; ++k) shownNs[k] = now;
    if (marker > shownUpTo) {
      shownUpTo = marker;
      shown = static_cast<int>(marker);
    }
  }
  void sessionFailed(const Exception* e) override {
    if (shown.load() == int(shownNs.size())) return;  // the stream closed after the last frame
    std::fprintf(stderr, "session failed after %d frames: %ls\n", shown.load(), e->getMessage());
    failed = true;
  }
  bool waitAll(std::chrono::seconds timeout) {
    return testing_support::WaitFor([&] { return shown.load() == int(shownNs.size()) || failed.load(); }, timeout,
                                    1ms) &&
           !failed.load();
  }
  std::vector<int64_t> shownNs;
  size_t shownUpTo = 0;
  std::atomic<int> shown{0};
  std::atomic<bool> failed{false};
};

struct Figures {
  double fps = 0;
  double medianMs = 0;
  double p95Ms = 0;
};

Figures Measure(const std::vector<int64_t>& sentNs, const std::vector<int64_t>& shownNs) {
  Figures f;
  std::vector<double> latency;
  for (size_t k = 0; k < sentNs.size(); ++k) latency.push_back((shownNs[k] - sentNs[k]) / 1e6);
  std::sort(latency.begin(), latency.end());
  f.medianMs = latency[latency.size() / 2];
  f.p95Ms = latency[latency.size() * 95 / 100];
  // Frames after the first (the first also carries the session's start).
  f.fps = (sentNs.size() - 1) / ((shownNs.back() - shownNs.front()) / 1e9);
  return f;
}

// The engine over an in-memory stream with the server on a thread of this process.
Figures FromMemory(const std::vector<Bytes>& frames, const wchar_t* recordingPath,
                   CZTRecordRfbInputGate::Waits* waits = nullptr) {
  rfbtest::PipeChannel channel;
  SocketIPv4 socket(&channel);
  Viewer viewer(static_cast<int>(frames.size()));
  std::vector<int64_t> sentNs(frames.size(), 0);
  ServerLink link;
  link.read = [&](size_t n, Bytes* out) { return channel.serverRead(n, out, 60s); };
  link.write = [&](const Bytes& b) {
    channel.serverSend(b);
    return true;
  };
  {
    RemoteViewerCore engine(&g_log);
    if (recordingPath) {
      StringStorage path(recordingPath);
      engine.startOverChannel(nullptr, &viewer, &socket, true, nullptr, nullptr);
      engine.startRecording(&path);
    } else {
      engine.startOverChannel(nullptr, &viewer, &socket, true, nullptr, nullptr);
    }
    std::thread server([&] { Serve(link, frames, &sentNs); });
    viewer.waitAll(120s);
    server.join();
    if (waits) *waits = engine.recordingWaits();
    channel.closeStream();
  }
  return Measure(sentNs, viewer.shownNs);
}

// ---- the session stream: this process is the agent, a child copy of it the server -----------

int ServeOverStream(const std::string& account) {
  StreamTunnelPeer peer;
  peer.AcceptIncoming(60000);
  if (!peer.LogIn(account)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<Bytes> frames = TightFrames(kFrames);
  CZTJingleSocket* s = nullptr;
  if (!peer.Pump([&] { return (s = peer.Find(kAgent, kViewIndex)) && s->GetState() == kJingleStateOpen; }, 120s)) {
    return 4;
  }
  std::vector<int64_t> sentNs(frames.size(), 0);
  ServerLink link;
  link.read = [&](size_t n, Bytes* out) {
    out->resize(n);
    return s->Receive(out->data(), int(n), true, false) == int(n);
  };
  link.write = [&](const Bytes& b) {
    size_t at = 0;
    while (at < b.size()) {
      int piece = int(std::min<size_t>(b.size() - at, 256 * 1024));
      while (s->GetQueuedBytes() > 4 * 1024 * 1024) std::this_thread::sleep_for(100us);
      if (!s->AppendSendData(b.data() + at, piece)) {
        if (s->GetState() >= kJingleStateClosing) return false;
        std::this_thread::sleep_for(100us);
        continue;
      }
      s->FlushSend();
      at += size_t(piece);
    }
    return true;
  };
  std::atomic<bool> done{false};
  std::thread server([&] {
    Serve(link, frames, &sentNs);
    done = true;
  });
  peer.Pump([&] { return done.load(); }, 300s);
  server.join();
  // The send times, one line, for the agent to pair with what it showed.
  std::printf("sent");
  for (int64_t t : sentNs) std::printf(" %lld", static_cast<long long>(t));
  std::printf("\n");
  std::fflush(stdout);
  peer.Pump([&] { return s->GetState() == kJingleStateClosed; }, 20s);
  return 0;
}

bool OverSessionStream(Figures* figures) {
  chdir(testing_support::BinDir().c_str());
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "5000", 1);
  testing_support::TunnelService tunnel;
  if (!tunnel.Start()) return false;
  setenv(NATLINK_SERVICE_ENV, tunnel.address().c_str(), 1);
  const std::string log = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/server.log";
  testing_support::ChildProcess child;
  if (!child.start(testing_support::SelfExe(), {"--serve", kServer}, {}, log)) return false;
  if (!testing_support::WaitFor([&] { return testing_support::ReadFile(log).find("ready") != std::string::npos; }, 60s)) {
    return false;
  }
  StreamTunnelPeer agent;
  if (!agent.LogIn(kAgent)) return false;
  CZTJingleSocketByVnc* stream = agent.Connect(kServer, kViewIndex, 60000);
  Viewer viewer(kFrames);
  {
    SocketIPv4 socket(stream);
    RemoteViewerCore engine(&g_log);
    engine.startOverChannel(nullptr, &viewer, &socket, true, nullptr, nullptr);
    bool all = agent.Pump([&] { return viewer.shown.load() == kFrames || viewer.failed.load(); }, 300s);
    if (!all || viewer.failed) return false;
    if (!agent.Pump([&] { return testing_support::ReadFile(log).find("sent") != std::string::npos; }, 60s)) return false;
    stream->CloseAsync();
  }
  child.wait(30s);
  std::string text = testing_support::ReadFile(log);
  std::vector<int64_t> sentNs;
  const char* p = std::strstr(text.c_str(), "sent") + 4;
  char* end = nullptr;
  for (long long v = std::strtoll(p, &end, 10); end != p; v = std::strtoll(p, &end, 10)) {
    sentNs.push_back(v);
    p = end;
  }
  if (sentNs.size() != size_t(kFrames)) return false;
  *figures = Measure(sentNs, viewer.shownNs);
  return true;
}

void TransportPart() {
  std::printf("Full-screen changes of %dx%d in Tight (zlib), %d frames:\n", kWidth, kHeight, kFrames);
  std::vector<Bytes> frames = TightFrames(kFrames);
  size_t bytes = 0;
  for (const Bytes& f : frames) bytes += f.size();
  std::printf("  %.1f KB per update on the wire\n", bytes / 1024.0 / frames.size());
  Figures memory = FromMemory(frames, nullptr);
  std::printf("  from memory:         %7.1f frames/s, latency median %6.2f ms, p95 %6.2f ms\n", memory.fps,
              memory.medianMs, memory.p95Ms);
  Figures stream;
  if (!OverSessionStream(&stream)) {
    std::printf("  over the session stream: FAILED to run\n");
    g_allMet = false;
    return;
  }
  std::printf("  over session stream: %7.1f frames/s, latency median %6.2f ms, p95 %6.2f ms\n", stream.fps,
              stream.medianMs, stream.p95Ms);
  std::printf("  transport's share of the latency: %.2f ms (%.0f%%)\n", stream.medianMs - memory.medianMs,
              100.0 * (stream.medianMs - memory.medianMs) / std::max(stream.medianMs, 1e-9));
}

// Processor time so far, in seconds: of the whole machine (every process, and time the
// hypervisor gave to other machines) and of this process, with the wall clock.
struct CpuTimes {
  double machineBusy = 0;
  double self = 0;
  double wall = 0;
};

CpuTimes CpuNow() {
  CpuTimes t;
  unsigned long long v[8] = {};  // user nice system idle iowait irq softirq steal
  if (FILE* f = std::fopen("/proc/stat", "r")) {
    if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7]) != 8) {
      std::fill(std::begin(v), std::end(v), 0ull);
    }
    std::fclose(f);
  }
  t.machineBusy = static_cast<double>(v[0] + v[1] + v[2] + v[5] + v[6] + v[7]) / static_cast<double>(sysconf(_SC_CLK_TCK));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  t.self = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  t.wall = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  return t;
}

// Between two samples: the cores this process used, and the cores other programs left it.
struct CoreUse {
  double own = 0;
  double free = 0;
};

CoreUse CoresBetween(const CpuTimes& a, const CpuTimes& b) {
  const double wall = std::max(b.wall - a.wall, 1e-9);
  CoreUse u;
  u.own = (b.self - a.self) / wall;
  const double others = std::max(0.0, (b.machineBusy - a.machineBusy) - (b.self - a.self)) / wall;
  u.free = std::max(0.0, static_cast<double>(std::thread::hardware_concurrency()) - others);
  return u;
}

// Keeps this thread, and the threads it starts meanwhile (the viewer's, the recording's, the
// server's), on the n cores that were idlest over a short look at /proc/stat.
class HeldToCores {
 public:
  explicit HeldToCores(int n) {
    m_held = sched_getaffinity(0, sizeof(m_before), &m_before) == 0;
    if (!m_held) return;
    std::vector<std::pair<double, int>> idle;  // idle ticks, core
    const std::vector<unsigned long long> a = IdleTicks();
    std::this_thread::sleep_for(200ms);
    const std::vector<unsigned long long> b = IdleTicks();
    for (int cpu = 0; cpu < int(std::min(a.size(), b.size())); ++cpu) {
      if (CPU_ISSET(cpu, &m_before)) idle.emplace_back(double(b[cpu] - a[cpu]), cpu);
    }
    std::sort(idle.rbegin(), idle.rend());
    cpu_set_t held;
    CPU_ZERO(&held);
    for (int i = 0; i < n && i < int(idle.size()); ++i) CPU_SET(idle[i].second, &held);
    m_held = idle.size() >= size_t(n) && sched_setaffinity(0, sizeof(held), &held) == 0;
  }
  ~HeldToCores() {
    if (m_held) sched_setaffinity(0, sizeof(m_before), &m_before);
  }
  bool held() const { return m_held; }

 private:
  // Idle ticks of each core, by its number.
  static std::vector<unsigned long long> IdleTicks() {
    std::vector<unsigned long long> ticks;
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return ticks;
    char line[512];
    while (std::fgets(line, sizeof(line), f)) {
      unsigned cpu = 0;
      unsigned long long v[5] = {};
      if (std::sscanf(line, "cpu%u %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4]) != 6) continue;
      if (ticks.size() <= cpu) ticks.resize(cpu + 1, 0);
      ticks[cpu] = v[3] + v[4];
    }
    std::fclose(f);
    return ticks;
  }
  cpu_set_t m_before;
  bool m_held = false;
};

struct RecordingRounds {
  std::vector<double> ratios, bases, recordeds, qualifying, ownBase, freeRecorded;
  std::vector<double> fileRates;  // frames per second a fresh file took
  // The slower of the viewer alone and the fresh file over the recording, round by round: what
  // the recording costs beyond what the file system allows.
  std::vector<double> beyondFile;
  // The protocol thread's waits for the recording, over all the recorded runs.
  CZTRecordRfbInputGate::Waits waits;
  int recordedRuns = 0;
};

// The frames a second a fresh file takes the frames' bytes at, written as the recording's writer
// writes them (256 KB at a time, into space reserved 64 MB ahead): in the long run a recording
// runs no faster, however little its own work costs. (Over a short run it can: its queue holds
// the last updates while the viewer shows them.)
double FreshFileFramesPerSecond(const std::vector<Bytes>& frames, const std::string& native) {
  unlink(native.c_str());
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  constexpr size_t kPiece = 256 * 1024;
  constexpr off_t kReserve = 64 << 20;
  off_t at = 0, reserved = 0;
  bool ok = true;
  const Clock::time_point start = Clock::now();
  for (const Bytes& frame : frames) {
    for (size_t done = 0; ok && done < frame.size();) {
      const size_t piece = std::min(kPiece, frame.size() - done);
      if (at + off_t(piece) > reserved) {
        reserved = at + off_t(piece) + kReserve;
        (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, reserved);
      }
      const ssize_t n = write(fd, frame.data() + done, piece);
      ok = n > 0;
      done += ok ? size_t(n) : 0;
      at += ok ? n : 0;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  unlink(native.c_str());
  return ok ? frames.size() / seconds : 0;
}

// Enough rounds that the interval of the median is narrower than the spread of one round: a
// round's halves still fall into different moments of the machine now and then.
constexpr int kRecordingRounds = 21;

// Rounds of decoding without and with a recording in turn (which goes first alternates);
// each round's ratio of frame rates, so that a change of the machine's speed between rounds
// counts for neither. A round qualifies when other programs left this one at least two cores more
// than the viewer uses without a recording. With timeFreshFile, each round also times a fresh
// file taking the same bytes.
RecordingRounds RunRecordingRounds(const std::vector<Bytes>& frames, const wchar_t* path, const std::string& native,
                                   bool timeFreshFile) {
  RecordingRounds r;
  // Each half of a round is the faster of two runs, so that one pause of the machine does not
  // make a round.
  auto run = [&](bool recording, CoreUse* use) {
    double best = 0;
    for (int i = 0; i < 2; ++i) {
      // Each recording goes to a new file, as a user's does: over the last run's, the viewer
      // would first drop that file's pages, and the file system would write the rewritten file
      // out at once when it is closed, into the runs that follow.
      if (recording) unlink(native.c_str());
      const CpuTimes before = CpuNow();
      CZTRecordRfbInputGate::Waits waits;
      const double fps = FromMemory(frames, recording ? path : nullptr, &waits).fps;
      if (recording) {
        r.waits.queueFull += waits.queueFull;
        r.waits.queueFullNs += waits.queueFullNs;
        r.waits.threads += waits.threads;
        r.waits.threadsNs += waits.threadsNs;
        ++r.recordedRuns;
      }
      const CoreUse u = CoresBetween(before, CpuNow());
      if (fps > best) {
        best = fps;
        *use = u;
      }
    }
    return best;
  };
  for (int round = 0; round < kRecordingRounds; ++round) {
    double base, recorded;
    CoreUse baseUse, recordedUse;
    if (round % 2 == 0) {
      base = run(false, &baseUse);
      recorded = run(true, &recordedUse);
    } else {
      recorded = run(true, &recordedUse);
      base = run(false, &baseUse);
    }
    r.bases.push_back(base);
    r.recordeds.push_back(recorded);
    r.ownBase.push_back(baseUse.own);
    r.freeRecorded.push_back(recordedUse.free);
    r.ratios.push_back(base / std::max(recorded, 1e-9));
    if (timeFreshFile) {
      r.fileRates.push_back(FreshFileFramesPerSecond(frames, native + ".plain"));
      r.beyondFile.push_back(std::min(base, r.fileRates.back()) / std::max(recorded, 1e-9));
    }
    if (recordedUse.free >= baseUse.own + 2 && baseUse.free >= baseUse.own + 2) r.qualifying.push_back(r.ratios.back());
  }
  return r;
}

void FileRateLine(const std::vector<Bytes>& frames, const RecordingRounds& r) {
  size_t bytes = 0;
  for (const Bytes& f : frames) bytes += f.size();
  const double rate = bench::Median(r.fileRates);
  std::printf("    a fresh file took the same bytes at %.0f frames/s (%.0f MB/s, median): in the long run no "
              "recording of them is faster\n",
              rate, rate * bytes / frames.size() / 1e6);
  const bench::RatioFigure f = bench::FigureOf(r.beyondFile, 1.05, true);
  std::printf("    against the slower of the viewer alone and the fresh file: %s\n", SlowdownText(f).c_str());
}

// The protocol thread's waits for the recording in the runs held to the viewer's cores and two
// more. Tight: none at all. Raw: none for the recording's threads, and none for room in the queue
// unless the file system takes the bytes slower than the viewer decodes them (the queue then
// fills however little the recording costs).
void WaitsLine(const char* name, const RecordingRounds& h, bool recordedAsRead, int cores) {
  const CZTRecordRfbInputGate::Waits& w = h.waits;
  std::printf("    the protocol thread waited for the recording's threads %llu times (%.2f ms) and for room in its "
              "queue %llu times (%.2f ms), in %d recorded runs\n",
              static_cast<unsigned long long>(w.threads), w.threadsNs / 1e6,
              static_cast<unsigned long long>(w.queueFull), w.queueFullNs / 1e6, h.recordedRuns);
  std::string what = std::string("no wait for the recording held to ") + std::to_string(cores) + " cores (" + name + ")";
  // Waits on cores that other programs keep busy say nothing about the recording.
  const double own = bench::Median(h.ownBase);
  if (bench::Median(h.freeRecorded) < own + 2) {
    std::printf("  target %-58s not measurable: other programs left %.1f of the %d cores free\n", what.c_str(),
                bench::Median(h.freeRecorded), cores);
    return;
  }
  if (!recordedAsRead) {
    Target(what.c_str(), w.threads == 0 && w.queueFull == 0);
    return;
  }
  const bool writerKeepsUp = bench::Median(h.fileRates) >= bench::Median(h.bases);
  if (w.queueFull != 0 && !writerKeepsUp) {
    std::printf("    (the file system took the bytes slower than the viewer decoded them: the queue's waits are "
                "the file system's)\n");
  }
  Target(what.c_str(), w.threads == 0 && (w.queueFull == 0 || !writerKeepsUp));
}

// encodings: "raw", "tight" or both.
void RecordingPart(const std::vector<std::string>& encodings) {
  std::printf("Decoding with a recording open (from memory, %d frames of %dx%d):\n", kFrames, kWidth, kHeight);
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    bool recordedAsRead;  // the recording writes the bytes as they came (not compressed again)
  };
  std::vector<Case> cases;
  auto wanted = [&](const char* e) { return std::find(encodings.begin(), encodings.end(), e) != encodings.end(); };
  if (wanted("raw")) cases.push_back({"Raw (copied into the recording)", RawFrames(kFrames), true});
  if (wanted("tight")) cases.push_back({"Tight zlib (re-compressed for the recording)", TightFrames(kFrames), false});
  const std::wstring path = L"C:\\bench_recording.fbs";
  const std::string native = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/bench_recording.fbs";
  auto fileMb = [&] {
    struct stat st {};
    return stat(native.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : -1.0;
  };
  for (const Case& c : cases) {
    const RecordingRounds r = RunRecordingRounds(c.frames, path.c_str(), native, c.recordedAsRead);
    const bench::RatioFigure all = bench::FigureOf(r.ratios, 1.05, true);
    std::printf("  %-46s %7.1f frames/s, recording %7.1f frames/s: %s, file %.1f MB\n", c.name,
                bench::Median(r.bases), bench::Median(r.recordeds), SlowdownText(all).c_str(), fileMb());
    if (c.recordedAsRead) FileRateLine(c.frames, r);
    const double own = bench::Median(r.ownBase);
    std::printf("    the viewer alone used %.1f cores; other programs left %.1f free while it recorded (medians)\n",
                own, bench::Median(r.freeRecorded));
    if (r.qualifying.size() >= kRecordingRounds / 2) {
      const bench::RatioFigure f = bench::FigureOf(r.qualifying, 1.05, true);
      std::printf("    in the %zu rounds with two free cores: %s\n", r.qualifying.size(), SlowdownText(f).c_str());
    }
    // The same with exactly two cores beyond the viewer's own: on a quiet machine the rounds above
    // have many more, and the recording's threads use them.
    const int cores = static_cast<int>(std::lround(own)) + 2;
    HeldToCores hold(cores);
    if (!hold.held()) {
      std::printf("    held to %d cores: not measurable, the process could not be held to them\n", cores);
      continue;
    }
    const RecordingRounds h = RunRecordingRounds(c.frames, path.c_str(), native, c.recordedAsRead);
    const bench::RatioFigure f = bench::FigureOf(h.ratios, 1.05, true);
    std::printf("    held to %d cores (the viewer's and two more): %7.1f frames/s, recording %7.1f frames/s: %s, "
                "file %.1f MB\n",
                cores, bench::Median(h.bases), bench::Median(h.recordeds), SlowdownText(f).c_str(), fileMb());
    if (c.recordedAsRead) FileRateLine(c.frames, h);
    WaitsLine(c.name, h, c.recordedAsRead, cores);
  }
}

// ---- the recording's cost, counted -------------------------------------------------------------
//
// Instructions the protocol and decoding thread executes per update, with and without a
// recording, counted by valgrind's callgrind in a child copy of this program: only while that
// thread is in RemoteViewerCore::execute (the recording's own threads and the server's are not
// counted). A count does not move with the machine's speed or load, as wall-clock figures do.

const int kCountedFrames = 60;

bool WriteFrames(const std::string& path, const std::vector<Bytes>& frames) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const Bytes& frame : frames) {
    const uint32_t size = static_cast<uint32_t>(frame.size());
    ok = ok && std::fwrite(&size, 4, 1, f) == 1 && std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
  }
  return std::fclose(f) == 0 && ok;
}

std::vector<Bytes> ReadFrames(const std::string& path) {
  std::vector<Bytes> frames;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return frames;
  uint32_t size = 0;
  while (std::fread(&size, 4, 1, f) == 1) {
    Bytes frame(size);
    if (std::fread(frame.data(), 1, size, f) != size) break;
    frames.push_back(std::move(frame));
  }
  std::fclose(f);
  return frames;
}

// The child: decodes the frames once, with or without a recording.
int CountChild(const std::string& framesPath, bool recording) {
  const std::vector<Bytes> frames = ReadFrames(framesPath);
  if (frames.empty()) return 2;
  FromMemory(frames, recording ? L"C:\\bench_counted.fbs" : nullptr);
  return 0;
}

// The instructions callgrind counted in the files it wrote for one run (one per thread).
uint64_t CountedInstructions(const std::string& folder, const std::string& prefix) {
  uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    FILE* f = std::fopen(entry.path().c_str(), "r");
    if (!f) continue;
    char line[512];
    while (std::fgets(line, sizeof(line), f)) {
      unsigned long long n = 0;
      if (std::sscanf(line, "summary: %llu", &n) == 1 || std::sscanf(line, "totals: %llu", &n) == 1) {
        total += n;
        break;
      }
    }
    std::fclose(f);
  }
  return total;
}

// Runs the child under callgrind; 0 when it could not be counted.
uint64_t CountRun(const std::string& framesPath, bool recording, const std::string& folder, const std::string& tag) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 0;
  self[n] = 0;
  const std::string prefix = "cg-" + tag;
  // A rep-prefixed copy counts one instruction per byte moved: memcpy is kept to its vector loops
  // (as it runs for the largest copies anyway), so that a copy costs what its work is.
  const std::string command = "GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0x7fffffffffffffff "
                              "valgrind --tool=callgrind --separate-threads=yes --collect-atstart=no "
                              "'--toggle-collect=RemoteViewerCore::execute()' --callgrind-out-file=" +
                              folder + "/" + prefix + " '" + self + "' --count-child '" + framesPath + "' " +
                              (recording ? "1" : "0") + " >" + folder + "/" + prefix + ".log 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::printf("    callgrind failed: see %s/%s.log\n", folder.c_str(), prefix.c_str());
    return 0;
  }
  return CountedInstructions(folder, prefix);
}

// Where the instructions of a run went: its functions with the most of them, by themselves.
void TopFunctions(const std::string& folder, const std::string& tag) {
  std::printf("    the protocol thread's functions with the most instructions of their own, with the recording:\n");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("cg-" + tag, 0) != 0 || name.find(".log") != std::string::npos) continue;
    if (CountedInstructions(folder, name) == 0) continue;
    const std::string command = "callgrind_annotate --inclusive=no --threshold=99 '" + entry.path().string() +
                                "' 2>/dev/null | grep -E '^ *[0-9,]+ \\(' | head -8";
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) std::printf("    (callgrind_annotate failed)\n");
  }
}

void CountPart(const std::vector<std::string>& encodings) {
  std::printf("The recording's cost in instructions of the protocol thread (callgrind, %d frames of %dx%d):\n",
              kCountedFrames, kWidth, kHeight);
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    std::printf("  not measurable: valgrind is not installed\n");
    g_allMet = false;
    return;
  }
  const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/counted";
  std::filesystem::create_directories(folder);
  for (const std::string& encoding : encodings) {
    const bool raw = encoding == "raw";
    const std::string framesPath = folder + "/" + encoding + ".frames";
    if (!WriteFrames(framesPath, raw ? RawFrames(kCountedFrames) : TightFrames(kCountedFrames))) {
      std::printf("  %s: the frames could not be written\n", encoding.c_str());
      g_allMet = false;
      continue;
    }
    const uint64_t base = CountRun(framesPath, false, folder, encoding + "-viewer");
    const uint64_t recorded = CountRun(framesPath, true, folder, encoding + "-recording");
    const std::string what = "at most 5% more instructions with the recording (" + std::string(raw ? "Raw" : "Tight") + ")";
    if (base == 0 || recorded == 0) {
      std::printf("  %s: not counted\n", encoding.c_str());
      Target(what.c_str(), false);
      continue;
    }
    std::printf("  %-6s %12.0f instructions per update, with the recording %12.0f: %+.2f%%\n", raw ? "Raw" : "Tight",
                double(base) / kCountedFrames, double(recorded) / kCountedFrames,
                (double(recorded) / double(base) - 1) * 100);
    const bool met = recorded <= base + base / 20;
    Target(what.c_str(), met);
    if (!met) TopFunctions(folder, encoding + "-recording");
  }
}

// ---- FBS files -------------------------------------------------------------------------------

// A recording of about `bytes`: the first block, then updates of 64 bytes to 128 KB a few
// milliseconds apart, as a session's mix of small and full-screen updates.
std::string WriteRecording(const std::string& name, uint64_t bytes) {
  const std::string native = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name;
  FILE* f = std::fopen(native.c_str(), "wb");
  std::fwrite("FBS 001.000\n", 1, 12, f);
  auto block = [&](const Bytes& data, uint32_t time) {
    uint8_t h[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                    uint8_t(data.size())};
    std::fwrite(h, 1, 4, f);
    std::fwrite(data.data(), 1, data.size(), f);
    static const uint8_t fill[3] = {0, 0, 0};
    std::fwrite(fill, 1, (4 - data.size() % 4) % 4, f);
    uint8_t t[4] = {uint8_t(time >> 24), uint8_t(time >> 16), uint8_t(time >> 8), uint8_t(time)};
    std::fwrite(t, 1, 4, f);
  };
  Bytes first = rfbtest::InitPrefixBytes();
  Bytes init = rfbtest::ServerInit(kWidth, kHeight, PixelFormat::fullColor(), "bench");
  first.insert(first.end(), init.begin(), init.end());
  block(first, 0);
  std::mt19937 random(7);
  Bytes data(128 * 1024, 0x5A);
  uint64_t written = 12;
  uint32_t time = 0;
  while (written < bytes) {
    size_t size = random() % 8 == 0 ? 16 * 1024 + random() % (112 * 1024) : 64 + random() % 4096;
    data.resize(size);
    block(data, time);
    written += 8 + ((size + 3) & ~size_t(3));
    time += random() % 40;
  }
  std::fclose(f);
  return native;
}

// The block headers read one after the other with the C library's buffered file: the floor of
// any index of the file.
double SequentialHeaderReadMs(const std::string& native, size_t* blocks) {
  auto start = Clock::now();
  FILE* f = std::fopen(native.c_str(), "rb");
  fseeko(f, 12, SEEK_SET);
  uint8_t h[4];
  *blocks = 0;
  while (std::fread(h, 1, 4, f) == 4) {
    uint64_t length = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
    fseeko(f, static_cast<off_t>((length + 3) & ~uint64_t(3)), SEEK_CUR);
    if (std::fread(h, 1, 4, f) != 4) break;
    ++*blocks;
  }
  std::fclose(f);
  return Ms(Clock::now() - start);
}

// One recording of about `bytes`, opened for seeks.
struct FbsFile {
  FbsFile(const std::string& name, uint64_t bytes)
      : native(WriteRecording(name, bytes)), path(L"C:\\" + std::wstring(name.begin(), name.end())),
        windowsPath(path.c_str()), gate(&unused) {
    opened = gate.openRecording(&windowsPath);
  }
  ~FbsFile() { unlink(native.c_str()); }
  double openMs() {
    ByteArrayInputStream none(nullptr, 0);
    CZTPlayRfbInputGate fresh(&none);
    auto start = Clock::now();
    if (!fresh.openRecording(&windowsPath)) return 1e9;
    return Ms(Clock::now() - start);
  }
  // Microseconds per seek to a random block, the block loaded.
  double seekUs(std::mt19937* random, int seeks) {
    uint8_t byte;
    auto start = Clock::now();
    for (int i = 0; i < seeks; ++i) {
      gate.seek((*random)() % (gate.getTotalTime() + 1));
      if (gate.hasMoreBlocks()) gate.readFully(&byte, 1);
    }
    return Ms(Clock::now() - start) * 1000.0 / seeks;
  }
  std::string native;
  std::wstring path;
  StringStorage windowsPath;
  ByteArrayInputStream unused{nullptr, 0};
  CZTPlayRfbInputGate gate;
  bool opened = false;
  size_t blocks = 0;
};

void FbsPart() {
  std::printf("FBS recordings: open (index) and seek (to a block and load it), 11 interleaved rounds each:\n");
  FbsFile small("bench_10mb.fbs", 10ull << 20);
  FbsFile large("bench_1gb.fbs", 1ull << 30);
  if (!small.opened || !large.opened) {
    std::printf("  the recordings could not be opened\n");
    g_allMet = false;
    return;
  }
  constexpr int kRounds = 11;
  for (FbsFile* file : {&small, &large}) {
    std::vector<double> ratios, opens, reads;
    for (int round = 0; round < kRounds; ++round) {
      double read, open;
      if (round % 2 == 0) {
        read = SequentialHeaderReadMs(file->native, &file->blocks);
        open = file->openMs();
      } else {
        open = file->openMs();
        read = SequentialHeaderReadMs(file->native, &file->blocks);
      }
      reads.push_back(read);
      opens.push_back(open);
      ratios.push_back(open / std::max(read, 1e-9));
    }
    const bench::RatioFigure f = bench::FigureOf(ratios, 2.0, true);
    const char* label = file == &small ? "10 MB" : "1 GB";
    std::printf("  %-6s %8zu blocks: header read %8.2f ms, open %8.2f ms: %.2fx (95%% interval %.2fx to %.2fx)\n",
                label, file->blocks, bench::Median(reads), bench::Median(opens), f.median, f.low, f.high);
    Verdict(std::string("open within twice the header read (") + label + ")", f);
  }
  std::mt19937 random(11);
  std::vector<double> growth, smallSeeks, largeSeeks;
  for (int round = 0; round < kRounds; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = small.seekUs(&random, 200);
      b = large.seekUs(&random, 200);
    } else {
      b = large.seekUs(&random, 200);
      a = small.seekUs(&random, 200);
    }
    smallSeeks.push_back(a);
    largeSeeks.push_back(b);
    growth.push_back(b / std::max(a, 1e-9));
  }
  const bench::RatioFigure g = bench::FigureOf(growth, 2.0, true);
  std::printf("  seek %6.2f us (10 MB), %6.2f us (1 GB): %.2fx (95%% interval %.2fx to %.2fx)\n", bench::Median(smallSeeks),
              bench::Median(largeSeeks), g.median, g.low, g.high);
  Verdict("seek time grows no more than twice from 10 MB to 1 GB", g);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return ServeOverStream(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--count-child") == 0) {
    testing_support::TempRoot root;
    return CountChild(argv[2], std::strcmp(argv[3], "1") == 0);
  }
  testing_support::TempRoot root;
  std::vector<std::string> parts(argv + 1, argv + argc);
  if (parts.empty()) parts = {"transport", "recording", "fbs"};
  for (const std::string& part : parts) {
    if (part == "transport") TransportPart();
    if (part == "recording") {
      RecordingPart({"raw", "tight"});
      CountPart({"raw", "tight"});
    }
    if (part == "recording-raw") {
      RecordingPart({"raw"});
      CountPart({"raw"});
    }
    if (part == "recording-tight") {
      RecordingPart({"tight"});
      CountPart({"tight"});
    }
    if (part == "count") CountPart({"raw", "tight"});
    if (part == "fbs") FbsPart();
  }
  return g_allMet ? 0 : 1;
}
