// A sample drawn as Generate draws it, but by the run's prepared sampler and
// a part at a time, so that a long sample shows its progress and can stop.
#pragma once

#include <cstdint>

#include "geometric/model/methods.h"

class RunControl;
class Sample;

// How a generation ended, and the uniforms it drew.
struct SampleRun {
  bool complete = true;
  std::uint64_t draws = 0;
};

// The values Generate gives a sample of `method` on `state`, drawn a part at a
// time (one unit of progress per value, the total set here) and stopped soon
// after a cancel. Leaves `state` after the last part drawn; a cancelled run's
// values are incomplete.
// A watched run (RunWatch) gets the count of each value of its first parts,
// cell k for value k, where WatchedCells says the table is small enough.
SampleRun GenerateSample(Sample& sample, DunmereMethod method, std::uint32_t& state,
                         RunControl* control = nullptr);
