#include "viewer/ui/TransferSpeedMeter.h"

#include <chrono>
#include <cwchar>

namespace {

std::wstring Format(const wchar_t* fmt, double value, uint64_t seconds, bool withSeconds) {
  wchar_t text[128];
  if (value < 1024) {
    if (withSeconds) {
      std::swprintf(text, 128, fmt, static_cast<int>(value), static_cast<int>(seconds));
    } else {
      std::swprintf(text, 128, fmt, static_cast<int>(value));
    }
  } else {
    if (withSeconds) {
      std::swprintf(text, 128, fmt, value / 1024, static_cast<int>(seconds));
    } else {
      std::swprintf(text, 128, fmt, value / 1024);
    }
  }
  return text;
}

}  // namespace

TransferSpeedMeter::TransferSpeedMeter(Clock clock) : m_clock(std::move(clock)) {}

TransferSpeedMeter& TransferSpeedMeter::processMeter() {
  static TransferSpeedMeter meter;
  return meter;
}

uint64_t TransferSpeedMeter::systemTicks() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void TransferSpeedMeter::reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_started = false;
  m_samples.clear();
}

size_t TransferSpeedMeter::sampleCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_samples.size();
}

std::wstring TransferSpeedMeter::report(uint64_t done) {
  std::lock_guard<std::mutex> guard(m_lock);
  const int64_t now = static_cast<int64_t>(m_clock());
  int64_t elapsed;
  if (!m_started) {
    m_started = true;
    m_start = now - 1;
    elapsed = 1000;
  } else {
    elapsed = now > m_start ? now - m_start : 1;
  }
  const double average = static_cast<double>(done) * 1000 / static_cast<double>(elapsed);
  std::wstring text = Format(average < 1024 ? L"%d B / S\t\t" : L"%0.2f KB / S\t\t", average, 0, false);

  // The newest sample older than the window, else the oldest one.
  double rate = static_cast<double>(done);
  uint64_t seconds = 1;
  if (!m_samples.empty()) {
    // Samples are in time order: while the second is older than the window the first can never
    // be the reference again. What stays first is the newest sample older than the window, or,
    // when none is that old, the oldest one.
    while (m_samples.size() >= 2 && now - m_samples[1].time > static_cast<int64_t>(kWindowMs)) {
      m_samples.pop_front();
    }
    const Sample& ref = m_samples.front();
    const int64_t span = now > ref.time ? now - ref.time : 1;
    const uint64_t bytes = done > ref.bytes ? done - ref.bytes : 0;
    rate = static_cast<double>(bytes) * 1000 / static_cast<double>(span);
    seconds = span / 1000 > 0 ? static_cast<uint64_t>(span / 1000) : 1;
  }
  text += Format(rate < 1024 ? L"%d B / %dS" : L"%0.2f KB / %dS", rate, seconds, true);
  m_samples.push_back({now - 1, done});
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  return text;
}
