/*
 * Carries length-prefixed frames over a stream protocol whose segments travel as single packets.
 * Outgoing bytes enter m_protocol, which hands segments through the Channel to the callback's
 * SendRawPacket; arriving packets go through OnChannelPacket into the protocol, and
 * AfterProtocolCall moves the ordered bytes to m_received, where readers take them. Senders,
 * packet arrivals and the worker all call the protocol on their own threads, with m_lock keeping
 * them apart. Connects, closes and timers run as messages on two shared threads, and a window can
 * be told of state changes and complete frames.
 */
#include "transport/CZTJingleSocket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "foundation/CZTLog.h"

namespace {

enum WorkerMessage : uint32_t {
  kMsgWake = 1,
  kMsgClock,
  kMsgConnect,
  kMsgClose,
  kMsgCloseDeadline,  // on the signal thread
};

// The receive buffer holds the largest frame a peer sends (a chat picture) whole, since a
// frame is only taken once all of it is there; beyond it the protocol's window closes.
constexpr size_t kReceiveBufferBytes = 32 * 1024 * 1024;
constexpr size_t kMaxPacketBytes = 65536;
constexpr size_t kFrameHeaderBytes = 4;
constexpr size_t kDrainChunkBytes = 65536;
constexpr int kReceivePollMs = 10;

const wchar_t* DescribeReason(CZTStreamProtocol::CloseReason reason) {
  switch (reason) {
    case CZTStreamProtocol::CloseReason::None: return L"closed";
    case CZTStreamProtocol::CloseReason::Normal: return L"finished";
    case CZTStreamProtocol::CloseReason::Reset: return L"reset by the peer";
    case CZTStreamProtocol::CloseReason::TimedOut: return L"gave up: a segment was not acknowledged";
    case CZTStreamProtocol::CloseReason::Aborted: return L"closed before the end";
    case CZTStreamProtocol::CloseReason::Refused: return L"refused: the first segment was no connection request";
  }
  // Reached only for a value outside the enumeration.
  return L"closed";
}

}  // namespace

// One pair of threads serves the streams of the process. Each stream holds a share as well, so the
// threads outlive ReleaseSharedThreads until the last stream using them is gone.
struct CZTJingleSocket::SharedThreads {
  talk_base::Thread worker{"stream-worker"};
  talk_base::Thread signal{"stream-signal"};
};

namespace {
std::mutex g_sharedThreadsLock;
std::shared_ptr<void> g_sharedThreads;  // the process's hold on the kit threads
}  // namespace

// The datagram channel of one stream: its packets go to the hub's callback with the stream's
// peer, index and proxy.
class CZTJingleSocket::Channel : public cricket::TransportChannel {
 public:
  explicit Channel(CZTJingleSocket& owner) : TransportChannel("stream"), m_owner(owner) {}
  int SendPacket(const char* data, size_t length) override {
    // Called with the owner's lock held, on the worker.
    if (m_owner.m_callback == nullptr) return -1;
    return m_owner.m_callback->SendRawPacket(m_owner.m_peer, m_owner.m_index, m_owner.m_proxy,
                                             reinterpret_cast<const unsigned char*>(data), static_cast<int>(length));
  }

 private:
  CZTJingleSocket& m_owner;
};

// The protocol's output; every call comes with the owner's lock held, on the worker.
class CZTJingleSocket::ProtocolEvents : public CZTStreamProtocol::Output {
 public:
  explicit ProtocolEvents(CZTJingleSocket& owner) : m_owner(owner) {}
  void OnSegment(const uint8_t* data, size_t length) override {
    // The result is not looked at, so a packet that could not be handed over is treated like one
    // lost on the way.
    m_owner.m_channel->SendPacket(reinterpret_cast<const char*>(data), length);
  }
  void OnOpened() override {
    m_owner.m_wasOpen = true;
    // The state only moves forward: a stream that is already closing when the handshake completes
    // is not reported as open.
    if (m_owner.m_state.load() < kJingleStateOpen) {
      m_owner.m_state = kJingleStateOpen;
      m_owner.Notify(kJingleNotifyOpen);
    }
  }
  void OnReadable() override {}  // the worker drains after every protocol call
  void OnPeerFinished() override {
    // Only sending ends here. m_receiveClosed stays as it is, so readers can still take what has
    // arrived.
    m_owner.m_sendClosed = true;
    if (m_owner.m_state.load() < kJingleStateClosing) m_owner.m_state = kJingleStateClosing;
  }
  void OnClosed(CZTStreamProtocol::CloseReason reason) override {
    // A stream whose peer left the tunnel said so already.
    if (!m_owner.m_routeRefused) m_owner.Log(std::wstring(L"stream ") + DescribeReason(reason));
    // A requested close ends at its deadline, so that what was queued before it still goes out.
    if (!m_owner.m_closeRequested) m_owner.FinishClose();
  }

 private:
  CZTJingleSocket& m_owner;
};

CZTJingleSocket::CZTJingleSocket(const std::string& peer, uint16_t index)
    : m_peer(peer), m_index(index), m_received(kReceiveBufferBytes) {
  {
    std::lock_guard<std::mutex> lock(g_sharedThreadsLock);
    // The global holds the threads as shared_ptr<void>, which still destroys them as the right
    // type; the cast brings that type back.
    auto threads = std::static_pointer_cast<SharedThreads>(g_sharedThreads);
    if (!threads) {
      threads = std::make_shared<SharedThreads>();
      if (!threads->worker.Start() || !threads->signal.Start()) WriteLog(L"stream threads could not be started");
      g_sharedThreads = threads;
    }
    m_threads = threads;
  }
  m_channel = std::make_unique<Channel>(*this);
  m_channel->SignalReadPacket.connect(this, &CZTJingleSocket::OnChannelPacket);
  m_events = std::make_unique<ProtocolEvents>(*this);
  CZTStreamProtocol::Options options;
  m_protocol = std::make_unique<CZTStreamProtocol>(*m_events, options);
}

CZTJingleSocket::~CZTJingleSocket() {
  // Set first, so that the calls which check it stop posting messages before the queues are
  // cleared. The two flags and the wake-up below then send a waiting reader off with
  // kStreamClosedError.
  m_dead = true;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_receiveClosed = true;
    m_sendClosed = true;
  }
  m_changed.notify_all();
  // Twice: a message that was running during the first may have posted another.
  for (int i = 0; i < 2; ++i) {
    m_threads->worker.Clear(this);
    m_threads->signal.Clear(this);
  }
  m_channel->SignalReadPacket.disconnect(this);
}

void CZTJingleSocket::ReleaseSharedThreads() {
  std::shared_ptr<void> threads;
  {
    std::lock_guard<std::mutex> lock(g_sharedThreadsLock);
    // Swapped out under the lock and released after it, so that if this was the last hold, the
    // threads are not ended while the lock is held.
    threads.swap(g_sharedThreads);
  }
}

uint64_t CZTJingleSocket::NowUs() {
  // The steady clock does not jump when the system time is changed, which the protocol's time-outs
  // rely on.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void CZTJingleSocket::Log(const std::wstring& text) const { WriteLog(text, GetName()); }

// ---- identity and settings ----

void CZTJingleSocket::SetCallback(CZTJingleSocketCallback* callback) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_callback = callback;
}

void CZTJingleSocket::SetProxy(const std::string& proxy) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_proxy = proxy;
}

void CZTJingleSocket::SetNotifyWindow(HWND window, UINT message) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_notifyWindow = window;
  m_notifyMessage = message;
}

std::wstring CZTJingleSocket::GetName() const { return GetPeerIdW() + L"_" + std::to_wstring(m_index); }

// Each byte becomes one wide character without any decoding, which suits plain ASCII ids.
std::wstring CZTJingleSocket::GetPeerIdW() const { return std::wstring(m_peer.begin(), m_peer.end()); }

std::string CZTJingleSocket::GetProxyId() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_proxy;
}

CZTStreamProtocol::Counters CZTJingleSocket::GetCounters() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_protocol->counters();
}

double CZTJingleSocket::GetSmoothedRttUs() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_protocol->smoothedRttUs();
}

// ---- opening and closing ----

bool CZTJingleSocket::Connect(DWORD timeoutMs) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // A stream is opened at most once, whether actively or by listening, and not after a close has
    // begun.
    if (m_opening || m_closeRequested || m_state.load() >= kJingleStateClosing) return false;
    m_opening = true;
    // The time-out is turned into a number of resends: 10000 ms gives 10000 / 500 + 3 = 23.
    m_protocol->SetMaxResends(timeoutMs / 500 + 3);
  }
  m_threads->worker.Post(this, kMsgConnect);
  return true;
}

bool CZTJingleSocket::OpenChannel(DWORD timeoutMs, bool active) {
  if (active) return Connect(timeoutMs);
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_opening || m_closeRequested || m_state.load() >= kJingleStateClosing) return false;
  m_opening = true;
  m_protocol->SetMaxResends(timeoutMs / 500 + 3);
  // Listening sends nothing and needs no worker, so it is done right here under the lock; the
  // active side posts kMsgConnect.
  m_protocol->Listen();
  return true;
}

void CZTJingleSocket::CloseAsync() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_state.load() == kJingleStateClosed || m_closeRequested) return;
    // From here on OnClosed leaves the end to the deadline message, and a second call returns
    // early.
    m_closeRequested = true;
    m_state = kJingleStateClosing;
    m_sendClosed = true;
  }
  if (m_dead) return;
  // The protocol's own close starts at once on the worker, while FinishClose waits for
  // kJingleCloseDelayMs on the signal thread, which gives queued data time to leave.
  m_threads->worker.Post(this, kMsgClose);
  m_threads->signal.PostDelayed(static_cast<int>(kJingleCloseDelayMs), this, kMsgCloseDeadline);
}

// Must be called with m_lock held. It may be reached from the protocol's OnClosed as well as from
// the deadline message, and m_closeNotified lets just the first call through.
void CZTJingleSocket::FinishClose() {
  if (m_closeNotified) return;
  // Set before Abort, so that an OnClosed coming out of that call cannot run the rest a second
  // time.
  m_closeNotified = true;
  if (m_protocol->state() != CZTStreamProtocol::State::Closed) m_protocol->Abort(NowUs(), false);
  const CZTStreamProtocol::Counters& c = m_protocol->counters();
  std::wstring dropped;
  // Lists only the counts that are not zero: 2 malformed and 1 unexpected give "2 malformed, 1
  // unexpected".
  auto add = [&](uint64_t n, const wchar_t* what) {
    if (n != 0) dropped += (dropped.empty() ? L"" : L", ") + std::to_wstring(n) + L" " + what;
  };
  add(c.malformed, L"malformed");
  add(c.wrongConversation, L"of another conversation");
  add(c.outOfWindow, L"outside the window");
  add(c.badAcknowledgement, L"acknowledging unsent data");
  add(c.ignoredDuplicateAcks, L"excess duplicate acknowledgements");
  add(c.outOfOrderDropped, L"early pieces over the limit");
  add(c.unexpected, L"unexpected");
  Log(L"stream closed: " + std::to_wstring(c.segmentsOut) + L" segments sent (" + std::to_wstring(c.resends) +
      L" resent), " + std::to_wstring(c.segmentsIn) + L" received" +
      (dropped.empty() ? std::wstring() : L"; dropped " + dropped));
  m_state = kJingleStateClosed;
  m_sendClosed = true;
  m_changed.notify_all();
  Notify(kJingleNotifyClosed);
}

// ---- sending ----

void CZTJingleSocket::WakeWorker() {
  // The exchange merges wake-ups: while one message is waiting, further calls post nothing.
  // OnMessage clears the flag before it flushes, so a later request posts anew.
  if (m_dead || m_wakePosted.exchange(true)) return;
  m_threads->worker.Post(this, kMsgWake);
}

// Returns the length when the frame was queued, kStreamClosedError once sending has ended, and -1
// for bad arguments or when there is no room at present, so a caller can try again after -1 for
// lack of room.
int CZTJingleSocket::SendFrame(const void* bytes, int length) {
  if (m_sendClosed) return kStreamClosedError;
  if (length < 0 || (bytes == nullptr && length > 0)) return -1;
  uint8_t header[kFrameHeaderBytes];
  const uint32_t n = static_cast<uint32_t>(length);
  // The length goes lowest byte first: 300 becomes 2C 01 00 00 in hexadecimal.
  for (size_t i = 0; i < kFrameHeaderBytes; ++i) header[i] = static_cast<uint8_t>(n >> (8 * i));
  bool wakeReaders = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Checked again under the lock, since the stream may have closed after the quick look above.
    if (m_sendClosed) return kStreamClosedError;
    // Room is checked for header and body together, so a frame is queued whole or not at all. A
    // header without its body would make the peer read the following bytes as part of this frame.
    if (m_protocol->SendSpace() < kFrameHeaderBytes + n) return -1;
    m_protocol->Send(header, kFrameHeaderBytes);
    m_protocol->Send(static_cast<const uint8_t*>(bytes), n);
    // Out at once from this thread: a hop to the worker would add to every small frame's round
    // trip. The lock orders it with the worker's calls as it orders theirs.
    if (!m_dead) {
      const uint64_t now = NowUs();
      m_protocol->Flush(now);
      AfterProtocolCall(now);
    }
    wakeReaders = TakeReaderWake();
  }
  if (wakeReaders) m_changed.notify_all();
  return length;
}

// Queues raw bytes without a length header and without sending them; the caller supplies the
// framing and calls FlushSend when ready.
bool CZTJingleSocket::AppendSendData(const void* bytes, int length) {
  if (length < 0 || (bytes == nullptr && length > 0)) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_sendClosed) return false;
  return m_protocol->Send(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
}

void CZTJingleSocket::FlushSend() { WakeWorker(); }

int CZTJingleSocket::GetQueuedBytes() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_state.load() == kJingleStateClosed) return 0;
  // Capped at INT32_MAX so that a large size does not turn negative in the int.
  return static_cast<int>(std::min<size_t>(m_protocol->QueuedBytes(), INT32_MAX));
}

// ---- receiving ----

void CZTJingleSocket::MarkReceiveClosed() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_receiveClosed = true;
  }
  m_changed.notify_all();
}

int CZTJingleSocket::Receive(void* buffer, int count, bool wait, bool peek) {
  bool closedWhileWaiting = false;
  return ReceiveBytes(buffer, count, wait, peek, &closedWhileWaiting);
}

// All or nothing: it hands over exactly count bytes, or returns -1 when they are not there and
// wait is false. With peek the bytes stay in the buffer.
int CZTJingleSocket::ReceiveBytes(void* buffer, int count, bool wait, bool peek, bool* closedWhileWaiting) {
  *closedWhileWaiting = false;
  if (count < 0 || (buffer == nullptr && count > 0)) return -1;
  bool waited = false;
  bool wake = false;
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    // Comes before the size check, so after MarkReceiveClosed a reader is turned away even when
    // enough bytes are buffered.
    if (m_receiveClosed) {
      *closedWhileWaiting = waited;
      return kStreamClosedError;
    }
    if (m_received.size() >= static_cast<size_t>(count)) {
      m_received.CopyOut(0, static_cast<uint8_t*>(buffer), static_cast<size_t>(count));
      if (!peek && count > 0) {
        m_received.Consume(static_cast<size_t>(count));
        // Lets a later drain announce a complete frame again.
        m_frameNotified = false;
        // The space just freed can take bytes that the protocol had to keep; the worker's next
        // pass drains them.
        wake = m_protocol->ReceivedBytes() > 0;  // the protocol holds more than fitted
      }
      break;
    }
    // Looked at after the buffer, so bytes that arrived before the stream closed can still be
    // read.
    if (m_state.load() == kJingleStateClosed) return kStreamClosedError;
    if (!wait) return -1;
    waited = true;
    // The wait gives up the lock meanwhile, and the loop then checks all conditions anew, so a
    // wake-up without cause does no harm. The short limit bounds the delay if a wake-up is missed.
    m_changed.wait_for(lock, std::chrono::milliseconds(kReceivePollMs));
  }
  lock.unlock();
  if (wake) WakeWorker();
  return count;
}

int CZTJingleSocket::GetReceivedSize() {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(std::min<size_t>(m_received.size(), INT32_MAX));
}

void CZTJingleSocket::OnPacketArrived(const unsigned char* data, int length) {
  if (m_dead || data == nullptr || length <= 0) return;
  if (static_cast<size_t>(length) > kMaxPacketBytes) {
    // Every oversized packet is counted, but only the first is logged, so a flood of them cannot
    // fill the log.
    if (m_droppedPackets.fetch_add(1) == 0) Log(L"stream packet dropped: longer than any segment");
    return;
  }
  // Taken on the arriving thread: one thread change less per packet than a post to the worker,
  // which matters for the round trip of small frames.
  m_channel->SignalReadPacket(m_channel.get(), reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

void CZTJingleSocket::OnRouteRefused() {
  if (m_dead) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // A stream still looking for its peer keeps to its own time-outs.
    if (!m_wasOpen || m_routeRefused || m_closeNotified) return;
    m_routeRefused = true;
    // Marks the close as requested, so a CloseAsync that follows returns early and the protocol's
    // OnClosed does not finish the stream itself.
    m_closeRequested = true;
    m_sendClosed = true;
    m_state = kJingleStateClosing;
  }
  Log(L"stream ended: the peer is no longer logged in to the tunnel");
  // Posted without the delay that CloseAsync uses: with the peer gone, there is nobody left to
  // receive queued data.
  m_threads->signal.Post(this, kMsgCloseDeadline);
}

void CZTJingleSocket::OnPathBack() {
  if (m_dead) return;
  const uint64_t now = NowUs();
  bool wakeReaders = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_protocol->OnPathBack(now);
    AfterProtocolCall(now);
    wakeReaders = TakeReaderWake();
  }
  if (wakeReaders) m_changed.notify_all();
}

// ---- the worker ----

void CZTJingleSocket::OnMessage(talk_base::Message* msg) {
  const uint64_t now = NowUs();
  std::unique_lock<std::mutex> lock(m_lock);
  switch (msg->message_id) {
    case kMsgWake:
      m_wakePosted = false;
      m_protocol->Flush(now);
      break;
    case kMsgClock:
      // Cleared before the protocol runs, so that ScheduleClock can post the next clock message
      // afterwards.
      m_clockDue = UINT64_MAX;
      m_protocol->HandleClock(now);
      break;
    case kMsgConnect:
      m_protocol->Connect(now);
      break;
    case kMsgClose:
      m_protocol->Close(now);
      break;
    case kMsgCloseDeadline:
      // Returns without AfterProtocolCall, since a closed stream has nothing left to flush or
      // schedule.
      FinishClose();
      return;
    default:
      return;
  }
  AfterProtocolCall(now);
  const bool wakeReaders = TakeReaderWake();
  lock.unlock();
  if (wakeReaders) m_changed.notify_all();
}

void CZTJingleSocket::OnChannelPacket(cricket::TransportChannel*, const char* data, size_t length) {
  const uint64_t now = NowUs();
  bool wakeReaders = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Any packet moves the state on from new, even before the protocol has judged it, so the
    // notice is given once per stream.
    if (m_state.load() == kJingleStateNew) {
      m_state = kJingleStateFirstPacket;
      Notify(kJingleNotifyFirstPacket);
    }
    m_protocol->HandleSegment(reinterpret_cast<const uint8_t*>(data), length, now);
    AfterProtocolCall(now);
    wakeReaders = TakeReaderWake();
  }
  // After the lock is given up: a reader woken while it is still held would only wait for it
  // once more, a second wake-up on the way of every small frame.
  if (wakeReaders) m_changed.notify_all();
}

void CZTJingleSocket::AfterProtocolCall(uint64_t nowUs) {
  // Draining comes first because it frees room in the protocol, which can change what there is to
  // send; the clock comes last so that it reflects the state after the flush.
  DrainReceived();
  if (m_protocol->WantsFlush()) m_protocol->Flush(nowUs);
  ScheduleClock(nowUs);
}

void CZTJingleSocket::DrainReceived() {
  bool moved = false;
  while (m_received.space() > 0 && m_protocol->ReceivedBytes() > 0) {
    uint8_t chunk[kDrainChunkBytes];
    // The chunk is limited to the free space, because bytes taken from the protocol exist nowhere
    // else and Append refuses a piece that does not fit. Whatever finds no room stays in the
    // protocol.
    const size_t n = m_protocol->Receive(chunk, std::min(sizeof(chunk), m_received.space()), false);
    if (n == 0) break;
    m_received.Append(chunk, n);
    moved = true;
  }
  if (!moved) return;
  // Only noted here, under the lock; the caller collects it with TakeReaderWake and notifies the
  // readers once the lock is released.
  m_readerWakeDue = true;
  NotifyFrameIfComplete();
}

void CZTJingleSocket::NotifyFrameIfComplete() {
  // One notice per frame until a reader takes bytes. A frame with a 10-byte body is announced once
  // 14 bytes are buffered.
  if (m_frameNotified || m_received.size() < kFrameHeaderBytes) return;
  uint8_t header[kFrameHeaderBytes];
  m_received.CopyOut(0, header, kFrameHeaderBytes);
  uint64_t n = 0;
  for (size_t i = 0; i < kFrameHeaderBytes; ++i) n |= static_cast<uint64_t>(header[i]) << (8 * i);
  // A frame that can never fit the receive buffer is announced at once: its reader refuses it
  // rather than waiting for it forever.
  if (m_received.size() - kFrameHeaderBytes < n && n <= kReceiveBufferBytes - kFrameHeaderBytes) return;
  m_frameNotified = true;
  Notify(kJingleNotifyFrame);
}

void CZTJingleSocket::ScheduleClock(uint64_t nowUs) {
  const uint64_t next = m_protocol->NextClockUs();
  // Posts only when the new time is earlier than the one already awaited, so that each protocol
  // call does not add another message to the queue.
  if (next == UINT64_MAX || next >= m_clockDue || m_dead) return;
  m_clockDue = next;
  // The queue counts whole milliseconds: rounded up, so that the clock never comes early.
  const uint64_t delayMs = next > nowUs ? (next - nowUs + 999) / 1000 : 0;
  // With 1500 microseconds to go the delay is 2 ms, and a time already past gives 0.
  m_threads->worker.PostDelayed(static_cast<int>(delayMs), this, kMsgClock);
}

void CZTJingleSocket::Notify(WPARAM code) {
  // PostMessageW queues the message and returns without waiting for the window, so this can be
  // called with m_lock held. The stream's address goes along as LPARAM to tell the streams of one
  // window apart.
  if (m_notifyWindow != nullptr) PostMessageW(m_notifyWindow, m_notifyMessage, code, reinterpret_cast<LPARAM>(this));
}
