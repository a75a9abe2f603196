// Geometric samplers: P(X = k) = p (1 - p)^k, k = 0, 1, 2, ... (failures
// before the first success), by three methods that the experiments compare.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometric/model/methods.h"

// The smallest parameter a sampler accepts. Below it the methods stop serving
// every draw: values leave the int range, Bernoulli trials stop succeeding and
// the inverse search stops ending. Samplers built with a smaller p are empty.
inline constexpr double kSmallestP = 0.00001;

// True for the arguments of a usable sampler: count > 0, kSmallestP <= p <= 1.
bool SampleArgumentsValid(int count, double p);

class Sample {
 public:
  // Valid arguments give count zeros; anything else the empty sample
  // (count 0, no values, p 0).
  Sample(int count, double p);
  virtual ~Sample() = default;

  // Overwrites all values with fresh draws from `state` and leaves it at the
  // last draw. Does nothing (and draws nothing) on an empty sample.
  virtual void Generate(std::uint32_t& state) = 0;

  int count = 0;
  std::vector<int> values;
  double p = 0.0;

 protected:
  // Checked once per Generate: the public fields may have been changed.
  bool Usable() const;
};

class Sample_Bernulli : public Sample {
 public:
  using Sample::Sample;
  void Generate(std::uint32_t& state) override;
};

class Sample_Exp : public Sample {
 public:
  using Sample::Sample;
  void Generate(std::uint32_t& state) override;
};

class Sample_InvF : public Sample {
 public:
  using Sample::Sample;
  void Generate(std::uint32_t& state) override;
};

// The sampler of `method`: Bernoulli trials, the exponential or the inverse function.
std::unique_ptr<Sample> MakeSample(DunmereMethod method, int count, double p);

// Cells of a watched sample's counts: one past the largest value the sampler
// can give, or 0 where that passes kMostWatchedCells (small p), which the
// window then shows only at the end.
inline constexpr double kMostWatchedCells = 1 << 18;
int WatchedCells(double p);
