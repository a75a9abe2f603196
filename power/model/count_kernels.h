// Counting kernels: one sample counted without a virtual call per variate. The
// variate and cell rules are those of the generators and cell layouts, applied
// to a state held in a register, so every count equals the per-draw loop's.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/stacks.h"

class Generator;
class Stacks;

namespace kernel {

// GeneratorMax: the uniform of the largest of n states (UniformOf is increasing).
struct MaxVariate {
  int draws;
  double operator()(std::uint32_t& state) const {
    std::uint32_t s = StepState(state);
    std::uint32_t best = s;
    for (int i = 1; i < draws; ++i) {
      s = StepState(s);
      if (s > best) best = s;
    }
    state = s;
    return UniformOf(best);
  }
};

// GeneratorF_1: u^(1/n).
struct InverseVariate {
  double power;
  double operator()(std::uint32_t& state) const {
    state = StepState(state);
    return std::pow(UniformOf(state), power);
  }
};

struct EqualWidth {
  int k;
  int operator()(double x) const { return EqualWidthCell(x, k); }
};

struct Quantile {
  int k;
  int n;
  int operator()(double x) const { return QuantileCell(x, k, n); }
};

template <class Variate, class Cell>
void CountSample(Variate variate, Cell cell, const int* cellMap, int* counts, int sampleSize,
                 std::uint32_t& state) {
  std::uint32_t s = state;
  for (int v = 0; v < sampleSize; ++v) ++counts[cellMap[cell(variate(s))]];
  state = s;
}

}  // namespace kernel

// Counts one sample of `stacks` from `generator` (counts already cleared) when
// both are built-in types; false otherwise, with nothing drawn.
bool CountSampleFast(Stacks& stacks, Generator& generator);
