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

std::vector<uint64_t> AnswersHeldToProcessors(const std::vector<int>& cpus, const std::function<uint64_t()>& answer) {
  std::vector<uint64_t> answers;
  // A thread of its own: the caller's own processors stay as they are.
  std::thread held([&] {
    for (size_t n = 1; n <= cpus.size(); ++n) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
      if (sched_setaffinity(0, sizeof(set), &set) != 0) return;
      answers.push_back(answer());
    }
  });
  held.join();
  return answers;
}

}  // namespace testing_support
