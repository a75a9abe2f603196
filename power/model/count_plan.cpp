#include "power/model/count_plan.h"

#include "power/model/lanes.h"

bool IsShortSample(int draws, int size, LaneIsa target) {
  return LaneIsaVectorBytes(target) > kShortSampleVectorBytes && draws > 1 &&
         draws < kShortSampleWideMinDraws && size < MaxLanes(draws, target).GroupSize();
}

LaneIsa PlanCountTarget(int draws, int size) {
  const LaneIsa active = ActiveLaneIsa();
  return IsShortSample(draws, size, active) ? WidestLaneIsaOfBytes(kShortSampleVectorBytes) : active;
}
