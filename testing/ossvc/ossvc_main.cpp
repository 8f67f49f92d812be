// ossvc: a small stand-in of the object-storage service on 127.0.0.1.
//
//   ossvc --folder DIR --key-id ID --key-secret SECRET [--port N] [--port-file FILE] [--mode M]
//         [--public-read BUCKET]
//
// PUT /<bucket>/<key> stores the body as DIR/<bucket>/<key>; GET /<bucket>/<key> sends it back.
// Every request must carry a Date and an "OSS id:signature" Authorization that matches the
// key pair; a PUT with Content-MD5 must match its body. A bucket named by --public-read also
// answers a GET without Authorization, as a bucket whose objects anyone may read. Failures answer the service's XML error
// document (<Error><Code>..</Code><Message>..</Message><RequestId>..</RequestId></Error>).
//
// Modes (--mode, or GET /__ossvc/mode?set=M at any time):
//   normal      as above
//   status=N    every request is handled, then answered with HTTP status N (an error document
//               with code "Forced" for codes outside 2xx)
//   stall       requests are read and never answered
//   short       a GET announces one byte more than it sends, then closes
//   refuse      the listening socket is closed: connections are refused; SIGHUP listens again
//               on the same port in normal mode
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/oss/OssSigner.h"

namespace {

// Tested before each read, so a head may pass this limit by up to one read buffer before it is
// refused.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr long kMaxClockSkewSeconds = 15 * 60;

struct Config {
  std::string folder;
  std::string keyId;
  std::string keySecret;
  int port = 0;
  std::string portFile;
  std::string publicBucket;  // anyone may read its objects
};

// Filled by main before the first connection thread starts. Later only Listen writes to it, and
// only the port, which connection threads do not read; that is why it has no lock.
Config g_config;
std::mutex g_modeLock;
std::string g_mode = "normal";
// The socket main accepts on, or -1 while connections are refused. A connection thread may swap in
// -1, but closing the descriptor is left to main's thread.
std::atomic<int> g_listening{-1};
std::atomic<bool> g_relisten{false};
std::atomic<unsigned> g_requestCounter{0};

std::string Mode() {
  std::lock_guard<std::mutex> guard(g_modeLock);
  return g_mode;
}

void SetMode(const std::string& mode) {
  std::lock_guard<std::mutex> guard(g_modeLock);
  g_mode = mode;
}

// A status mode needs exactly three digits: "status=503" passes, "status=50" and "status=5xx" do
// not. Handle relies on this when it converts the digits without catching exceptions.
bool ValidMode(const std::string& mode) {
  if (mode == "normal" || mode == "stall" || mode == "short" || mode == "refuse") return true;
  if (mode.rfind("status=", 0) != 0) return false;
  std::string digits = mode.substr(7);
  return digits.size() == 3 && digits.find_first_not_of("0123456789") == std::string::npos;
}

struct Request {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name must be given in lower case, as ReadRequest stores it. A missing header and an empty
// one both give "".
std::string Header(const Request& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// send may take only part of the bytes, so the rest is offered again until all are gone or the
// client has left.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the blank line that ends the head, then as much body as Content-Length asks for.
// False means a malformed request or a connection that ended early; Serve then closes without a
// reply.
bool ReadRequest(int fd, Request& request) {
  std::string data;
  char buffer[16384];
  size_t headerEnd = std::string::npos;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHeaderBytes) return false;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  std::istringstream head(data.substr(0, headerEnd));
  std::string line;
  std::getline(head, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream first(line);
  std::string version;
  first >> request.method >> request.target >> version;
  if (request.method.empty() || request.target.empty()) return false;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    size_t start = value.find_first_not_of(" \t");
    // Leading blanks are dropped, so the signature is computed over the bare value. When a header
    // is repeated, the last one wins.
    request.headers[Lower(line.substr(0, colon))] = start == std::string::npos ? "" : value.substr(start);
  }
  // The read that completed the head may already have brought the start of the body.
  request.body = data.substr(headerEnd + 4);
  std::string length = Header(request, "content-length");
  if (!length.empty()) {
    char* end = nullptr;
    unsigned long long wanted = std::strtoull(length.c_str(), &end, 10);
    if (*end != '\0') return false;
    while (request.body.size() < wanted) {
      // Asks for no more than is still missing. With a length of 20000 and 1000 bytes already
      // here, the first read asks for 16384 and, if that is filled, the next for 2616.
      ssize_t n = recv(fd, buffer, std::min<size_t>(sizeof buffer, wanted - request.body.size()), 0);
      if (n <= 0) return false;
      request.body.append(buffer, static_cast<size_t>(n));
    }
  }
  return true;
}

std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Status";
  }
}

// A non-negative announced replaces the true length in Content-Length; the "short" mode uses this
// to promise more than is sent.
std::string Answer(int status, const std::string& body, const std::string& type = "application/xml",
                   long long announced = -1) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  head += "Content-Type: " + type + "\r\n";
  head += "Content-Length: " + std::to_string(announced >= 0 ? announced : static_cast<long long>(body.size())) + "\r\n";
  head += "x-oss-request-id: ossvc-" + std::to_string(++g_requestCounter) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head + body;
}

std::string ErrorAnswer(int status, const std::string& code, const std::string& message) {
  // The id is written before Answer raises the counter, hence the + 1: at 4 the body says ossvc-5
  // and Answer then puts ossvc-5 in the header. The two match as long as no other thread answers
  // in between.
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + code + "</Code>\n  <Message>" +
                     message + "</Message>\n  <RequestId>ossvc-" + std::to_string(g_requestCounter + 1) +
                     "</RequestId>\n</Error>\n";
  return Answer(status, body);
}

std::string UrlDecode(const std::string& text, bool& ok) {
  std::string out;
  ok = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must be present: "%41" becomes "A", while "%4" and "%zz" clear ok and return
    // an empty string. A plus sign stays a plus sign.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      ok = false;
      return "";
    }
    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

// A key may not leave the bucket's folder: no empty, "." or ".." segment, no NUL, no backslash.
bool SafeKey(const std::string& key) {
  if (key.empty() || key.find('\0') != std::string::npos || key.find('\\') != std::string::npos) return false;
  std::stringstream segments(key);
  std::string segment;
  size_t count = 0;
  while (std::getline(segments, segment, '/')) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    ++count;
  }
  // getline yields no empty last segment for "a/b/", so a trailing slash needs its own test.
  return count > 0 && key.back() != '/';
}

bool ParseDate(const std::string& text, std::time_t& when) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (!end || *end != '\0') return false;
  // timegm reads the parts as UTC; mktime would shift the time by the machine's time zone and
  // upset the clock check.
  when = timegm(&parts);
  return true;
}

// The order of the checks decides which error a client sees: control request, stall, path and
// bucket, authorization, key, forced status, then the method. When stall is set, the returned text
// is not sent.
std::string Handle(const Request& r, bool& stall) {
  // Control requests come before the stall test and need no signature, so a stalling server can
  // still be switched back.
  if (r.target.rfind("/__ossvc/mode?set=", 0) == 0) {
    bool ok = false;
    std::string mode = UrlDecode(r.target.substr(18), ok);
    if (!ok || !ValidMode(mode)) return Answer(400, "unknown mode\n", "text/plain");
    SetMode(mode);
    if (mode == "refuse") {
      // The exchange hands the socket to one thread only. shutdown wakes main's poll, and main
      // then closes the descriptor, so its number cannot be reused while main is still polling it.
      // This request's own connection is already accepted, so its reply still goes out.
      int fd = g_listening.exchange(-1);
      if (fd >= 0) shutdown(fd, SHUT_RDWR);
    }
    return Answer(200, "mode " + mode + "\n", "text/plain");
  }
  // Read once, so a mode change during the request cannot mix two behaviours in one reply.
  const std::string mode = Mode();
  if (mode == "stall") {
    stall = true;
    return "";
  }

  bool ok = false;
  // The query is cut off before decoding, so an encoded question mark stays part of the key.
  std::string path = UrlDecode(r.target.substr(0, r.target.find('?')), ok);
  if (!ok || path.size() < 2 || path[0] != '/') return ErrorAnswer(400, "InvalidURI", "the request path is malformed");
  // For "/b1/a/c.txt" the slash is found at 3, giving bucket "b1" and key "a/c.txt". A path with
  // no second slash gives an empty key, which SafeKey refuses further down.
  size_t slash = path.find('/', 1);
  std::string bucket = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string key = slash == std::string::npos ? "" : path.substr(slash + 1);
  // The allowed characters leave out the dot and the slash, so the bucket cannot lead out of the
  // folder when it becomes part of the file path.
  if (bucket.empty() || bucket.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
    return ErrorAnswer(400, "InvalidBucketName", "the bucket name is not valid");
  }

  // A GET that does carry an Authorization header is checked in full, even on the public bucket.
  const bool anonymousRead = r.method == "GET" && !g_config.publicBucket.empty() && bucket == g_config.publicBucket &&
                             Header(r, "authorization").empty();
  oss::SignedParts parts;
  if (!anonymousRead) {
    std::string keyId, signature;
    if (!oss::ParseAuthorization(Header(r, "authorization"), keyId, signature)) {
      return ErrorAnswer(403, "AccessDenied", "the request carries no valid Authorization header");
    }
    if (keyId != g_config.keyId) return ErrorAnswer(403, "InvalidAccessKeyId", "the access key id is unknown");
    std::time_t when = 0;
    if (!ParseDate(Header(r, "date"), when)) return ErrorAnswer(403, "AccessDenied", "the Date header is missing or malformed");
    // The difference counts in both directions: a Date 901 seconds ahead is refused just like one
    // 901 seconds behind, and 900 is accepted.
    if (std::labs(static_cast<long>(std::time(nullptr) - when)) > kMaxClockSkewSeconds) {
      return ErrorAnswer(403, "RequestTimeTooSkewed", "the request time is too far from the server time");
    }
    parts.verb = r.method;
    parts.contentMd5 = Header(r, "content-md5");
    parts.contentType = Header(r, "content-type");
    parts.date = Header(r, "date");
    for (const auto& [name, value] : r.headers) parts.headers[name] = value;
    parts.resource = oss::CanonicalResource(bucket, key);
    // The signature is recomputed from the decoded bucket and key with the configured secret, so a
    // client has to sign the decoded names, not the escaped path.
    if (!oss::ConstantTimeEquals(oss::Sign(g_config.keySecret, oss::StringToSign(parts)), signature)) {
      return ErrorAnswer(403, "SignatureDoesNotMatch", "the request signature does not match");
    }
  }
  if (!SafeKey(key)) return ErrorAnswer(400, "InvalidObjectName", "the object key is not valid");

  const std::filesystem::path file = std::filesystem::path(g_config.folder) / bucket / key;
  int forced = mode.rfind("status=", 0) == 0 ? std::stoi(mode.substr(7)) : 0;
  // A code outside 2xx is answered here, before any file is written or read, so a PUT under
  // "status=503" stores nothing. With "status=204" the request goes on, and only its success
  // status changes.
  if (forced != 0 && forced / 100 != 2) {
    return ErrorAnswer(forced, "Forced", "the stand-in was told to answer " + std::to_string(forced));
  }
  int status = forced != 0 ? forced : 200;
  if (r.method == "PUT") {
    // A PUT is never anonymous, so contentMd5 has been filled from the header by now.
    if (!parts.contentMd5.empty() && oss::Md5Base64(r.body) != parts.contentMd5) {
      return ErrorAnswer(400, "InvalidDigest", "the Content-MD5 does not match the body");
    }
    std::error_code error;
    // The error is not looked at here: if the folder is missing, the file fails to open and the
    // stream test below answers 500.
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
    if (!out) return ErrorAnswer(500, "InternalError", "the object could not be stored");
    return Answer(status, "");
  }
  if (r.method == "GET") {
    std::ifstream in(file, std::ios::binary);
    // A key such as "a" names a directory once "a/b" is stored, and opening a directory for
    // reading can succeed, so it is ruled out separately.
    if (!in || std::filesystem::is_directory(file)) return ErrorAnswer(404, "NoSuchKey", "the specified key does not exist");
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mode == "short") return Answer(status, body, "application/octet-stream", static_cast<long long>(body.size()) + 1);
    return Answer(status, body, "application/octet-stream");
  }
  return ErrorAnswer(405, "MethodNotAllowed", "only PUT and GET are served");
}

// Runs on its own thread, owns fd and handles one request per connection.
void Serve(int fd) {
  Request request;
  if (ReadRequest(fd, request)) {
    bool stall = false;
    std::string answer = Handle(request, stall);
    if (stall) {
      // Hold the connection until the client gives up.
      char byte;
      while (recv(fd, &byte, 1, 0) > 0) {
      }
    } else {
      SendAll(fd, answer);
      // Marks the end of the reply; in "short" mode this is where the client finds the promised
      // byte missing.
      shutdown(fd, SHUT_WR);
    }
  }
  close(fd);
}

int Listen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "ossvc: cannot listen on port %d: %s\n", port, std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  // With port 0 the system picks one. Keeping the real number here lets a later Listen after
  // SIGHUP return to the same port.
  g_config.port = ntohs(address.sin_port);
  return fd;
}

// Only sets a flag, because taking the mode lock or printing an error is not allowed inside a
// signal handler; the loop in main does the work.
void OnHangUp(int) { g_relisten = true; }

int Usage() {
  std::fprintf(stderr, "usage: ossvc --folder DIR --key-id ID --key-secret SECRET [--port N] [--port-file FILE] [--mode M] [--public-read BUCKET]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "normal";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Every option takes a value, so a lone last argument is an error.
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--folder") g_config.folder = value;
    else if (arg == "--key-id") g_config.keyId = value;
    else if (arg == "--key-secret") g_config.keySecret = value;
    else if (arg == "--port") g_config.port = std::atoi(value.c_str());
    else if (arg == "--port-file") g_config.portFile = value;
    else if (arg == "--mode") mode = value;
    else if (arg == "--public-read") g_config.publicBucket = value;
    else return Usage();
  }
  if (g_config.folder.empty() || g_config.keyId.empty() || g_config.keySecret.empty() || !ValidMode(mode)) return Usage();
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnHangUp;
  sigaction(SIGHUP, &action, nullptr);

  int fd = Listen(g_config.port);
  if (fd < 0) return 1;
  std::printf("ossvc listening on 127.0.0.1:%d\n", g_config.port);
  std::fflush(stdout);
  if (!g_config.portFile.empty()) {
    // Written aside and renamed, so that a waiting reader finds either no port file or a complete
    // one. The temporary stream is closed at the end of its statement, before the rename.
    std::string temporary = g_config.portFile + ".part";
    std::ofstream(temporary) << g_config.port << "\n";
    std::rename(temporary.c_str(), g_config.portFile.c_str());
  }
  SetMode(mode);
  g_listening = mode == "refuse" ? -1 : fd;
  // Even a server that starts out refusing has listened once, so its port is chosen and published
  // before the socket closes.
  if (mode == "refuse") close(fd);
  for (;;) {
    if (g_relisten.exchange(false)) {
      // The mode is reset before the port opens. The other way round, a client that connects at
      // once and sets a mode could have it overwritten with "normal".
      SetMode("normal");
      int again = Listen(g_config.port);
      if (again >= 0) g_listening = again;
    }
    // Kept in a local because a connection thread may put -1 in g_listening during the poll; the
    // comparison after a failed accept depends on the old value.
    int listening = g_listening.load();
    if (listening < 0) {
      poll(nullptr, 0, 100);
      continue;
    }
    pollfd p{listening, POLLIN, 0};
    // The timeout bounds how long a SIGHUP can go unnoticed when another thread receives it and
    // this poll is not interrupted.
    if (poll(&p, 1, 200) <= 0) continue;
    int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // An unchanged g_listening means that only this one accept failed, so the socket stays open
      // for the next round.
      if (g_listening.load() != listening) close(listening);  // switched to refuse
      continue;
    }
    // A thread for each connection keeps stalled clients from blocking the loop, so control
    // requests still get through.
    std::thread(Serve, client).detach();
  }
}
