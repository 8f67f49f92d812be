// FBS recording and playback gates: the blocks a recording writes, its clock and pauses, write
// failures, the playback index and seeks, and files that are not good recordings.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fbs_test_support.h"
#include "testing/rfbkit/engine_test_support.h"
#include "testing/rfbkit/server_zlib_stream.h"
#include "testing/rfbkit/update_reader.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/core/CZTRecordRfbInputGate.h"
#include "viewer/core/IOException.h"

using namespace rfbtest;

namespace {

LogWriter g_log(nullptr);

// What the gate reports. The writer reports progress from its own thread: read the figures once
// the recording is closed, or wait for a count of written blocks.
class Progress : public CZTRecordRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t elapsedMs, uint64_t fileLength) override {
    std::lock_guard<std::mutex> guard(m_lock);
    times.push_back(elapsedMs);
    lengths.push_back(fileLength);
    m_changed.notify_all();
  }
  void recordingFailed(const StringStorage* message) override { failures.push_back(message->getString()); }
  bool waitForBlocks(size_t blocks) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return times.size() >= blocks; });
  }
  std::vector<uint32_t> times;
  std::vector<uint64_t> lengths;
  std::vector<std::wstring> failures;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
};

const std::vector<uint8_t> kServerInit = {0, 4, 0, 2, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0,
                                          0, 0, 0, 2, 'p', 'c'};

// Reads what a live session's engine reads, driving the gate as the engine does.
class LiveSession {
 public:
  explicit LiveSession(const std::vector<std::vector<uint8_t>>& updates,
                       const std::vector<uint8_t>& serverInit = kServerInit) {
    m_bytes = serverInit;
    for (const auto& u : updates) m_bytes.insert(m_bytes.end(), u.begin(), u.end());
    m_stream = std::make_unique<ByteArrayInputStream>(m_bytes.data(), m_bytes.size());
    gate = std::make_unique<CZTRecordRfbInputGate>(m_stream.get());
    gate->setTickSource([this] { return now; });
    gate->setCallback(&progress);
    gate->setCaptureFlag(true);
    std::vector<uint8_t> init(serverInit.size());
    gate->readFully(init.data(), init.size());
    gate->setCaptureFlag(false);
  }
  // One framebuffer update of n bytes after its type byte; `inside` runs once they are read, while
  // the update is still being recorded (where a decoder hands over inflated data).
  void update(size_t n, const std::function<void()>& inside = nullptr) {
    gate->setMessageBoundary(true);
    uint8_t type = gate->readUInt8();
    gate->setMessageBoundary(false);
    const bool stopAfterThisUpdate = gate->isStopRequested();
    gate->appendToBlock(&type, 1);
    gate->setTeeFlag(true);
    std::vector<uint8_t> rest(n);
    gate->readFully(rest.data(), n);
    if (inside) inside();
    gate->setTeeFlag(false);
    gate->flushBlock();
    if (stopAfterThisUpdate) {
      gate->close();
      gate->clearStopRequest();
    }
  }

  DWORD now = 1000;
  Progress progress;
  std::unique_ptr<CZTRecordRfbInputGate> gate;

 private:
  std::vector<uint8_t> m_bytes;
  std::unique_ptr<ByteArrayInputStream> m_stream;
};

std::vector<uint8_t> Update(uint8_t mark, size_t n) {
  std::vector<uint8_t> u(n + 1, mark);
  u[0] = 0;
  return u;
}

std::vector<FbsBlock> BlocksOf(const std::string& name) {
  std::vector<FbsBlock> blocks;
  EXPECT_TRUE(ParseFbs(testing_support::ReadFile(NativePath(name)), &blocks));
  return blocks;
}

TEST(RecordGate, WritesHeaderTheSessionStartAndOneBlockPerUpdate) {
  LiveSession s({Update(0xA1, 9), Update(0xB2, 3), Update(0xC3, 5)});
  StringStorage path(DrivePath("one.fbs").c_str());
  s.gate->requestStart(&path);
  s.now = 1500;
  s.update(9);
  s.now = 1750;
  s.update(3);
  s.gate->requestStop();
  s.now = 2000;
  s.update(5);  // the stop takes effect after this update has been recorded
  EXPECT_FALSE(s.gate->isRecording());

  std::vector<FbsBlock> blocks = BlocksOf("one.fbs");
  ASSERT_EQ(blocks.size(), 4u);
  std::vector<uint8_t> first = InitPrefix();
  first.insert(first.end(), kServerInit.begin(), kServerInit.end());
  EXPECT_EQ(blocks[0].data, first);
  EXPECT_EQ(blocks[0].time, 0u);
  EXPECT_EQ(blocks[1].data, Update(0xA1, 9));
  EXPECT_EQ(blocks[1].time, 0u) << "the clock starts with the first update";
  EXPECT_EQ(blocks[2].data, Update(0xB2, 3));
  EXPECT_EQ(blocks[2].time, 250u);
  EXPECT_EQ(blocks[3].time, 500u);
  // Progress after each written block, with the file's length at that moment.
  EXPECT_EQ(s.progress.times, (std::vector<uint32_t>{0, 0, 250, 500}));
  EXPECT_EQ(s.progress.lengths.back(), testing_support::ReadFile(NativePath("one.fbs")).size());
  EXPECT_TRUE(s.progress.failures.empty());
  // The disk space reserved ahead of the writes went back when the recording was closed.
  struct stat st {};
  ASSERT_EQ(stat(NativePath("one.fbs").c_str(), &st), 0);
  EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, 1 << 20);
}

TEST(RecordGate, PausesAreLeftOutOfBlockTimes) {
  std::vector<std::vector<uint8_t>> updates;
  for (int i = 0; i < 7; ++i) updates.push_back(Update(uint8_t(i), 4));
  LiveSession s(updates);
  StringStorage path(DrivePath("pause.fbs").c_str());
  s.gate->requestStart(&path);
  s.update(4);  // time 0
  s.now += 100;
  s.gate->requestPause();
  s.update(4);  // paused at its boundary: not recorded
  s.now += 10000;
  s.gate->requestResume();
  s.update(4);  // 100: the 10 s are left out
  s.now += 50;
  s.update(4);  // 150
  s.gate->requestPause();
  s.update(4);
  s.now += 5000;
  s.gate->requestResume();
  s.update(4);  // 150: both pauses add up
  s.now += 30;
  s.update(4);  // 180
  s.gate->close();

  std::vector<FbsBlock> blocks = BlocksOf("pause.fbs");
  ASSERT_EQ(blocks.size(), 6u);
  std::vector<uint32_t> times;
  for (const FbsBlock& b : blocks) times.push_back(b.time);
  EXPECT_EQ(times, (std::vector<uint32_t>{0, 0, 100, 150, 150, 180}));
  EXPECT_EQ(blocks[2].data, Update(2, 4));
  EXPECT_EQ(blocks[4].data, Update(5, 4));
}

TEST(RecordGate, StartOnAPausedRecordingGoesOnRecording) {
  std::vector<std::vector<uint8_t>> updates;
  for (int i = 0; i < 3; ++i) updates.push_back(Update(uint8_t(i), 4));
  LiveSession s(updates);
  StringStorage path(DrivePath("again.fbs").c_str());
  s.gate->requestStart(&path);
  s.update(4);
  s.gate->requestPause();
  s.update(4);  // paused: not recorded
  ASSERT_TRUE(s.gate->isPaused());
  s.gate->requestStart(&path);
  EXPECT_FALSE(s.gate->isPaused());
  s.update(4);
  s.gate->close();

  std::vector<FbsBlock> blocks = BlocksOf("again.fbs");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].data, Update(0, 4));
  EXPECT_EQ(blocks[2].data, Update(2, 4));
}

TEST(RecordGate, StartWaitsForAMessageBoundaryAndNothingIsRecordedBeforeIt) {
  LiveSession s({Update(1, 8), Update(2, 2)});
  StringStorage path(DrivePath("late.fbs").c_str());
  s.gate->setMessageBoundary(true);
  uint8_t type = s.gate->readUInt8();
  s.gate->setMessageBoundary(false);
  s.gate->requestStart(&path);  // in the middle of an update
  std::vector<uint8_t> rest(8);
  s.gate->readFully(rest.data(), 8);
  EXPECT_FALSE(s.gate->isRecording());
  (void)type;
  s.update(2);
  s.gate->close();
  std::vector<FbsBlock> blocks = BlocksOf("late.fbs");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].data, Update(2, 2));
}

TEST(RecordGate, FirstBlockDescribesTheScreenTheUpdatesAreIn) {
  LiveSession s({Update(1, 1)});
  PixelFormat eight = PixelFormat::eightBit();
  s.gate->setScreenProperties(Dimension(640, 480), eight);
  StringStorage path(DrivePath("format.fbs").c_str());
  s.gate->requestStart(&path);
  s.update(1);
  s.gate->close();
  std::vector<FbsBlock> blocks = BlocksOf("format.fbs");
  ASSERT_EQ(blocks.size(), 2u);
  Bytes expected;
  expected.raw(InitPrefix()).u16(640).u16(480).u8(8).u8(8).u8(0).u8(1).u16(7).u16(7).u16(3).u8(0).u8(3).u8(6);
  expected.u8(0).u8(0).u8(0).u32(2).raw("pc", 2);
  EXPECT_EQ(blocks[0].data, expected.data);
}

TEST(RecordGate, ZrleDataFormsOneStreamThatBeginsWithTheRecording) {
  LiveSession s({Update(1, 0), Update(2, 0), Update(3, 0)});
  s.gate->appendZrleData("not recorded", 12);  // before any recording: nothing
  StringStorage path(DrivePath("zrle.fbs").c_str());
  s.gate->requestStart(&path);
  const std::string parts[] = {std::string(3000, 'x') + "first", "second rectangle"};
  for (const std::string& part : parts) {
    s.gate->setMessageBoundary(true);
    uint8_t type = s.gate->readUInt8();
    s.gate->setMessageBoundary(false);
    s.gate->appendToBlock(&type, 1);
    s.gate->appendZrleData(part.data(), part.size());
    s.gate->flushBlock();
  }
  s.gate->close();
  std::vector<FbsBlock> blocks = BlocksOf("zrle.fbs");
  ASSERT_EQ(blocks.size(), 3u);
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t>& d = blocks[i + 1].data;
    ASSERT_GE(d.size(), 5u);
    uint32_t length = uint32_t(d[1]) << 24 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 8 | d[4];
    ASSERT_EQ(length, d.size() - 5);
    std::string out(8192, '\0');
    z.next_in = const_cast<Bytef*>(d.data() + 5);
    z.avail_in = length;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    EXPECT_EQ(out, parts[i]) << "a fresh inflater from the recording's start reads rectangle " << i;
  }
  inflateEnd(&z);
}

// --- a recording that falls behind

// Holds the writer in its report of the first update's block until released, so that the blocks
// after it wait in the queue: the recording is behind.
class HeldWriter : public CZTRecordRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t, uint64_t) override {
    if (std::this_thread::get_id() == m_protocolThread) return;  // the session's start, written on open
    std::unique_lock<std::mutex> lock(m_lock);
    m_releasedChanged.wait(lock, [&] { return m_released; });
  }
  void recordingFailed(const StringStorage* message) override { failures.push_back(message->getString()); }
  void release() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_released = true;
    m_releasedChanged.notify_all();
  }
  std::vector<std::wstring> failures;

 private:
  std::thread::id m_protocolThread = std::this_thread::get_id();
  std::mutex m_lock;
  std::condition_variable m_releasedChanged;
  bool m_released = false;
};

// The size of the recorded screen.
struct BehindScreen {
  int width;
  int height;
};

// A picture that compresses well and differs from one update to the next.
uint32_t BehindPixel(int update, int x, int y) {
  return uint32_t((x / 8 + update) % 4) * 0x402010 + uint32_t(y / 4 == update % 8 ? 0x00FF00 : 0);
}

// Full-screen updates, Tight (copy filter, stream 0) and ZRLE (raw tiles) in turn, each encoding
// from one continuing zlib stream as a server sends them, and a Raw one in between.
std::vector<std::vector<uint8_t>> BehindUpdates(int count, BehindScreen screen) {
  const int width = screen.width, height = screen.height;
  ServerZlibStream tight, zrle;
  std::vector<std::vector<uint8_t>> updates;
  for (int u = 0; u < count; ++u) {
    Bytes b;
    b.u8(0).u8(0).u16(1).u16(0).u16(0).u16(uint16_t(width)).u16(uint16_t(height));
    std::vector<uint8_t> pixels;
    if (u % 3 == 2) {
      b.u32(0);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) b.pixel(BehindPixel(u, x, y), 4);
      }
      updates.push_back(b.data);
      continue;
    }
    const bool isTight = u % 3 == 0;
    // Tight's pixels row by row, ZRLE's tile by tile (64 by 64, each raw).
    const int tile = isTight ? std::max(width, height) : 64;
    for (int ty = 0; ty < height; ty += tile) {
      for (int tx = 0; tx < width; tx += tile) {
        if (!isTight) pixels.push_back(0);
        for (int y = ty; y < std::min(height, ty + tile); ++y) {
          for (int x = tx; x < std::min(width, tx + tile); ++x) {
            const uint32_t p = BehindPixel(u, x, y);
            // Tight's compact pixels are red first, ZRLE's least significant byte first.
            const uint8_t rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            for (int i = 0; i < 3; ++i) pixels.push_back(isTight ? rgb[i] : rgb[2 - i]);
          }
        }
      }
    }
    if (isTight) {
      std::vector<uint8_t> packed = tight.compress(pixels);
      const size_t n = packed.size();
      b.u32(7).u8(0x00).u8(0x80 | (n & 0x7F)).u8(0x80 | ((n >> 7) & 0x7F)).u8(uint8_t(n >> 14)).raw(packed);
    } else {
      std::vector<uint8_t> packed = zrle.compress(pixels);
      b.u32(16).u32(static_cast<uint32_t>(packed.size())).raw(packed);
    }
    updates.push_back(b.data);
  }
  return updates;
}

std::vector<uint8_t> Pixels(const FrameBuffer* fb) {
  const uint8_t* p = static_cast<const uint8_t*>(fb->getBuffer());
  return std::vector<uint8_t>(p, p + fb->getBufferSize());
}

// Records the updates into name as the engine reads them, the writer held until all are read, so
// that (with no backlog allowed) every block after the first is read while the recording is
// behind; returns the picture after each update.
std::vector<std::vector<uint8_t>> RecordHeld(const std::string& name, int count, bool behind, BehindScreen screen) {
  const std::vector<uint8_t> serverInit = ServerInit(screen.width, screen.height, PixelFormat::fullColor(), "pc");
  LiveSession s(BehindUpdates(count, screen), serverInit);
  HeldWriter writer;
  s.gate->setCallback(&writer);
  // Keeping up, however much waits for the held writer.
  s.gate->setBehindThreshold(behind ? 0 : SIZE_MAX);
  StringStorage path(DrivePath(name).c_str());
  s.gate->requestStart(&path);
  UpdateReader reader(&g_log);
  auto fb = MakeFrameBuffer(screen.width, screen.height, PixelFormat::fullColor());
  std::vector<std::vector<uint8_t>> pictures;
  try {
    for (int u = 0; u < count; ++u) {
      s.gate->setMessageBoundary(true);
      s.gate->setTeeFlag(true);
      reader.readUpdate(s.gate.get(), fb.get());
      s.gate->setTeeFlag(false);
      s.gate->setMessageBoundary(false);
      s.gate->flushBlock();
      pictures.push_back(Pixels(fb.get()));
    }
  } catch (const Exception& e) {
    ADD_FAILURE() << "update " << pictures.size() << ": " << std::wstring(e.getMessage());
  }
  writer.release();
  s.gate->close();
  EXPECT_TRUE(writer.failures.empty());
  return pictures;
}

// The pictures a recording plays back to, after each update.
std::vector<std::vector<uint8_t>> Play(const std::string& name, int count, BehindScreen screen) {
  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate gate(&unused);
  StringStorage path(DrivePath(name).c_str());
  std::vector<std::vector<uint8_t>> pictures;
  if (!gate.openRecording(&path)) {
    ADD_FAILURE() << name << ": " << std::wstring(gate.getOpenError().getString());
    return pictures;
  }
  std::vector<uint8_t> serverInit(ServerInit(screen.width, screen.height, PixelFormat::fullColor(), "pc").size());
  gate.readFully(serverInit.data(), serverInit.size());
  UpdateReader reader(&g_log);
  auto fb = MakeFrameBuffer(screen.width, screen.height, PixelFormat::fullColor());
  try {
    for (int u = 0; u < count; ++u) {
      reader.readUpdate(&gate, fb.get());
      pictures.push_back(Pixels(fb.get()));
    }
  } catch (const Exception& e) {
    ADD_FAILURE() << name << ", update " << pictures.size() << ": " << std::wstring(e.getMessage());
  }
  return pictures;
}

TEST(RecordGate, RecordingThatFallsBehindStoresItsDataAndPlaysBackToTheSamePictures) {
  constexpr int kUpdates = 9;
  // A small screen, and one whose Tight data stored would be longer than a Tight length can say
  // (a full 1920x1080 screen is): that data is compressed even while behind.
  const BehindScreen screens[] = {{64, 32}, {1400, 1000}};
  for (const BehindScreen screen : screens) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    const std::vector<std::vector<uint8_t>> live = RecordHeld("keeping-up.fbs", kUpdates, false, screen);
    ASSERT_EQ(live.size(), size_t(kUpdates));
    EXPECT_TRUE(RecordHeld("behind.fbs", kUpdates, true, screen) == live);
    for (const char* name : {"keeping-up.fbs", "behind.fbs"}) {
      std::vector<std::vector<uint8_t>> played = Play(name, kUpdates, screen);
      ASSERT_EQ(played.size(), size_t(kUpdates)) << name;
      for (int u = 0; u < kUpdates; ++u) EXPECT_TRUE(played[u] == live[u]) << name << ", update " << u;
    }
    // Stored, the Tight and ZRLE data of the updates after the first take about their inflated size.
    const std::vector<FbsBlock> keepingUp = BlocksOf("keeping-up.fbs");
    const std::vector<FbsBlock> behind = BlocksOf("behind.fbs");
    ASSERT_EQ(keepingUp.size(), size_t(kUpdates) + 1);
    ASSERT_EQ(behind.size(), keepingUp.size());
    const size_t inflated = size_t(screen.width) * screen.height * 3;
    const bool tightFitsStored = inflated < 0x3FFFFF - 1024;
    for (int u = 1; u + 1 < kUpdates; ++u) {
      if (u % 3 == 2) continue;  // Raw, as read
      EXPECT_LT(keepingUp[u + 1].data.size(), inflated / 4) << "compressed, update " << u;
      if (u % 3 == 0 && !tightFitsStored) {
        EXPECT_LT(behind[u + 1].data.size(), inflated / 4) << "compressed while behind, update " << u;
      } else {
        EXPECT_GT(behind[u + 1].data.size(), inflated) << "stored, update " << u;
      }
    }
  }
}

TEST(RecordGate, InflateBuffersGoRoundWhileTheRecordingKeepsUp) {
  // Updates of one Tight rectangle each, the decoder handing its inflated data over as the engine
  // does and taking a spare buffer back; each block is written before the next update, so the
  // spares the workers make and the buffers the writer hands back are all the decoder needs.
  constexpr int kUpdates = 100;
  constexpr size_t kInflated = 256 * 1024;
  std::vector<std::vector<uint8_t>> updates(kUpdates, std::vector<uint8_t>{0, 1, 2, 3});
  LiveSession s(updates);
  StringStorage path(DrivePath("buffers.fbs").c_str());
  s.gate->requestStart(&path);
  std::vector<uint8_t> inflated(kInflated, 7);
  std::set<const uint8_t*> buffers;
  for (int u = 0; u < kUpdates; ++u) {
    s.update(3, [&] {
      inflated.resize(kInflated);  // as the inflater sizes the buffer it was given
      buffers.insert(inflated.data());
      s.gate->takeTightData(&inflated, kInflated);
    });
    ASSERT_TRUE(s.progress.waitForBlocks(size_t(u) + 2)) << "update " << u;  // the first block, then this one
  }
  s.gate->close();
  EXPECT_TRUE(s.progress.failures.empty());
  // The decoder's own buffer, the one in the block at hand and the four kept ready, with room for
  // a worker that tops up just before the writer hands one back. Workers that counted only the
  // spares not yet taken made four new buffers each time the decoder took them all.
  EXPECT_LE(buffers.size(), 8u);
}

TEST(RecordGate, TheWriterRunsBelowTheViewersPriority) {
  // The writer reports its progress from its own thread: its nice value then is the writer's.
  class Nices : public CZTRecordRfbInputGateCallback {
   public:
    void recordingProgress(uint32_t, uint64_t) override {
      if (std::this_thread::get_id() == m_protocolThread) return;
      errno = 0;
      const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      std::lock_guard<std::mutex> lock(m_lock);
      if (errno == 0) writer.push_back(nice);
    }
    void recordingFailed(const StringStorage*) override {}
    std::vector<int> writer;

   private:
    std::thread::id m_protocolThread = std::this_thread::get_id();
    std::mutex m_lock;
  } nices;
  errno = 0;
  const int viewer = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  ASSERT_EQ(errno, 0);
  if (viewer >= 19) GTEST_SKIP() << "the viewer already runs at the lowest priority";
  LiveSession s({Update(1, 100), Update(2, 100)});
  s.gate->setCallback(&nices);
  StringStorage path(DrivePath("nice.fbs").c_str());
  s.gate->requestStart(&path);
  s.update(100);
  s.update(100);
  s.gate->close();
  ASSERT_FALSE(nices.writer.empty());
  for (int nice : nices.writer) EXPECT_GT(nice, viewer) << "the writer's nice value";
}

TEST(RecordGate, CompressionWorkersFollowTheProcessorsTheSessionMayUse) {
  // A viewer held to a few of the machine's processors compresses with as many workers as those
  // allow, not as the machine's count would.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  const std::vector<int> cpus = testing_support::AllowedProcessors(4);
  const std::vector<uint64_t> workers =
      testing_support::AnswersHeldToProcessors(cpus, [] { return uint64_t(CZTRecordRfbInputGate::compressWorkers()); });
  ASSERT_EQ(workers.size(), cpus.size());
  for (size_t n = 1; n <= cpus.size(); ++n) {
    EXPECT_EQ(workers[n - 1], CZTRecordRfbInputGate::compressWorkersFor(n)) << "held to " << n;
  }
  EXPECT_EQ(CZTRecordRfbInputGate::compressWorkers(), CZTRecordRfbInputGate::compressWorkersFor(size_t(CPU_COUNT(&all))));
  // At least one worker, and a bound on a large machine.
  const std::pair<size_t, size_t> counts[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {15, 8}, {64, 8}};
  for (const auto& [processors, expected] : counts) {
    EXPECT_EQ(CZTRecordRfbInputGate::compressWorkersFor(processors), expected) << processors << " processors";
  }
}

TEST(RecordGate, FailureToCreateOrWriteIsReportedAndStopsTheRecording) {
  {
    LiveSession s({Update(1, 1)});
    StringStorage path(DrivePath("missing\\folder\\x.fbs").c_str());
    s.gate->requestStart(&path);
    s.update(1);
    EXPECT_FALSE(s.gate->isRecording());
    ASSERT_EQ(s.progress.failures.size(), 1u);
    EXPECT_NE(s.progress.failures[0].find(L"missing"), std::wstring::npos);
    EXPECT_TRUE(s.progress.times.empty());
  }
  // A disk that is full from the first byte on.
  unlink(NativePath("full.fbs").c_str());
  ASSERT_EQ(symlink("/dev/full", NativePath("full.fbs").c_str()), 0);
  LiveSession s({Update(1, 1), Update(2, 1)});
  StringStorage path(DrivePath("full.fbs").c_str());
  s.gate->requestStart(&path);
  s.update(1);
  s.update(1);
  EXPECT_FALSE(s.gate->isRecording());
  EXPECT_EQ(s.progress.failures.size(), 1u);
  EXPECT_TRUE(s.progress.times.empty()) << "a failed write is never reported as progress";
}

// A disk that fills up during the recording: the writer's failure reaches the window at the
// session's next step, the recording is closed, and what was written before stays readable.
TEST_CHILD_MODE(record_until_the_file_limit) {
  (void)args;
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{4096, 4096};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
  std::vector<std::vector<uint8_t>> updates;
  // Far more updates than the file takes: however late the writer fails on a loaded machine, its
  // failure is seen at one of the updates that follow.
  constexpr int kUpdates = 1000;
  for (int i = 0; i < kUpdates; ++i) updates.push_back(Update(uint8_t(i), 1500));
  LiveSession s(updates);
  StringStorage path(DrivePath("limit.fbs").c_str());
  s.gate->requestStart(&path);
  for (int i = 0; i < kUpdates && s.progress.failures.empty(); ++i) {
    s.update(1500);
    // Time for the writer, so that its failure is seen at one of the next steps.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (s.gate->isRecording()) return 11;
  if (s.progress.failures.size() != 1) return 12;
  if (s.progress.lengths.empty() || s.progress.lengths.back() > 4096) return 13;
  std::vector<FbsBlock> blocks;
  std::string bytes = testing_support::ReadFile(NativePath("limit.fbs"));
  bytes.resize(static_cast<size_t>(s.progress.lengths.back()));
  if (!ParseFbs(bytes, &blocks) || blocks.size() < 2) return 14;
  return 0;
}

TEST(RecordGate, WriteFailureDuringTheRecordingIsReportedAndStopsIt) {
  testing_support::ChildProcess child;
  ASSERT_TRUE(child.startChild("record_until_the_file_limit"));
  EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0);
}

// --- playback gate

class Opened : public CZTPlayRfbInputGateCallback {
 public:
  void playbackOpened(uint32_t totalMs, uint64_t fileLength) override {
    total = totalMs;
    length = fileLength;
  }
  void blockLoaded(uint32_t blockTimeMs, uint64_t nextOffset) override { loaded.emplace_back(blockTimeMs, nextOffset); }
  uint32_t total = 0;
  uint64_t length = 0;
  std::vector<std::pair<uint32_t, uint64_t>> loaded;
};

std::vector<uint8_t> FirstBlock() {
  std::vector<uint8_t> first = InitPrefix();
  first.insert(first.end(), kServerInit.begin(), kServerInit.end());
  return first;
}

struct PlayFile {
  explicit PlayFile(const std::vector<uint8_t>& bytes, const std::string& name = "play.fbs") {
    testing_support::WriteFile(NativePath(name), std::string(bytes.begin(), bytes.end()));
    gate.setCallback(&callback);
    path.setString(DrivePath(name).c_str());
  }
  bool open() { return gate.openRecording(&path); }
  std::vector<uint8_t> read(size_t n) {
    std::vector<uint8_t> out(n);
    gate.readFully(out.data(), n);
    return out;
  }
  std::wstring readError(size_t n) {
    try {
      read(n);
    } catch (const IOException& e) {
      return e.getMessage();
    }
    return L"(no error)";
  }
  ByteArrayInputStream unused{nullptr, 0};
  CZTPlayRfbInputGate gate{&unused};
  Opened callback;
  StringStorage path;
};

TEST(PlayGate, IndexesByTimeServesServerInitAndSeeks) {
  std::vector<FbsBlock> blocks = {{FirstBlock(), 0}, {{0, 1}, 0}, {{0, 2, 2}, 100}, {{0, 3, 3, 3}, 100},
                                  {{0, 4, 4, 4, 4, 4}, 250}};
  PlayFile f(FbsBytes(blocks));
  ASSERT_TRUE(f.open()) << f.gate.getOpenError().getString();
  EXPECT_EQ(f.callback.total, 250u);
  EXPECT_EQ(f.callback.length, FbsBytes(blocks).size());
  EXPECT_EQ(f.read(kServerInit.size()), kServerInit) << "the 16 fixed bytes are skipped";
  // The update blocks are indexed, the first of each time.
  const auto& index = f.gate.getIndex();
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index.at(0), 12u + 4 + 44 + 4);
  EXPECT_EQ(index.at(100), index.at(0) + 12);

  f.gate.seek(0);
  EXPECT_EQ(f.read(2), (std::vector<uint8_t>{0, 1}));
  f.gate.seek(50);
  EXPECT_EQ(f.gate.getCurrentBlockTime(), 100u);
  EXPECT_EQ(f.read(3), (std::vector<uint8_t>{0, 2, 2})) << "a seek to a time plays every block of it";
  EXPECT_EQ(f.read(4), (std::vector<uint8_t>{0, 3, 3, 3}));
  // A message may span blocks: the next block is loaded behind what is left.
  f.gate.seek(0);
  EXPECT_EQ(f.read(5), (std::vector<uint8_t>{0, 1, 0, 2, 2}));
  EXPECT_EQ(f.gate.getCurrentBlockTime(), 100u);
  uint64_t offsetBefore = f.gate.getNextBlockOffset();
  f.gate.seek(251);  // after the last block: nothing changes
  EXPECT_EQ(f.gate.getNextBlockOffset(), offsetBefore);
  f.gate.seek(-1);
  EXPECT_EQ(f.gate.getCurrentBlockTime(), 250u);
  EXPECT_EQ(f.read(6), (std::vector<uint8_t>{0, 4, 4, 4, 4, 4}));
  EXPECT_FALSE(f.gate.hasMoreBlocks());
  EXPECT_EQ(f.readError(1), L"") << "past the last block";
  EXPECT_EQ(f.callback.loaded.back(), std::make_pair(250u, uint64_t(FbsBytes(blocks).size())));
}

TEST(PlayGate, OnlyTheFirstBlockIsAWholeRecording) {
  PlayFile f(FbsBytes({{FirstBlock(), 0}}));
  ASSERT_TRUE(f.open());
  EXPECT_EQ(f.callback.total, 0u);
  EXPECT_TRUE(f.gate.getIndex().empty());
  f.gate.seek(0);  // nothing to go to
  f.read(kServerInit.size());
  EXPECT_FALSE(f.gate.hasMoreBlocks());
}

struct BadFile {
  const char* name;
  std::vector<uint8_t> bytes;
  const wchar_t* error;  // of openRecording
};

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

std::vector<uint8_t> WithLength(std::vector<uint8_t> bytes, size_t at, uint32_t length) {
  bytes[at] = uint8_t(length >> 24);
  bytes[at + 1] = uint8_t(length >> 16);
  bytes[at + 2] = uint8_t(length >> 8);
  bytes[at + 3] = uint8_t(length);
  return bytes;
}

class PlayGateBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(PlayGateBadFile, IsRefusedWithAReason) {
  PlayFile f(GetParam().bytes);
  EXPECT_FALSE(f.open());
  EXPECT_EQ(std::wstring(f.gate.getOpenError().getString()), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayGateBadFile,
    ::testing::Values(BadFile{"Empty", {}, L"The file is not an FBS recording"},
                      BadFile{"OtherFormat", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, L"The file is not an FBS recording"},
                      BadFile{"OtherVersion", FbsBytes({{FirstBlock(), 0}}, "FBS 002.000\n"),
                              L"The recording is of FBS version \"002.000\"; only 001.000 can be played"},
                      BadFile{"HeaderOnly", FbsBytes({}), L"The recording has no complete block"},
                      BadFile{"FirstBlockCut", Cut(FbsBytes({{FirstBlock(), 0}}), 1),
                              L"The recording has no complete block"},
                      BadFile{"FirstBlockLengthPastTheEnd", WithLength(FbsBytes({{FirstBlock(), 0}}), 12, 0x7FFFFFF0),
                              L"The recording has no complete block"},
                      BadFile{"FirstBlockTooShort", FbsBytes({{{1, 2, 3}, 0}}),
                              L"The first block of the recording is too short (3 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayGate, BlockRunningPastTheEndFailsTheReadThatNeedsIt) {
  std::vector<uint8_t> good = FbsBytes({{FirstBlock(), 0}, {{0, 0, 0, 1}, 10}, {{9, 9, 9, 9, 9, 9, 9, 9}, 20}});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated", Cut(good, 3)},
      {"length past the end", WithLength(good, good.size() - 16, 1000)},
      {"length of 4 GB", WithLength(good, good.size() - 16, 0xFFFFFFFF)},
  };
  for (const Case& c : cases) {
    PlayFile f(c.bytes, "cut.fbs");
    ASSERT_TRUE(f.open()) << c.name;
    EXPECT_EQ(f.gate.getIndex().size(), 1u) << c.name << ": the good update block is indexed";
    f.read(kServerInit.size());
    f.gate.seek(10);
    EXPECT_EQ(f.read(4), (std::vector<uint8_t>{0, 0, 0, 1})) << c.name;
    EXPECT_TRUE(f.gate.hasMoreBlocks());
    EXPECT_EQ(f.readError(1), L"读取文件异常") << c.name;
  }
}

TEST(PlayGate, MissingFileIsRefused) {
  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate gate(&unused);
  StringStorage path(DrivePath("nothing-here.fbs").c_str());
  EXPECT_FALSE(gate.openRecording(&path));
  EXPECT_NE(std::wstring(gate.getOpenError().getString()).find(L"Cannot open the recording"), std::wstring::npos);
  uint8_t b;
  EXPECT_THROW(gate.readFully(&b, 1), IOException);
}

}  // namespace
