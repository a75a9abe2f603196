// Counting kernels: a sample counted without a call per variate. The state is
// held in a register, the variates come from lanes of consecutive states, and
// the variate and cell rules are those of the generators and cell layouts, so
// every count equals the per-draw loop's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/uniform.h"
#include "power/model/count_plan.h"
#include "power/model/generator.h"
#include "power/model/lanes.h"
#include "power/model/stacks.h"
#include "power/model/state_cells.h"

namespace kernel {

// above[j] += the number of the `count` states at or above threshold j, for
// each of the thresholds; on `target` (one LaneIsaUpTo gives).
void CountAbove(const std::uint32_t* states, int count, const StateThresholds& thresholds,
                std::int32_t* above, LaneIsa target = ActiveLaneIsa());

// CountAbove of the `count` states after `state`, one draw each, drawn where
// they are counted; advances state past them. False, with nothing done, where
// the target has no such kernel for these thresholds.
bool CountDrawnAbove(std::uint32_t& state, int count, const StateThresholds& thresholds, std::int32_t* above,
                     LaneIsa target = ActiveLaneIsa());

// The thresholds in as few passes over the states as blocks of at most Max
// allow, the blocks as even as they can be.
template <int Max, class States, class Block>
void ByBlocks(States states, int count, const std::uint32_t* thresholds, int thresholdCount,
              std::int32_t* above, Block block) {
  if (thresholdCount <= 0) return;
  const int passes = (thresholdCount + Max - 1) / Max;
  int j = 0;
  for (int p = 0; p < passes; ++p) {
    const int width = (thresholdCount - j + (passes - p) - 1) / (passes - p);
    [&]<int... W>(std::integer_sequence<int, W...>) {
      ((width == W + 1 ? block.template operator()<W + 1>(states, count, thresholds + j, above + j) : void()),
       ...);
    }
    (std::make_integer_sequence<int, Max>{});
    j += width;
  }
}

// From the numbers of `size` states at or above each rising threshold to the
// number in each cell from `base` on: the difference of neighbours.
inline void AddCellCounts(const std::int32_t* above, int thresholdCount, int base, int size, int* counts) {
  int previous = size;
  for (int j = 0; j < thresholdCount; ++j) {
    counts[base + j] += previous - above[j];
    previous = above[j];
  }
  counts[base + thresholdCount] += previous;
}

// GeneratorMax: the uniform of the largest state.
struct MaxVariate {
  double operator()(std::uint32_t best) const { return RandomState::Uniform(best); }
};

// GeneratorF_1: u^(1/n) of the one state drawn.
struct InverseVariate {
  double power;
  double operator()(std::uint32_t state) const { return std::pow(RandomState::Uniform(state), power); }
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

// The current cell of the variate that a state (the largest, by maximum) gives.
template <class Variate, class Cell>
struct StateRule {
  Variate variate;
  Cell cell;
  const int* cellMap;
  int operator()(std::uint32_t state) const { return cellMap[cell(variate(state))]; }
};

// A chunk of variates is whole lane groups in every instruction set.
inline constexpr int kChunk = MaxLanes::kWholeGroups;

// Counts `size` variates after `state` into counts (not cleared); returns the
// state after the last draw. Usable thresholds of the rule count them all by
// comparison; otherwise each variate's cell is the rule's.
template <class Rule>
std::uint32_t CountSample(const MaxLanes& lanes, const Rule& rule, const StateThresholds* thresholds,
                          int size, std::uint32_t state, int* counts) {
  std::uint32_t best[kChunk];
  if (thresholds != nullptr && thresholds->usable()) {
    const int t = thresholds->count();
    std::int32_t above[StateThresholds::kMaxCells] = {};
    // Counted while drawn on the switch's target, which the plan never narrows here.
    if (lanes.draws() == 1 && CountDrawnAbove(state, size, *thresholds, above, ActiveLaneIsa())) {
      AddCellCounts(above, t, thresholds->base(), std::max(size, 0), counts);
      return state;
    }
    // Where the draws of a group outnumber the thresholds, their compares
    // fit between the draws of the next.
    int done = lanes.draws() > t
                   ? lanes.RunAbove(state, size, thresholds->thresholds(), t, above, &thresholds->halves())
                   : 0;
    while (done < size) {
      const int c = std::min(kChunk, size - done);
      state = lanes.Run(state, c, best);
      CountAbove(best, c, *thresholds, above, lanes.target());
      done += c;
    }
    AddCellCounts(above, t, thresholds->base(), std::max(size, 0), counts);
    return state;
  }
  for (int done = 0; done < size;) {
    const int c = std::min(kChunk, size - done);
    state = lanes.Run(state, c, best);
    for (int j = 0; j < c; ++j) ++counts[rule(best[j])];
    done += c;
  }
  return state;
}

// Largest exponent for which consecutive states give inverse variates far
// enough apart (in units of the last place) for the rule to rise with the state.
inline constexpr int kInverseThresholdMaxExponent = 10000;

// Calls f(lanes, rule, byThresholds) with the concrete rule of built-in generator
// and cell types and returns true; false, calling nothing, for other types.
template <class F>
bool WithStateRule(const Stacks& cells, const Generator& generator, F&& f);

template <class Variate, class F>
bool WithCellRule(const Stacks& cells, const MaxLanes& lanes, Variate variate, bool byThresholds, F&& f) {
  switch (cells.Shape()) {
    case CountShape::kEqualWidth:
      f(lanes, StateRule<Variate, EqualWidth>{variate, EqualWidth{cells.cellCount}, cells.cellMap.data()},
        byThresholds);
      return true;
    case CountShape::kQuantile:
      f(lanes,
        StateRule<Variate, Quantile>{variate, Quantile{cells.cellCount, cells.exponent},
                                     cells.cellMap.data()},
        byThresholds);
      return true;
    case CountShape::kOther:
      return false;
  }
  return false;
}

template <class F>
bool WithStateRule(const Stacks& cells, const Generator& generator, F&& f) {
  const DrawShape shape = generator.Shape();
  switch (shape.kind) {
    case DrawShape::Kind::kMaximum: {
      const int draws = DrawsPerVariate(shape.exponent);
      const MaxLanes lanes(draws, PlanCountTarget(draws, cells.sampleSize));
      return WithCellRule(cells, lanes, MaxVariate{}, true, f);
    }
    case DrawShape::Kind::kInverse: {
      const int n = shape.exponent;
      const MaxLanes lanes(1, PlanCountTarget(1, cells.sampleSize));
      return WithCellRule(cells, lanes, InverseVariate{1.0 / n}, n >= 1 && n <= kInverseThresholdMaxExponent,
                          f);
    }
    case DrawShape::Kind::kTests:
    case DrawShape::Kind::kOther:
      return false;
  }
  return false;
}

// Calls f(cells, lanes, rule, byThresholds) for a generator of sample tests
// whose generator and cells are built-in kinds, and returns true; false,
// calling nothing, otherwise.
template <class F>
bool WithTestsRule(const Generator& generator, F&& f) {
  const DrawShape shape = generator.Shape();
  if (shape.kind != DrawShape::Kind::kTests || shape.inner == nullptr || shape.cells == nullptr) return false;
  Stacks& cells = *shape.cells;
  return WithStateRule(cells, *shape.inner, [&](const MaxLanes& lanes, const auto& rule, bool byThresholds) {
    f(cells, lanes, rule, byThresholds);
  });
}

}  // namespace kernel

// Counts one sample of `stacks` from `generator` on `state` (counts already
// cleared) when both are built-in types, and advances `state` past it; false
// otherwise, with nothing drawn.
bool CountSampleFast(Stacks& stacks, Generator& generator, std::uint32_t& state);
