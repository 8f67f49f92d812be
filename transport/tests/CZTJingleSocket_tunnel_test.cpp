// Streams between two processes through the tunnel service stand-in: the agent's stream in this
// process, the peer's in a child, each with its own tunnel socket container and natlink.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "testing/streampeer/StreamTunnelPeer.h"
#include "vendor/natlink/natlink_api.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TunnelService;
using testing_support::WaitFor;

const std::string kAgent = "f00000001";
const std::string kCustomer = "100000002";
constexpr uint16_t kIndex = 3;
constexpr size_t kTransferBytes = 20 * 1024 * 1024;

void PrepareTunnelEnvironment() {
  ASSERT_EQ(chdir(testing_support::BinDir().c_str()), 0);
  setenv("NATLINK_KEEPALIVE_MS", "200", 1);
  setenv("NATLINK_OFFLINE_MS", "3000", 1);
  setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
}

// The frames both sides agree on: sizes from 1 byte to 64 KiB, contents from their number.
size_t FrameSize(uint32_t k) {
  uint32_t x = k * 2654435761u;
  x ^= x >> 15;
  return 1 + x % 65536;
}
uint8_t FrameByte(uint32_t k, size_t i) { return static_cast<uint8_t>(k * 131 + i * 7 + (i >> 8)); }
std::string Frame(uint32_t k) {
  std::string f(FrameSize(k), '\0');
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<char>(FrameByte(k, i));
  return f;
}

// The customer's side: accepts the agent's stream, sends frames of 20 MB in all once it is
// open, then closes. args: account.
TEST_CHILD_MODE(stream_sender) {
  StreamTunnelPeer peer;
  peer.AcceptIncoming(60000);
  if (!peer.LogIn(args.at(0))) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  CZTJingleSocket* s = nullptr;
  if (!peer.Pump([&] { return (s = peer.Find(kAgent, kIndex)) && s->GetState() == kJingleStateOpen; }, 60s)) return 4;
  size_t sent = 0;
  for (uint32_t k = 0; sent < kTransferBytes; ++k) {
    const std::string f = Frame(k);
    // Keep at most a few MB queued, as the file transfer does.
    while (s->GetQueuedBytes() > 4 * 1024 * 1024) std::this_thread::sleep_for(1ms);
    if (s->SendFrame(f.data(), static_cast<int>(f.size())) != static_cast<int>(f.size())) return 5;
    sent += f.size();
  }
  peer.Pump([&] { return s->GetQueuedBytes() == 0 || s->GetState() == kJingleStateClosed; }, 300s);
  s->CloseAsync();
  peer.Pump([&] { return s->GetState() == kJingleStateClosed; }, 10s);
  std::printf("sent %zu\n", sent);
  std::fflush(stdout);
  return 0;
}

struct TunnelCase {
  const char* name;
  std::vector<std::string> faults;
  // The service is stopped a quarter into the transfer and started again on its port: it has
  // forgotten both ends, which log in again by themselves.
  bool restartService = false;
};

class StreamThroughTunnel : public ::testing::TestWithParam<TunnelCase> {};

TEST_P(StreamThroughTunnel, TwentyMegabytesArriveByteExactInFrames) {
  PrepareTunnelEnvironment();
  TunnelService service;
  ASSERT_TRUE(service.Start(GetParam().faults));
  setenv(NATLINK_SERVICE_ENV, service.address().c_str(), 1);

  const std::string childLog = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/sender.log";
  ChildProcess child;
  ASSERT_TRUE(child.startChild("stream_sender", {kCustomer}, {}, childLog));
  ASSERT_TRUE(WaitFor([&] { return testing_support::ReadFile(childLog).find("ready") != std::string::npos; }, 15s))
      << testing_support::ReadFile(childLog);

  StreamTunnelPeer agent;
  ASSERT_TRUE(agent.LogIn(kAgent));
  CZTJingleSocket* s = agent.Connect(kCustomer, kIndex, 60000);
  uint32_t next = 0;
  size_t received = 0;
  bool mismatch = false;
  bool closedEvent = false;
  agent.onEvent = [&](CZTJingleSocket* from, WPARAM code) {
    if (from == s && code == kJingleNotifyClosed) closedEvent = true;
    if (from != s || code != kJingleNotifyFrame) return;
    for (;;) {
      uint8_t header[4];
      if (s->Receive(header, 4, false, true) != 4) return;
      const int n = header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24;
      if (s->GetReceivedSize() < n + 4) return;
      s->Receive(header, 4, false, false);
      std::string f(static_cast<size_t>(n), '\0');
      if (s->Receive(f.data(), n, false, false) != n || f != Frame(next)) mismatch = true;
      ++next;
      received += static_cast<size_t>(n);
    }
  };
  if (GetParam().restartService) {
    ASSERT_TRUE(agent.Pump([&] { return received >= kTransferBytes / 4 || closedEvent || mismatch; }, 300s));
    const int port = service.port();
    service.Stop();
    ASSERT_TRUE(service.Start(GetParam().faults, port));
  }
  // Until the close event itself: the state turns closed a moment before that event is posted.
  ASSERT_TRUE(agent.Pump([&] { return closedEvent || mismatch; }, 300s))
      << "state " << s->GetState() << ", received " << received << " bytes; sender: " << testing_support::ReadFile(childLog);
  EXPECT_FALSE(mismatch) << "frame " << next;
  EXPECT_GE(received, kTransferBytes);
  EXPECT_EQ(child.wait(30s), 0) << testing_support::ReadFile(childLog);

  // First packet, open, frames, and closed last, each once but the frames.
  std::vector<WPARAM> codes;
  for (auto& [from, code] : agent.events)
    if (from == s && (codes.empty() || codes.back() != code)) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<WPARAM>{1, 2, 3, 0}));
  const auto counters = s->GetCounters();
  EXPECT_EQ(counters.badAcknowledgement, 0u);
  // The rest could only come once this end had logged in again, which told the stream.
  if (GetParam().restartService) {
    EXPECT_GE(counters.pathReturns, 1u);
  }
  if (GetParam().faults.size() > 2) {
    const auto stats = service.Stats();
    EXPECT_GT(stats.at("lost"), 0u);
    EXPECT_GT(stats.at("duplicated"), 0u);
    EXPECT_GT(counters.duplicateSegments, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamThroughTunnel,
                         ::testing::Values(TunnelCase{"Clean", {}},
                                           TunnelCase{"LossReorderDuplicate",
                                                      {"--loss", "0.1", "--reorder", "0.1", "--dup", "0.1"}},
                                           TunnelCase{"Delay100ms", {"--delay-ms", "100"}},
                                           TunnelCase{"ServiceRestart", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
