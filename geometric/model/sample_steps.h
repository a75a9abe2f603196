// A sample drawn one value at a time, for a window that shows it grow: each
// value by its method's own definition (draw.h) from a random state held
// here, with what it took to draw it. The values, the draws and the state at
// the end are those of the sample drawn at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometric/model/methods.h"

// How one value was drawn.
struct DrawnValue {
  int value = 0;
  std::uint64_t draws = 0;  // uniforms it took: Bernoulli k + 1, the others 1
  double u = 0.0;           // exponential, inverse: its uniform
  double x = 0.0;           // exponential: ln u / ln(1 - p), floored to the value
  double below = 0.0;       // inverse: F(k - 1), 0 for k = 0
  double at = 0.0;          // inverse: F(k), the first sum past u
};

class SampleSteps {
 public:
  // Valid arguments only (SampleArgumentsValid); `state` is where the sample starts.
  SampleSteps(DunmereMethod method, int count, double p, std::uint32_t state);

  // The next value; only while !Done().
  DrawnValue Next();

  bool Done() const { return Drawn() >= count_; }
  int Drawn() const { return static_cast<int>(values_.size()); }
  int Count() const { return count_; }
  DunmereMethod Method() const { return method_; }
  double P() const { return p_; }
  const std::vector<int>& Values() const { return values_; }
  // How many values drawn so far are k, cell k for value k.
  const std::vector<double>& Counts() const { return counts_; }
  std::uint32_t State() const { return state_; }
  std::uint64_t Draws() const { return draws_; }

 private:
  DunmereMethod method_;
  int count_;
  double p_;
  std::uint32_t state_;
  std::uint64_t draws_ = 0;
  std::vector<int> values_;
  std::vector<double> counts_;
};

// The line that says how a value was drawn, e.g. "Inverse: u = 0.81230, the
// smallest k with F(k) > u is 2 (F(1) = 0.75000, F(2) = 0.87500)."
std::string HowDrawn(DunmereMethod method, double p, const DrawnValue& value);
