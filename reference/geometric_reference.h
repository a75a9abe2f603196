// Dunmere's experiments written out plainly from their definitions: one uniform
// per draw, a fresh table per test, the quadratic grouping. The tests compare
// the model with them bit for bit; the benchmark times them as its baseline.
// Every routine that draws takes the draw as a parameter, so the benchmark
// can keep a virtual call per uniform.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "common/distributions.h"
#include "common/uniform.h"

namespace geometric_reference {

struct NextUniformDraw {
  double operator()() const { return NextUniform(); }
};

// Fills `values` by method 0 (Bernoulli trials), 1 (exponential) or any other
// (inverse function), one draw() per uniform.
template <class Draw = NextUniformDraw>
void PlainGenerate(int method, double p, std::vector<int>& values, Draw draw = {}) {
  for (int& value : values) {
    if (method == 0) {
      int k = 0;
      while (draw() < 1.0 - p) ++k;
      value = k;
    } else if (method == 1) {
      value = static_cast<int>(std::floor(std::log(draw()) / std::log(1.0 - p)));
    } else {
      const double u = draw();
      int k = 0;
      double term = p;
      double cum = p;
      while (u >= cum) {
        term = term * (1.0 - p);
        cum = cum + term;
        ++k;
      }
      value = k;
    }
  }
}

inline std::vector<int> PlainValues(int method, int count, double p) {
  std::vector<int> values(static_cast<std::size_t>(count));
  PlainGenerate(method, p, values);
  return values;
}

struct PlainOutcome {
  double chi2 = 0.0;
  int df = 0;
  double pValue = 0.0;
};

// The test as defined: copies, tail, the quadratic grouping in place, the
// statistic over the non-zero positions, each handed to onGroup(e, s) in
// order. The one change: a first run that reaches the end stays where it is
// (the whole table is one group).
template <class OnGroup>
PlainOutcome PlainTest(const std::vector<double>& observed, const std::vector<double>& expected,
                       OnGroup onGroup) {
  const int cells = static_cast<int>(observed.size());
  std::vector<int> S(observed.size());
  std::vector<double> E(expected);
  for (int k = 0; k < cells; ++k) S[k] = static_cast<int>(observed[k]);
  double d = 0.0;
  for (int k = 0; k < cells; ++k) d = d + (observed[k] - expected[k]);
  E[cells - 1] = E[cells - 1] + d;
  for (int i = 0; i <= cells - 2; ++i) {
    if (E[i] < 5) {
      int j = i + 1;
      for (;;) {
        if (j >= cells) {
          if (i > 0) {
            E[i - 1] = E[i - 1] + E[i];
            E[i] = 0;
            S[i - 1] = S[i - 1] + S[i];
            S[i] = 0;
          }
          break;
        }
        E[i] = E[i] + E[j];
        E[j] = 0;
        S[i] = S[i] + S[j];
        S[j] = 0;
        j = j + 1;
        if (E[i] >= 5) break;
      }
    }
  }
  PlainOutcome out;
  for (int k = 0; k < cells; ++k) {
    if (E[k] != 0) {
      onGroup(E[k], S[k]);
      out.df = out.df + 1;
      out.chi2 = out.chi2 + (S[k] - E[k]) * (S[k] - E[k]) / E[k];
    }
  }
  out.df = out.df - 1;
  out.pValue = 1 - (1 - Chi2Tail(out.chi2, out.df));
  return out;
}

inline PlainOutcome PlainTest(const std::vector<double>& observed, const std::vector<double>& expected) {
  return PlainTest(observed, expected, [](double, int) {});
}

// A sample's table against pHyp, cells 0 to its largest value, tested.
inline double PlainPValue(const std::vector<int>& values, double pHyp) {
  const int n = static_cast<int>(values.size());
  int largest = 0;
  for (const int v : values) largest = v > largest ? v : largest;
  const int cells = largest + 1;
  std::vector<double> expected(static_cast<std::size_t>(cells));
  expected[0] = pHyp * n;
  for (int k = 1; k < cells; ++k) expected[k] = expected[k - 1] * (1.0 - pHyp);
  std::vector<double> observed(static_cast<std::size_t>(cells), 0.0);
  for (const int v : values) observed[static_cast<std::size_t>(v)] += 1;
  return PlainTest(observed, expected).pValue;
}

// `repeats` samples of n values, each tested against pHyp.
template <class Draw = NextUniformDraw>
void PlainRepeatTests(double* pValues, int repeats, int method, int n, double p, double pHyp,
                      Draw draw = {}) {
  std::vector<int> values(static_cast<std::size_t>(n));
  for (int r = 0; r < repeats; ++r) {
    PlainGenerate(method, p, values, draw);
    pValues[r] = PlainPValue(values, pHyp);
  }
}

inline std::vector<double> PlainRepeatTests(int repeats, int method, int n, double p, double pHyp) {
  std::vector<double> pv(static_cast<std::size_t>(repeats));
  PlainRepeatTests(pv.data(), repeats, method, n, p, pHyp);
  return pv;
}

// The share of the p-values at most x; 0 at x = 0 and 1 at x = 1 whatever
// the values.
inline double PlainShare(const std::vector<double>& values, double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  int hits = 0;
  for (const double v : values) hits += v <= x ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(values.size());
}

// The distribution function of the p-values at 0, 0.05, ..., 1.
template <class Draw = NextUniformDraw>
std::vector<double> PlainPLevels(int n, int repeats, int method, double p, double pHyp, Draw draw = {}) {
  std::vector<double> pv(static_cast<std::size_t>(repeats));
  PlainRepeatTests(pv.data(), repeats, method, n, p, pHyp, draw);
  std::vector<double> curve(21);
  for (int i = 0; i < 21; ++i) curve[i] = PlainShare(pv, static_cast<double>(i) / 20.0);
  return curve;
}

// The rejection rate at alpha against the hypotheses 0.05 to 0.95; 1 at both
// ends.
template <class Draw = NextUniformDraw>
std::vector<double> PlainPower(int n, int repeats, int method, double p, double alpha, Draw draw = {}) {
  std::vector<double> curve(21, 1.0);
  std::vector<double> pv(static_cast<std::size_t>(repeats));
  for (int i = 1; i <= 19; ++i) {
    PlainRepeatTests(pv.data(), repeats, method, n, p, i / 20.0, draw);
    curve[i] = PlainShare(pv, alpha);
  }
  return curve;
}

}  // namespace geometric_reference
