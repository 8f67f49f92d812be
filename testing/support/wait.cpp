/*
 * Polls a condition until it holds or a steady-clock deadline passes.
 */
#include <thread>

#include "testing/support.h"

namespace testing_support {

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
             std::chrono::milliseconds poll) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (cond()) return true;
    // The condition may have come true since the check above.
    if (std::chrono::steady_clock::now() >= deadline) return cond();
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace testing_support
