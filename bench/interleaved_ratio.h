// Ratios of two timings that a change of the machine's speed cannot bend: reference and subject
// run alternately, round after round, and the ratio is the median of the rounds' ratios, printed
// with its spread: the interval that holds the true median with at least 95% confidence, taken
// from the sorted rounds themselves (no assumption about how they are distributed). A target
// inside that interval is reported as unclear rather than met or missed. The lowest and highest
// round are printed too; they only widen with more rounds, while the interval narrows.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <string>
#include <vector>

namespace bench {

struct RatioFigure {
  double median = 0;  // of the rounds' ratios
  double low = 0;     // the median's 95% interval
  double high = 0;
  double lowestRound = 0;
  double highestRound = 0;
  double subjectSeconds = 0;  // median seconds of one subject run
  enum Verdict { kMet, kMissed, kUnclear } verdict = kUnclear;
  const char* verdictText() const { return verdict == kMet ? "pass" : verdict == kMissed ? "FAIL" : "unclear"; }
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ranks (0-based, in sorted order) that bound the median's interval of at least 95% for n
// values: the k-th lowest and the k-th highest, with k the largest for which a binomial(n, 1/2)
// falls below k with at most 2.5%. Below six values no such k exists and the interval is the whole
// range (its confidence is then 1 - 2^(1-n)).
inline size_t MedianIntervalRank(size_t n) {
  double below = 0;  // P(X < k)
  double term = std::ldexp(1.0, -static_cast<int>(n));  // P(X = 0); exact for the rounds benches run
  size_t k = 0;
  while (k < n / 2) {
    if (below + term > 0.025) break;
    below += term;
    term = term * static_cast<double>(n - k) / static_cast<double>(k + 1);
    ++k;
  }
  return k == 0 ? 0 : k - 1;
}

// Seconds of the fastest of `runs` calls of fn.
inline double FastestRun(const std::function<void()>& fn, int runs) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Keeps the calling thread on the core it runs on while the object lives (threads it starts
// meanwhile inherit that), so that both halves of a ratio share one core and its caches: a move
// to another core between them, or to one whose cache another program fills, bends the ratio.
class PinnedToThisCore {
 public:
  PinnedToThisCore() {
    m_pinned = sched_getaffinity(0, sizeof(m_before), &m_before) == 0;
    const int cpu = sched_getcpu();
    if (!m_pinned || cpu < 0) {
      m_pinned = false;
      return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    m_pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
  }
  ~PinnedToThisCore() {
    if (m_pinned) sched_setaffinity(0, sizeof(m_before), &m_before);
  }
  PinnedToThisCore(const PinnedToThisCore&) = delete;
  PinnedToThisCore& operator=(const PinnedToThisCore&) = delete;

 private:
  cpu_set_t m_before{};
  bool m_pinned = false;
};

// The figure of ratios measured round by round elsewhere (see MeasureRatio for the verdict).
inline RatioFigure FigureOf(const std::vector<double>& ratios, double target, bool atMostTarget) {
  RatioFigure f;
  if (ratios.empty()) return f;
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  f.median = Median(sorted);
  f.lowestRound = sorted.front();
  f.highestRound = sorted.back();
  const size_t k = MedianIntervalRank(n);
  f.low = sorted[k];
  f.high = sorted[n - 1 - k];
  const bool worstMeets = atMostTarget ? f.high <= target : f.low >= target;
  const bool bestMisses = atMostTarget ? f.low > target : f.high < target;
  f.verdict = worstMeets ? RatioFigure::kMet : bestMisses ? RatioFigure::kMissed : RatioFigure::kUnclear;
  return f;
}

// ratio = reference time / subject time per round (higher: the subject is faster), or, with
// lowerIsBetter, subject / reference (a slowdown). The target is met when the whole interval of
// the median meets it, missed when the whole interval misses it, and unclear otherwise.
//
// Both run pinned to one core, once each untouched by the clock (page faults, cold caches), and
// then round after round; a round alternates single runs of the two (which goes first alternates
// too) for about kRoundSeconds, and compares the fastest run of each, so that neither half of a
// round's ratio falls into a quieter or busier moment of the machine than the other.
inline RatioFigure MeasureRatio(const std::function<void()>& subject, const std::function<void()>& reference,
                                double target, bool atMostTarget = false, int rounds = 15) {
  constexpr double kRoundSeconds = 0.06;
  PinnedToThisCore pinned;
  const double pair = FastestRun(subject, 1) + FastestRun(reference, 1);
  const int runsPerRound = std::clamp(static_cast<int>(kRoundSeconds / std::max(pair, 1e-9)), 3, 1000);
  std::vector<double> ratios, subjects;
  for (int r = 0; r < rounds; ++r) {
    double s = 1e30, ref = 1e30;
    for (int i = 0; i < runsPerRound; ++i) {
      if ((r + i) % 2 == 0) {
        s = std::min(s, FastestRun(subject, 1));
        ref = std::min(ref, FastestRun(reference, 1));
      } else {
        ref = std::min(ref, FastestRun(reference, 1));
        s = std::min(s, FastestRun(subject, 1));
      }
    }
    subjects.push_back(s);
    ratios.push_back(atMostTarget ? s / ref : ref / s);
  }
  RatioFigure f = FigureOf(ratios, target, atMostTarget);
  f.subjectSeconds = Median(subjects);
  return f;
}

}  // namespace bench
