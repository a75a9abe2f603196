/*
 * Computes the three experiments from a settings value and returns each result by value. All three
 * runs are handed the shared g_randomState. The complete flag stays false until a run has its
 * whole result, which is how a caller tells a cancelled run from a finished one. The two SoFar
 * functions build a partial display from the sums of a watched run.
 */
#include "power/document/quillet_experiments.h"

#include <algorithm>

#include "common/run_control.h"
#include "common/run_watch.h"
#include "common/uniform.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/speed_test.h"
#include "power/model/stacks.h"

// Defined here because the header only forward-declares Generator and Stacks, and a unique_ptr can
// delete its object only where the type is complete.
QuilletModel::QuilletModel() = default;
QuilletModel::QuilletModel(QuilletModel&&) noexcept = default;
QuilletModel& QuilletModel::operator=(QuilletModel&&) noexcept = default;
QuilletModel::~QuilletModel() = default;

QuilletModel ModelOf(const QuilletSettings& s) {
  QuilletModel m;
  m.generator = MakeGenerator(s.m_method, s.m_nEmp);
  m.stacks = MakeStacks(s.m_chopping, s.m_intervals, s.m_nTh, s.m_sampleSize);
  return m;
}

SampleTestResult RunSampleTest(const QuilletSettings& s, RunControl& control) {
  control.Name("Sample test", "values");
  SampleTestResult out;
  out.model = ModelOf(s);
  Stacks& cells = *out.model.stacks;
  cells.Count(*out.model.generator, g_randomState);
  out.draws = PlannedDraws(s, 0);
  // Both series are taken before Merge, while the cells are still the ones the settings asked for.
  FrequencyBars(out.sample, cells, 0.7);
  ProbabilityBars(out.theory, cells, 1.0);
  // Set ahead of the merge, so a refusal still counts as a completed run; chi2, pValue and df then
  // keep their zeros.
  out.complete = true;
  try {
    cells.Merge();
  } catch (const MergeError& e) {
    out.refusal = e.what();
    return out;
  }
  const double t = cells.Statistic();
  out.chi2 = t;
  out.pValue = cells.PValue(t);
  out.df = cells.mergedCount - 1;
  double maxX = 0.0, maxHeight = 0.0;
  SeriesMaxima(maxX, maxHeight, {&out.sample, &out.theory});
  out.xMax = 1.0;
  // A tenth of headroom, but never above 1: a highest bar of 0.4 gives 0.44, one of 0.95 gives 1
  // instead of 1.045.
  out.yMax = std::min(1.1 * maxHeight, 1.0);
  return out;
}

// The cells are merged once, before any test is drawn, so a refusal returns with draws at 0 and
// rejectRate at -1.
PLevelsResult RunPLevels(const QuilletSettings& s, RunControl& control) {
  control.Name("P-Levels", "tests");
  PLevelsResult out;
  out.model = ModelOf(s);
  try {
    out.model.stacks->Merge();
  } catch (const MergeError& e) {
    out.refusal = e.what();
    out.complete = true;
    return out;
  }
  // Takes raw pointers to objects out.model owns, so out.model must not be replaced while the
  // tests run.
  GeneratorP_values pValues(out.model.generator.get(), out.model.stacks.get());
  StacksPV pvCells(s.m_pvIntervals, s.m_pvCycles, s.m_alpha);
  pvCells.SetRunControl(&control);
  pvCells.Count(pValues, g_randomState);
  if (control.Cancelled()) return out;
  out.draws = PlannedDraws(s, 1);
  out.rejectRate = pvCells.rejectRate;
  CumulativeBars(out.pvDist, pvCells, 0.9);
  out.complete = true;
  return out;
}

SpeedTestResult RunSpeedTest(const QuilletSettings& s, RunControl& control) {
  control.Name("Speedtest", "timings");
  SpeedTestResult out;
  control.SetTotal(std::uint64_t{2} * kSpeedPoints);
  // One slot per timing, the kMethodMax series first; SpeedTestSoFar relies on this order.
  if (RunWatch* watch = control.Watch()) watch->Prepare(std::size_t{2} * kSpeedPoints, 1);
  SpeedTest(out.speedMax, s.m_speedCount, kMethodMax, s.m_speedStep, g_randomState, &control);
  if (control.Cancelled()) return out;
  SpeedTest(out.speedInv, s.m_speedCount, kMethodInverse, s.m_speedStep, g_randomState, &control);
  if (control.Cancelled()) return out;
  out.draws = PlannedDraws(s, 2);
  SpeedMaxima(out);
  out.complete = true;
  return out;
}

void SpeedMaxima(SpeedTestResult& out) {
  double maxX = 0.0, maxHeight = 0.0;
  SeriesMaxima(maxX, maxHeight, {&out.speedMax, &out.speedInv});
  out.xMax = maxX;
  // The floor of 0.05 keeps yMax at 0.055 or more, even when every timing is zero.
  out.yMax = 1.1 * std::max(maxHeight, 0.05);
}

SpeedTestResult SpeedTestSoFar(const QuilletSettings& s, const std::vector<double>& heights,
                               std::uint64_t timings) {
  SpeedTestResult out;
  BarSeries* series[] = {&out.speedMax, &out.speedInv};
  for (int m = 0; m < 2; ++m) {
    const std::uint64_t from = static_cast<std::uint64_t>(m) * kSpeedPoints;
    // The comparison comes first because the unsigned difference would wrap. With kSpeedPoints + 3
    // timings, the first series is full and the second gets 3 points.
    const int done =
        static_cast<int>(std::min<std::uint64_t>(timings > from ? timings - from : 0, kSpeedPoints));
    series[m]->SetCount(done);
    for (int i = 0; i < done; ++i) {
      const std::size_t at = static_cast<std::size_t>(from) + static_cast<std::size_t>(i);
      series[m]->height[i] = at < heights.size() ? heights[at] : 0.0;
      series[m]->right[i] = (i + 1) * s.m_speedStep;
      series[m]->left[i] = series[m]->right[i];
    }
  }
  SpeedMaxima(out);
  return out;
}

PLevelsResult PLevelsSoFar(const QuilletSettings& s, const std::vector<double>& sums, std::uint64_t tests) {
  PLevelsResult out;
  const int n =
      static_cast<int>(std::min<std::uint64_t>(tests, static_cast<std::uint64_t>(std::max(s.m_pvCycles, 0))));
  // Built for the n tests done, not for m_pvCycles.
  StacksPV pvCells(s.m_pvIntervals, n, s.m_alpha);
  for (int i = 0; i < pvCells.cellCount && static_cast<std::size_t>(i) < sums.size(); ++i)
    pvCells.counts[static_cast<std::size_t>(i)] = static_cast<int>(sums[static_cast<std::size_t>(i)]);
  // The slot after the last cell holds the hits: 3 hits in 60 tests give a rate of 0.05.
  const std::size_t hits = static_cast<std::size_t>(pvCells.cellCount);
  if (n > 0 && hits < sums.size()) out.rejectRate = sums[hits] / n;
  CumulativeBars(out.pvDist, pvCells, 0.9);
  out.complete = false;
  return out;
}

// Worked out from the settings, not counted during a run. Negative sizes count as 0, since the
// cast to unsigned would make them huge.
std::uint64_t PlannedDraws(const QuilletSettings& s, int mode) {
  if (mode == 2)
    return SpeedTestDraws(s.m_speedCount, kMethodMax, s.m_speedStep) +
           SpeedTestDraws(s.m_speedCount, kMethodInverse, s.m_speedStep);
  const std::uint64_t test =
      UniformsOf(s.m_method, s.m_nEmp, static_cast<std::uint64_t>(std::max(s.m_sampleSize, 0)));
  if (mode == 0) return test;
  return test * static_cast<std::uint64_t>(std::max(s.m_pvCycles, 0));
}
