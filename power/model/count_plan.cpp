/*
 * Narrows the active target to 32-byte vectors when one wide group would outsize the sample.
 */
#include "power/model/count_plan.h"

#include "power/model/lanes.h"

bool IsShortSample(int draws, int size, LaneIsa target) {
  // Both bounds are strict: 20 draws, or exactly one full group, stay wide.
  return LaneIsaVectorBytes(target) > kShortSampleVectorBytes && draws < kShortSampleWideMinDraws &&
         size < MaxLanes::GroupSizeOn(LaneIsaUpTo(target));
}

LaneIsa PlanCountTarget(int draws, int size) {
  const LaneIsa active = ActiveLaneIsa();
  return IsShortSample(draws, size, active) ? WidestLaneIsaOfBytes(kShortSampleVectorBytes) : active;
}
