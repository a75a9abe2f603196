/*
 * Turns each experiment's settings into a result by running the model on g_randomState. Each Run
 * names its task and unit to the control, fills a result of its own and sets `complete` last, so a
 * caller must look at that flag before using the rest. P-levels and Power share one template and
 * differ in the record's member function that is passed to it.
 */
#include "geometric/document/dunmere_experiments.h"

#include <memory>
#include <utility>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/model/sample.h"
#include "geometric/model/sample_run.h"

SampleResult Run(const SampleSettings& s, RunControl& control) {
  control.Name("Generate sample", "values");
  SampleResult out;
  const std::unique_ptr<Sample> sample = MakeSample(MethodOfIndex(s.m_method), s.m_size, s.m_p);
  const SampleRun drawn = GenerateSample(*sample, MethodOfIndex(s.m_method), g_randomState, &control);
  // Leaves before tabulating, since a cancelled sample is only partly drawn; `complete` is still
  // false.
  if (!drawn.complete) return out;
  // The hypothesis is the parameter the sample was drawn with.
  out.freq.Tabulate(*sample, sample->p);
  // An empty sample (which the dialog never lets through) has no table to test.
  if (out.freq.cells >= 1) out.freq.Test();
  out.method = s.m_method;
  out.draws = drawn.draws;
  out.complete = true;
  return out;
}

// The constant is alpha for P-levels and the hypothesis for Power, the one value that the settings
// of each do not offer.
Repeats UnrunRecord(const PLevelsSettings& s) { return Repeats(s.m_p, s.m_pHyp, PLevelsSettings::kAlpha); }
Repeats UnrunRecord(const PowerSettings& s) { return Repeats(s.m_p, PowerSettings::kPHyp, s.m_alpha); }

namespace {

// P-levels and Power run alike but for the record's own run.
template <class Settings>
RepeatsResult RunRepeats(const Settings& s, RunControl& control, const char* name,
                         void (Repeats::*run)(std::uint32_t&, RunControl*)) {
  control.Name(name, "tests");
  RepeatsResult out;
  out.record = ConfiguredRecord(s);
  (out.record.*run)(g_randomState, &control);
  // The record's run returns nothing, so the control has to tell whether it got to its end.
  out.complete = !control.Cancelled();
  return out;
}

}  // namespace

RepeatsResult Run(const PLevelsSettings& s, RunControl& control) {
  return RunRepeats(s, control, "P-levels", &Repeats::RunPLevels);
}

RepeatsResult Run(const PowerSettings& s, RunControl& control) {
  return RunRepeats(s, control, "Power", &Repeats::RunPower);
}

TimeResult Run(const TimeSettings& s, RunControl& control) {
  control.Name("Time", "points");
  TimeResult out;
  out.settings = s;
  RunTimes(s.m_size, s.m_pFrom, s.m_pTo, out.times, g_randomState, &control);
  out.complete = !control.Cancelled();
  return out;
}

TimeSettings Ordered(TimeSettings s) {
  // A segment of 0.5 to 0.2 becomes 0.2 to 0.5; equal ends stay as they are.
  if (s.m_pTo < s.m_pFrom) std::swap(s.m_pFrom, s.m_pTo);
  return s;
}
