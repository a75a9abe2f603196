#include "geometric/model/repeats.h"

#include <cstdint>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/draw.h"
#include "geometric/model/sample.h"
#include "geometric/model/table_counter.h"

namespace {

// One sampler serves all repetitions, so they take consecutive stretches of
// the random sequence. Reports each repetition; false when cancelled.
bool RunTests(double* pValues, int repeats, int method, int sampleSize, double p, double pHyp,
              RunControl* control) {
  if (repeats <= 0) return true;
  if (!SampleArgumentsValid(sampleSize, p)) {
    // The empty sample draws nothing and is never tested.
    for (int r = 0; r < repeats; ++r) pValues[r] = 0.0;
    if (control != nullptr) control->AddDone(static_cast<std::uint64_t>(repeats));
    return true;
  }
  TableCounter table(sampleSize, pHyp);
  std::uint32_t state = g_randomState;
  for (int r = 0; r < repeats; ++r) {
    if (StopRequested(control)) {
      g_randomState = state;
      return false;
    }
    DrawValues(method, state, p, sampleSize, [&table](int v) { table.Add(v); });
    pValues[r] = table.TestAndClear();
    if (control != nullptr) control->AddDone(1);
  }
  g_randomState = state;
  return true;
}

}  // namespace

Repeats::Repeats(double p, double pHyp, double alpha) : curve(20, 0.0), p(p), pHyp(pHyp), alpha(alpha) {}

void Repeats::Configure(int sampleSize, int repeats, int method, double p, double pHyp, double alpha) {
  this->sampleSize = sampleSize;
  this->repeats = repeats;
  this->method = method;
  this->p = p;
  this->pHyp = pHyp;
  this->alpha = alpha;
  points = 21;
  curve.assign(static_cast<std::size_t>(points), 0.0);
}

void Repeats::RunPLevels(RunControl* control) {
  if (control != nullptr) control->SetTotal(repeats > 0 ? static_cast<std::uint64_t>(repeats) : 0);
  std::vector<double> pv(static_cast<std::size_t>(repeats > 0 ? repeats : 0));
  if (!RunTests(pv.data(), repeats, method, sampleSize, p, pHyp, control)) return;
  curve.resize(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(points - 1);
    curve[static_cast<std::size_t>(i)] = ShareAtMost(pv.data(), repeats, x);
  }
}

void Repeats::RunPower(RunControl* control) {
  const int inner = points > 2 ? points - 2 : 0;
  if (control != nullptr && repeats > 0) {
    control->SetTotal(static_cast<std::uint64_t>(inner) * static_cast<std::uint64_t>(repeats));
  }
  curve.resize(static_cast<std::size_t>(points));
  if (points < 1) return;
  curve[0] = 1.0;
  curve[static_cast<std::size_t>(points - 1)] = 1.0;
  std::vector<double> pv(static_cast<std::size_t>(repeats > 0 ? repeats : 0));
  for (int i = 1; i <= points - 2; ++i) {
    const double hypothesis = static_cast<double>(i) / static_cast<double>(points - 1);
    if (!RunTests(pv.data(), repeats, method, sampleSize, p, hypothesis, control)) return;
    curve[static_cast<std::size_t>(i)] = ShareAtMost(pv.data(), repeats, alpha);
  }
}

void RepeatTests(double* pValues, int repeats, int method, int sampleSize, double p, double pHyp,
                 RunControl* control) {
  if (control != nullptr) control->SetTotal(repeats > 0 ? static_cast<std::uint64_t>(repeats) : 0);
  RunTests(pValues, repeats, method, sampleSize, p, pHyp, control);
}

double ShareAtMost(const double* values, int count, double x) {
  if (x == 0.0) return 0.0;
  if (x == 1.0) return 1.0;
  if (count <= 0) return 0.0;  // no values: none at most x, rather than 0 / 0
  int hits = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] <= x) ++hits;
  }
  return static_cast<double>(hits) / static_cast<double>(count);
}
