// Dunmere's four experiments as values: each settings struct (with its field
// table) goes into a run that knows no dialog and no host, and comes out as a
// result. A run stops soon after its control is cancelled, and its result
// then says it is incomplete.
#pragma once

#include <cstdint>

#include "geometric/document/dunmere_settings.h"
#include "geometric/model/frequencies.h"
#include "geometric/model/repeats.h"
#include "geometric/model/timing.h"

class RunControl;

// Generate sample: the table and test of one sample against its own parameter.
struct SampleResult {
  Frequencies freq;  // with the sample's size and parameter
  int method = 0;
  std::uint64_t draws = 0;
  bool complete = false;
};

// The record of P-levels or Power before its first run: the parameters of
// the settings, the curve it is constructed with.
Repeats UnrunRecord(const PLevelsSettings& settings);
Repeats UnrunRecord(const PowerSettings& settings);
// The record a run of P-levels or Power settings fills in: unrun, and set to
// the settings' size, repeats, method and parameters.
template <class Settings>
Repeats ConfiguredRecord(const Settings& s) {
  Repeats r = UnrunRecord(s);
  r.Configure(s.m_size, s.m_repeats, MethodOfIndex(s.m_method), s.m_p, r.pHyp, r.alpha);
  return r;
}

// P-levels or Power: the record holds the settings it ran with, its curve and draws.
struct RepeatsResult {
  Repeats record = UnrunRecord(PLevelsSettings{});
  bool complete = false;
};

struct TimeResult {
  TimeSettings settings;  // the segment in order
  TimingResult times;
  bool complete = false;
};

SampleResult Run(const SampleSettings& settings, RunControl& control);
RepeatsResult Run(const PLevelsSettings& settings, RunControl& control);
RepeatsResult Run(const PowerSettings& settings, RunControl& control);
TimeResult Run(const TimeSettings& settings, RunControl& control);

// Time's segment as OK stores it: b below a exchanges the two, so the run's
// points go upward and the next dialog shows a <= b.
TimeSettings Ordered(TimeSettings settings);
