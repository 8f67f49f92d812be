/*
 * Shows how a result varies with the processors a thread may use: the allowed ones are listed, a
 * fresh thread is bound to a growing prefix of that list, and the answer is taken under each
 * binding.
 */
#include <sched.h>

#include <thread>

#include "testing/support.h"

namespace testing_support {

std::vector<int> AllowedProcessors(size_t most) {
  std::vector<int> cpus;
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof(all), &all) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < most; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  return cpus;
}

bool HoldThisThreadTo(const std::vector<int>& cpus) {
  if (cpus.empty()) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof(set), &set) == 0;
}

std::vector<uint64_t> AnswersHeldToProcessors(const std::vector<int>& cpus, const std::function<uint64_t()>& answer) {
  std::vector<uint64_t> answers;
  // A thread of its own: the caller's own processors stay as they are.
  std::thread held([&] {
    // With cpus {2, 5} the answer runs held to {2}, then to {2, 5}; a refused binding ends the
    // loop early, with fewer answers.
    for (size_t n = 1; n <= cpus.size(); ++n) {
      if (!HoldThisThreadTo(std::vector<int>(cpus.begin(), cpus.begin() + static_cast<long>(n)))) return;
      answers.push_back(answer());
    }
  });
  held.join();
  return answers;
}

}  // namespace testing_support
