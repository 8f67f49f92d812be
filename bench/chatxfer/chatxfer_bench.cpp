// An in-chat transfer of a large file (1 GB unless --mb says otherwise) from the agent to the
// customer through the tunnel service, at added round-trip times of 0 and 50 ms (or those of
// --rtt), beside the raw throughput of the same chat stream on the same tunnel: frames of 256 KiB
// sent as fast as the stream takes them. The transfer asks for each chunk once the last one is
// written, so one chunk travels per round trip: the bound is the smaller of the stream's rate and
// a chunk / (its time on the fastest stream measured + the stream's round trip of a small message). Prints MB/s,
// the bound, the ratio to it (target: at least 90%) and the CPU time per MB of both processes;
// exits non-zero when a target is missed.
//
// With --rounds N, stream and transfer run N times in turns, and the ratio is the median of the
// rounds with its 95% interval (a target inside it is unclear).
//
// The customer's side runs in a child of this program (--customer), with its own chat stream end.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/interleaved_ratio.h"
#include "foundation/CZTConfigIni.h"
#include "foundation/file_helpers.h"
#include "testing/chatpeer/ChatFrameReader.h"
#include "testing/chatpeer/ChatTransferPeer.h"
#include "testing/streampeer/StreamTunnelPeer.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "vendor/natlink/natlink_api.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kAgent = "f00000031";
const std::string kCustomer = "100000032";
constexpr uint16_t kChatIndex = 2;
constexpr uint32_t kChunkBytes = 262144;
constexpr double kTargetRatio = 0.90;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The times the process's threads gave up the processor to wait (for a packet, a frame, a lock):
// the hand-overs between threads, which a machine's speed does not change.
double ContextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_nvcsw);
}

// Runs this thread's messages, waiting for them rather than polling, until done holds.
bool RunLoop(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
  const auto deadline = Clock::now() + timeout;
  bool finished = false;
  for (;;) {
    if (done()) {
      finished = true;
      break;
    }
    if (Clock::now() > deadline) break;
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  return finished;
}

ZTFixedPeerProfile Profile() {
  ZTFixedPeerProfile profile;
  profile.chunkSize = kChunkBytes;
  return profile;
}

void SendText(CZTJingleSocket* stream, const wchar_t* command) {
  const std::string bytes = ZTKeyValueMessage(command).ToBytes();
  stream->SendFrame(bytes.data(), static_cast<int>(bytes.size()));
}

// The customer: "raw BYTES" counts frames until that many bytes came and answers "done";
// "transfer" receives what is offered into C:\bench\in\. Both print their CPU time at the
// agent's goodbye.
int Customer(const std::string& mode, uint64_t bytes) {
  CreateDirectories(L"C:\\bench\\customer\\");
  SetModuleFolderForTest(L"C:\\bench\\customer\\");
  CZTConfigIni().WriteString(L"Chat", L"recv_file_path", L"C:\\bench\\in\\");
  StreamTunnelPeer tunnel;
  tunnel.AcceptIncoming(60000);
  if (!tunnel.LogIn(kCustomer)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  CZTJingleSocket* stream = nullptr;
  if (!tunnel.Pump([&] { return (stream = tunnel.Find(kAgent, kChatIndex)) != nullptr; }, 60s)) return 4;
  const ZTFixedPeerProfile profile = Profile();
  ChatTransferPeer peer(stream, profile);
  uint64_t received = 0;
  bool bye = false;
  std::vector<unsigned char> buffer;
  auto read = [&] {
    if (mode == "transfer") {
      peer.ReadFrames();
      for (const std::wstring& c : peer.unhandled) bye = bye || c == L"bye";
      return;
    }
    for (;;) {
      unsigned char header[4];
      if (stream->Receive(header, 4, false, true) != 4) return;
      const int n = header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24;
      if (stream->GetReceivedSize() < n + 4) return;
      buffer.resize(static_cast<size_t>(n) + 4);
      stream->Receive(buffer.data(), n + 4, false, false);
      if (n < 64 && received >= bytes) {
        bye = true;  // the goodbye after "done"
        return;
      }
      if (n < 64) {
        SendText(stream, L"pong");  // the agent measures the round trip before the bytes
        continue;
      }
      received += static_cast<uint64_t>(n);
      if (received >= bytes) SendText(stream, L"done");
    }
  };
  tunnel.onEvent = [&](CZTJingleSocket* from, WPARAM code) {
    if (from == stream && code == kJingleNotifyFrame) read();
  };
  RunLoop(
      [&] {
        read();
        return bye;
      },
      1800s);
  std::printf("cpu %.3f switches %.0f\n", CpuSeconds(), ContextSwitches());
  std::fflush(stdout);
  return 0;
}

struct Run {
  double rttSeconds = 0;  // the chat stream's round trip of a small message (median)
  double seconds = 0;
  double agentCpu = 0;
  double customerCpu = 0;
  double agentSwitches = 0;
  double customerSwitches = 0;
  CZTStreamProtocol::Counters counters;  // of the agent's end of the chat stream
  uint64_t chunks = 0;
  bool ok = false;
};

// One customer process with the agent's end of the chat stream open to it.
class Session {
 public:
  bool Start(const std::string& mode, uint64_t bytes) {
    static int runs = 0;
    m_log = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/customer-" + mode + std::to_string(++runs) + ".log";
    if (!m_child.start(testing_support::SelfExe(), {"--customer", mode, std::to_string(bytes)}, {}, m_log)) return false;
    if (!testing_support::WaitFor([&] { return testing_support::ReadFile(m_log).find("ready") != std::string::npos; },
                                  60s))
      return false;
    if (!m_tunnel.LogIn(kAgent)) return false;
    stream = m_tunnel.Connect(kCustomer, kChatIndex, 60000);
    return m_tunnel.Pump([&] { return stream->GetState() == kJingleStateOpen; }, 60s);
  }
  // Says goodbye and gives the customer's CPU seconds and context switches.
  double Finish(double* switches) {
    SendText(stream, L"bye");
    RunLoop([&] { return !m_child.running(); }, 60s);
    m_child.wait(10s);
    const std::string log = testing_support::ReadFile(m_log);
    const size_t at = log.find("cpu ");
    const size_t sw = log.find("switches ");
    *switches = sw == std::string::npos ? -1 : std::atof(log.c_str() + sw + 9);
    return at == std::string::npos ? -1 : std::atof(log.c_str() + at + 4);
  }

  StreamTunnelPeer& tunnel() { return m_tunnel; }
  CZTJingleSocket* stream = nullptr;

 private:
  testing_support::ChildProcess m_child;
  std::string m_log;
  StreamTunnelPeer m_tunnel;
};

Run RawStream(uint64_t bytes) {
  Run run;
  Session session;
  if (!session.Start("raw", bytes)) return run;
  CZTJingleSocket* s = session.stream;
  bool done = false;
  int pongs = 0;
  session.tunnel().onEvent = [&](CZTJingleSocket* from, WPARAM code) {
    if (from != s || code != kJingleNotifyFrame) return;
    ReadChatFrames(*s, [&](const ZTKeyValueMessage& m) {
      done = done || m.GetCommand() == L"done";
      pongs += m.GetCommand() == L"pong" ? 1 : 0;
    });
  };
  // The round trip a request for the next chunk and its first bytes take at least.
  std::vector<double> trips;
  for (int i = 0; i < 21; ++i) {
    const int before = pongs;
    const auto sent = Clock::now();
    SendText(s, L"ping");
    if (!RunLoop([&] { return pongs > before; }, 30s)) return run;
    trips.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
  }
  std::sort(trips.begin(), trips.end());
  run.rttSeconds = trips[trips.size() / 2];
  const std::string frame(kChunkBytes, 'r');
  const double cpu0 = CpuSeconds();
  const double switches0 = ContextSwitches();
  const auto t0 = Clock::now();
  for (uint64_t sent = 0; sent < bytes;) {
    // As much queued as the transfer's chunks may make it, so both see the same stream.
    while (s->GetQueuedBytes() > 4 * static_cast<int>(kChunkBytes)) std::this_thread::sleep_for(100us);
    if (s->SendFrame(frame.data(), static_cast<int>(frame.size())) != static_cast<int>(frame.size())) return run;
    sent += frame.size();
  }
  run.ok = RunLoop([&] { return done; }, 1800s);
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run.agentCpu = CpuSeconds() - cpu0;
  run.agentSwitches = ContextSwitches() - switches0;
  run.counters = s->GetCounters();
  run.customerCpu = session.Finish(&run.customerSwitches);
  return run;
}

Run Transfer(const std::wstring& source) {
  Run run;
  Session session;
  if (!session.Start("transfer", 0)) return run;
  const ZTFixedPeerProfile profile = Profile();
  ChatTransferPeer agent(session.stream, profile);
  session.tunnel().onEvent = [&](CZTJingleSocket* from, WPARAM code) {
    if (from == session.stream && code == kJingleNotifyFrame) agent.ReadFrames();
  };
  const double cpu0 = CpuSeconds();
  const double switches0 = ContextSwitches();
  const auto t0 = Clock::now();
  agent.container().OfferFiles(true, source);
  run.ok = RunLoop(
      [&] {
        agent.ReadFrames();
        return !agent.finished.empty();
      },
      3600s);
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run.agentCpu = CpuSeconds() - cpu0;
  if (!run.ok || agent.finished[0].code != CZTTransferContainer::kSent) {
    std::printf("  the transfer ended with code %d after %.0f s\n", run.ok ? agent.finished[0].code : -1, run.seconds);
    run.ok = false;
  }
  run.chunks = agent.sendProgressReports + 1;
  run.agentSwitches = ContextSwitches() - switches0;
  run.counters = session.stream->GetCounters();
  run.customerCpu = session.Finish(&run.customerSwitches);
  return run;
}

bool MakeSource(const std::wstring& path, uint64_t bytes) {
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
  if (!WriteStringToFile(path, "", 0, false)) return false;
  for (uint64_t written = 0; written < bytes; written += block.size())
    if (!WriteStringToFile(path, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), bytes - written)), true))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--customer") == 0) return Customer(argv[2], std::strtoull(argv[3], nullptr, 10));
  uint64_t megabytes = 1024;
  int rounds = 1;
  std::vector<int> rtts;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--rtt") == 0) rtts.push_back(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (rtts.empty()) rtts = {0, 50};
  const uint64_t bytes = megabytes << 20;

  testing_support::TempRoot root;
  if (chdir(testing_support::BinDir().c_str()) != 0) return 2;
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "5000", 1);
  CreateDirectories(L"C:\\bench\\agent\\");
  SetModuleFolderForTest(L"C:\\bench\\agent\\");
  const std::wstring source = L"C:\\bench\\out\\big.bin";
  CreateDirectories(L"C:\\bench\\out\\");
  if (!MakeSource(source, bytes)) {
    std::fprintf(stderr, "cannot write the source file\n");
    return 2;
  }

  bool allMet = true;
  std::printf("In-chat transfer of %llu MB in chunks of %u bytes, agent to customer through tunnelsvc:\n",
              static_cast<unsigned long long>(megabytes), kChunkBytes);
  // One tunnel for all runs: the tunnel library finds its service once per process.
  testing_support::TunnelService service;
  if (!service.Start()) return 2;
  setenv(NATLINK_SERVICE_ENV, service.address().c_str(), 1);
  double pathMBs = 0;
  for (int rtt : rtts) {
    if (service.Control("delay " + std::to_string(rtt / 2)) != "ok") return 2;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
      // Stream and transfer one right after the other, in turns of which comes first, so that a
      // change of the machine's speed between rounds moves both halves of a round's ratio.
      Run raw, transfer;
      if (round % 2 == 0) {
        raw = RawStream(bytes);
        transfer = Transfer(source);
      } else {
        transfer = Transfer(source);
        raw = RawStream(bytes);
      }
      DeleteFileW(L"C:\\bench\\in\\big.bin");
      if (!raw.ok || !transfer.ok) {
        std::printf("  rtt +%3d ms: a run failed (raw %d, transfer %d)\n", rtt, raw.ok, transfer.ok);
        allMet = false;
        continue;
      }
      const double rawMBs = megabytes / raw.seconds;
      const double transferMBs = megabytes / transfer.seconds;
      // One chunk travels per round trip: a chunk takes its time on the stream and then waits for
      // the request of the next, so no transfer of these chunks is faster than this.
      // A chunk's own time on the path is that of the fastest stream measured (the one without
      // added delay, measured first): a longer round trip slows a stream by its window, not a
      // single chunk that fits in it.
      pathMBs = std::max(pathMBs, rawMBs);
      const double chunkMB = kChunkBytes / 1048576.0;
      const double boundMBs = std::min(rawMBs, chunkMB / (chunkMB / pathMBs + raw.rttSeconds));
      const double ratio = transferMBs / boundMBs;
      ratios.push_back(ratio);
      std::printf("  rtt +%3d ms: stream %8.1f MB/s, round trip %.2f ms: one chunk a round trip allows %8.1f MB/s\n", rtt,
                  rawMBs, raw.rttSeconds * 1e3, boundMBs);
      std::printf("              transfer %8.1f MB/s = %5.1f%% of that bound, %5.1f%% of the stream\n", transferMBs,
                  100 * ratio, 100 * transferMBs / rawMBs);
      const double chunks = static_cast<double>(transfer.chunks);
      std::printf("              %.0f KiB a chunk on average; CPU per MB: transfer sender %.2f ms, receiver %.2f ms; "
                  "stream sender %.2f ms, receiver %.2f ms\n",
                  bytes / 1024.0 / chunks, 1000 * transfer.agentCpu / megabytes,
                  1000 * transfer.customerCpu / megabytes, 1000 * raw.agentCpu / megabytes,
                  1000 * raw.customerCpu / megabytes);
      std::printf("              waits for the processor per 256 KiB: transfer sender %.1f, receiver %.1f; stream "
                  "sender %.1f, receiver %.1f\n",
                  transfer.agentSwitches / chunks, transfer.customerSwitches / chunks,
                  raw.agentSwitches * kChunkBytes / bytes, raw.customerSwitches * kChunkBytes / bytes);
      std::printf("              sender's segments sent again: transfer %llu (%llu time-outs, %llu tail probes), "
                  "stream %llu (%llu, %llu)\n",
                  static_cast<unsigned long long>(transfer.counters.resends),
                  static_cast<unsigned long long>(transfer.counters.retransmitTimeouts),
                  static_cast<unsigned long long>(transfer.counters.tailProbes),
                  static_cast<unsigned long long>(raw.counters.resends),
                  static_cast<unsigned long long>(raw.counters.retransmitTimeouts),
                  static_cast<unsigned long long>(raw.counters.tailProbes));
      std::fflush(stdout);
    }
    if (ratios.empty()) continue;
    const bench::RatioFigure f = bench::FigureOf(ratios, kTargetRatio, false);
    // A single round has no interval: its ratio is the verdict.
    const bool met = ratios.size() == 1 ? ratios[0] >= kTargetRatio : f.verdict != bench::RatioFigure::kMissed;
    allMet = allMet && met;
    std::printf("  rtt +%3d ms: transfer / bound %5.1f%% (95%% interval %.1f .. %.1f%%, %zu rounds), target %.0f%%: %s\n",
                rtt, 100 * f.median, 100 * f.low, 100 * f.high, ratios.size(), 100 * kTargetRatio,
                ratios.size() == 1 ? (met ? "met" : "MISSED") : f.verdict == bench::RatioFigure::kMet ? "met"
                                                               : f.verdict == bench::RatioFigure::kMissed ? "MISSED"
                                                                                                          : "unclear");
    std::fflush(stdout);
  }
  return allMet ? 0 : 1;
}
