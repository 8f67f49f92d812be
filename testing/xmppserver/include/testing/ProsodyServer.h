// Runs prosody for one test program: a configuration generated in a private folder (its own data,
// pid file and log), c2s only, on a free loopback port, with STARTTLS offered under a test
// certificate made with openssl, and a room service at "conference." + the domain.
#pragma once

#include <string>

#include "testing/support.h"

namespace testing_support {

class ProsodyServer {
 public:
  explicit ProsodyServer(const std::string& domain = "test.local");
  ~ProsodyServer();
  ProsodyServer(const ProsodyServer&) = delete;
  ProsodyServer& operator=(const ProsodyServer&) = delete;

  // Makes the folder, the certificate and the configuration on the first call, then starts the
  // server and waits until it accepts connections. Starting again keeps the port and the data.
  bool Start();
  // Stops it the way an administrator does (SIGTERM: clients get a stream close).
  bool Stop();
  // Ends it at once (SIGKILL: the connections just drop).
  void Kill();
  // Writes the account straight to the server's storage; works whether it runs or not.
  bool Register(const std::string& user, const std::string& password);

  int port() const { return port_; }
  const std::string& domain() const { return domain_; }
  std::string roomDomain() const { return "conference." + domain_; }
  // The self-signed certificate, usable as the only trusted authority.
  std::string certificate() const { return folder_ + "/certs/server.crt"; }
  const std::string& folder() const { return folder_; }

 private:
  bool Prepare();
  bool WaitListening(int timeoutMs);
  bool WriteConfig(int port);

  std::string domain_;
  std::string folder_;
  std::string config_;
  int port_ = 0;
  bool started_ = false;
  ChildProcess process_;
};

}  // namespace testing_support
