// Copies one file through the file-transfer core and the customer-side responder over an
// in-memory connection, at added round trips of 0, 10 and 50 ms, with and without compression,
// in both directions. Prints MB/s beside the protocol's bound (one 8192-byte piece per round
// trip), the connection's raw throughput for pieces of that size, and CPU milliseconds per MB;
// then the samples the speed line keeps over a 4 GB transfer.
#include <ctime>

#include <chrono>
#include <cstdio>
#include <string>

#include "testing/FileTransferSession.h"
#include "viewer/core/FileInfo.h"
#include "viewer/ui/TransferSpeedMeter.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Bytes per case: enough for a steady rate, few enough for a few seconds at 50 ms.
size_t BytesFor(int roundTripMs) {
  if (roundTripMs == 0) return 64u << 20;
  return roundTripMs <= 10 ? (2u << 20) : (512u << 10);
}

// Half-compressible content, as documents are.
std::string Content(size_t size) {
  std::string bytes = fttest::Pattern(size, 7);
  for (size_t i = 0; i < size; i += 2) bytes[i] = 'a';
  return bytes;
}

void Copy(bool download, int roundTripMs, bool compression) {
  fttest::Session s;
  s.responder().setCompression(compression);
  const size_t size = BytesFor(roundTripMs);
  const std::string bytes = Content(size);
  fttest::Write(download ? s.remote("f.bin") : s.local("f.bin"), bytes);
  if (compression) {
    s.pipe().push(s.responder().compressionSupportReply());
    s.core()->listRemoteFolder(L"/");
    s.finish();
  }
  s.pipe().setRoundTrip(std::chrono::milliseconds(roundTripMs));
  FileInfo selection[] = {FileInfo(size, 0, 0, L"f.bin")};
  double cpu = CpuSeconds();
  auto start = Clock::now();
  if (download) {
    s.core()->download(selection, 1, L"C:\\local", L"/");
  } else {
    s.core()->upload(selection, 1, L"C:\\local", L"/");
  }
  s.finish();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  cpu = CpuSeconds() - cpu;
  double mb = static_cast<double>(size) / (1 << 20);
  std::string bound = roundTripMs == 0 ? "      -" : std::to_string(8192.0 / (roundTripMs / 1000.0) / (1 << 20)).substr(0, 7);
  std::printf("%-8s rtt %2d ms  compression %-3s  %8.2f MB/s  bound %s MB/s  cpu %6.2f ms/MB  errors %zu\n",
              download ? "download" : "upload", roundTripMs, compression ? "on" : "off", mb / seconds, bound.c_str(),
              cpu * 1000 / mb, s.window.Errors().size());
}

// Pieces of 8192 bytes through the same in-memory connection, with no protocol around them.
void RawThroughput() {
  testing_support::FileTransferPipe pipe(nullptr);
  const std::string piece(8192, 'x');
  const size_t pieces = 8192;
  char buffer[8192];
  auto start = Clock::now();
  for (size_t i = 0; i < pieces; ++i) {
    pipe.push(piece);
    size_t got = 0;
    while (got < piece.size()) got += pipe.clientInput()->read(buffer, sizeof buffer);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("raw connection, 8192-byte pieces: %8.2f MB/s\n", pieces * 8192.0 / (1 << 20) / seconds);
}

// The speed line over a 4 GB transfer reported piece by piece at 100 MB/s (a clock that moves
// 0.08 ms per 8 KiB piece): the samples it keeps stay those of its five-second window.
void SpeedMeterMemory() {
  double now = 0;
  TransferSpeedMeter meter([&] { return static_cast<uint64_t>(now); });
  const uint64_t pieces = (4ull << 30) / 8192;
  size_t most = 0;
  double cpu = CpuSeconds();
  for (uint64_t piece = 1; piece <= pieces; ++piece) {
    now += 8192.0 / (100.0 * (1 << 20)) * 1000;
    meter.report(piece * 8192);
    if (meter.sampleCount() > most) most = meter.sampleCount();
  }
  cpu = CpuSeconds() - cpu;
  std::printf("speed meter over 4 GB in %llu pieces: at most %zu samples (%zu bytes), %.2f us per report\n",
              static_cast<unsigned long long>(pieces), most, most * 16, cpu * 1e6 / static_cast<double>(pieces));
}

}  // namespace

int main() {
  RawThroughput();
  for (int roundTrip : {0, 10, 50}) {
    for (bool compression : {false, true}) {
      Copy(true, roundTrip, compression);
      Copy(false, roundTrip, compression);
    }
  }
  SpeedMeterMemory();
  return 0;
}
