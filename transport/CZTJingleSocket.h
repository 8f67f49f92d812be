// One reliable, ordered byte stream to one peer id and socket index over the tunnel's stream
// packets, run by the stream protocol (CZTStreamProtocol) on the P2P kit's threads.
//
// States (GetState): 1 new, 2 first packet seen, 3 open, 4 closing, 5 closed. Events are posted
// to the notify window with the stream in lParam and in wParam 0 closed, 1 first packet, 2 open,
// 3 a whole length-prefixed frame is buffered (or one is announced that is longer than the receive
// buffer can ever hold).
//
// Threads: two process-wide kit threads are made with the first stream: the worker runs the
// protocol's timers and sending, the signal thread the delayed close. OnPacketArrived may be
// called on any thread (the tunnel's receive thread) and handles the packet there, under the
// stream's lock; so is OnPathBack. Outgoing packets go to CZTJingleSocketCallback::SendRawPacket
// on the worker, or on the thread that handed in a packet or the notice (acknowledgements,
// resends) - never with another stream's lock.
// SendFrame, AppendSendData, FlushSend, Receive, GetReceivedSize, GetQueuedBytes, CloseAsync,
// Connect and OpenChannel may be called from any thread. The owner deletes the stream on its
// own thread; no kit thread touches it after the destructor's start.
#pragma once

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/jingle/Thread.h"
#include "platform/jingle/TransportChannel.h"
#include "transport/ByteRing.h"
#include "transport/CZTStreamProtocol.h"
#include "windows.h"

// What a stream answers for a send or receive once it is closed (the socket error "shut down").
constexpr int kStreamClosedError = 10058;

constexpr int kJingleStateNew = 1;
constexpr int kJingleStateFirstPacket = 2;
constexpr int kJingleStateOpen = 3;
constexpr int kJingleStateClosing = 4;
constexpr int kJingleStateClosed = 5;

constexpr WPARAM kJingleNotifyClosed = 0;
constexpr WPARAM kJingleNotifyFirstPacket = 1;
constexpr WPARAM kJingleNotifyOpen = 2;
constexpr WPARAM kJingleNotifyFrame = 3;

// CloseAsync closes the stream this long after it was asked.
constexpr DWORD kJingleCloseDelayMs = 2000;

// Where every stream hands its outgoing packets (the hub: to the tunnel socket container).
class CZTJingleSocketCallback {
 public:
  virtual ~CZTJingleSocketCallback() = default;
  virtual int SendRawPacket(const std::string& peer, uint16_t index, const std::string& proxy,
                            const unsigned char* data, int length) = 0;
};

// How the hub hands a stream one packet that arrived for it.
class CZTChannelCallback {
 public:
  virtual ~CZTChannelCallback() = default;
  virtual void OnPacketArrived(const unsigned char* data, int length) = 0;
};

class CZTJingleSocket : public CZTChannelCallback, public talk_base::MessageHandler, public sigslot::has_slots<> {
 public:
  CZTJingleSocket(const std::string& peer, uint16_t index);
  ~CZTJingleSocket() override;
  CZTJingleSocket(const CZTJingleSocket&) = delete;
  CZTJingleSocket& operator=(const CZTJingleSocket&) = delete;

  int GetState() const { return m_state.load(); }
  void SetCallback(CZTJingleSocketCallback* callback);
  void SetProxy(const std::string& proxy);
  void SetNotifyWindow(HWND window, UINT message);

  uint16_t GetIndex() const { return m_index; }
  // The peer id, "_" and the index, for log lines.
  std::wstring GetName() const;
  const std::string& GetPeerId() const { return m_peer; }
  std::wstring GetPeerIdW() const;
  std::string GetProxyId() const;

  // Opens as the connecting side; the time-out bounds the resends of one segment to
  // timeout / 500 + 3. False when the stream was opened already or is closing.
  bool Connect(DWORD timeoutMs);
  // Opens as the waiting side (or, with active, as Connect does).
  bool OpenChannel(DWORD timeoutMs, bool active = false);
  // Closing now (state 4), closed 2000 ms later; the queued bytes still go out meanwhile.
  virtual void CloseAsync();

  // Appends a 32-bit little-endian length and the bytes and wakes the worker. Returns length,
  // -1 when the send buffer cannot take them, 10058 when the stream is closed.
  int SendFrame(const void* bytes, int length);
  // Appends the bytes without waking the worker; FlushSend then sends them together.
  bool AppendSendData(const void* bytes, int length);
  void FlushSend();
  // Bytes waiting in the send buffer (not yet acknowledged by the peer); 0 once closed.
  int GetQueuedBytes();

  // Copies exactly count bytes once that many are buffered (leaving them there with peek) and
  // returns count. Without wait, -1 when fewer are buffered; with wait it waits for them.
  // 10058 once the receive buffer is marked closed, or the stream is closed and fewer remain.
  int Receive(void* buffer, int count, bool wait, bool peek);
  int GetReceivedSize();

  void OnPacketArrived(const unsigned char* data, int length) override;
  // The tunnel is back after it was offline (CZTSocketContainerCallback::OnTunnelBack): the
  // stream resends at once what waits for an acknowledgement, or acknowledges, instead of
  // waiting out its back-off.
  void OnPathBack();
  // The tunnel refused the route to the peer (CZTSocketContainerCallback::OnStreamRouteRefused):
  // a stream that was open ends at once, with nothing more sent, and reports itself closed; one
  // that never opened goes on as before.
  void OnRouteRefused();

  // Drops the process's hold on the two kit threads; they end once no stream uses them.
  static void ReleaseSharedThreads();

  CZTStreamProtocol::Counters GetCounters();
  // The stream's smoothed round trip in microseconds (0 before the first sample).
  double GetSmoothedRttUs();

 protected:
  // Closes the receive buffer: a waiting Receive returns 10058 at once, and so does every later one.
  void MarkReceiveClosed();
  bool IsSendClosed() const { return m_sendClosed.load(); }
  void Log(const std::wstring& text) const;
  // Receive with the outcome of a wait that ended by the receive buffer's close.
  int ReceiveBytes(void* buffer, int count, bool wait, bool peek, bool* closedWhileWaiting);

 private:
  class Channel;
  class ProtocolEvents;
  struct SharedThreads;

  void OnMessage(talk_base::Message* msg) override;
  void OnChannelPacket(cricket::TransportChannel* channel, const char* data, size_t length);
  void WakeWorker();
  // After each call into the protocol on the worker: move arrived bytes to the receive buffer,
  // announce a reopened window, and set the clock.
  void AfterProtocolCall(uint64_t nowUs);
  // Moves what the protocol holds to the receive buffer; a waiting reader is then due a wake-up,
  // which the caller gives once it has let go of the lock (TakeReaderWake).
  void DrainReceived();
  bool TakeReaderWake() { return std::exchange(m_readerWakeDue, false); }
  void ScheduleClock(uint64_t nowUs);
  void FinishClose();
  void Notify(WPARAM code);
  void NotifyFrameIfComplete();
  static uint64_t NowUs();

  const std::string m_peer;
  const uint16_t m_index;
  std::shared_ptr<SharedThreads> m_threads;
  std::unique_ptr<Channel> m_channel;
  std::unique_ptr<ProtocolEvents> m_events;

  mutable std::mutex m_lock;  // guards everything below but the atomics
  std::condition_variable m_changed;
  CZTJingleSocketCallback* m_callback = nullptr;
  std::string m_proxy;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  std::unique_ptr<CZTStreamProtocol> m_protocol;
  ByteRing m_received;
  bool m_opening = false;
  bool m_closeRequested = false;
  bool m_frameNotified = false;
  bool m_readerWakeDue = false;  // bytes arrived for a reader since the last wake-up
  bool m_closeNotified = false;
  bool m_wasOpen = false;       // the connection was made once
  bool m_routeRefused = false;  // ended by OnRouteRefused
  uint64_t m_clockDue = UINT64_MAX;

  std::atomic<int> m_state{kJingleStateNew};
  std::atomic<bool> m_sendClosed{false};
  std::atomic<bool> m_receiveClosed{false};
  std::atomic<bool> m_wakePosted{false};
  std::atomic<bool> m_dead{false};  // being destroyed: nothing more is posted
  std::atomic<uint64_t> m_droppedPackets{0};
};
