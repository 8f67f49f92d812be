// The speed line of the file-transfer windows: the average since the operation's first report
// and the rate over about the last five seconds, as "12.50 KB / S\t\t11.00 KB / 5S".
//
// One meter serves the whole process (processMeter); two viewers copying at the same time report
// into it from their protocol threads, so every operation takes its lock. Only the samples the
// five-second rate can still use are kept, so a long transfer does not grow it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class TransferSpeedMeter {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<uint64_t()>;
  static constexpr uint64_t kWindowMs = 5000;
  static constexpr size_t kMaxTextLength = 255;

  explicit TransferSpeedMeter(Clock clock = systemTicks);
  static TransferSpeedMeter& processMeter();
  static uint64_t systemTicks();

  // Forgets the start time and the samples (a report with a total of 0).
  void reset();
  // The speed line for the bytes done so far.
  std::wstring report(uint64_t bytesDone);
  size_t sampleCount() const;

 private:
  // Times are signed so that "one millisecond before" a clock at 0 stays before it.
  struct Sample {
    int64_t time;
    uint64_t bytes;
  };

  Clock m_clock;
  mutable std::mutex m_lock;
  bool m_started = false;
  int64_t m_start = 0;
  std::deque<Sample> m_samples;
};
