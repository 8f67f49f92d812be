// Tests and benchmarks of the engine talk to it as a server would: a stream that stands for the
// session's remote-view stream (the viewer socket's channel), a reader of the client messages the
// engine writes, and a window stand-in that records what the engine reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/rfbkit/rfb_test_support.h"
#include "transport/CZTSocketIPv4Callback.h"
#include "viewer/core/CoreEventsAdapter.h"
#include "viewer/core/LogWriter.h"

namespace rfbtest {

using namespace std::chrono_literals;

constexpr int kStreamClosed = 10058;

// Both directions of a remote-view stream in memory. receive blocks as the real stream does.
class PipeChannel : public CZTSocketIPv4Callback {
 public:
  // What a send or receive answers instead of doing its work.
  std::optional<int> sendResult;
  std::optional<int> receiveResult;

  void setInterface(CZTSocketIPv4Interface* socketInterface) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_interface = socketInterface;
  }
  void close() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
    ++closeCalls;
    m_changed.notify_all();
  }
  void onFinalMessage() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_interface = nullptr;
    finalMessage = true;
    m_closed = true;
    m_changed.notify_all();
  }
  int32_t send(const void* bytes, int32_t count) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (sendResult) return *sendResult;
    if (m_closed) return kStreamClosed;
    m_toServer.append(bytes, size_t(count));
    m_changed.notify_all();
    return count;
  }
  int32_t receive(void* buffer, int32_t count, bool wait, bool peek) override {
    (void)wait;
    (void)peek;
    std::unique_lock<std::mutex> guard(m_lock);
    if (receiveResult) return *receiveResult;
    m_wanted = size_t(count);
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_closed || m_toClient.size() >= size_t(count); });
    m_wanted = 0;
    if (m_toClient.size() < size_t(count)) return kStreamClosed;
    m_toClient.take(buffer, size_t(count));
    return count;
  }

  // The server's side.
  void serverSend(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_toClient.append(bytes.data(), bytes.size());
    m_changed.notify_all();
  }
  // Exactly n bytes the client wrote, or false after the time-out.
  bool serverRead(size_t n, std::vector<uint8_t>* out, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, timeout, [&] { return m_toServer.size() >= n; })) return false;
    out->resize(n);
    m_toServer.take(out->data(), n);
    return true;
  }
  // Waits until the client's reader waits for bytes not sent yet: it took in everything sent so
  // far and is inside the message those bytes began.
  bool waitUntilClientStarves(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return m_wanted > m_toClient.size(); });
  }
  size_t pendingFromClient() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_toServer.size();
  }
  // The session closes the stream: the socket is told, and a waiting receive returns.
  void closeStream() {
    CZTSocketIPv4Interface* socketInterface;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      socketInterface = m_interface;
    }
    if (socketInterface) socketInterface->onChannelClosing();
    close();
  }

  bool finalMessage = false;
  int closeCalls = 0;

 private:
  // Bytes on their way in one direction, first in first out. One buffer that keeps its memory: a
  // full-screen update passes through in two copies, without allocating (and the system handing
  // out fresh pages) for every update, which would make the engine's figures in the benchmarks
  // depend on what else the process allocates at the time.
  class Fifo {
   public:
    size_t size() const { return m_bytes.size() - m_read; }
    void append(const void* bytes, size_t n) {
      if (m_read > 0 && m_read >= m_bytes.size() / 2) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<long>(m_read));
        m_read = 0;
      }
      const uint8_t* b = static_cast<const uint8_t*>(bytes);
      m_bytes.insert(m_bytes.end(), b, b + n);
    }
    // Moves the first n bytes (n <= size()) to out.
    void take(void* out, size_t n) {
      std::memcpy(out, m_bytes.data() + m_read, n);
      m_read += n;
      if (m_read == m_bytes.size()) {
        m_bytes.clear();
        m_read = 0;
      }
    }

   private:
    std::vector<uint8_t> m_bytes;
    size_t m_read = 0;
  };

  std::mutex m_lock;
  std::condition_variable m_changed;
  CZTSocketIPv4Interface* m_interface = nullptr;
  Fifo m_toClient;
  size_t m_wanted = 0;  // what a waiting receive asks for
  Fifo m_toServer;
  bool m_closed = false;
};

// Closes the channel's stream when it goes. Declared after the engine, it runs before the
// engine's destructor, which waits for the engine's reader: an assertion that fails and leaves
// the engine's block early then fails the test instead of hanging it in that wait.
class StreamCloser {
 public:
  explicit StreamCloser(PipeChannel& channel) : m_channel(channel) {}
  ~StreamCloser() { m_channel.closeStream(); }
  StreamCloser(const StreamCloser&) = delete;
  StreamCloser& operator=(const StreamCloser&) = delete;

 private:
  PipeChannel& m_channel;
};

// One client-to-server message as the engine wrote it.
struct ClientMessage {
  uint8_t type = 0xFF;
  std::vector<uint8_t> bytes;  // the whole message, type byte included
  uint32_t u16At(size_t i) const { return uint32_t(bytes[i]) << 8 | bytes[i + 1]; }
  uint32_t u32At(size_t i) const { return u16At(i) << 16 | u16At(i + 2); }
  // FramebufferUpdateRequest
  bool incremental() const { return bytes[1] != 0; }
  // SetEncodings
  std::vector<int32_t> encodings() const {
    std::vector<int32_t> codes;
    for (size_t i = 0; i < u16At(2); ++i) codes.push_back(static_cast<int32_t>(u32At(4 + 4 * i)));
    return codes;
  }
};

// Reads the next whole client message; type 0xFF when none came in time.
inline ClientMessage ReadClientMessage(PipeChannel& channel, std::chrono::milliseconds timeout = 5s) {
  ClientMessage m;
  std::vector<uint8_t> head;
  if (!channel.serverRead(1, &head, timeout)) return m;
  std::vector<uint8_t> rest;
  size_t fixed = 0;
  switch (head[0]) {
    case 0: fixed = 19; break;
    case 2: fixed = 3; break;
    case 3: fixed = 9; break;
    case 4: fixed = 7; break;
    case 5: fixed = 5; break;
    case 6: fixed = 7; break;
    default: return m;
  }
  if (!channel.serverRead(fixed, &rest, timeout)) return m;
  m.bytes = head;
  m.bytes.insert(m.bytes.end(), rest.begin(), rest.end());
  size_t more = 0;
  if (head[0] == 2) more = 4 * m.u16At(2);
  if (head[0] == 6) more = m.u32At(4);
  if (more > 0) {
    if (!channel.serverRead(more, &rest, timeout)) return ClientMessage();
    m.bytes.insert(m.bytes.end(), rest.begin(), rest.end());
  }
  m.type = head[0];
  return m;
}

// The next message of a type, skipping others; type 0xFF when none came in time.
inline ClientMessage ReadClientMessageOfType(PipeChannel& channel, uint8_t type,
                                             std::chrono::milliseconds timeout = 5s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    ClientMessage m = ReadClientMessage(channel, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     end - std::chrono::steady_clock::now()));
    if (m.type == type || m.type == 0xFF) return m;
  }
  return ClientMessage();
}

// ServerInit for a true-colour format.
inline std::vector<uint8_t> ServerInit(int width, int height, const PixelFormat& f, const std::string& name) {
  Bytes b;
  b.u16(width).u16(height);
  b.u8(f.bitsPerPixel).u8(f.colorDepth).u8(f.bigEndian ? 1 : 0).u8(1);
  b.u16(f.redMax).u16(f.greenMax).u16(f.blueMax).u8(f.redShift).u8(f.greenShift).u8(f.blueShift);
  b.u8(0).u8(0).u8(0);
  b.u32(static_cast<uint32_t>(name.size())).raw(name.data(), name.size());
  return b.data;
}

// What the customer's side announces after ServerInit: server-message and client-message
// capabilities as (code, vendor, signature), no encodings.
struct Capability {
  uint32_t code;
  std::string vendor;     // 4 bytes
  std::string signature;  // 8 bytes
};
inline std::vector<uint8_t> Capabilities(const std::vector<Capability>& server = {},
                                         const std::vector<Capability>& client = {}) {
  Bytes b;
  b.u16(static_cast<uint32_t>(server.size())).u16(static_cast<uint32_t>(client.size())).u16(0).u16(0);
  for (const auto* list : {&server, &client}) {
    for (const Capability& c : *list) b.u32(c.code).raw(c.vendor.data(), 4).raw(c.signature.data(), 8);
  }
  return b.data;
}

// ServerInit and an empty capability announcement: a live session's start.
inline std::vector<uint8_t> ServerStart(int width, int height, const PixelFormat& f, const std::string& name) {
  Bytes b;
  b.raw(ServerInit(width, height, f, name)).raw(Capabilities());
  return b.data;
}

// A FramebufferUpdate of raw rectangles, each filled with one pixel value.
struct RawRect {
  int x, y, width, height;
  uint32_t pixel;
};
inline std::vector<uint8_t> RawUpdate(const std::vector<RawRect>& rects, int bytesPerPixel) {
  Bytes b;
  b.u8(0).u8(0).u16(static_cast<uint32_t>(rects.size()));
  for (const RawRect& r : rects) {
    b.u16(r.x).u16(r.y).u16(r.width).u16(r.height).u32(0);
    for (int i = 0; i < r.width * r.height; ++i) b.pixel(r.pixel, bytesPerPixel);
  }
  return b.data;
}

// The 16 fixed bytes that begin a recording's first block.
inline std::vector<uint8_t> InitPrefixBytes() {
  Bytes b;
  b.raw("RFB 003.008\n", 12).u32(1);
  return b.data;
}

// The window: what the engine reported, in order.
class EventLog : public CoreEventsAdapter {
 public:
  void bellReceived() override { add("bell"); }
  void cutTextReceived(const StringStorage* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    cutTexts.push_back(text->getString());
    m_events.push_back("cut");
    m_changed.notify_all();
  }
  void channelEstablished() override { add("channel"); }
  void sessionConnected() override { add("connected"); }
  void sessionFinished(const StringStorage* message) override { end("finished", message->getString()); }
  void authenticationFailed(const AuthException* e) override { end("auth", e->getMessage()); }
  void sessionFailed(const Exception* e) override { end("failed", e->getMessage()); }
  void frameBufferUpdated(const FrameBuffer* fb, const Rect* rect) override {
    std::lock_guard<std::mutex> guard(m_lock);
    updates.push_back(*rect);
    // The picture as the window would copy it now (the frame-buffer lock is held).
    const uint8_t* pixels = static_cast<const uint8_t*>(fb->getBuffer());
    lastFrame.assign(pixels, pixels + fb->getBufferSize());
    lastFrameSize = fb->getDimension();
    m_changed.notify_all();
  }
  void frameBufferResized(const FrameBuffer*) override { add("resized"); }

  bool waitFor(const std::string& event, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return count(event) > 0; });
  }
  bool waitForUpdates(size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return updates.size() >= n; });
  }
  size_t eventCount(const std::string& event) {
    std::lock_guard<std::mutex> guard(m_lock);
    return count(event);
  }
  std::wstring endText() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_endText;
  }
  std::vector<std::wstring> texts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return cutTexts;
  }
  std::vector<uint8_t> frame() {
    std::lock_guard<std::mutex> guard(m_lock);
    return lastFrame;
  }
  std::vector<std::wstring> cutTexts;
  std::vector<Rect> updates;
  std::vector<uint8_t> lastFrame;
  Dimension lastFrameSize;

 private:
  void add(const std::string& event) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  void end(const std::string& event, const wchar_t* text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
    m_events.push_back("ended");
    m_endText = text ? text : L"";
    m_changed.notify_all();
  }
  size_t count(const std::string& event) const {
    size_t n = 0;
    for (const auto& e : m_events) n += e == event;
    return n;
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
  std::wstring m_endText;
};

}  // namespace rfbtest
