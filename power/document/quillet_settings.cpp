/*
 * Builds one constant table that ties the members of QuilletSettings, by pointer to member, to the
 * names and limits they are exchanged under. Code that walks the table needs no list of settings
 * of its own, and the results panel's settings rows are made that way. The order of the rows is
 * therefore visible in what is shown.
 */
#include "power/document/quillet_settings.h"

std::span<const EditField<QuilletSettings>> QuilletSettings::EditFields() {
  using S = QuilletSettings;
  using D = QuilletSettingsDialog;
  // Ids and words are parallel, and the position is the stored value: m_method 1 pairs kPerInverse
  // with "inverse". Reordering one array alone would mismatch them.
  static constexpr int kMethodIds[] = {D::kPerMax, D::kPerInverse};
  static constexpr const char* kMethodWords[] = {"max", "inverse"};
  static constexpr int kChoppingIds[] = {D::kEqualWidth, D::kQuantile};
  static constexpr const char* kChoppingWords[] = {"equal-width", "quantile"};
  // Static, because the returned span only refers to this array and must outlive the call. Rows do
  // not follow the control ids: kIntervals is 1008 yet stands fifth, so a row's position cannot
  // stand in for its id.
  static constexpr EditField<S> fields[] = {
      IntField<S>(D::kSampleSize, "m_sampleSize", "sample-size", "sampleSize", "variates per sample test",
                  &S::m_sampleSize, 10, 10000),
      IntField<S>(D::kPvCycles, "m_pvCycles", "pv-cycles", "pvCycles", "sample tests in a P-Levels run",
                  &S::m_pvCycles, 100, 100000),
      IntField<S>(D::kNEmp, "m_nEmp", "n-emp", "nEmp", "exponent n of the simulated distribution", &S::m_nEmp,
                  1, 10000),
      IntField<S>(D::kNTh, "m_nTh", "n-th", "nTh", "exponent of the hypothesised distribution", &S::m_nTh, 1,
                  10000),
      IntField<S>(D::kIntervals, "m_intervals", "intervals", "intervals", "cells of the test before merging",
                  &S::m_intervals, 5, 50),
      IntField<S>(D::kPvIntervals, "m_pvIntervals", "pv-intervals", "pvIntervals",
                  "cells of the p-value chart", &S::m_pvIntervals, 5, 50),
      IntField<S>(D::kSpeedCount, "m_speedCount", "speed-count", "speedCount",
                  "variates per speed-test point", &S::m_speedCount, 1000, 10000000),
      DoubleField<S>(D::kAlpha, "m_alpha", "alpha", "alpha", "significance level", &S::m_alpha, 0.0, 1.0),
      IntField<S>(D::kSpeedStep, "m_speedStep", "speed-step", "speedStep", "exponent step of the speed test",
                  &S::m_speedStep, 1, 50),
      ChoiceField<S>("m_method", "method", "method", "generation: the maximum of n uniforms, or u^(1/n)",
                     &S::m_method, kMethodIds, kMethodWords),
      ChoiceField<S>("m_chopping", "chopping", "chopping", "cells of equal width, or of equal probability",
                     &S::m_chopping, kChoppingIds, kChoppingWords),
  };
  return fields;
}
