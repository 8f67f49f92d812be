// Ratios of two timings that a change of the machine's speed cannot bend: reference and subject
// run alternately, round after round, and the ratio is the median of the rounds' ratios, printed
// with its spread. A target inside the spread is reported as unclear rather than met or missed.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct RatioFigure {
  double median = 0;  // of the rounds' ratios
  double low = 0;     // the lowest and highest round
  double high = 0;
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

// The figure of ratios measured round by round elsewhere (see MeasureRatio for the verdict).
inline RatioFigure FigureOf(const std::vector<double>& ratios, double target, bool atMostTarget) {
  RatioFigure f;
  if (ratios.empty()) return f;
  f.median = Median(ratios);
  f.low = *std::min_element(ratios.begin(), ratios.end());
  f.high = *std::max_element(ratios.begin(), ratios.end());
  const bool worstMeets = atMostTarget ? f.high <= target : f.low >= target;
  const bool bestMisses = atMostTarget ? f.low > target : f.high < target;
  f.verdict = worstMeets ? RatioFigure::kMet : bestMisses ? RatioFigure::kMissed : RatioFigure::kUnclear;
  return f;
}

// ratio = reference time / subject time per round (higher: the subject is faster), or, with
// lowerIsBetter, subject / reference (a slowdown). The target is met when even the worst round
// meets it, missed when even the best misses it, and unclear otherwise.
inline RatioFigure MeasureRatio(const std::function<void()>& subject, const std::function<void()>& reference,
                                double target, bool atMostTarget = false, int rounds = 11, int runsPerRound = 3) {
  std::vector<double> ratios, subjects;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so that neither always runs on a warmer or cooler machine.
    double s, ref;
    if (r % 2 == 0) {
      s = FastestRun(subject, runsPerRound);
      ref = FastestRun(reference, runsPerRound);
    } else {
      ref = FastestRun(reference, runsPerRound);
      s = FastestRun(subject, runsPerRound);
    }
    subjects.push_back(s);
    ratios.push_back(atMostTarget ? s / ref : ref / s);
  }
  RatioFigure f = FigureOf(ratios, target, atMostTarget);
  f.subjectSeconds = Median(subjects);
  return f;
}

}  // namespace bench
