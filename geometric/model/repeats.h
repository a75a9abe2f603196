// P-level and power experiments: many chi-squared tests of fresh geometric
// samples, summarised as a curve of points on [0, 1].
#pragma once

#include <cstdint>
#include <vector>

#include "geometric/model/methods.h"

class RunControl;

struct Repeats {
  Repeats(double p, double pHyp, double alpha);

  // Stores the settings and clears the curve to 21 zeros.
  void Configure(int sampleSize, int repeats, DunmereMethod method, double p, double pHyp, double alpha);
  // Both runs draw from `state` and leave it after the last sample tested in
  // order, a cancelled run's too.
  // The distribution function of the p-values of `repeats` tests against pHyp.
  void RunPLevels(std::uint32_t& state, RunControl* control = nullptr);
  // The rejection rate at alpha against pHyp = 0.05, 0.10, ..., 0.95; both
  // end points are 1.
  void RunPower(std::uint32_t& state, RunControl* control = nullptr);
  // The curve of a run's first `tested` samples, from the counts its watch
  // gathered (the p-values at most each point; the hits of each hypothesis).
  // P-levels counts its repeats as those tested; Power leaves the points
  // not reached yet NaN.
  void PLevelsSoFar(const std::vector<double>& counts, std::uint64_t tested);
  void PowerSoFar(const std::vector<double>& hits, std::uint64_t tested);
  // The x of curve point i.
  double PointOf(int i) const;

  int sampleSize = 100;
  int repeats = 100;
  int points = 20;
  DunmereMethod method = DunmereMethod::kBernoulli;
  std::vector<double> curve;
  // The curve of a run's first tests (PLevelsSoFar, PowerSoFar), until Configure.
  bool soFar = false;
  // Uniforms the last completed run drew.
  std::uint64_t draws = 0;
  double p;
  double pHyp;
  double alpha;
};

// Tests `repeats` consecutive samples of one sampler (method, sampleSize, p),
// drawn from `state`, against pHyp and writes their p-values. Stops early when
// the run is cancelled; the p-values are then incomplete.
void RepeatTests(double* pValues, int repeats, DunmereMethod method, int sampleSize, double p, double pHyp,
                 std::uint32_t& state, RunControl* control = nullptr);

// The share of the values at most x; exactly 0 at x = 0 and 1 at x = 1.
double ShareAtMost(const double* values, int count, double x);
// The same share from the count of values at most x.
double ShareOf(int hits, int count, double x);
