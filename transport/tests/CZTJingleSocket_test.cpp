// Streams in one process, joined by a callback that hands each packet to the other stream, with
// their events posted to a window on the test thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CZTLog.h"
#include "testing/support.h"
#include "transport/CZTJingleSocket.h"
#include "transport/CZTJingleSocketByVnc.h"
#include "transport/ZTStreamSegment.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using testing_support::WaitFor;

constexpr UINT kStreamEvent = 2129;

// Records the stream events posted to its window.
class EventWindow {
 public:
  // A window class can be registered just once per process, so a static remembers it across tests.
  // Messages sent during CreateWindowExW reach Proc before the pointer is stored, which is why
  // Proc tests self for null.
  EventWindow() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &EventWindow::Proc;
      wc.lpszClassName = L"StreamTestEvents";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = CreateWindowExW(0, L"StreamTestEvents", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~EventWindow() { DestroyWindow(hwnd); }

  // Has to run on the thread that created the window, since posted messages go to that thread's
  // queue. Each round dispatches what is queued before it asks cond, so cond sees the newest
  // events. A cond that is always false turns this into pumping for a fixed time.
  bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s) {
    return WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return cond();
        },
        timeout, 1ms);
  }
  std::vector<WPARAM> EventsOf(CZTJingleSocket* s) {
    std::vector<WPARAM> out;
    for (auto& [who, code] : events)
      if (who == s) out.push_back(code);
    return out;
  }
  int Count(CZTJingleSocket* s, WPARAM code) {
    int n = 0;
    for (auto& [who, c] : events) n += who == s && c == code;
    return n;
  }

  HWND hwnd = nullptr;
  // Filled by Proc on the pumping thread, so it needs no lock. The pointers serve as identities
  // and are not followed.
  std::vector<std::pair<CZTJingleSocket*, WPARAM>> events;
  std::function<void(CZTJingleSocket*, WPARAM)> onEvent;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<EventWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kStreamEvent) {
      auto* s = reinterpret_cast<CZTJingleSocket*>(lParam);
      self->events.emplace_back(s, wParam);
      if (self->onEvent) self->onEvent(s, wParam);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

// Hands each packet of one stream to another on a thread of its own, as the tunnel does (the
// receiving stream handles a packet on the thread that hands it in); records them, and drops
// them while cut.
class Wire : public CZTJingleSocketCallback {
 public:
  // thread_ is declared last, so the mutex, queue and flags that Run uses exist before the thread
  // starts.
  Wire() : thread_([this] { Run(); }) {}
  ~Wire() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Called by the sending stream. A cut packet is still recorded and still reported as sent, so
  // the return value does not betray the loss. The bytes are copied, as they are delivered later
  // on another thread.
  int SendRawPacket(const std::string& peer, uint16_t index, const std::string&, const unsigned char* data,
                    int length) override {
    std::lock_guard<std::mutex> lock(mutex);
    packets.emplace_back(data, data + length);
    lastPeer = peer;
    lastIndex = index;
    if (!cut) queue_.emplace_back(data, data + length);
    changed_.notify_all();
    return length;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return packets.size();
  }
  std::vector<uint8_t> Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return packets.empty() ? std::vector<uint8_t>() : packets.back();
  }
  // No packet is being handed over once it returns.
  void Detach() {
    // Clearing the target makes Run drop later packets; the wait then covers one already being
    // handed over. The stream may be destroyed after that. Called from the wire's own thread
    // during a delivery, this would wait for itself.
    std::unique_lock<std::mutex> lock(mutex);
    to = nullptr;
    changed_.wait(lock, [&] { return !delivering_; });
  }
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> packets;
  CZTJingleSocket* to = nullptr;  // guarded by mutex
  std::atomic<bool> cut{false};
  std::string lastPeer;
  int lastIndex = -1;

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      std::vector<uint8_t> p = std::move(queue_.front());
      queue_.pop_front();
      CZTJingleSocket* target = to;
      if (!target) continue;
      // Set before the lock is released, so Detach cannot slip in between and miss this delivery.
      // The lock is free during OnPacketArrived so that the sender can go on queueing.
      delivering_ = true;
      lock.unlock();
      target->OnPacketArrived(p.data(), static_cast<int>(p.size()));
      lock.lock();
      delivering_ = false;
      changed_.notify_all();
    }
  }
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  bool stop_ = false;
  bool delivering_ = false;
  std::thread thread_;
};

struct Pair {
  // Each stream is given the name of its peer, and both share one index. toB carries what a sends,
  // toA what b sends.
  explicit Pair(EventWindow& w, uint16_t index = 7) : a(new CZTJingleSocketByVnc("f00000002", index)),
                                                      b(new CZTJingleSocketByVnc("f00000001", index)) {
    toB.to = b.get();
    toA.to = a.get();
    a->SetCallback(&toB);
    b->SetCallback(&toA);
    a->SetNotifyWindow(w.hwnd, kStreamEvent);
    b->SetNotifyWindow(w.hwnd, kStreamEvent);
  }
  ~Pair() {
    // Both wires let go before the members are destroyed, or a wire could hand a packet to a
    // stream that is gone. A test that resets one stream early has to detach its wire itself.
    toB.Detach();
    toA.Detach();
  }
  // b listens before a connects. Event 2 tells that a stream is open, and both must report it
  // once. The function returns void because the ASSERT macros need it.
  void Open(EventWindow& w) {
    ASSERT_TRUE(b->OpenChannel(60000));
    ASSERT_TRUE(a->Connect(60000));
    ASSERT_TRUE(w.PumpUntil([&] { return w.Count(a.get(), 2) == 1 && w.Count(b.get(), 2) == 1; }));
  }
  // Declared before the streams, so the wires are destroyed after them and the callback pointers
  // stay valid while a stream ends.
  Wire toB, toA;
  std::unique_ptr<CZTJingleSocketByVnc> a, b;
};

// Peeks at the four-byte little-endian length and takes nothing until the whole frame is there:
// "hello" has the header 05 00 00 00 and needs 9 bytes. Both failure markers start with '<', so a
// test frame must not.
std::string ReadFrame(CZTJingleSocket& s) {
  uint8_t header[4];
  if (s.Receive(header, 4, false, true) != 4) return "<no header>";
  const int n = header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24;
  if (s.GetReceivedSize() < n + 4) return "<incomplete>";
  EXPECT_EQ(s.Receive(header, 4, false, false), 4);
  std::string text(static_cast<size_t>(n), '\0');
  EXPECT_EQ(s.Receive(text.data(), n, false, false), n);
  return text;
}

TEST(JingleSocket, OpensCarriesFramesAndClosesWithTheEventCodes) {
  EventWindow w;
  Pair p(w);
  EXPECT_EQ(p.a->GetState(), kJingleStateNew);
  EXPECT_EQ(p.a->GetName(), L"f00000002_7");
  p.Open(w);
  EXPECT_EQ(p.a->GetState(), kJingleStateOpen);
  EXPECT_EQ(p.toB.lastPeer, "f00000002");
  EXPECT_EQ(p.toB.lastIndex, 7);
  EXPECT_EQ(w.EventsOf(p.b.get()), (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(w.EventsOf(p.a.get()), (std::vector<WPARAM>{1, 2}));

  // A frame far larger than the protocol's window arrives whole, and is announced once whole.
  std::string big(3 << 20, 'b');
  // Neighbouring bytes differ, so a piece shifted by one byte shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  EXPECT_EQ(p.a->SendFrame("hello", 5), 5);
  // The same frame format put together by hand: the length 3 in little-endian order, then the
  // text, sent by the flush.
  EXPECT_TRUE(p.a->AppendSendData("\x03\x00\x00\x00", 4));
  EXPECT_TRUE(p.a->AppendSendData("abc", 3));
  p.a->FlushSend();
  EXPECT_EQ(p.a->SendFrame(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
  std::vector<std::string> frames;
  w.onEvent = [&](CZTJingleSocket* s, WPARAM code) {
    if (s != p.b.get() || code != 3) return;
    // Reads until no whole frame is left, whatever number of frames one event stands for.
    for (;;) {
      std::string f = ReadFrame(*p.b);
      if (f[0] == '<') break;
      frames.push_back(f);
    }
  };
  ASSERT_TRUE(w.PumpUntil([&] { return frames.size() == 3; }));
  EXPECT_EQ(frames[0], "hello");
  EXPECT_EQ(frames[1], "abc");
  // Compared with == since EXPECT_EQ would print both 3 MB strings on a mismatch.
  EXPECT_TRUE(frames[2] == big);
  ASSERT_TRUE(w.PumpUntil([&] { return p.a->GetQueuedBytes() == 0; }));

  p.a->CloseAsync();
  EXPECT_EQ(p.a->GetState(), kJingleStateClosing);
  EXPECT_EQ(p.a->SendFrame("x", 1), kStreamClosedError);
  // The peer sees the end at once; the closing side reports closed 2000 ms after CloseAsync.
  const auto closedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(w.PumpUntil([&] { return w.Count(p.b.get(), 0) == 1; }));
  ASSERT_TRUE(w.PumpUntil([&] { return w.Count(p.a.get(), 0) == 1; }, 5s));
  // closedAt was taken after CloseAsync, so the measured time can fall a little short; with 2000
  // ms the bound is 1950.
  EXPECT_GE(std::chrono::steady_clock::now() - closedAt, std::chrono::milliseconds(kJingleCloseDelayMs - 50));
  EXPECT_EQ(p.a->GetState(), kJingleStateClosed);
  EXPECT_EQ(p.b->GetState(), kJingleStateClosed);
  p.a->CloseAsync();  // ignored once closed
  // Gives a wrongly repeated close event time to arrive before the count is checked.
  w.PumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(w.Count(p.a.get(), 0), 1);
  char c;
  EXPECT_EQ(p.b->Receive(&c, 1, true, false), kStreamClosedError);
  EXPECT_EQ(p.b->SendFrame("x", 1), kStreamClosedError);
  EXPECT_EQ(p.a->GetQueuedBytes(), 0);
  EXPECT_EQ(p.a->GetCounters().badAcknowledgement, 0u);
}

TEST(JingleSocket, ReceiveWithoutWaitAndWithPeek) {
  EventWindow w;
  Pair p(w);
  p.Open(w);
  char buf[8] = {};
  EXPECT_EQ(p.b->Receive(buf, 4, false, false), -1);
  EXPECT_EQ(p.b->Receive(buf, 0, false, false), 0);
  EXPECT_EQ(p.b->Receive(buf, -1, false, false), -1);
  ASSERT_EQ(p.a->send("abcdef", 6), 6);
  ASSERT_TRUE(w.PumpUntil([&] { return p.b->GetReceivedSize() == 6; }));
  // The peek leaves all 6 bytes in place. The request for 8 fails without taking them, which the
  // last Receive proves by getting all 6.
  EXPECT_EQ(p.b->Receive(buf, 3, false, true), 3);
  EXPECT_EQ(p.b->Receive(buf, 8, false, false), -1);  // exactly count bytes, or none
  EXPECT_EQ(p.b->Receive(buf, 6, true, false), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(p.b->GetReceivedSize(), 0);
}

// ---- resets and give-up ----

TEST(JingleSocket, ReceivedResetClosesAndIsNotAnswered) {
  EventWindow w;
  Pair p(w);
  p.Open(w);
  const size_t before = p.toA.Count();
  // Handed straight to b, past the wire. toA counts what b sends, so an unchanged count means no
  // answer.
  p.b->OnPacketArrived(kStreamResetPacket, kStreamResetPacketBytes);
  ASSERT_TRUE(w.PumpUntil([&] { return w.Count(p.b.get(), 0) == 1; }));
  p.b->OnPacketArrived(kStreamResetPacket, kStreamResetPacketBytes);  // closed: still no answer
  w.PumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(p.toA.Count(), before);
  EXPECT_EQ(p.b->GetState(), kJingleStateClosed);
}

TEST(JingleSocket, RefusedStreamIsAnsweredWithAReset) {
  EventWindow w;
  Pair p(w);
  ASSERT_TRUE(p.b->OpenChannel(60000));
  ZTStreamSegment s;
  // a never connects; the first packet b gets is a data segment of conversation 99. Events 1 and 0
  // without a 2 show that b never opened.
  s.conversation = 99;
  s.flags = kStreamFlagAck;
  s.timestamp = 1;
  s.data = reinterpret_cast<const uint8_t*>("late");
  s.dataLength = 4;
  std::vector<uint8_t> stale;
  EncodeStreamSegment(s, &stale);
  // Keeps b's reset from reaching a; the wire still records it for Last.
  p.toA.Detach();
  p.b->OnPacketArrived(stale.data(), static_cast<int>(stale.size()));
  ASSERT_TRUE(w.PumpUntil([&] { return w.Count(p.b.get(), 0) == 1; }));
  EXPECT_EQ(w.EventsOf(p.b.get()), (std::vector<WPARAM>{1, 0}));
  auto answer = p.toA.Last();
  EXPECT_TRUE(IsStreamResetPacket(answer.data(), answer.size()));
}

TEST(JingleSocket, VanishedPeerGivesUpAfterTheResendBoundAndReportsClose) {
  EventWindow w;
  Pair p(w);
  ASSERT_TRUE(p.b->OpenChannel(60000));
  ASSERT_TRUE(p.a->Connect(1000));  // 1000 / 500 + 3 = 5 resends
  ASSERT_TRUE(w.PumpUntil([&] { return w.Count(p.a.get(), 2) == 1 && w.Count(p.b.get(), 2) == 1; }));
  // Cuts the direction from a to b alone; dropped packets still count in toB.
  p.toB.cut = true;
  const size_t before = p.toB.Count();
  ASSERT_EQ(p.a->SendFrame("lost", 4), 4);
  ASSERT_TRUE(w.PumpUntil([&] { return w.Count(p.a.get(), 0) == 1; }, 20s));
  EXPECT_EQ(p.a->GetState(), kJingleStateClosed);
  const auto c = p.a->GetCounters();
  EXPECT_EQ(c.timeouts, 1u);
  EXPECT_EQ(c.resetsSent, 1u);
  EXPECT_EQ(c.retransmitTimeouts, 5u);
  // With no outage probes the sum below is 1 + 1 + 5 + 1 = 8 packets.
  EXPECT_EQ(c.tailProbes, 1u);
  // the segment, the tail probe, 5 resends (and the probes between the long ones), the reset
  EXPECT_EQ(p.toB.Count() - before, 1u + c.tailProbes + 5 + c.outageProbes + 1);
  char x;
  EXPECT_EQ(p.a->Receive(&x, 1, false, false), kStreamClosedError);
}

// ---- the viewer's channel ----

class FakeViewerSocket : public CZTSocketIPv4Interface {
 public:
  void onChannelClosing() override { ++closing; }
  void onChannelDetached() override { ++detached; }
  std::atomic<int> closing{0}, detached{0};
};

// The log file of a category, written under the test's drive root.
std::wstring ReadLog(const testing_support::TempRoot& root, const std::wstring& category) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::wstring path = CZTLog::GetInstance().GetFilePath(category, false, now);
  // Dropping the first three characters makes the drive path relative to the test root. The
  // narrowing copy holds for ASCII names.
  std::string native(path.begin() + 3, path.end());  // after "C:\"
  for (char& ch : native)
    if (ch == '\\') ch = '/';
  std::string bytes = testing_support::ReadFile(root.file(native));
  std::wstring text;
  // Two bytes make one character, low byte first: 6F 00 is 'o'. The uint8_t casts prevent sign
  // extension, and i + 1 < size ignores an odd last byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return text;
}

TEST(JingleSocketByVnc, WaitingReceiveReturnsSoonAfterClose) {
  testing_support::TempRoot root;
  CZTLog::GetInstance().Start(L"C:\\log", true);
  EventWindow w;
  Pair p(w, 259);
  p.Open(w);
  FakeViewerSocket viewer;
  p.b->setInterface(&viewer);
  std::atomic<int> result{0};
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    char buf[16];
    result = p.b->receive(buf, 16, true, false);
    returned = true;
  });
  // The stream shows no sign of a waiting reader: a pace for the reader to begin its wait (the
  // log line below says whether it had), not a measure of anything.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(returned.load()) << "a waiting receive returned without data or a close";
  p.b->close();
  // The close wakes the reader, which would otherwise wait for data that never comes.
  EXPECT_TRUE(WaitFor([&] { return returned.load(); }, 30s));
  reader.join();
  EXPECT_EQ(result.load(), kStreamClosedError);
  EXPECT_EQ(p.b->GetState(), kJingleStateClosing);
  EXPECT_EQ(p.b->send("x", 1), kStreamClosedError);
  char c;
  EXPECT_EQ(p.b->receive(&c, 1, false, false), kStreamClosedError);
  p.b->onFinalMessage();
  // b goes before ~Pair runs, so the wire that feeds it is detached here first.
  p.toB.Detach();
  p.b.reset();  // the interface was forgotten: no detach call
  EXPECT_EQ(viewer.detached.load(), 0);
  EXPECT_EQ(viewer.closing.load(), 0);
  const std::wstring log = ReadLog(root, L"f00000001_259");
  for (const wchar_t* line : {L"on vnc call socket 259 to close", L"read buffer out because is done",
                              L"on vnc call socket 259 when final message"})
    EXPECT_NE(log.find(line), std::wstring::npos) << std::string(line, line + wcslen(line));
}

TEST(JingleSocketByVnc, SessionCloseAndDestructionTellTheAttachedViewer) {
  testing_support::TempRoot root;
  CZTLog::GetInstance().Start(L"C:\\log", true);
  EventWindow w;
  Pair p(w, 263);
  p.Open(w);
  FakeViewerSocket viewer;
  p.a->setInterface(&viewer);
  // With a viewer attached, the session's close tells the viewer and closes the receive buffer;
  // the stream itself closes when the viewer says so.
  p.a->CloseAsync();
  // Checked without pumping or waiting: the viewer has been told by the time CloseAsync returns.
  EXPECT_EQ(viewer.closing.load(), 1);
  char c;
  EXPECT_EQ(p.a->receive(&c, 1, true, false), kStreamClosedError);
  EXPECT_EQ(p.a->GetState(), kJingleStateOpen);
  p.toA.Detach();
  // The viewer is still attached, with no onFinalMessage before, so here the destruction reports
  // the detach.
  p.a.reset();
  EXPECT_EQ(viewer.detached.load(), 1);
  const std::wstring log = ReadLog(root, L"f00000002_263");
  for (const wchar_t* line : {L"on vnc call socket 263 to set interface", L"call vnc to close socket 263",
                              L"notify vnc when socket 263 final message"})
    EXPECT_NE(log.find(line), std::wstring::npos) << std::string(line, line + wcslen(line));
}

TEST(JingleSocket, ManyStreamsShareTheKitThreadsAndOutliveTheirRelease) {
  EventWindow w;
  std::vector<std::unique_ptr<Pair>> pairs;
  // Pair holds mutexes and threads and cannot move, hence the pointers. Twenty pairs make 40
  // streams, each pair with its own index.
  for (uint16_t i = 1; i <= 20; ++i) pairs.push_back(std::make_unique<Pair>(w, i));
  CZTJingleSocket::ReleaseSharedThreads();  // streams that exist keep their threads
  for (auto& p : pairs) p->Open(w);
  for (auto& p : pairs) ASSERT_EQ(p->a->SendFrame("ping", 4), 4);
  // The 8 bytes awaited are the 4-byte length and "ping".
  ASSERT_TRUE(w.PumpUntil([&] {
    for (auto& p : pairs)
      if (p->b->GetReceivedSize() != 8) return false;
    return true;
  }));
  // Ends the streams that existed at the release, so the next pair starts with none of them left.
  pairs.clear();
  Pair again(w);  // made anew after the release
  again.Open(w);
}

}  // namespace
