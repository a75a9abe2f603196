// A sampler prepared once per run and shared read-only by every thread of it.
// Whatever tables it holds, it gives the values and the final random state of
// the plain methods in draw.h and bernoulli_scan.h, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometric/model/bernoulli_scan.h"

class PreparedDraw {
 public:
  // Callers guarantee kSmallestP <= p <= 1.
  PreparedDraw(int method, double p);

  int Method() const { return method_; }
  double P() const { return p_; }

  // `count` values of the method on `state`, as DrawValues gives them.
  void Fill(std::uint32_t& state, int* out, int count) const;

  // Bernoulli only: ScanBernoulli(scan, BernoulliThreshold(p), maxValues,
  // maxBlocks, out), same contract and results.
  int Scan(BernoulliScan& scan, int maxValues, std::int64_t maxBlocks, int* out) const;

  // Memory the prepared tables hold, for the run's budget.
  std::size_t Bytes() const { return 0; }

 private:
  int method_;
  double p_;
  std::uint32_t threshold_ = 0;
};
