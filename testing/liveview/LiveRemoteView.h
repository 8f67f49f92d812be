// A live remote view for tests: the tunnel service with fast timers (this process's tunnel library
// is pointed at it), TigerVNC's Xvnc with an X client that draws on it and watches the input that
// reaches it, the customer's program (customersim) and the agent's remote-view stream with the
// viewer's socket on it. Start does all of it for a viewer that relays to Xvnc; the steps serve
// fixtures that have their own agent (the hub) or their own customer's script.
//
// The end goes in the order the viewer's host keeps: CloseStream, then the test's engine goes,
// then Finish.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testing/streampeer/StreamTunnelPeer.h"
#include "testing/support.h"
#include "testing/tunnel_service.h"
#include "testing/xdisplay/x_display.h"
#include "vendor/natlink/natlink_api.h"
#include "viewer/core/SocketIPv4.h"

namespace liveview {

inline const std::string kAgent = "f00000001";
inline const std::string kCustomer = "100000002";
constexpr uint16_t kViewIndex = 257;

class LiveRemoteView {
 public:
  LiveRemoteView() = default;
  LiveRemoteView(const LiveRemoteView&) = delete;
  LiveRemoteView& operator=(const LiveRemoteView&) = delete;

  // Keep-alives and the offline limit short, so that a peer's end is seen soon, and logins retried
  // fast: for the tunnel service and this process's tunnel library, set before either starts.
  static void UseFastTunnelTimers() {
    setenv("NATLINK_KEEPALIVE_MS", "200", 1);
    setenv("NATLINK_OFFLINE_MS", "5000", 1);
    setenv("NATLINK_LOGIN_RETRY_MS", "100", 1);
  }

  // Runs from the programs' folder with the tunnel service, which this process and the programs
  // it starts use.
  ::testing::AssertionResult StartTunnel() {
    if (chdir(testing_support::BinDir().c_str()) != 0) return ::testing::AssertionFailure() << "no programs' folder";
    UseFastTunnelTimers();
    if (!tunnel.Start()) return ::testing::AssertionFailure() << "tunnelsvc did not start";
    setenv(NATLINK_SERVICE_ENV, tunnel.address().c_str(), 1);
    return ::testing::AssertionSuccess();
  }
  // Xvnc (VNC authentication when a password is given) and the X client on its display.
  ::testing::AssertionResult StartScreen(const std::string& password = "") {
    if (!xvnc.start(password)) return ::testing::AssertionFailure() << "Xvnc did not start: " << xvnc.log();
    if (!x.open(xvnc.display)) {
      return ::testing::AssertionFailure() << "no X client on " << xvnc.display << ": " << xvnc.log();
    }
    return ::testing::AssertionSuccess();
  }
  // customersim with these arguments, until it is logged in to the tunnel and says "ready".
  ::testing::AssertionResult StartCustomer(const std::vector<std::string>& args) {
    customerLog = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/customersim.log";
    std::remove(customerLog.c_str());  // an earlier test's "ready" is not this customer's
    if (!customer.start(testing_support::BinPath("customersim"), args, {}, customerLog)) {
      return ::testing::AssertionFailure() << "customersim did not start";
    }
    if (!testing_support::WaitFor([&] { return CustomerLog().find("ready") != std::string::npos; },
                                  std::chrono::seconds(15))) {
      return ::testing::AssertionFailure() << "customersim is not ready: " << CustomerLog();
    }
    return ::testing::AssertionSuccess();
  }
  // customersim waiting for the agent's remote-view stream and relaying it to Xvnc; extra: its
  // further options (--password, --files, --compress).
  ::testing::AssertionResult StartRelay(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--account", kCustomer, "--agent", kAgent, "--index", std::to_string(kViewIndex),
                                     "--rfb-port", std::to_string(xvnc.port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return StartCustomer(args);
  }
  // The agent logged in to the tunnel, its remote-view stream to the customer and the viewer's
  // socket on it.
  ::testing::AssertionResult ConnectAgent() {
    agent = std::make_unique<StreamTunnelPeer>();
    if (!agent->LogIn(kAgent)) return ::testing::AssertionFailure() << "the agent did not log in to the tunnel";
    stream = agent->Connect(kCustomer, kViewIndex, 60000);
    socket = std::make_unique<SocketIPv4>(stream);
    return ::testing::AssertionSuccess();
  }
  // All of it; password: Xvnc's and the customer's, extra: customersim's further options.
  ::testing::AssertionResult Start(const std::vector<std::string>& extra = {}, const std::string& password = "") {
    ::testing::AssertionResult result = StartTunnel();
    if (result) result = StartScreen(password);
    std::vector<std::string> options = extra;
    if (!password.empty()) options.insert(options.end(), {"--password", password});
    if (result) result = StartRelay(options);
    if (result) result = ConnectAgent();
    return result;
  }

  // The agent's stream closes, so the engine on it ends.
  void CloseStream() {
    if (stream) stream->CloseAsync();
  }
  // After the engine went: the socket, the customer's end, the agent's logout.
  void Finish() {
    socket.reset();
    customer.wait(std::chrono::seconds(10));
    agent.reset();
    stream = nullptr;
  }

  std::string CustomerLog() const { return testing_support::ReadFile(customerLog); }

  testing_support::TunnelService tunnel;
  e2e::Xvnc xvnc;
  e2e::XScreen x;
  testing_support::ChildProcess customer;
  std::string customerLog;
  std::unique_ptr<StreamTunnelPeer> agent;
  CZTJingleSocketByVnc* stream = nullptr;
  std::unique_ptr<SocketIPv4> socket;
};

}  // namespace liveview
