// Runs the web API server stand-in (the program webapisvc) for one test.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "testing/support.h"

namespace testing_support {

class WebApiServer {
 public:
  // folder: where the scenario, record and port files go (created when missing).
  explicit WebApiServer(const std::string& folder);
  ~WebApiServer();
  WebApiServer(const WebApiServer&) = delete;
  WebApiServer& operator=(const WebApiServer&) = delete;

  // Starts the server with a scenario (JSON text, see webapisvc) in a mode; waits until it listens.
  bool Start(const std::string& scenarioJson = "{}", const std::string& mode = "");
  void Stop();
  // Writes a new scenario and makes the running server read it (its "mode" included).
  bool SetScenario(const std::string& scenarioJson);
  int port() const { return port_; }
  int pid() const { return process_.pid(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "http://" + host() + path; }

  // The requests recorded so far, oldest first; WaitForRequests waits until there are `count`.
  std::vector<Json::Value> Requests() const;
  bool WaitForRequests(size_t count, int timeoutMs = 5000) const;
  void ClearRequests();

 private:
  std::string folder_;
  ChildProcess process_;
  int port_ = 0;
};

// A scenario that answers prefix + each name of the table with its reply, after the extra routes
// (tried first); every other request gets "APIResult;00;".
std::string ReplyTableScenario(const std::string& prefix, const std::map<std::string, std::string>& replies,
                               const Json::Value& extraRoutes = Json::Value(Json::arrayValue));

}  // namespace testing_support
