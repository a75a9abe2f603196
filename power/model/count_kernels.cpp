#include "power/model/count_kernels.h"

#include "power/model/p_values.h"

bool CountSampleFast(Stacks& stacks, Generator& generator) {
  return kernel::WithStateRule(stacks, generator, [&](const MaxLanes& lanes, const auto& rule, bool) {
    g_randomState =
        kernel::CountSample(lanes, rule, nullptr, stacks.sampleSize, g_randomState, stacks.counts.data());
  });
}
