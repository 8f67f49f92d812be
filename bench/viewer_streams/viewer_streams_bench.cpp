// Typed reads through DataInputStream, with and without the read-ahead buffer, against memcpy of
// the same bytes; and log lines dropped by level, with the level check before formatting and
// without it. After the single figures, the ratios between them, each the median of 11 rounds
// that run both sides in turn, with their spread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "bench/interleaved_ratio.h"
#include "viewer/core/BufferedInputStream.h"
#include "viewer/core/DataInputStream.h"
#include "viewer/core/IOException.h"
#include "viewer/core/LogWriter.h"

namespace {

const size_t kBytes = 1 << 20;

// A source like a socket stream: every read takes a lock and copies what is asked, up to what
// it holds; it starts over when drained, so that the loops never run dry.
class LockedSource : public InputStream {
 public:
  LockedSource() : m_bytes(kBytes, 0x5A) {}
  size_t read(void* buffer, size_t size) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pos == m_bytes.size()) m_pos = 0;
    size_t n = std::min(size, m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
  }

 private:
  std::mutex m_lock;
  std::vector<unsigned char> m_bytes;
  size_t m_pos = 0;
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<unsigned char> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

template <int Width>
void readAll(DataInputStream& in, uint64_t* sum) {
  for (size_t i = 0; i < kBytes / Width; ++i) {
    if (Width == 1) *sum += in.readUInt8();
    if (Width == 2) *sum += in.readUInt16();
    if (Width == 4) *sum += in.readUInt32();
  }
}

template <int Width, bool Buffered>
void BM_TypedReads(benchmark::State& state) {
  LockedSource source;
  BufferedInputStream buffer(&source);
  DataInputStream in(Buffered ? static_cast<InputStream*>(&buffer) : &source);
  uint64_t sum = 0;
  for (auto _ : state) readAll<Width>(in, &sum);
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// Drops every line, as the file logger does above its level.
class DroppingLogger : public Logger {
 public:
  explicit DroppingLogger(bool checksLevel) : m_checksLevel(checksLevel) {}
  void print(int level, const wchar_t* text) override {
    if (level > 3) return;
    benchmark::DoNotOptimize(text);
  }
  bool acceptsLevel(int level) const override { return !m_checksLevel || level <= 3; }

 private:
  bool m_checksLevel;
};

void BM_DroppedDebugLine(benchmark::State& state) {
  DroppingLogger logger(state.range(0) != 0);
  LogWriter log(&logger);
  int rect = 0;
  for (auto _ : state) {
    log.logDebug(L"Rectangle %d: x=%d y=%d w=%d h=%d encoding %s", ++rect, 10, 20, 64, 64, L"Hextile");
  }
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_TypedReads<1, false>)->Name("BM_ReadUInt8/unbuffered");
BENCHMARK(BM_TypedReads<1, true>)->Name("BM_ReadUInt8/buffered");
BENCHMARK(BM_TypedReads<2, true>)->Name("BM_ReadUInt16/buffered");
BENCHMARK(BM_TypedReads<4, false>)->Name("BM_ReadUInt32/unbuffered");
BENCHMARK(BM_TypedReads<4, true>)->Name("BM_ReadUInt32/buffered");
BENCHMARK(BM_DroppedDebugLine)->Arg(0)->Arg(1)->ArgName("levelCheckedFirst");

namespace {

// One pass of each side of a ratio, as the benchmarks above run them.
struct Passes {
  LockedSource source;
  BufferedInputStream buffer{&source};
  DataInputStream buffered{&buffer};
  DataInputStream unbuffered{&source};
  std::vector<unsigned char> from = std::vector<unsigned char>(kBytes, 1), to = std::vector<unsigned char>(kBytes);
  uint64_t sum = 0;
  DroppingLogger checking{true}, formatting{false};
  LogWriter checkingLog{&checking}, formattingLog{&formatting};

  void memcpyPass() {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
  }
  void bufferedBytes() { readAll<1>(buffered, &sum); }
  void bufferedWords() { readAll<4>(buffered, &sum); }
  void unbufferedWords() { readAll<4>(unbuffered, &sum); }
  void droppedLines(LogWriter& log) {
    for (int i = 0; i < 10000; ++i) log.logDebug(L"Rectangle %d: x=%d y=%d w=%d h=%d encoding %s", i, 10, 20, 64, 64, L"Hextile");
  }
};

void PrintRatio(const char* what, const std::function<void()>& subject, const std::function<void()>& reference) {
  const bench::RatioFigure f = bench::MeasureRatio(subject, reference, 0);
  std::printf("  %-52s %7.1f%% (95%% interval %.1f%% to %.1f%%)\n", what, f.median * 100, f.low * 100, f.high * 100);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Passes p;
  std::printf("\nRatios (the reference's time over the subject's, median of 15 interleaved rounds):\n");
  PrintRatio("buffered UInt8 reads against memcpy", [&] { p.bufferedBytes(); }, [&] { p.memcpyPass(); });
  PrintRatio("buffered UInt32 reads against memcpy", [&] { p.bufferedWords(); }, [&] { p.memcpyPass(); });
  PrintRatio("buffered UInt32 reads against unbuffered ones", [&] { p.bufferedWords(); }, [&] { p.unbufferedWords(); });
  PrintRatio("dropped lines, level checked first, against formatted",
             [&] { p.droppedLines(p.checkingLog); }, [&] { p.droppedLines(p.formattingLog); });
  benchmark::DoNotOptimize(p.sum);
  return 0;
}
