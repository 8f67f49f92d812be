#include "bench/interleaved_ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The exact confidence of the interval between the values of 0-based rank k and n - 1 - k:
// 1 - 2 * P(X <= k) for X binomial(n, 1/2).
double Confidence(size_t n, size_t k) {
  double below = 0, term = std::ldexp(1.0, -static_cast<int>(n));
  for (size_t j = 0; j <= k; ++j) {
    below += term;
    term = term * static_cast<double>(n - j) / static_cast<double>(j + 1);
  }
  return 1 - 2 * below;
}

TEST(MedianInterval, IsTheNarrowestWithAtLeast95PercentConfidence) {
  // Ranks from binomial tables for the round counts the benchmarks use, and the small counts
  // where the interval is the whole range.
  const struct {
    size_t n, rank;
  } cases[] = {{1, 0}, {2, 0}, {5, 0}, {8, 0}, {10, 1}, {11, 1}, {15, 3}, {21, 5}, {41, 13}, {100, 39}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const size_t k = bench::MedianIntervalRank(c.n);
    EXPECT_EQ(k, c.rank);
    if (c.n >= 6) {
      EXPECT_GE(Confidence(c.n, k), 0.95 - 1e-12);
      EXPECT_LT(Confidence(c.n, k + 1), 0.95);
    }
  }
}

TEST(MedianInterval, VerdictIsUnclearOnlyWhenTheIntervalHoldsTheTarget) {
  // 21 rounds: the interval runs from the 6th lowest to the 6th highest.
  auto rounds = [](double low, double high) {
    std::vector<double> v;
    for (int i = 0; i < 21; ++i) v.push_back(low + (high - low) * i / 20);
    return v;
  };
  // A slowdown at most 1.05: the rounds from 0.90 to 1.10 put the interval at 0.95 .. 1.05.
  bench::RatioFigure f = bench::FigureOf(rounds(0.90, 1.10), 1.05, true);
  EXPECT_DOUBLE_EQ(f.low, 0.95);
  EXPECT_DOUBLE_EQ(f.high, 1.05);
  EXPECT_DOUBLE_EQ(f.lowestRound, 0.90);
  EXPECT_EQ(f.verdict, bench::RatioFigure::kMet);  // single rounds above the target do not spoil it
  EXPECT_EQ(bench::FigureOf(rounds(0.92, 1.12), 1.05, true).verdict, bench::RatioFigure::kUnclear);
  EXPECT_EQ(bench::FigureOf(rounds(1.02, 1.30), 1.05, true).verdict, bench::RatioFigure::kMissed);
  // At least a target: the other side.
  EXPECT_EQ(bench::FigureOf(rounds(0.70, 0.95), 0.75, false).verdict, bench::RatioFigure::kMet);
  EXPECT_EQ(bench::FigureOf(rounds(0.50, 0.80), 0.75, false).verdict, bench::RatioFigure::kMissed);
  // The order the rounds come in does not matter.
  std::vector<double> shuffled = rounds(0.90, 1.10);
  std::swap(shuffled[0], shuffled[20]);
  std::swap(shuffled[3], shuffled[11]);
  EXPECT_DOUBLE_EQ(bench::FigureOf(shuffled, 1.05, true).high, 1.05);
}

}  // namespace
