// A sampler prepared once per run and shared read-only by every thread of it.
// Whatever tables it holds, it gives the values and the final random state of
// the plain methods in draw.h and bernoulli_scan.h, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometric/model/bernoulli_scan.h"
#include "geometric/model/methods.h"
#include "geometric/model/sampling_plan.h"

class CyclePositions;
class StateSteps;
class TableCounter;

class PreparedDraw {
 public:
  // Callers guarantee kSmallestP <= p <= 1.
  PreparedDraw(DunmereMethod method, double p);
  // The same sampler read the way `sampler` names, for the tests and
  // benchmarks that set the plan's strategies side by side. Throws
  // std::invalid_argument where the sampler does not serve the method at p.
  PreparedDraw(DunmereMethod method, double p, Sampler sampler);
  ~PreparedDraw();
  PreparedDraw(const PreparedDraw&);
  PreparedDraw& operator=(const PreparedDraw&);

  DunmereMethod Method() const { return method_; }
  double P() const { return p_; }

  // `count` values of the method on `state`, as DrawValues gives them.
  void Fill(std::uint32_t& state, int* out, int count) const;

  // Where steps are read (ReadsSteps()): the values of `count` draws on
  // `state`, as Fill gives them, added into `table` (no values written out).
  void Tally(std::uint32_t& state, int count, TableCounter& table) const;

  // Bernoulli only: ScanBernoulli(scan, BernoulliThreshold(p), maxValues,
  // maxBlocks, out), same contract and results.
  int Scan(BernoulliScan& scan, int maxValues, std::int64_t maxBlocks, int* out) const;

  // The most values Scan can find in `maxBlocks` blocks: where it reads the
  // cycle's places, at most the successes of one class per cycle passed,
  // far fewer than one per draw. A caller can so scan a long stretch in one
  // call: where places are read, a call costs the same however few its
  // blocks, so pieces of a few hundred blocks cost more than the values.
  std::int64_t MostValues(std::int64_t maxBlocks) const;

  // Bernoulli only: the successes among the draws of `blocks` blocks after
  // `state`, as CountBernoulli gives them.
  std::int64_t Count(std::uint32_t state, std::int64_t blocks) const;

  // Memory the prepared tables hold, for the run's budget (for Bernoulli
  // places, the one class a run uses, built at its first scan).
  std::size_t Bytes() const;

  // Which way values are read, as PlanSampling chose it.
  Sampler Reads() const { return sampler_; }
  bool ReadsSteps() const { return steps_ != nullptr; }
  const StateSteps* Steps() const { return steps_.get(); }
  bool ReadsCyclePositions() const { return positions_ != nullptr; }

 private:
  struct Positions;

  DunmereMethod method_;
  double p_;
  Sampler sampler_;
  std::uint32_t threshold_ = 0;
  std::shared_ptr<const StateSteps> steps_;  // exponential and inverse
  std::shared_ptr<Positions> positions_;     // sparse Bernoulli
};
