// Bernoulli samples take an unknown number of draws, but which draws succeed
// does not depend on where samples begin. So the stream of trials is scanned
// in stretches (reached by jump-ahead) on all threads, the stretches are
// joined in order, and the joined values are cut into samples and tested.
#pragma once

#include <cstddef>

#include "geometric/model/test_run.h"

class PreparedDraw;

// Memory each thread of the stream holds in its stretches.
std::size_t StreamBytesPerThread(int sampleSize);

// Memory the stream's window of stretches holds, shared by its threads.
std::size_t StreamWindowBytes();

// Tests the run's samples, all drawn by Bernoulli trials from g_randomState,
// on up to `threads` threads; leaves g_randomState alone.
TestsEnd StreamTests(const TestRun& run, const PreparedDraw& draw, int threads);
