/*
 * Draws a geometric sample one value at a time and keeps beside each value the figures that
 * explain it. Next lets DrawValues pick the value and move the held state, then derives the
 * figures from that value, so they never influence the draw. HowDrawn words one such record,
 * reading only fields its method filled.
 */
#include "geometric/model/sample_steps.h"

#include <cmath>

#include "common/number_format.h"
#include "common/uniform.h"
#include "geometric/model/draw.h"
#include "geometric/model/methods.h"

SampleSteps::SampleSteps(DunmereMethod method, int count, double p, std::uint32_t state)
    : method_(method), count_(count > 0 ? count : 0), p_(p), state_(state) {
  values_.reserve(static_cast<std::size_t>(count_));
}

DrawnValue SampleSteps::Next() {
  DrawnValue d;
  // The uniform the exponential and inverse values read is the next state's.
  d.u = RandomState::Uniform(RandomState::Step(state_));
  // This call moves state_, so the uniform has to be read before it.
  DrawValues(method_, state_, p_, 1, [&d](int k) { d.value = k; });
  if (method_ == DunmereMethod::kBernoulli) {
    d.draws = static_cast<std::uint64_t>(d.value) + 1;
  } else {
    d.draws = 1;
  }
  if (method_ == DunmereMethod::kExp) d.x = std::log(d.u) / std::log(1.0 - p_);
  if (method_ != DunmereMethod::kBernoulli && method_ != DunmereMethod::kExp) {
    // The sums the search passed, added as it adds them.
    double term = p_, cum = p_;
    // With p = 0.5 and value 2, cum goes 0.5, 0.75, 0.875, which leaves below = 0.75 and at =
    // 0.875.
    for (int k = 0; k < d.value; ++k) {
      term = term * (1.0 - p_);
      d.below = cum;
      cum = cum + term;
    }
    d.at = cum;
  }
  draws_ += d.draws;
  values_.push_back(d.value);
  // Grows only when a value passes the largest so far; resize keeps the earlier counts.
  if (counts_.size() <= static_cast<std::size_t>(d.value))
    counts_.resize(static_cast<std::size_t>(d.value) + 1, 0.0);
  counts_[static_cast<std::size_t>(d.value)] += 1.0;
  return d;
}

std::string HowDrawn(DunmereMethod method, double p, const DrawnValue& v) {
  if (method == DunmereMethod::kBernoulli) {
    return Sprintf("Bernoulli: %d failed trials (u < 1 - p = %.5f), then a success on trial %lld: k = %d.",
                   v.value, 1.0 - p, static_cast<long long>(v.draws), v.value);
  }
  if (method == DunmereMethod::kExp) {
    return Sprintf("Exponential: u = %.5f, ln u / ln(1 - p) = %.5f, k = floor(%.5f) = %d.", v.u, v.x, v.x,
                   v.value);
  }
  // Value 0 has no F(k - 1) to quote, and at is still p because the loop in Next never ran.
  if (v.value == 0) {
    return Sprintf("Inverse: u = %.5f, the smallest k with F(k) > u is 0 (F(0) = p = %.5f).", v.u, v.at);
  }
  return Sprintf("Inverse: u = %.5f, the smallest k with F(k) > u is %d (F(%d) = %.5f, F(%d) = %.5f).", v.u,
                 v.value, v.value - 1, v.below, v.value, v.at);
}
