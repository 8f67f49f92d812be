/*
 * Runs the webapisvc program as a child process for a test and exchanges files with it in one
 * folder: the scenario goes in; the port, the recorded requests and the log come out. Start has to
 * succeed before the port means anything, and a later scenario change signals that same process
 * and then reads the log for the outcome. The request queries parse the record file afresh on each
 * call, so no copy of it is kept here.
 */
#include "testing/WebApiServer.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

WebApiServer::WebApiServer(const std::string& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_);
  // Both are appended to: what an earlier server in this folder (the same test run before in
  // this process) recorded is not this one's.
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the constructor.
  std::filesystem::remove(folder_ + "/requests.jsonl", ec);
  std::filesystem::remove(folder_ + "/webapisvc.log", ec);
}

namespace {

// The reload lines the server printed so far; the last one's text in last.
int Reloads(const std::string& log, std::string* last = nullptr) {
  int count = 0;
  for (size_t at = log.find("webapisvc: reload "); at != std::string::npos; at = log.find("webapisvc: reload ", at + 1)) {
    ++count;
    if (last) *last = log.substr(at, log.find('\n', at) - at);
  }
  return count;
}

}  // namespace

WebApiServer::~WebApiServer() { Stop(); }

bool WebApiServer::Start(const std::string& scenarioJson, const std::string& mode) {
  const std::string scenario = folder_ + "/scenario.json";
  const std::string portFile = folder_ + "/port";
  if (!WriteFile(scenario, scenarioJson)) return false;
  // A port file left by an earlier start would end the wait below at once and hand back an old
  // port.
  std::filesystem::remove(portFile);
  std::vector<std::string> args = {"--scenario", scenario, "--record", folder_ + "/requests.jsonl",
                                   "--port-file", portFile};
  if (!mode.empty()) {
    args.push_back("--mode");
    args.push_back(mode);
  }
  if (!process_.start(BinPath("webapisvc"), args, {}, folder_ + "/webapisvc.log")) return false;
  // The wait also ends when the child exits, so a server that fails early does not cost the full
  // ten seconds.
  if (!WaitFor([&] { return std::filesystem::exists(portFile) || !process_.running(); },
               std::chrono::seconds(10))) {
    return false;
  }
  // atoi gives 0 for text that is not a number, which the return below turns into a failed start.
  port_ = std::atoi(ReadFile(portFile).c_str());
  return port_ > 0;
}

void WebApiServer::Stop() {
  if (process_.pid() > 0 && process_.running()) {
    process_.kill(SIGTERM);
    if (process_.wait(std::chrono::seconds(5)) < 0) process_.kill(SIGKILL);
  }
}

bool WebApiServer::SetScenario(const std::string& scenarioJson) {
  const std::string scenario = folder_ + "/scenario.json";
  const std::string tmp = scenario + ".tmp";
  // The text is written beside the scenario and renamed over it, so the server finds either the
  // old file or the new one whole.
  if (!WriteFile(tmp, scenarioJson)) return false;
  std::filesystem::rename(tmp, scenario);
  const std::string log = folder_ + "/webapisvc.log";
  // Counted before the signal, because the log keeps earlier reloads: with two lines there
  // already, only a third one answers this call.
  const int before = Reloads(ReadFile(log));
  // A pid of zero or below would make kill address a group of processes instead of the server.
  if (process_.pid() <= 0 || ::kill(process_.pid(), SIGHUP) != 0) return false;
  // The server reads the scenario when it next looks at its signal flag, and says so.
  std::string last;
  if (!WaitFor([&] { return Reloads(ReadFile(log), &last) > before || !process_.running(); },
               std::chrono::seconds(20))) {
    return false;
  }
  return last.find("scenario read") != std::string::npos;
}

std::vector<Json::Value> WebApiServer::Requests() const {
  std::vector<Json::Value> out;
  std::istringstream lines(ReadFile(folder_ + "/requests.jsonl"));
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(lines, line)) {
    Json::Value v;
    std::string errs;
    std::istringstream in(line);
    // A line that does not parse is left out, such as a record only partly written when the file
    // is read.
    if (Json::parseFromStream(builder, in, &v, &errs)) out.push_back(v);
  }
  return out;
}

bool WebApiServer::WaitForRequests(size_t count, int timeoutMs) const {
  return WaitFor([&] { return Requests().size() >= count; }, std::chrono::milliseconds(timeoutMs));
}

void WebApiServer::ClearRequests() { std::filesystem::remove(folder_ + "/requests.jsonl"); }

std::string ReplyTableScenario(const std::string& prefix, const std::map<std::string, std::string>& replies,
                               const Json::Value& extraRoutes) {
  Json::Value routes = extraRoutes;
  for (const auto& [path, reply] : replies) {
    Json::Value route;
    route["path"] = prefix + path;
    route["reply"] = reply;
    routes.append(route);
  }
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

}  // namespace testing_support
