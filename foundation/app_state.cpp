/*
 * Keeps the latest state codes in a ring of atomics, indexed by a running count that writers
 * advance.
 */
#include "foundation/app_state.h"

#include <atomic>

namespace {

// Lock-free so that a crash handler can read it while another thread writes.
std::atomic<uint16_t> g_trail[kAppStateTrailLength];
std::atomic<uint64_t> g_count{0};

}  // namespace

void RecordAppState(uint16_t code) {
  const uint64_t slot = g_count.fetch_add(1, std::memory_order_acq_rel);
  g_trail[slot % kAppStateTrailLength].store(code, std::memory_order_release);
}

size_t CopyAppStateTrail(uint16_t* out, size_t max) {
  // After 70 records, the loop runs from 6 to 69: slots 6 to 63, then 0 to 5. A smaller max keeps
  // the oldest of these.
  const uint64_t count = g_count.load(std::memory_order_acquire);
  const uint64_t kept = count < kAppStateTrailLength ? count : kAppStateTrailLength;
  size_t n = 0;
  for (uint64_t i = count - kept; i < count && n < max; ++i) {
    out[n++] = g_trail[i % kAppStateTrailLength].load(std::memory_order_acquire);
  }
  return n;
}
