// The completion-port client against small TCP peers on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "testing/support.h"
#include "transport/CQBIOCPClient.h"

namespace {

using namespace std::chrono_literals;

// A loopback listener that serves each connection with a function on a thread of its own.
class Peer {
 public:
  // The socket is bound and listening before the constructor returns, so a client can connect at
  // once, even if the accept thread has not run yet.
  explicit Peer(std::function<void(int)> serve) : serve_(std::move(serve)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still zero, so the system picks a free one, and getsockname below reads
    // back which.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms limit brings the loop back to check stop_ when nobody connects; a plain accept
        // would block and hold up the destructor's join.
        if (poll(&p, 1, 20) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        if (c >= 0) connections_.emplace_back([this, c] { serve_(c); close(c); });
      }
    });
  }
  // The accept thread is joined first because it adds to connections_; after that the list can be
  // walked without a lock. Joining a connection waits for its serve function to return, so the
  // client's end must be closed by then or the function must finish by itself.
  ~Peer() {
    stop_ = true;
    thread_.join();
    for (auto& t : connections_) t.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  std::function<void(int)> serve_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;
};

void Echo(int fd) {
  char buf[8192];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
}

// Records what the client reports and checks that callbacks for one connection do not run at the
// same time. The value -1 in connectError and closeError means not reported yet, since 0 stands
// for success.
struct Recorder : CQBIOCPSocketCallback {
  std::mutex lock;
  std::condition_variable cv;
  int connectError = -1;
  std::string received;
  bool closed = false;
  int closeError = -1;
  std::atomic<int> calls{0};
  std::atomic<bool> inCall{false};
  std::atomic<bool> overlapped{false};
  std::function<void(CQBSocketId)> onData;

  void Enter() {
    // exchange gives the previous value, so true here means another callback had entered and not
    // yet left.
    if (inCall.exchange(true)) overlapped = true;
    ++calls;
  }
  void OnConnected(CQBSocketId, int error) override {
    Enter();
    {
      std::lock_guard<std::mutex> g(lock);
      connectError = error;
    }
    cv.notify_all();
    inCall = false;
  }
  void OnReceived(CQBSocketId id, const char* data, size_t size) override {
    Enter();
    {
      std::lock_guard<std::mutex> g(lock);
      received.append(data, size);
    }
    cv.notify_all();
    // Called with the lock released but inCall still set, so the function may call back into the
    // client while this callback counts as running.
    if (onData) onData(id);
    inCall = false;
  }
  void OnClosed(CQBSocketId, int error) override {
    Enter();
    {
      std::lock_guard<std::mutex> g(lock);
      closed = true;
      closeError = error;
    }
    cv.notify_all();
    inCall = false;
  }
  // The condition runs with the lock held, so it can read the recorded fields but must not take
  // the lock itself. On a time out the result is the condition's last value.
  bool Wait(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, timeout, cond);
  }
};

TEST(CQBIOCPClientTest, DefaultWorkersAreTwiceTheProcessorsPlusTwo) {
  CQBIOCPClient client;
  // With 8 processors, for example, the default is 18 workers.
  EXPECT_EQ(client.WorkerCount(), 2 * static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) + 2);
  EXPECT_EQ(CQBIOCPClient(3).WorkerCount(), 3);
}

TEST(CQBIOCPClientTest, EchoesAMegabyteInOrderAndReportsThePeerClosing) {
  Peer peer(Echo);
  CQBIOCPClient client(4);
  ASSERT_TRUE(client.Start());
  Recorder r;
  CQBSocketId id = client.Connect("127.0.0.1", peer.port(), &r);
  ASSERT_NE(id, 0u);
  std::string payload;
  // The pattern repeats every 23 bytes. A lost block of 100000 bytes would shift it by 19, so
  // missing or swapped blocks show up in the comparison.
  for (int i = 0; i < 1 << 20; ++i) payload += static_cast<char>('a' + i % 23);
  // Sent before the connect completes: the bytes wait until the connection is open.
  for (size_t off = 0; off < payload.size(); off += 100000)
    ASSERT_TRUE(client.Send(id, payload.data() + off, std::min<size_t>(100000, payload.size() - off)));
  ASSERT_TRUE(r.Wait([&] { return r.received.size() >= payload.size(); }, 10s));
  EXPECT_EQ(r.connectError, 0);
  EXPECT_TRUE(r.received == payload);
  EXPECT_FALSE(r.overlapped);
  // The recorder is declared after the client and so is destroyed before it; the client is stopped
  // while the recorder still exists.
  client.Stop();
}

TEST(CQBIOCPClientTest, RefusedConnectIsReportedOnce) {
  CQBIOCPClient client(2);
  ASSERT_TRUE(client.Start());
  Recorder r;
  CQBSocketId id = client.Connect("127.0.0.1", testing_support::FreeTcpPort(), &r);
  // A refusal may come back at once as id 0 or later through OnConnected; both are accepted.
  if (id != 0) {
    ASSERT_TRUE(r.Wait([&] { return r.connectError != -1; }));
    EXPECT_EQ(r.connectError, ECONNREFUSED);
    // Leaves time for a second, unwanted callback to show up in the count.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.calls, 1);
  }
  EXPECT_EQ(client.ConnectionCount(), 0u);
  EXPECT_EQ(client.Connect("not-an-address", 80, &r), 0u);
  EXPECT_EQ(client.Connect("127.0.0.1", 0, &r), 0u);
}

TEST(CQBIOCPClientTest, PeerCloseAfterDataGivesDataThenClosed) {
  // The function returns right after sending, and the connection's thread then closes the socket,
  // so the client sees five bytes followed by the end of the stream.
  Peer peer([](int fd) { send(fd, "hello", 5, MSG_NOSIGNAL); });
  CQBIOCPClient client(2);
  ASSERT_TRUE(client.Start());
  Recorder r;
  ASSERT_NE(client.Connect("127.0.0.1", peer.port(), &r), 0u);
  ASSERT_TRUE(r.Wait([&] { return r.closed; }));
  EXPECT_EQ(r.received, "hello");
  EXPECT_EQ(r.closeError, 0);
  EXPECT_EQ(client.ConnectionCount(), 0u);
}

TEST(CQBIOCPClientTest, NoCallbackAfterCloseReturnsEvenFromInsideOne) {
  // The peer streams data until the client goes.
  Peer peer([](int fd) {
    std::string chunk(4096, 'z');
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE. That
    // error ends the loop, which lets the peer's destructor join this thread.
    while (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  CQBIOCPClient client(4);
  ASSERT_TRUE(client.Start());

  Recorder inside;
  // Closes the connection from within its own callback, where a Close that waited for running
  // callbacks to finish would wait for itself.
  inside.onData = [&](CQBSocketId id) { client.Close(id); };
  ASSERT_NE(client.Connect("127.0.0.1", peer.port(), &inside), 0u);

  Recorder outside;
  CQBSocketId id = client.Connect("127.0.0.1", peer.port(), &outside);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(outside.Wait([&] { return outside.received.size() > 100000; }));
  client.Close(id);
  // Taken right after Close returns: a callback that starts later would raise the count above this
  // value.
  const int callsAtClose = outside.calls;
  // Enter counts the call before the data is stored, so once received is filled the count already
  // includes that callback.
  ASSERT_TRUE(inside.Wait([&] { return !inside.received.empty(); }));
  const int insideCalls = inside.calls;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(outside.calls, callsAtClose);
  EXPECT_EQ(inside.calls, insideCalls);
  // A close from this side is not reported through OnClosed.
  EXPECT_FALSE(outside.closed);
  EXPECT_EQ(client.ConnectionCount(), 0u);
  EXPECT_FALSE(client.Send(id, "x", 1));
}

TEST(CQBIOCPClientTest, StopWithOpenConnectionsEndsEverything) {
  Peer peer(Echo);
  auto client = std::make_unique<CQBIOCPClient>(3);
  ASSERT_TRUE(client->Start());
  Recorder r[5];
  for (auto& each : r) {
    CQBSocketId id = client->Connect("127.0.0.1", peer.port(), &each);
    ASSERT_NE(id, 0u);
    client->Send(id, "ping", 4);
  }
  // An echoed ping from each of the five shows that they are all open when Stop is called.
  for (auto& each : r) ASSERT_TRUE(each.Wait([&] { return each.received == "ping"; }));
  client->Stop();
  EXPECT_EQ(client->ConnectionCount(), 0u);
  EXPECT_EQ(client->Connect("127.0.0.1", peer.port(), &r[0]), 0u);
  // Destroys the already stopped client while the recorders and the peer still exist.
  client.reset();
}

}  // namespace
