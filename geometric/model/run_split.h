// How much work a repeated test needs before it is split across threads:
// waking a thread costs more than a small run gains. The split never changes
// a result, only how fast it comes.
#pragma once

#include <cstdint>

// In rough nanoseconds of one thread's work; runs are split so that every
// thread gets at least this much.
std::int64_t MinimumWorkPerThread();
void SetMinimumWorkPerThread(std::int64_t work);  // 0 splits every run

// The estimated work of `repeats` tests of samples of (method, sampleSize, p).
std::int64_t EstimatedWork(int method, int sampleSize, int repeats, double p);
