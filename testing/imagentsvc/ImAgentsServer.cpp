/*
 * Answers HTTP requests for agent chat lists, queues, histories and one-time passwords from data
 * held in memory. One thread accepts a connection, reads one request, lets Answer build the body
 * and closes the connection, so clients are served in turn. A client first fetches a random value,
 * then sends a token derived from it and the shared key with each agents call. Tests change and
 * inspect the same data from their own threads, so the setters, the getters and Answer all take
 * lock_.
 */
#include "testing/ImAgentsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "foundation/encoding_helpers.h"
#include "testing/support.h"

namespace testing_support {

namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;
// Longest single wait in poll, so the loops notice stop_ or a passed deadline within about this
// time.
constexpr int kPollMs = 50;
constexpr int kReadTimeoutMs = 5000;
const char kAgentsPrefix[] = "/vmt2016/api/v1/im/agents/";
const char kRandomPath[] = "/vmt2016/ztapi/getrand.php";

std::string Json1(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// Value of one hex digit, or -1, which FormDecode uses to tell a real escape from a plain percent
// sign.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: "%41+b" becomes "A b". An incomplete or non-hex escape such as "%4" or
// "%zz" is kept as it stands.
std::string FormDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at '&' first and decodes afterwards, so an encoded '&' or '=' stays inside its name or
// value. Items without '=' are dropped, and of a repeated name the last value wins: "a=1&b&a=2"
// gives only a=2.
std::map<std::string, std::string> Query(const std::string& query) {
  std::map<std::string, std::string> items;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) items[FormDecode(item.substr(0, eq))] = FormDecode(item.substr(eq + 1));
    start = end + 1;
  }
  return items;
}

// Collects bytes until the headers and the announced body are complete. Returns false on a
// malformed request line, an oversized request, a timeout or a connection closed early; the caller
// then closes without a reply, and the request is not recorded.
bool ReadRequest(int s, ImAgentsServer::Request& request) {
  std::string data;
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  while (true) {
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const std::string head = data.substr(0, headerEnd);
        const size_t sp1 = head.find(' ');
        const size_t sp2 = head.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
        request.method = head.substr(0, sp1);
        const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        const size_t q = target.find('?');
        request.path = target.substr(0, q);
        request.query = q == std::string::npos ? "" : target.substr(q + 1);
        // The lowercase copy keeps every offset, so a header name found in it in any case can be
        // used to read the number from head.
        std::string lower = head;
        for (auto& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        const size_t cl = lower.find("\r\ncontent-length:");
        // 17 is the length of the line break plus "content-length:"; strtoul skips the blank after
        // it. Without the header the length stays 0 and the request is complete at the blank line.
        if (cl != std::string::npos) contentLength = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
        if (contentLength > kMaxRequestBytes) return false;
      }
    }
    // The 4 is the blank line's "\r\n\r\n". Bytes beyond the announced length are ignored.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) {
      request.body = data.substr(headerEnd + 4, contentLength);
      return true;
    }
    if (data.size() > kMaxRequestBytes || std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(s, buffer, sizeof buffer);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

ImAgentsServer::ImAgentsServer(const std::string& key) : key_(key) {}

// A std::thread destroyed while still joinable ends the process, so the thread is joined here if
// Stop was not called before.
ImAgentsServer::~ImAgentsServer() { Stop(); }

// Listens on the loopback address only. On failure the socket is closed and no thread is started.
bool ImAgentsServer::Start(int port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const int reuse = 1;
  // Must come before bind; it lets a restarted server take the same port while old connections
  // linger in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  // getsockname has overwritten address, so with port 0 this is the port the system picked. It is
  // stored before the thread starts.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&ImAgentsServer::Serve, this);
  return true;
}

// Joins before closing, so Serve never polls a closed descriptor. A request being read is finished
// or times out first, which can take up to kReadTimeoutMs. A second call does nothing more.
void ImAgentsServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void ImAgentsServer::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    const int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    Request request;
    if (ReadRequest(s, request)) {
      const std::string body = Answer(request);
      // The HTTP status is 200 even for errors; clients find those in the JSON body.
      // Content-Length counts bytes, which suits UTF-8 text.
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      size_t sent = 0;
      while (sent < reply.size()) {
        // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(s, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
    }
    close(s);
  }
}

// The key is appended to the hex text of the first digest, not to its raw bytes, and the result is
// hashed again.
std::string ImAgentsServer::TokenFor(const std::string& random) const { return Md5Hex(Md5Hex(random) + key_); }

// Holds lock_ throughout, so each call sees and changes the lists as one step. The request is
// recorded first, which means random-value calls and rejected calls also count in Requests.
std::string ImAgentsServer::Answer(const Request& request) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(request);
  if (request.path == kRandomPath) {
    // Each new random value replaces the last, so tokens made from an earlier one stop matching.
    // Until then one token serves any number of calls.
    random_ = fixedRandom_.empty() ? "r" + std::to_string(++randomCount_) : fixedRandom_;
    return "APIResult;" + random_ + ";";
  }
  if (request.path.rfind(kAgentsPrefix, 0) != 0) return "{\"status\":\"404\"}";
  const auto query = Query(request.query);
  const auto token = query.find("PassPhrase2");
  // A pending expiry rejects even a correct token and uses up one count. With ExpireToken(2) the
  // next two agents calls fail and the third is judged by its token.
  if (expire_ > 0 || random_.empty() || token == query.end() || token->second != TokenFor(random_)) {
    if (expire_ > 0) --expire_;
    return "{\"ErrCode\":\"1\",\"message\":\"PassPhrase error\"}";
  }
  // Checked after the token, so a rejected call leaves the prepared reply for the next accepted
  // one. Prepared replies go out in the order they were added, whatever the call.
  if (!onceReplies_.empty()) {
    const std::string reply = onceReplies_.front();
    onceReplies_.erase(onceReplies_.begin());
    return reply;
  }
  // The array size includes the terminating zero, hence the -1. What remains is the agent part
  // followed by the call name; the size tests below require something before that name.
  const std::string rest = request.path.substr(sizeof kAgentsPrefix - 1);
  Json::Value reply(Json::objectValue);
  if (rest.size() > 11 && rest.compare(rest.size() - 11, 11, "/configInfo") == 0 && request.method == "GET") {
    reply["status"] = "0";
    reply["data"]["chatLimit"] = chatLimit_;
    reply["data"]["chatMode"] = chatMode_;
    reply["data"]["chatList"] = chatList_;
    reply["data"]["queueList"] = queueList_;
    return Json1(reply);
  }
  if (rest.size() > 9 && rest.compare(rest.size() - 9, 9, "/services") == 0 && request.method == "PUT") {
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Anything but an object is refused here, because AnswerServices looks members up by name.
    if (!reader->parse(request.body.data(), request.body.data() + request.body.size(), &body, &errors) ||
        !body.isObject()) {
      return "{\"status\":\"2\",\"message\":\"bad body\"}";
    }
    return AnswerServices(body);
  }
  if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, "/otp") == 0 && request.method == "GET") {
    reply["status"] = "0";
    reply["data"]["pwd"] = passwords_.front();
    // The last password is kept and repeated: a list of "1", "2" answers 1, 2, 2. The list must
    // therefore never become empty.
    if (passwords_.size() > 1) passwords_.erase(passwords_.begin());
    return Json1(reply);
  }
  const size_t history = rest.find("/chatHistory/");
  if (history != std::string::npos && request.method == "GET") {
    const std::string id = rest.substr(history + 13);
    // Tested first because indexing a Json::Value with an unknown name would add an empty entry.
    if (!history_.isMember(id)) return "{\"status\":\"1\",\"message\":\"no such chat\"}";
    reply["status"] = "0";
    reply["data"] = history_[id];
    return Json1(reply);
  }
  return "{\"status\":\"404\",\"message\":\"unknown call\"}";
}

// Runs with lock_ already held by Answer; calling a method that locks it again from here would
// deadlock.
std::string ImAgentsServer::AnswerServices(const Json::Value& body) {
  const std::string room = body["roomName"].asString();
  const std::string action = body["action"].asString();
  auto findIn = [&](Json::Value& list) -> int {
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      const std::string roomJid = list[i]["roomJid"].asString();
      // Compares only the part before '@', so the room name "r5" matches "r5@host". A roomJid
      // without '@' is compared whole.
      if (roomJid.substr(0, roomJid.find('@')) == room) return static_cast<int>(i);
    }
    return -1;
  };
  Json::Value reply(Json::objectValue);
  // Only checks that the room is still queued; the entry moves on "join". Starting twice before
  // that succeeds both times.
  if (action == "start") {
    if (findIn(queueList_) < 0) return "{\"status\":\"1\",\"message\":\"taken by another agent\"}";
    reply["status"] = "0";
    reply["data"]["roomLock"] = "1";
    return Json1(reply);
  }
  if (action == "join") {
    const int at = findIn(queueList_);
    if (at < 0) return "{\"status\":\"1\",\"message\":\"not in the queue\"}";
    Json::Value removed;
    // The entry moves whole to the end of the chat list, keeping its other fields. On "end" it is
    // dropped instead.
    queueList_.removeIndex(static_cast<Json::ArrayIndex>(at), &removed);
    chatList_.append(removed);
    return "{\"status\":\"0\"}";
  }
  if (action == "end" && body["endType"].asString() == "1") {
    const int at = findIn(chatList_);
    if (at < 0) return "{\"status\":\"1\",\"message\":\"not served\"}";
    Json::Value removed;
    chatList_.removeIndex(static_cast<Json::ArrayIndex>(at), &removed);
    return "{\"status\":\"0\"}";
  }
  return "{\"status\":\"2\",\"message\":\"unknown action\"}";
}

void ImAgentsServer::SetChatList(const Json::Value& list) {
  std::lock_guard<std::mutex> guard(lock_);
  chatList_ = list;
}

void ImAgentsServer::SetQueueList(const Json::Value& list) {
  std::lock_guard<std::mutex> guard(lock_);
  queueList_ = list;
}

void ImAgentsServer::SetLimits(const std::string& chatLimit, const std::string& chatMode) {
  std::lock_guard<std::mutex> guard(lock_);
  chatLimit_ = chatLimit;
  chatMode_ = chatMode;
}

void ImAgentsServer::SetHistory(const std::string& robotChatId, const Json::Value& lines) {
  std::lock_guard<std::mutex> guard(lock_);
  history_[robotChatId] = lines;
}

// Sets the number of rejections still to come, replacing what was left; 0 cancels them.
void ImAgentsServer::ExpireToken(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  expire_ = count;
}

void ImAgentsServer::ReplyOnceWith(const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  onceReplies_.push_back(body);
}

void ImAgentsServer::SetOneTimePasswords(const std::vector<std::string>& passwords) {
  std::lock_guard<std::mutex> guard(lock_);
  // An empty list is ignored, since Answer reads the first element unchecked.
  if (!passwords.empty()) passwords_ = passwords;
}

// Takes effect at the next random-value call, so the current token stays valid until then. An
// empty text returns to the counted values r1, r2 and so on, continuing where they stopped.
void ImAgentsServer::SetRandom(const std::string& random) {
  std::lock_guard<std::mutex> guard(lock_);
  fixedRandom_ = random;
}

std::vector<ImAgentsServer::Request> ImAgentsServer::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

// Counts every request since the server was created, not since this call. Requests locks and
// copies on each check, so the caller must not hold lock_.
bool ImAgentsServer::WaitForRequests(size_t count, int timeoutMs) {
  return WaitFor([&] { return Requests().size() >= count; }, std::chrono::milliseconds(timeoutMs));
}

Json::Value ImAgentsServer::ChatList() {
  std::lock_guard<std::mutex> guard(lock_);
  return chatList_;
}

Json::Value ImAgentsServer::QueueList() {
  std::lock_guard<std::mutex> guard(lock_);
  return queueList_;
}

}  // namespace testing_support
