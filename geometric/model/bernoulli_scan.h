// Bernoulli trials many draws at a time. A trial succeeds when its state is
// at least a threshold, so 32 consecutive states or more (lanes reached by
// jump-ahead) are tested at once and the values read off the success mask. The values
// and the final state are those of DrawBernoulli, bit for bit.
#pragma once

#include <cstdint>

#include "geometric/model/sampling_plan.h"

// The smallest state whose uniform is at least 1 - p: a trial succeeds
// exactly when its state is at least this. 2^32 when no state succeeds.
std::uint64_t BernoulliThreshold(double p);

// Where a scan stands: the state after the last draw made, and the failed
// trials of the value in progress.
struct BernoulliScan {
  std::uint32_t state = 0;
  std::int64_t failures = 0;
};

// Scans blocks of 32 draws until `maxValues` values are complete (the scan
// then stops right after the success that completed the last one) or
// `maxBlocks` blocks were scanned. Writes the values to `out`, which holds at
// least min(maxValues, 32 * maxBlocks) of them, and returns how many.
// `threshold` must be below 2^32. Runs on the target ActiveLaneIsa() names.
int ScanBernoulli(BernoulliScan& scan, std::uint32_t threshold, int maxValues, std::int64_t maxBlocks,
                  int* out);

// How the target ActiveLaneIsa() names reads the scan's words.
ScanWords ActiveScanWords();

// The same scan in the shape `steps` rather than the plan's for the
// threshold, so that tests and benchmarks can take every shape at every p:
// all give the same values and state.
int ScanBernoulliIn(ScanSteps steps, BernoulliScan& scan, std::uint32_t threshold, int maxValues,
                    std::int64_t maxBlocks, int* out);

// The successes among the draws of `blocks` blocks of 32 after `state`,
// counted without reading their values: where a stretch of the stream
// begins needs only how many successes lie before it. Runs on the target
// ActiveLaneIsa() names.
std::int64_t CountBernoulli(std::uint32_t state, std::uint32_t threshold, std::int64_t blocks);
