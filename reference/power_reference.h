// Quillet's sample count and P-Levels run written out plainly from their
// definitions: one uniform per draw, the variate and cell rules by hand, the
// cell through the map of merged cells, one test after another. The tests
// compare the model with them bit for bit; the benchmark times them as its
// baseline. Every routine that draws takes the draw as a parameter, so the
// benchmark can keep a virtual call per uniform.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/distributions.h"
#include "common/uniform.h"

namespace power_reference {

struct NextUniformDraw {
  double operator()() const { return NextUniform(); }
};

// How the variates are made and cut: method 0 the maximum of nEmp uniforms
// (at least one draw), 1 u^(1/nEmp); equal-width cells or equiprobable ones
// for exponent nTh; k cells, N variates per sample.
struct Setup {
  int method;
  bool equalWidth;
  int k, nEmp, nTh, N;
};

// The merged cells a sample is counted into: the merged cell of each of the
// k cells, and the probability of each merged cell.
struct Cells {
  std::vector<int> cellMap;
  std::vector<double> probabilities;
  int merged() const { return static_cast<int>(probabilities.size()); }
};

template <class Draw = NextUniformDraw>
double PlainVariate(const Setup& s, Draw& draw) {
  if (s.method == 0) {
    double r = draw();
    for (int i = 1; i < s.nEmp; ++i) {
      const double u = draw();
      if (u > r) r = u;
    }
    return r;
  }
  return std::pow(draw(), 1.0 / s.nEmp);
}

// The integer part of k x, or of k x^nTh modulo k.
inline int PlainCell(const Setup& s, double x) {
  if (s.equalWidth) return static_cast<int>(s.k * x);
  return static_cast<int>(s.k * IntPow(x, s.nTh)) % s.k;
}

// One sample of N variates counted into the merged cells.
template <class Draw = NextUniformDraw>
std::vector<int> PlainCount(const Setup& s, const Cells& cells, Draw draw = {}) {
  std::vector<int> counts(static_cast<std::size_t>(cells.merged()), 0);
  for (int v = 0; v < s.N; ++v)
    ++counts[static_cast<std::size_t>(cells.cellMap[PlainCell(s, PlainVariate(s, draw))])];
  return counts;
}

// The sum of (E - O)^2 / E over the merged cells, E = N p.
inline double PlainStatistic(const Setup& s, const Cells& cells, const std::vector<int>& counts) {
  double t = 0.0;
  for (int g = 0; g < cells.merged(); ++g) {
    const double e = s.N * cells.probabilities[static_cast<std::size_t>(g)];
    const double d = e - counts[static_cast<std::size_t>(g)];
    t += d * d / e;
  }
  return t;
}

struct PLevelsResult {
  std::vector<int> pvCounts;    // kPv equal cells of the p-values
  std::vector<int> lastCounts;  // the last test's sample
  double rejectRate = 0;
  std::uint32_t state = 0;  // the random state after the run
};

// `cycles` sample tests one after another; each p-value binned into kPv equal
// cells (modulo kPv, so 1 goes to the first) and counted as a hit below alpha.
template <class Draw = NextUniformDraw>
PLevelsResult PlainPLevels(const Setup& s, const Cells& cells, int kPv, int cycles, double alpha,
                           Draw draw = {}) {
  PLevelsResult r;
  r.pvCounts.assign(static_cast<std::size_t>(kPv), 0);
  int hits = 0;
  for (int c = 0; c < cycles; ++c) {
    r.lastCounts = PlainCount(s, cells, draw);
    const double t = PlainStatistic(s, cells, r.lastCounts);
    const double p = 1.0 - (1.0 - Chi2Tail(t, cells.merged() - 1));
    if (p < alpha) ++hits;
    ++r.pvCounts[static_cast<std::size_t>(static_cast<int>(kPv * p) % kPv)];
  }
  r.rejectRate = static_cast<double>(hits) / cycles;
  r.state = g_randomState;
  return r;
}

}  // namespace power_reference
