// The P-Levels experiment: p-values of repeated sample tests, binned into equal
// cells over [0, 1] together with the share below the significance level.
#pragma once

#include "power/model/generator.h"
#include "power/model/stacks.h"

class RunControl;

// One complete sample test per draw: counts a sample of `inner` into the merged
// `cells` and returns its p-value. Borrows both.
class GeneratorP_values final : public Generator {
 public:
  GeneratorP_values(Generator* inner, Stacks* cells) : inner(inner), cells(cells) {}
  double Draw(std::uint32_t& state) override;
  DrawShape Shape() const override { return {DrawShape::Kind::kTests, 0, inner, cells}; }

  Generator* inner;
  Stacks* cells;
};

// k' equal cells of p-values (StacksQ with exponent 1), never merged.
class StacksPV final : public StacksQ {
 public:
  StacksPV(int k, int N, double alpha);

  // Draws sampleSize p-values from `state`, bins them and sets rejectRate.
  // A run stopped through the run control leaves rejectRate at -1 and
  // `state` past the tests it finished in order.
  void Count(Generator& generator, std::uint32_t& state) override;

  // Progress (one unit per test) and cancellation of the next Count; none by default.
  void SetRunControl(RunControl* control) { control_ = control; }

  double alpha;
  double rejectRate;
  // Tests per block when a run is shared among threads (ThreadCount()); 0 lets
  // the run choose, and keeps small runs on one thread. Results do not depend on it.
  int blockSize = 0;

 private:
  RunControl* control_ = nullptr;
};
