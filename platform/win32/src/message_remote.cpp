// Messages between processes. Each process that has a window listens on a local socket
// "<pid>.sock" in the windows folder of the runtime folder; a thread per connection reads one
// request, hands it to the queue of the window's thread and answers (for a send, with the
// handler's result). A process that died leaves its socket behind: a connection to it is
// refused, and the first searcher that notices removes it.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core.h"
#include "window_internal.h"
#include "window_wire.h"

namespace win32::window {
namespace {

// FindWindowW, IsWindow and a post's acknowledgement are answered by the connection thread
// without the window's thread, so only a stopped or dying process takes this long.
constexpr int kQueryTimeoutMs = 1000;
// A peer gets this long to deliver a whole request before it is dropped.
constexpr int kRequestReadTimeoutMs = 5000;
// Connections served at once; more are refused so that a flood cannot exhaust threads.
constexpr int kMaxConnections = 64;
constexpr uint32_t kMaxPid = 4194304;  // the kernel's upper limit of pid_max
constexpr size_t kPayloadChunkBytes = 64 * 1024;

std::string SocketFolder() { return RuntimeFolder() + "/windows"; }
std::string SocketPath(uint32_t pid) { return SocketFolder() + "/" + std::to_string(pid) + ".sock"; }

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string Errno() { return std::strerror(errno); }

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

int MsLeft(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left + 1, 0, 1 << 30));
}

// ---- the server side ----

struct Server {
  std::once_flag started;
  std::string path;
  pid_t owner = 0;
  std::atomic<int> connections{0};
  // Held from a post's acknowledgement until it is queued. Each connection has a thread of its
  // own, and a sender posts its next message once the last one was acknowledged: without this,
  // the thread of the next post could queue first, and keys typed into a window would arrive
  // out of order (or after the message that makes the receiver quit).
  std::mutex postOrder;
};

Server& TheServer() {
  static Server* server = new Server;  // never destroyed: its threads outlive static destructors
  return *server;
}

void RemoveSocketAtExit() {
  Server& server = TheServer();
  // A forked child that exits must not take its parent's socket with it.
  if (!server.path.empty() && server.owner == getpid()) unlink(server.path.c_str());
}

enum class ReadResult { kComplete, kClosed, kTimedOut, kFailed };

// Reads exactly size bytes from a blocking socket with a receive time-out.
ReadResult ReadExactly(int fd, void* buffer, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = recv(fd, static_cast<char*>(buffer) + *got, size - *got, 0);
    if (n > 0) {
      *got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return ReadResult::kClosed;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadResult::kTimedOut : ReadResult::kFailed;
  }
  return ReadResult::kComplete;
}

bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p = {fd, POLLOUT, 0};
    int left = MsLeft(deadline);
    if (left == 0 || poll(&p, 1, left) <= 0) return false;
  }
  return true;
}

std::string DescribeRead(ReadResult result, size_t got, size_t wanted, const char* what) {
  std::string text = std::string(what) + ": ";
  switch (result) {
    case ReadResult::kClosed: text += "peer closed"; break;
    case ReadResult::kTimedOut: text += "timed out"; break;
    default: text += "read failed (" + Errno() + ")"; break;
  }
  return text + " after " + std::to_string(got) + " of " + std::to_string(wanted) + " bytes";
}

void SendReply(int connection, const wire::Reply& reply) {
  WriteAll(connection, wire::EncodeReply(reply), After(kRequestReadTimeoutMs));  // a peer that left is no loss
}

// Waits until the window's thread has answered a sent message (the answer goes out from that
// thread). A peer that hangs up, or sends more than its one request, has given up: the message
// is then dropped unless it already ran.
void AwaitSent(int connection, const std::shared_ptr<SentMessage>& sent) {
  for (;;) {
    sent->replyTo->drain();
    {
      std::lock_guard<std::mutex> guard(sent->lock);
      if (sent->state == SentMessage::State::kDone || sent->state == SentMessage::State::kFailed) return;
    }
    pollfd fds[2] = {{sent->replyTo->fd(), POLLIN, 0}, {connection, POLLIN, 0}};
    int timeout = sent->replyTo->fd() < 0 ? 20 : -1;
    if (poll(fds, 2, timeout) > 0 && fds[1].revents != 0) {
      std::lock_guard<std::mutex> guard(sent->lock);
      if (sent->state == SentMessage::State::kQueued || sent->state == SentMessage::State::kRunning) {
        sent->state = SentMessage::State::kAbandoned;
      }
      return;
    }
  }
}

void ServeFind(int connection, const std::string& payload) {
  std::optional<std::string> className, title;
  std::string error;
  if (!wire::DecodeFindPayload(payload, className, title, error)) {
    LogWindowError("message socket: dropped a request: " + error);
    return;
  }
  std::optional<std::wstring> wideClass, wideTitle;
  if (className) wideClass = utf::WideFromUtf8(*className);
  if (title) wideTitle = utf::WideFromUtf8(*title);
  SendReply(connection, wire::Reply{0, reinterpret_cast<uintptr_t>(FindLocalTopLevel(wideClass, wideTitle))});
}

void ServeSend(int connection, HWND window, const WindowFacts& facts, const wire::Request& request,
               const std::string& payload) {
  bool isCopyData = request.message == WM_COPYDATA;
  if (!MayCrossProcesses(request.message, true) || (!isCopyData && !payload.empty())) {
    SendReply(connection, wire::Reply{ERROR_ACCESS_DENIED, 0});
    return;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = request.message;
  sent->wParam = static_cast<WPARAM>(request.wParam);
  sent->lParam = isCopyData ? 0 : static_cast<LPARAM>(request.lParam);
  // lParam of a copy-data request only says whether there was a COPYDATASTRUCT.
  if (isCopyData && request.lParam) {
    sent->TakeCopyData(static_cast<ULONG_PTR>(request.copyDataKind), payload.data(), payload.size());
  }
  sent->fromOtherProcess = true;
  sent->replyTo = std::make_shared<Waker>();
  sent->answer = [connection](const SentMessage& done) {
    wire::Reply reply{done.error, 0};
    if (done.state == SentMessage::State::kDone) reply.value = static_cast<uint64_t>(done.result);
    // Sixteen bytes into an empty socket buffer: this does not block the window's thread.
    std::string bytes = wire::EncodeReply(reply);
    ssize_t written = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)written;
  };
  if (DWORD error = QueueSentMessage(*facts.queue, sent, request.flags)) {
    SendReply(connection, wire::Reply{error, 0});
    return;
  }
  AwaitSent(connection, sent);
}

int32_t Low(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFFu)); }
int32_t High(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value >> 32)); }

// A move or show of one of our windows asked by another process. The window's thread hears of
// it through WM_SIZE and WM_SHOWWINDOW, as a window moved by another thread does on Windows.
void ServePlace(int connection, HWND window, const WindowFacts& facts, const wire::Request& request) {
  constexpr int kMaxSide = 1 << 15;
  switch (static_cast<wire::PlaceOperation>(request.message)) {
    case wire::PlaceOperation::kMove: {
      const int x = Low(request.wParam), y = High(request.wParam);
      const int width = Low(request.lParam), height = High(request.lParam);
      if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        SendReply(connection, wire::Reply{ERROR_INVALID_PARAMETER, 0});
        return;
      }
      RECT before{0, 0, 0, 0};
      GetWindowRect(window, &before);
      MoveWindow(window, x, y, width, height, TRUE);
      SendReply(connection, wire::Reply{0, 1});
      if (before.right - before.left != width || before.bottom - before.top != height) {
        PostToQueue(*facts.queue, MSG{window, WM_SIZE, SIZE_RESTORED,
                                      static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(width, height))), TickNow(), {0, 0}},
                    true);
      }
      return;
    }
    case wire::PlaceOperation::kShow: {
      const int command = static_cast<int>(request.wParam);
      const BOOL wasVisible = ShowWindow(window, command);
      SendReply(connection, wire::Reply{0, static_cast<uint64_t>(wasVisible)});
      PostToQueue(*facts.queue, MSG{window, WM_SHOWWINDOW, command == SW_HIDE ? 0u : 1u, 0, TickNow(), {0, 0}}, true);
      return;
    }
    case wire::PlaceOperation::kVisible:
      SendReply(connection, wire::Reply{0, static_cast<uint64_t>(IsWindowVisible(window))});
      return;
  }
  SendReply(connection, wire::Reply{ERROR_INVALID_PARAMETER, 0});
}

void Serve(int connection, const wire::Request& request, const std::string& payload) {
  if (request.kind == wire::Kind::kFind) {
    ServeFind(connection, payload);
    return;
  }
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.window));
  std::optional<WindowFacts> facts;
  if (IsLocalHandle(window)) facts = LocalWindowFacts(window);
  if (!facts) {
    SendReply(connection, wire::Reply{ERROR_INVALID_WINDOW_HANDLE, 0});
    return;
  }
  switch (request.kind) {
    case wire::Kind::kQuery:
      SendReply(connection, wire::Reply{0, facts->threadId});
      return;
    case wire::Kind::kPost: {
      std::lock_guard<std::mutex> order(TheServer().postOrder);
      DWORD error = MayCrossProcesses(request.message, false) ? PostableError(*facts->queue) : ERROR_ACCESS_DENIED;
      // Acknowledged before it is queued: the receiver may act on it and exit at once. Sixteen
      // bytes into the empty buffer of a fresh connection: the lock is not held for long.
      SendReply(connection, wire::Reply{error, 0});
      if (!error) {
        PostToQueue(*facts->queue,
                    MSG{window, request.message, static_cast<WPARAM>(request.wParam),
                        static_cast<LPARAM>(request.lParam), TickNow(), {0, 0}},
                    true);
      }
      return;
    }
    case wire::Kind::kSend:
      ServeSend(connection, window, *facts, request, payload);
      return;
    case wire::Kind::kPlace:
      ServePlace(connection, window, *facts, request);
      return;
    default:
      return;
  }
}

void ServeConnection(int fd) {
  Socket connection(fd);
  Server& server = TheServer();
  struct Release {
    Server& server;
    ~Release() { --server.connections; }
  } release{server};
  timeval timeout{kRequestReadTimeoutMs / 1000, (kRequestReadTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  uint8_t header[wire::kRequestHeaderSize];
  size_t got = 0;
  ReadResult read = ReadExactly(fd, header, sizeof header, &got);
  if (read != ReadResult::kComplete) {
    LogWindowError("message socket: dropped a request: " + DescribeRead(read, got, sizeof header, "header"));
    return;
  }
  wire::Request request;
  std::string error;
  if (!wire::DecodeRequestHeader(header, sizeof header, request, error)) {
    LogWindowError("message socket: dropped a request: " + error);
    return;
  }
  // Grown as the bytes come, so that a length alone makes us allocate nothing.
  std::string payload;
  while (payload.size() < request.payloadLength) {
    size_t chunk = std::min<size_t>(request.payloadLength - payload.size(), kPayloadChunkBytes);
    size_t before = payload.size();
    payload.resize(before + chunk);
    read = ReadExactly(fd, payload.data() + before, chunk, &got);
    if (read != ReadResult::kComplete) {
      LogWindowError("message socket: dropped a request: " +
                     DescribeRead(read, before + got, request.payloadLength, "payload"));
      return;
    }
  }
  Serve(fd, request, payload);
}

bool PeerMayTalk(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  // The owning user, and a service running as root.
  return credentials.uid == getuid() || credentials.uid == 0;
}

void AcceptLoop(int listening) {
  Server& server = TheServer();
  for (;;) {
    int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      LogWindowError("message socket: accept failed: " + Errno());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (!PeerMayTalk(fd)) {
      LogWindowError("message socket: refused a connection from another user");
      close(fd);
      continue;
    }
    if (server.connections.load() >= kMaxConnections) {
      LogWindowError("message socket: too many connections, one refused");
      close(fd);
      continue;
    }
    ++server.connections;
    try {
      std::thread(ServeConnection, fd).detach();
    } catch (const std::exception& e) {
      --server.connections;
      LogWindowError(std::string("message socket: no thread for a connection: ") + e.what());
      close(fd);
    }
  }
}

void StartServer() {
  Server& server = TheServer();
  std::string folder = SocketFolder();
  if (!MakeFoldersBelow(RuntimeFolder(), folder)) {
    LogWindowError("cannot make the folder of message sockets " + folder + ": " + Errno());
    return;
  }
  pid_t pid = getpid();
  std::string path = SocketPath(static_cast<uint32_t>(pid));
  // Bound under a temporary name and moved into place once listening, so that a searcher never
  // takes a socket that is being set up for a dead one.
  std::string temporary = path + ".new";
  sockaddr_un address;
  if (!FillAddress(temporary, address)) {
    LogWindowError("message socket path too long: " + temporary);
    return;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LogWindowError("cannot open the message socket: " + Errno());
    return;
  }
  unlink(temporary.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(temporary.c_str(), 0600) != 0 ||
      listen(fd, 64) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    LogWindowError("cannot listen on the message socket " + path + ": " + Errno());
    close(fd);
    unlink(temporary.c_str());
    return;
  }
  server.path = path;
  server.owner = pid;
  try {
    std::thread(AcceptLoop, fd).detach();
  } catch (const std::exception& e) {
    LogWindowError(std::string("no thread for the message socket: ") + e.what());
    unlink(path.c_str());
    return;
  }
  std::atexit(RemoveSocketAtExit);
}

// ---- the client side ----

bool IsPlausiblePid(uint32_t pid) { return pid != 0 && pid <= kMaxPid; }

// Connects to the socket of a process: -1 with *error when it has none (it is gone) or is too
// busy to take the connection before the deadline.
int ConnectTo(uint32_t pid, Clock::time_point deadline, DWORD* error, bool* refused = nullptr) {
  *error = ERROR_INVALID_WINDOW_HANDLE;
  if (refused) *refused = false;
  if (!IsPlausiblePid(pid)) return -1;
  sockaddr_un address;
  if (!FillAddress(SocketPath(pid), address)) return -1;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      *error = ErrorFromErrno(errno);
      return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    int err = errno;
    close(fd);
    if (refused) *refused = err == ECONNREFUSED;
    if (err != EAGAIN || Clock::now() >= deadline) {
      if (err == EAGAIN) *error = ERROR_TIMEOUT;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // its backlog is full
  }
}

// Reads the reply; waitReady waits until the socket may be read (false on time-out).
DWORD ReadReply(int fd, const std::function<bool()>& waitReady, wire::Reply& reply) {
  uint8_t bytes[wire::kReplySize];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = recv(fd, bytes + got, sizeof bytes - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return ERROR_INVALID_WINDOW_HANDLE;  // the process went while handling it
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ERROR_INVALID_WINDOW_HANDLE;
    if (!waitReady()) return ERROR_TIMEOUT;
  }
  std::string error;
  if (!wire::DecodeReply(bytes, sizeof bytes, reply, error)) {
    LogWindowError("message socket: bad reply: " + error);
    return ERROR_INVALID_WINDOW_HANDLE;
  }
  return 0;
}

std::function<bool()> PlainWait(int fd, Clock::time_point deadline) {
  return [fd, deadline] {
    pollfd p = {fd, POLLIN, 0};
    int left = MsLeft(deadline);
    return left != 0 && poll(&p, 1, left) > 0;
  };
}

// One request answered by the connection thread of process pid.
DWORD Ask(uint32_t pid, const wire::Request& request, const std::string& payload, wire::Reply& reply,
          bool* refused = nullptr) {
  Clock::time_point deadline = After(kQueryTimeoutMs);
  DWORD error = 0;
  Socket connection(ConnectTo(pid, deadline, &error, refused));
  if (connection.fd() < 0) return error;
  if (!WriteAll(connection.fd(), wire::EncodeRequest(request, payload), deadline)) return ERROR_INVALID_WINDOW_HANDLE;
  return ReadReply(connection.fd(), PlainWait(connection.fd(), deadline), reply);
}

}  // namespace

void EnsureMessageServer() { std::call_once(TheServer().started, StartServer); }

DWORD RemotePost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!MayCrossProcesses(message, false)) return ERROR_MESSAGE_SYNC_ONLY;
  wire::Request request;
  request.kind = wire::Kind::kPost;
  request.window = reinterpret_cast<uintptr_t>(window);
  request.message = message;
  request.wParam = wParam;
  request.lParam = static_cast<uint64_t>(lParam);
  wire::Reply reply;
  DWORD error = Ask(ProcessOfHandle(window), request, "", reply);
  // A stopped receiver has the message in its socket and takes it when it runs again: posted.
  if (error == ERROR_TIMEOUT) return 0;
  return error ? error : reply.error;
}

DWORD RemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, Clock::time_point deadline,
                 LRESULT* result) {
  if (!MayCrossProcesses(message, true)) return ERROR_MESSAGE_SYNC_ONLY;
  wire::Request request;
  request.kind = wire::Kind::kSend;
  request.window = reinterpret_cast<uintptr_t>(window);
  request.message = message;
  request.flags = flags;
  request.wParam = wParam;
  request.lParam = static_cast<uint64_t>(lParam);
  std::string payload;
  if (message == WM_COPYDATA) {
    request.lParam = lParam ? 1 : 0;
    if (lParam) {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if ((data->cbData && !data->lpData) || data->cbData > wire::kMaxPayloadBytes) return ERROR_INVALID_PARAMETER;
      request.copyDataKind = data->dwData;
      payload.assign(static_cast<const char*>(data->lpData), data->cbData);
    }
  }
  DWORD error = 0;
  Socket connection(ConnectTo(ProcessOfHandle(window), deadline, &error));
  if (connection.fd() < 0) return error;
  if (!WriteAll(connection.fd(), wire::EncodeRequest(request, payload), deadline)) {
    return Clock::now() >= deadline ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE;
  }
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  bool handleSent = (flags & SMTO_BLOCK) == 0;
  auto waitReady = [&] {
    bool ready = false;
    return WaitHandlingSent(*self, nullptr, deadline, handleSent, connection.fd(), POLLIN, &ready) && ready;
  };
  wire::Reply reply;
  if (DWORD readError = ReadReply(connection.fd(), waitReady, reply)) return readError;
  if (reply.error) return reply.error;
  *result = static_cast<LRESULT>(reply.value);
  return 0;
}

HWND RemoteFind(const std::optional<std::wstring>& className, const std::optional<std::wstring>& title) {
  std::vector<uint32_t> pids;
  std::string folder = SocketFolder();
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      char* end = nullptr;
      unsigned long pid = std::strtoul(name, &end, 10);
      if (end == name || std::strcmp(end, ".sock") != 0 || !IsPlausiblePid(static_cast<uint32_t>(pid))) continue;
      if (pid != static_cast<unsigned long>(getpid())) pids.push_back(static_cast<uint32_t>(pid));
    }
    closedir(dir);
  }
  std::sort(pids.begin(), pids.end());
  wire::Request request;
  request.kind = wire::Kind::kFind;
  std::optional<std::string> narrowClass, narrowTitle;
  if (className) narrowClass = utf::Utf8FromWide(*className);
  if (title) narrowTitle = utf::Utf8FromWide(*title);
  std::string payload = wire::EncodeFindPayload(narrowClass, narrowTitle);
  for (uint32_t pid : pids) {
    std::string path = SocketPath(pid);
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      unlink(path.c_str());  // left by a process that died
      continue;
    }
    wire::Reply reply;
    bool refused = false;
    DWORD error = Ask(pid, request, payload, reply, &refused);
    if (refused) {
      unlink(path.c_str());  // the pid lives on in a process without windows
      continue;
    }
    // Only a handle of that process counts: a confused peer cannot point us elsewhere.
    HWND found = reinterpret_cast<HWND>(static_cast<uintptr_t>(reply.value));
    if (!error && !reply.error && found && ProcessOfHandle(found) == pid) return found;
  }
  return nullptr;
}

DWORD RemotePlace(HWND window, uint32_t operation, uint64_t wParam, uint64_t lParam, uint64_t* value) {
  wire::Request request;
  request.kind = wire::Kind::kPlace;
  request.window = reinterpret_cast<uintptr_t>(window);
  request.message = operation;
  request.wParam = wParam;
  request.lParam = lParam;
  wire::Reply reply;
  if (DWORD error = Ask(ProcessOfHandle(window), request, "", reply)) return error;
  if (reply.error) return reply.error;
  *value = reply.value;
  return 0;
}

DWORD RemoteWindowThread(HWND window) {
  wire::Request request;
  request.kind = wire::Kind::kQuery;
  request.window = reinterpret_cast<uintptr_t>(window);
  wire::Reply reply;
  if (Ask(ProcessOfHandle(window), request, "", reply) || reply.error) return 0;
  return static_cast<DWORD>(reply.value);
}

}  // namespace win32::window
