// webapisvc: a stand-in of the vendor's web API server for tests and the demo.
//
//   webapisvc [--port N] [--port-file FILE] [--scenario FILE] [--record FILE] [--mode M]
//
// Listens on 127.0.0.1 (port 0 = any free port; the port is printed and written to --port-file),
// answers every request with HTTP/1.0 and closes the connection. Replies come from the scenario
// (JSON, see below); each request is appended to the record file as one JSON line:
//   {"seq":1,"method":"GET","target":"/a?b=c","path":"/a","query":"b=c","version":"HTTP/1.0",
//    "headers":{"host":"..."},"body":"...","mode":"normal"}
// (a body over 1 MiB is recorded by its first MiB, with "body_bytes" and "body_truncated"; at
// most 64 connections are served at once, later ones wait in the listen queue).
// Modes: "normal"; "refuse" (the listening socket is closed, so connects are refused); "stall"
// (requests are read and recorded but never answered). The mode is switched at run time by
// SIGHUP (the scenario file is read again, its "mode" included) or by the control paths
// "/__webapisvc/mode?set=M" and "/__webapisvc/reload" (not recorded).
//
// Scenario:
//   {"mode":"normal", "default":"APIResult;00;",
//    "routes":[{"path":"/vmt2016/ztapi/getrand.php", "query":{"k":"v"}, "reply":"APIResult;123;"},
//              {"path":"/vmt2016/ztapi/*", "reply":{"status":404, "body":"...", "body_hex":"...", "fill":N,
//               "raw":"...", "close_after":N, "stall":true, "delay_ms":N, "no_length":true,
//               "headers":{"X-A":"b"}}}]}
// Routes are tried in order; "path" is a pattern where "*" matches any run of characters; every
// "query" entry must be present with that value (after form decoding). "body_hex" gives a body of
// any bytes as hex digits, in place of "body". "fill" appends N bytes of
// 'x' to the body; "raw" sends the bytes as they are instead of a built reply; "close_after" cuts
// the connection after that many bytes of the reply.
// A path no route matches may be one of the vendor's pages (vendor_pages.h); "page_token" in the
// scenario is then the PassPhrase those pages want. Every other request gets the "default".
// A scenario member "crm" makes the server also play the customer's CRM server on its paths
// (crm_store.h), before the routes; the CRM's data then lives until the next reload. A member
// "tasks" makes it keep the visit tasks that pages save and answer the order lists with them
// (task_store.h), also before the routes, until the next reload.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "crm_store.h"
#include "task_store.h"
#include "vendor_pages.h"

namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
// What is kept (and recorded) of a body; the rest is read and counted, never held.
constexpr size_t kMaxKeptBodyBytes = 1024 * 1024;
// Connections served at once; more wait in the listen queue until one ends.
constexpr int kMaxConnections = 64;
constexpr int kReadTimeoutMs = 10000;
constexpr const char* kControlPrefix = "/__webapisvc/";

volatile sig_atomic_t g_reloadAsked = 0;
volatile sig_atomic_t g_stopAsked = 0;

struct Options {
  int port = 0;
  std::string portFile;
  std::string scenarioFile;
  std::string recordFile;
  std::string mode;  // overrides the scenario's when given
};

struct Reply {
  int status = 200;
  std::string body;
  size_t fill = 0;
  std::string raw;
  bool hasRaw = false;
  long closeAfter = -1;
  bool stall = false;
  int delayMs = 0;
  bool noLength = false;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Route {
  std::string pattern;
  std::map<std::string, std::string> query;
  Reply reply;
};

struct Scenario {
  std::string mode = "normal";
  std::string pageToken;
  Reply fallback;
  std::vector<Route> routes;
  Json::Value crm;  // the CRM server's data (crm_store.h), null when none is played
  Json::Value tasks;  // the task store's agents (task_store.h), null when no tasks are kept
};

struct Request {
  std::string method, target, path, query, version, body;
  size_t bodyBytes = 0;  // the whole body's length; body holds at most kMaxKeptBodyBytes of it
  std::vector<std::pair<std::string, std::string>> headers;
};

std::mutex g_connectionsLock;  // guards g_connections
std::condition_variable g_connectionEnded;
int g_connections = 0;

std::mutex g_lock;  // guards g_scenario, g_mode, the record file and g_seq
Scenario g_scenario;
std::string g_mode = "normal";
long g_seq = 0;
Options g_options;
webapisvc::CrmStore g_crm;
webapisvc::TaskStore g_tasks;

bool GlobMatch(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') {
    for (const char* t = text;; ++t) {
      if (GlobMatch(pattern + 1, t)) return true;
      if (*t == '\0') return false;
    }
  }
  return *pattern == *text && GlobMatch(pattern + 1, text + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FormDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::multimap<std::string, std::string> ParseQuery(const std::string& query) {
  std::multimap<std::string, std::string> out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    if (!item.empty()) {
      size_t eq = item.find('=');
      if (eq == std::string::npos) out.emplace(FormDecode(item), "");
      else out.emplace(FormDecode(item.substr(0, eq)), FormDecode(item.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

// "body_hex": a body of any bytes (a picture), as hex digits; a bad digit ends it there.
std::string FromHex(const std::string& hex) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) break;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

Reply ReplyFromJson(const Json::Value& v) {
  Reply r;
  if (v.isString()) {
    r.body = v.asString();
    return r;
  }
  if (!v.isObject()) return r;
  r.status = v.get("status", 200).asInt();
  r.body = v.get("body", "").asString();
  if (v["body_hex"].isString()) r.body = FromHex(v["body_hex"].asString());
  r.fill = static_cast<size_t>(v.get("fill", 0).asUInt64());
  if (v.isMember("raw")) {
    r.hasRaw = true;
    r.raw = v["raw"].asString();
  }
  r.closeAfter = v.get("close_after", -1).asInt64();
  r.stall = v.get("stall", false).asBool();
  r.delayMs = v.get("delay_ms", 0).asInt();
  r.noLength = v.get("no_length", false).asBool();
  const Json::Value& headers = v["headers"];
  if (headers.isObject()) {
    for (const auto& name : headers.getMemberNames()) r.headers.emplace_back(name, headers[name].asString());
  }
  return r;
}

bool LoadScenario(const std::string& file, Scenario& out, std::string& error) {
  Scenario s;
  s.fallback.body = "APIResult;00;";
  if (file.empty()) {
    out = s;
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open scenario " + file;
    return false;
  }
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errs;
  if (!Json::parseFromStream(builder, in, &root, &errs) || !root.isObject()) {
    error = "bad scenario " + file + ": " + errs;
    return false;
  }
  try {
    s.mode = root.get("mode", "normal").asString();
    s.pageToken = root.get("page_token", "").asString();
    s.crm = root["crm"];
    s.tasks = root["tasks"];
    if (root.isMember("default")) s.fallback = ReplyFromJson(root["default"]);
    for (const auto& r : root["routes"]) {
      Route route;
      route.pattern = r.get("path", "*").asString();
      const Json::Value& q = r["query"];
      if (q.isObject()) {
        for (const auto& name : q.getMemberNames()) route.query[name] = q[name].asString();
      }
      route.reply = ReplyFromJson(r["reply"]);
      s.routes.push_back(route);
    }
  } catch (const std::exception& e) {
    error = std::string("bad scenario ") + file + ": " + e.what();
    return false;
  }
  out = s;
  return true;
}

// Each reload ends with one line "webapisvc: reload N: ...", so that whoever asked for it by
// signal can tell when it took effect, and whether the scenario was read.
void Reload() {
  static int reloads = 0;
  ++reloads;
  Scenario s;
  std::string error;
  if (!LoadScenario(g_options.scenarioFile, s, error)) {
    std::fprintf(stderr, "webapisvc: reload %d: %s (kept the previous scenario)\n", reloads, error.c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_scenario = s;
    g_crm.Load(s.crm);
    g_tasks.Load(s.tasks);
    g_mode = g_options.mode.empty() ? s.mode : g_options.mode;
    g_options.mode.clear();  // the command line's mode holds only until the first reload
  }
  std::printf("webapisvc: reload %d: scenario read\n", reloads);
  std::fflush(stdout);
}

bool Utf8Valid(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (extra == 4 || (extra > 0 && i + extra >= s.size())) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void Record(const Request& req, const std::string& mode) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_seq;
  if (g_options.recordFile.empty()) return;
  Json::Value v;
  v["seq"] = static_cast<Json::Int64>(g_seq);
  v["method"] = req.method;
  v["target"] = Utf8Valid(req.target) ? req.target : Hex(req.target);
  v["path"] = Utf8Valid(req.path) ? req.path : Hex(req.path);
  v["query"] = Utf8Valid(req.query) ? req.query : Hex(req.query);
  v["version"] = req.version;
  Json::Value headers(Json::objectValue);
  for (const auto& h : req.headers) headers[h.first] = Utf8Valid(h.second) ? h.second : Hex(h.second);
  v["headers"] = headers;
  if (Utf8Valid(req.body)) v["body"] = req.body;
  else v["body_hex"] = Hex(req.body);
  if (req.bodyBytes > req.body.size()) {
    v["body_bytes"] = static_cast<Json::UInt64>(req.bodyBytes);
    v["body_truncated"] = true;
  }
  v["mode"] = mode;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  std::ofstream out(g_options.recordFile, std::ios::app | std::ios::binary);
  out << Json::writeString(w, v) << "\n";
}

// Reads until the deadline; false when the peer closed or the time ran out.
bool ReadMore(int fd, std::string& buffer, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  int rc = poll(&p, 1, static_cast<int>(left.count()));
  if (rc <= 0) return false;
  char chunk[16384];
  ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  return true;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads one request; an error text when it is malformed, too large or incomplete.
bool ReadRequest(int fd, Request& req, std::string& error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  std::string buffer;
  size_t headerEnd = std::string::npos, bodyStart = 0;
  while (true) {
    size_t crlf = buffer.find("\r\n\r\n");
    size_t lf = buffer.find("\n\n");
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
      headerEnd = crlf;
      bodyStart = crlf + 4;
      break;
    }
    if (lf != std::string::npos) {
      headerEnd = lf;
      bodyStart = lf + 2;
      break;
    }
    if (buffer.size() > kMaxHeaderBytes) {
      error = "header too large";
      return false;
    }
    if (!ReadMore(fd, buffer, deadline)) {
      error = "incomplete header";
      return false;
    }
  }
  std::istringstream lines(buffer.substr(0, headerEnd));
  std::string line;
  std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream first(line);
  first >> req.method >> req.target >> req.version;
  if (req.method.empty() || req.target.empty()) {
    error = "bad request line";
    return false;
  }
  size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  size_t contentLength = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    req.headers.emplace_back(name, value);
    if (name == "content-length") {
      char* end = nullptr;
      unsigned long long n = std::strtoull(value.c_str(), &end, 10);
      if (end == value.c_str() || n > kMaxBodyBytes) {
        error = "bad content length";
        return false;
      }
      contentLength = static_cast<size_t>(n);
    }
  }
  buffer.erase(0, bodyStart);
  // Past what is kept, the body is read in pieces and dropped: large uploads cost no memory.
  req.bodyBytes = contentLength;
  size_t dropped = 0;
  while (buffer.size() + dropped < contentLength) {
    if (buffer.size() > kMaxKeptBodyBytes) {
      dropped += buffer.size() - kMaxKeptBodyBytes;
      buffer.resize(kMaxKeptBodyBytes);
    }
    if (!ReadMore(fd, buffer, deadline)) {
      error = "incomplete body";
      return false;
    }
  }
  const size_t inBuffer = contentLength - dropped;
  req.body = buffer.substr(0, std::min(inBuffer, kMaxKeptBodyBytes));
  return true;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string HttpDate() {
  char text[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::string BuildReply(const Reply& r) {
  std::string body = r.body;
  body.append(r.fill, 'x');
  if (r.hasRaw) return r.raw + body.substr(r.body.size());
  std::string out = "HTTP/1.0 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
  out += "Date: " + HttpDate() + "\r\n";
  out += "Content-Type: text/html; charset=utf-8\r\n";
  if (!r.noLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out + body;
}

Reply PickReply(const Request& req, const Scenario& s) {
  auto params = ParseQuery(req.query);
  for (const auto& route : s.routes) {
    if (!GlobMatch(route.pattern.c_str(), req.path.c_str())) continue;
    bool all = true;
    for (const auto& want : route.query) {
      auto range = params.equal_range(want.first);
      bool found = false;
      for (auto it = range.first; it != range.second; ++it) found = found || it->second == want.second;
      all = all && found;
    }
    if (all) return route.reply;
  }
  webapisvc::PageReply page;
  std::string host;
  for (const auto& header : req.headers) {
    if (header.first == "host") host = header.second;
  }
  if (!webapisvc::VendorPage(req.path, params, s.pageToken, host, page)) return s.fallback;
  Reply reply;
  reply.status = page.status;
  reply.body = page.body;
  if (!page.location.empty()) reply.headers.emplace_back("Location", page.location);
  return reply;
}

// Holds a stalled connection open until the peer goes or the server ends.
void Stall(int fd) {
  char chunk[4096];
  while (!g_stopAsked) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) > 0 && recv(fd, chunk, sizeof chunk, 0) <= 0) return;
  }
}

bool HandleControl(const Request& req, std::string& answer) {
  if (req.path.rfind(kControlPrefix, 0) != 0) return false;
  std::string what = req.path.substr(std::strlen(kControlPrefix));
  if (what == "reload") {
    Reload();
    answer = "reloaded";
  } else if (what == "mode") {
    auto params = ParseQuery(req.query);
    auto it = params.find("set");
    std::string mode = it == params.end() ? "" : it->second;
    if (mode == "normal" || mode == "refuse" || mode == "stall") {
      std::lock_guard<std::mutex> guard(g_lock);
      g_mode = mode;
      answer = "mode " + mode;
    } else {
      answer = "unknown mode";
    }
  } else {
    answer = "unknown control";
  }
  return true;
}

void ServeConnection(int fd) {
  Request req;
  std::string error;
  if (!ReadRequest(fd, req, error)) {
    std::fprintf(stderr, "webapisvc: dropped a request: %s\n", error.c_str());
    std::string bad = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    SendAll(fd, bad.data(), bad.size());
    close(fd);
    return;
  }
  std::string answer;
  if (HandleControl(req, answer)) {
    Reply r;
    r.body = answer;
    std::string out = BuildReply(r);
    SendAll(fd, out.data(), out.size());
    close(fd);
    return;
  }
  Scenario s;
  std::string mode;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    s = g_scenario;
    mode = g_mode;
  }
  Record(req, mode);
  Reply reply;
  if (!g_crm.Answer(req.path, req.body, reply.body)) {
    // A page's save comes as a form post: its items count as the query's.
    auto params = ParseQuery(req.query);
    if (req.method == "POST") params.merge(ParseQuery(req.body));
    if (!g_tasks.Answer(req.path, params, s.pageToken, reply.body)) reply = PickReply(req, s);
  }
  if (mode == "stall" || reply.stall) {
    Stall(fd);
    close(fd);
    return;
  }
  if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
  std::string out = BuildReply(reply);
  size_t size = out.size();
  if (reply.closeAfter >= 0 && static_cast<size_t>(reply.closeAfter) < size) size = static_cast<size_t>(reply.closeAfter);
  SendAll(fd, out.data(), size);
  shutdown(fd, SHUT_WR);
  // Drain what the client still sends so that close() does not turn into a reset that could
  // destroy the reply before the client has read it.
  char chunk[4096];
  for (int i = 0; i < 50; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    if (recv(fd, chunk, sizeof chunk, 0) <= 0) break;
  }
  close(fd);
}

// A socket bound to the port; listening, or only holding the port (connects are then refused).
int OpenSocket(int port, bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && listen(fd, 128) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenListener(int port) { return OpenSocket(port, true); }

int BoundPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string value;
    if (a == "--port" && next(value)) {
      char* end = nullptr;
      long p = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) return false;
      o.port = static_cast<int>(p);
    } else if (a == "--port-file" && next(o.portFile)) {
    } else if (a == "--scenario" && next(o.scenarioFile)) {
    } else if (a == "--record" && next(o.recordFile)) {
    } else if (a == "--mode" && next(o.mode)) {
      if (o.mode != "normal" && o.mode != "refuse" && o.mode != "stall") return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseOptions(argc, argv, g_options)) {
    std::fprintf(stderr,
                 "usage: webapisvc [--port N] [--port-file FILE] [--scenario FILE] [--record FILE] "
                 "[--mode normal|refuse|stall]\n");
    return 2;
  }
  std::string error;
  if (!LoadScenario(g_options.scenarioFile, g_scenario, error)) {
    std::fprintf(stderr, "webapisvc: %s\n", error.c_str());
    return 2;
  }
  g_crm.Load(g_scenario.crm);
  g_tasks.Load(g_scenario.tasks);
  g_mode = g_options.mode.empty() ? g_scenario.mode : g_options.mode;
  g_options.mode.clear();

  struct sigaction sa {};
  sa.sa_handler = [](int) { g_reloadAsked = 1; };
  sigaction(SIGHUP, &sa, nullptr);
  sa.sa_handler = [](int) { g_stopAsked = 1; };
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The port is taken even in refuse mode, so that it stays ours while connects are refused. A
  // server that starts refusing never listens: a connect that reached a listener closed later
  // would be accepted and then reset, not refused, and the port file says "refused from now on".
  const bool refusing = g_mode == "refuse";
  int listener = OpenSocket(g_options.port, !refusing);
  if (listener < 0) {
    std::fprintf(stderr, "webapisvc: cannot listen on 127.0.0.1:%d: %s\n", g_options.port, std::strerror(errno));
    return 1;
  }
  const int port = BoundPort(listener);
  int portHolder = -1;
  if (refusing) std::swap(listener, portHolder);
  if (!g_options.portFile.empty()) {
    std::string tmp = g_options.portFile + ".tmp";
    std::ofstream(tmp) << port << "\n";
    std::rename(tmp.c_str(), g_options.portFile.c_str());
  }
  std::printf("webapisvc listening on 127.0.0.1:%d\n", port);
  std::fflush(stdout);

  while (!g_stopAsked) {
    if (g_reloadAsked) {
      g_reloadAsked = 0;
      Reload();
    }
    std::string mode;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      mode = g_mode;
    }
    if (mode == "refuse") {
      // Connects are refused, but the port stays held: a freed port could be taken by another
      // server on this machine, which would then answer in our place.
      if (listener >= 0) {
        close(listener);
        listener = -1;
      }
      if (portHolder < 0) portHolder = OpenSocket(port, false);
      usleep(20000);
      continue;
    }
    if (listener < 0) {
      if (portHolder >= 0) {
        close(portHolder);
        portHolder = -1;
      }
      listener = OpenListener(port);
      if (listener < 0) {
        usleep(20000);
        continue;
      }
    }
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    {
      // At the limit, a new connection waits in the listen queue until a running one ends.
      std::unique_lock<std::mutex> slots(g_connectionsLock);
      if (!g_connectionEnded.wait_for(slots, std::chrono::milliseconds(20),
                                      [] { return g_connections < kMaxConnections; })) {
        continue;
      }
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> slots(g_connectionsLock);
      ++g_connections;
    }
    std::thread([fd] {
      ServeConnection(fd);
      std::lock_guard<std::mutex> slots(g_connectionsLock);
      --g_connections;
      g_connectionEnded.notify_one();
    }).detach();
  }
  if (listener >= 0) close(listener);
  if (portHolder >= 0) close(portHolder);
  std::fflush(nullptr);
  _exit(0);
}
