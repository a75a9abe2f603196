// Timing experiment: how long each sampler takes to generate one sample, at
// 21 evenly spaced values of p, scaled by the longest time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RunControl;

inline constexpr int kTimePoints = 21;

// The largest of `count` values, starting from 0: only a strictly greater
// value replaces the running result, so it is never below 0 and never NaN.
double ArrayMax(const double* values, int count);

struct TimingResult {
  double timeMax = 0;  // longest measured time in milliseconds, to the nanosecond
  double bernulli[kTimePoints] = {};
  double exp[kTimePoints] = {};
  double invF[kTimePoints] = {};
  std::uint64_t draws = 0;  // uniforms of all the samples
};

// The time-point formula: point i of the segment from pFrom to pTo.
inline double TimePoint(double pFrom, double pTo, int i) { return ((pTo - pFrom) * i) * 0.05 + pFrom; }

// Point i uses p = TimePoint(pFrom, pTo, i); at each point the three
// plain samplers run back to back on `state` and only Generate is timed, on
// the steady clock in nanoseconds. Times are divided by the longest, so it
// becomes exactly 1; when every time is 0 all stay 0 and timeMax is 0.
// Stops early when the run is cancelled; `out` is then incomplete. Leaves
// `state` after the last sample drawn.
void RunTimes(int size, double pFrom, double pTo, TimingResult& out, std::uint32_t& state,
              RunControl* control = nullptr);

// The same run read from another nanosecond clock.
using NanosecondClock = std::int64_t (*)();
void RunTimesOnClock(int size, double pFrom, double pTo, TimingResult& out, NanosecondClock clock,
                     std::uint32_t& state, RunControl* control = nullptr);

// Divides the nanoseconds of `out` by the longest and sets timeMax; NaN
// points (not measured yet) are passed over and stay NaN.
void ScaleTimes(TimingResult& out);
// The times of a run's first `points` points, from the nanoseconds its watch
// gathered; the points not reached yet NaN.
void TimesSoFar(const std::vector<double>& sums, std::uint64_t points, TimingResult& out);

// A time in milliseconds with its unit and the digits it needs: three
// significant ones, trailing zeros dropped ("11.4 ms", "0.83 ms", "250 ms");
// seconds from 1000 ms on, microseconds below 0.01 ms.
std::string TimeText(double milliseconds);
