#include "testing/tunnel_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {

// A free port below the range the system hands to sockets that bind none. A service that is
// stopped and started again on its port (as the tests of a lost service do) finds it still free:
// in the system's range, any of the other tests' sockets could have taken it in between.
int SteadyPort() {
  constexpr int kFirst = 20000, kCount = 12000;
  static std::atomic<unsigned> next{static_cast<unsigned>(getpid()) * 7919u};
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = kFirst + static_cast<int>(next++ % kCount);
    if (CanBindLoopback(SOCK_DGRAM, port) && CanBindLoopback(SOCK_STREAM, port)) return port;
  }
  return 0;
}

}  // namespace

bool TunnelService::Start(const std::vector<std::string>& options, int port) {
  // Numbered per process, not per service: the file is appended to, and a later service of the
  // same process (the next test of a repeated run) would otherwise read the first line, and so
  // the port, of an earlier one.
  static std::atomic<int> starts{0};
  if (port == 0) {
    // Another test may take the same free port between the probe and the service's bind.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int steady = SteadyPort();
      if (steady == 0) break;
      if (Start(options, steady)) return true;
    }
  }
  Stop();
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  outputFile_ = std::string(root ? root : "/tmp") + "/tunnelsvc-" + std::to_string(getpid()) + "-" +
                std::to_string(++starts) + ".log";
  std::vector<std::string> args = {"--port", std::to_string(port)};
  args.insert(args.end(), options.begin(), options.end());
  if (!process_.start(BinPath("tunnelsvc"), args, {}, outputFile_)) return false;
  // The first line names both ports: "tunnelsvc listening on 127.0.0.1:P control 127.0.0.1:C".
  bool up = WaitFor(
      [&] {
        std::string text = ReadFile(outputFile_);
        auto at = text.find("listening on ");
        auto control = text.find(" control ");
        if (at == std::string::npos || control == std::string::npos || text.find('\n', control) == std::string::npos)
          return false;
        port_ = std::atoi(text.c_str() + text.rfind(':', control) + 1);
        controlPort_ = std::atoi(text.c_str() + text.find(':', control) + 1);
        return port_ > 0 && controlPort_ > 0;
      },
      std::chrono::seconds(10));
  if (!up) process_.kill();
  return up;
}

std::string TunnelService::Stop() {
  if (!process_.running()) return "";
  process_.kill(SIGTERM);
  if (process_.wait(std::chrono::seconds(10)) < 0) {
    process_.kill(SIGKILL);
    process_.wait(std::chrono::seconds(10));
  }
  return ReadFile(outputFile_);
}

std::string TunnelService::Control(const std::string& command, int timeoutMs) const {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(controlPort_));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (sendto(fd, command.data(), command.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) == 1) {
      char buffer[65536];
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return reply;
}

std::map<std::string, uint64_t> TunnelService::ParseTunnelStats(const std::string& text) {
  std::map<std::string, uint64_t> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, prefix;
    bool first = true;
    while (words >> word) {
      auto eq = word.find('=');
      if (eq == std::string::npos) {
        if (first && word == "peer" && (words >> prefix)) prefix += ".";
        else break;  // a log line, not counters
        first = false;
        continue;
      }
      first = false;
      out[prefix + word.substr(0, eq)] = std::strtoull(word.c_str() + eq + 1, nullptr, 10);
    }
  }
  return out;
}

}  // namespace testing_support
