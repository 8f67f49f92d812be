// The viewer socket over its session stream, the host-path parser, the socket library start-up
// and the host lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/HostPath.h"
#include "viewer/core/IOException.h"
#include "viewer/core/SocketIPv4.h"
#include "viewer/core/SocketStream.h"
#include "viewer/core/WindowsSocket.h"
#include "viewer/core/host_address.h"

using rfbtest::PipeChannel;

namespace {

// Turns the outcome of a read into text that a test can compare. Only IOException is caught, so
// another exception type escapes and fails the test. The buffer holds 4 bytes, so a larger count
// is usable only where the call must be refused before the buffer is touched.
std::wstring ReadError(SocketStream& stream, size_t count = 4) {
  uint8_t buffer[4];
  try {
    stream.read(buffer, count);
  } catch (const IOException& e) {
    return e.getMessage();
  }
  return L"(no error)";
}

std::wstring WriteError(SocketStream& stream, size_t count = 4) {
  const uint8_t buffer[4] = {1, 2, 3, 4};
  try {
    stream.write(buffer, count);
  } catch (const IOException& e) {
    return e.getMessage();
  }
  return L"(no error)";
}

// The same channel result can give different texts by direction: 0 is an orderly close when
// receiving but an error when sending, while 10058 reads the same both ways.
TEST(SocketIPv4, ChannelResultsBecomeTheTextsTheUserSees) {
  struct Case {
    std::optional<int> result;  // none: the stream works
    const wchar_t* sendText;
    const wchar_t* receiveText;
  } cases[] = {
      {10058, L"网络连接已断开或被异常关闭", L"网络连接已断开或被异常关闭"},
      {-1, L"发送网络数据出错", L"接收网络数据出错"},
      {0, L"发送网络数据出错", L"网络连接正常关闭"},
      {-2, L"发送网络数据出错", L"接收网络数据出错"},
      {std::nullopt, L"(no error)", L"(no error)"},
  };
  for (const Case& c : cases) {
    PipeChannel channel;
    channel.sendResult = c.result;
    channel.receiveResult = c.result;
    // With no forced result the read needs real data; four bytes match ReadError's default count,
    // so it completes instead of waiting.
    if (!c.result) channel.serverSend({9, 9, 9, 9});
    SocketIPv4 socket(&channel);
    SocketStream stream(&socket);
    // value_or(1) only labels the working row in a failure message; 1 is not among the forced
    // results.
    EXPECT_EQ(ReadError(stream), c.receiveText) << c.result.value_or(1);
    EXPECT_EQ(WriteError(stream), c.sendText) << c.result.value_or(1);
  }
}

TEST(SocketIPv4, WithoutAChannelEveryCallFailsAsClosed) {
  SocketIPv4 socket;
  SocketStream stream(&socket);
  EXPECT_EQ(ReadError(stream), L"网络连接被关闭");
  EXPECT_EQ(WriteError(stream), L"网络连接被关闭");
  stream.close();  // nothing to close, no failure
}

// 0x80000000 is 2147483648, one more than a signed 32-bit int can hold. The channel is set to fail
// with -1, so a count that got through would give the general send or receive error instead of the
// size text.
TEST(SocketIPv4, CountsBeyondThe32BitRangeAreRefusedBeforeTheChannel) {
  PipeChannel channel;
  channel.receiveResult = -1;
  channel.sendResult = -1;
  SocketIPv4 socket(&channel);
  SocketStream stream(&socket);
  EXPECT_EQ(ReadError(stream, 0x80000000u), L"Wanted size too big.");
  EXPECT_EQ(WriteError(stream, 0x80000000u), L"Size of buffer is too big.");
}

TEST(SocketIPv4, StreamCloseEndsAWaitingReceiveAndLaterCalls) {
  PipeChannel channel;
  SocketIPv4 socket(&channel);
  SocketStream stream(&socket);
  std::wstring text;
  std::thread reader([&] { text = ReadError(stream); });
  // Gives the reader time to block in the receive, because the text expected below is that of a
  // read interrupted by the close.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  channel.closeStream();
  // The reader thread writes text without a lock, so the join has to come before text is examined.
  reader.join();
  EXPECT_EQ(text, L"网络连接已断开或被异常关闭");
  EXPECT_EQ(WriteError(stream), L"网络连接被关闭");
}

TEST(SocketIPv4, OwnCloseUnblocksTheReceiveThroughTheChannel) {
  PipeChannel channel;
  SocketIPv4 socket(&channel);
  SocketStream stream(&socket);
  std::wstring text;
  std::thread reader([&] { text = ReadError(stream); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stream.close();
  reader.join();
  // The socket is still alive here, so the one counted call comes from stream.close() and not from
  // destruction.
  EXPECT_EQ(channel.closeCalls, 1);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(ReadError(stream), L"网络连接被关闭");
}

TEST(SocketIPv4, DetachedSocketNeverCallsTheChannelAgain) {
  PipeChannel channel;
  // Held by pointer so that the socket can be destroyed before the channel's counters are checked.
  auto socket = std::make_unique<SocketIPv4>(&channel);
  socket->onChannelDetached();
  SocketStream stream(socket.get());
  EXPECT_EQ(WriteError(stream), L"网络连接被关闭");
  stream.close();
  socket.reset();
  EXPECT_EQ(channel.closeCalls, 0);
  EXPECT_FALSE(channel.finalMessage);

  PipeChannel other;
  { SocketIPv4 attached(&other); }
  EXPECT_TRUE(other.finalMessage) << "an attached socket tells its stream that it goes";
}

// After a single colon, a small number is a display added to 5900, so 99 gives 5999, while 5901 is
// already a port. A double colon takes the number as it is, so ::99 gives 99. Text before a slash
// is the SSH gateway, with port 22 by default. An empty VNC host before a display means localhost,
// but an empty gateway host is refused.
TEST(HostPath, ParsesTheForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* sshHost;
    int sshPort;
    const char* vncHost;
    int vncPort;
  } cases[] = {
      {"", false, "", 0, "", 0},
      {"host", true, "", 0, "host", 5900},
      {"host:1", true, "", 0, "host", 5901},
      {"host:99", true, "", 0, "host", 5999},
      {"host:5901", true, "", 0, "host", 5901},
      {"host::99", true, "", 0, "host", 99},
      {":2", true, "", 0, "localhost", 5902},
      {":", false, "", 0, "", 0},
      {"host:", false, "", 0, "", 0},
      {"host:123456", false, "", 0, "", 0},
      {"host:1x", false, "", 0, "", 0},
      {"/host", false, "", 0, "", 0},
      {"me@gate:2222/host:1", true, "me@gate", 2222, "host", 5901},
      {"gate/host", true, "gate", 22, "host", 5900},
      {"gate:/host", false, "", 0, "", 0},
      {"@gate/host", false, "", 0, "", 0},
      {"bad host", false, "", 0, "", 0},
      {"host;rm", false, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    // A fresh object for each row keeps an earlier parse from leaking into the empty strings and
    // zero ports expected after a refusal.
    HostPath path(5900);
    ASSERT_EQ(path.set(c.text), c.ok) << c.text;
    EXPECT_EQ(path.getSshHost(), c.sshHost) << c.text;
    EXPECT_EQ(path.getSshPort(), c.sshPort) << c.text;
    EXPECT_EQ(path.getVncHost(), c.vncHost) << c.text;
    EXPECT_EQ(path.getVncPort(), c.vncPort) << c.text;
  }
  HostPath path;
  EXPECT_FALSE(path.set(nullptr));
  EXPECT_TRUE(path.set(std::string(255, 'h').c_str()));
  EXPECT_FALSE(path.set(std::string(256, 'h').c_str())) << "a host text of 256 characters";
  EXPECT_FALSE(path.set(("u@" + std::string(300, 'h') + "/x").c_str()));
  EXPECT_FALSE(path.set((std::string(33, 'u') + "@gate/host").c_str())) << "a user of 33 characters";
  EXPECT_FALSE(path.set(std::string(558, 'h').c_str()));
}

// Start-up state is shared by the whole process and is not counted: a second startup throws, and
// one cleanup ends it. The test leaves the library shut down.
TEST(WindowsSocket, StartsOncePerProcess) {
  WindowsSocket::startup();
  try {
    WindowsSocket::startup();
    ADD_FAILURE() << "second startup accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"WindowsSocket already initialized.");
  }
  WindowsSocket::cleanup();
  try {
    WindowsSocket::cleanup();
    ADD_FAILURE() << "cleanup without startup accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"WindowsSocket don't initialized.");
  }
}

TEST(ResolveHostAddress, GivesTheFirstIPv4AddressInHostOrder) {
  StringStorage literal(L"127.0.0.1");
  HostAddressIPv4 a = resolveHostAddress(&literal, 5900);
  // In host order the first octet is the highest byte: 127 is 0x7F and the final 1 is the lowest
  // byte.
  EXPECT_EQ(a.address, 0x7F000001u);
  EXPECT_EQ(a.port, 5900);
  StringStorage any(L"0.0.0.0");
  EXPECT_EQ(resolveHostAddress(&any, 0).address, 0u);
  StringStorage local(L"localhost");  // from the hosts file
  // Only the top octet is compared, so any 127.x.x.x entry for localhost passes.
  EXPECT_EQ(resolveHostAddress(&local, 1).address >> 24, 127u);
}

}  // namespace
