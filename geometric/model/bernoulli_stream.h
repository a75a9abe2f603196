// Bernoulli samples take an unknown number of draws, but which draws succeed
// does not depend on where samples begin. Where lanes scan the trials, the
// successes of stretches of the stream (reached by jump-ahead) are counted on
// all threads, and their sums place every block of samples in the stream,
// which is then scanned and tested on its own. Where the successes are read
// from their places in the cycle, the stretches are scanned on all threads,
// joined in order, and the joined values cut into samples and tested.
#pragma once

#include <cstdint>

#include "common/run_engine.h"
#include "geometric/model/sampling_plan.h"
#include "geometric/model/test_run.h"

class PreparedDraw;

// Tests the run's samples, all drawn by Bernoulli trials from `start` on, on
// as many threads as `shape` (the samples as units, without the memory of the
// stream itself) earns, the way `path` (PlanSampling's) says.
TestsEnd StreamTests(const TestRun& run, const PreparedDraw& draw, RunShape shape, TestsPath path,
                     std::uint32_t start);
