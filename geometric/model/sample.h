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

  // Overwrites all values with fresh draws from the shared random source.
  // Does nothing (and draws nothing) on an empty sample.
  virtual void Generate() = 0;

  int count = 0;
  std::vector<int> values;
  double p = 0.0;

 protected:
  // Checked once per Generate(): the public fields may have been changed.
  bool Usable() const;
};

class Sample_Bernulli : public Sample {
 public:
  using Sample::Sample;
  void Generate() override;
};

class Sample_Exp : public Sample {
 public:
  using Sample::Sample;
  void Generate() override;
};

class Sample_InvF : public Sample {
 public:
  using Sample::Sample;
  void Generate() override;
};

// The sampler of `method`: Bernoulli trials, the exponential or the inverse function.
std::unique_ptr<Sample> MakeSample(DunmereMethod method, int count, double p);

class RunControl;

// How a generation ended, and the uniforms it drew.
struct SampleRun {
  bool complete = true;
  std::uint64_t draws = 0;
};

// The values Generate() gives a sample of `method`, drawn a part at a time so
// that a long sample shows its progress (one unit per value, the total set
// here) and stops soon after a cancel. A cancelled run leaves g_randomState
// after the last part drawn and the values incomplete.
// A watched run (RunWatch) gets the count of each value of its first parts,
// cell k for value k, where WatchedCells says the table is small enough.
SampleRun GenerateSample(Sample& sample, DunmereMethod method, RunControl* control = nullptr);

// Cells of a watched sample's counts: one past the largest value the sampler
// can give, or 0 where that passes kMostWatchedCells (small p), which the
// window then shows only at the end.
inline constexpr double kMostWatchedCells = 1 << 18;
int WatchedCells(double p);
