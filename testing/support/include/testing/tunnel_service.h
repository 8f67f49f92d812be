// Runs the tunnel service stand-in (the program tunnelsvc) for a test: start on a loopback port,
// switch faults through its control port, read its counters, stop it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/support.h"

namespace testing_support {

class TunnelService {
 public:
  TunnelService() = default;
  ~TunnelService() { Stop(); }
  TunnelService(const TunnelService&) = delete;
  TunnelService& operator=(const TunnelService&) = delete;

  // Starts tunnelsvc with extra options (e.g. {"--loss", "0.2"}) on `port` (0: a free port outside
  // the system's range for unbound sockets, so that it stays free across a restart) and waits until
  // it listens. A restart keeps the port: Start(options, port()).
  bool Start(const std::vector<std::string>& options = {}, int port = 0);
  // SIGTERM, then the text it printed (its log and the counters at exit); "" when not running.
  std::string Stop();
  bool running() { return process_.running(); }

  int port() const { return port_; }
  int controlPort() const { return controlPort_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The NATLINK_SERVICE=... entry for a child's environment.
  std::string environmentEntry() const { return "NATLINK_SERVICE=" + address(); }

  // One control command; the reply, or "" when none came in time.
  std::string Control(const std::string& command, int timeoutMs = 3000) const;
  // The counters of "stats" (see ParseTunnelStats).
  std::map<std::string, uint64_t> Stats() const { return ParseTunnelStats(Control("stats")); }
  std::string output() const { return ReadFile(outputFile_); }

  // "a=1 b=2" lines into a map; a line "peer ID a=1" gives "ID.a". Later lines win.
  static std::map<std::string, uint64_t> ParseTunnelStats(const std::string& text);

 private:
  ChildProcess process_;
  std::string outputFile_;
  int port_ = 0;
  int controlPort_ = 0;
};

}  // namespace testing_support
