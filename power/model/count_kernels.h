// Counting kernels: a sample counted without a call per variate. The state is
// held in a register, the variates come from lanes of consecutive states, and
// the variate and cell rules are those of the generators and cell layouts, so
// every count equals the per-draw loop's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/lanes.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "power/model/state_cells.h"

namespace kernel {

// GeneratorMax: the uniform of the largest state.
struct MaxVariate {
  double operator()(std::uint32_t best) const { return UniformOf(best); }
};

// GeneratorF_1: u^(1/n) of the one state drawn.
struct InverseVariate {
  double power;
  double operator()(std::uint32_t state) const { return std::pow(UniformOf(state), power); }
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

inline constexpr int kChunk = 256;

// Counts `size` variates after `state` into counts (not cleared); returns the
// state after the last draw. A table, when given, answers for most states.
template <class Rule>
std::uint32_t CountSample(const MaxLanes& lanes, const Rule& rule, const StateCellTable* table, int size,
                          std::uint32_t state, int* counts) {
  std::uint32_t best[kChunk];
  for (int done = 0; done < size;) {
    const int c = std::min(kChunk, size - done);
    state = lanes.Run(state, c, best);
    if (table != nullptr) {
      for (int j = 0; j < c; ++j) {
        int g = table->Find(best[j]);
        if (g < 0) g = rule(best[j]);
        ++counts[g];
      }
    } else {
      for (int j = 0; j < c; ++j) ++counts[rule(best[j])];
    }
    done += c;
  }
  return state;
}

// Largest exponent for which consecutive states give inverse variates far
// enough apart (in units of the last place) for the rule to rise with the state.
inline constexpr int kInverseTableMaxExponent = 10000;

// Calls f(lanes, rule, tableable) with the concrete rule of built-in generator
// and cell types and returns true; false, calling nothing, for other types.
template <class F>
bool WithStateRule(const Stacks& cells, const Generator& generator, F&& f);

template <class Variate, class F>
bool WithCellRule(const Stacks& cells, const MaxLanes& lanes, Variate variate, bool tableable, F&& f) {
  const std::type_info& type = typeid(cells);
  if (type == typeid(StacksH)) {
    f(lanes, StateRule<Variate, EqualWidth>{variate, EqualWidth{cells.cellCount}, cells.cellMap.data()},
      tableable);
    return true;
  }
  if (type == typeid(StacksQ) || type == typeid(StacksPV)) {
    f(lanes,
      StateRule<Variate, Quantile>{variate, Quantile{cells.cellCount, cells.exponent}, cells.cellMap.data()},
      tableable);
    return true;
  }
  return false;
}

template <class F>
bool WithStateRule(const Stacks& cells, const Generator& generator, F&& f) {
  const std::type_info& type = typeid(generator);
  if (type == typeid(GeneratorMax)) {
    const MaxLanes lanes(DrawsPerVariate(static_cast<const GeneratorMax&>(generator).exponent));
    return WithCellRule(cells, lanes, MaxVariate{}, true, f);
  }
  if (type == typeid(GeneratorF_1)) {
    const int n = static_cast<const GeneratorF_1&>(generator).exponent;
    const MaxLanes lanes(1);
    return WithCellRule(cells, lanes, InverseVariate{1.0 / n}, n >= 1 && n <= kInverseTableMaxExponent, f);
  }
  return false;
}

}  // namespace kernel

// Counts one sample of `stacks` from `generator` (counts already cleared) when
// both are built-in types; false otherwise, with nothing drawn.
bool CountSampleFast(Stacks& stacks, Generator& generator);
