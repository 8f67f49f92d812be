// The common body of the live-session fuzz targets: everything the server sends after the fixed
// handshake (ServerInit, the capability lists, then server messages of any type with rectangles of
// every encoding and pseudo encoding) is read by the engine over an in-memory stream until it has
// taken in all it can; the stream is then closed. Whatever the bytes, the session must end with a
// report and the engine must go away without a crash, a hang or a leak.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/CZTRecordRfbInputGateCallback.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/core/SocketIPv4.h"

namespace sessionfuzz {

// Only the session's start and end matter here; the frame buffer is not copied on every update.
class Watcher : public CoreEventsAdapter {
 public:
  void sessionConnected() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_connected = true;
  }
  void sessionFinished(const StringStorage*) override { end(); }
  void authenticationFailed(const AuthException*) override { end(); }
  void sessionFailed(const Exception*) override { end(); }
  bool waitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return m_ended; });
  }
  bool connected() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connected;
  }

 private:
  void end() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended = true;
    m_changed.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_ended = false;
  bool m_connected = false;
};

// Runs one session over the server's bytes, recording it to `recording` (which reports to
// `recordingEvents`) when given. True when the session got as far as the working phase.
inline bool RunSession(const uint8_t* data, size_t size, const StringStorage* recording = nullptr,
                       CZTRecordRfbInputGateCallback* recordingEvents = nullptr) {
  using namespace std::chrono_literals;
  static LogWriter log(nullptr);
  rfbtest::PipeChannel channel;
  Watcher events;
  {
    SocketIPv4 socket(&channel);
    RemoteViewerCore engine(&log);
    if (recording) engine.startRecording(recording);
    channel.serverSend(std::vector<uint8_t>(data, data + size));
    engine.startOverChannel(nullptr, &events, &socket, true, recordingEvents, nullptr);
    // The engine either fails on what it read or waits for bytes that never come.
    while (!channel.waitUntilClientStarves(0ms)) {
      if (events.waitEnded(1ms)) break;
    }
    channel.closeStream();
    if (!events.waitEnded(10s)) __builtin_trap();  // the engine did not see its stream close
  }
  return events.connected();
}

}  // namespace sessionfuzz
