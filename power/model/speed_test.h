// Times the two generation methods over ten exponents, one virtual draw at a
// time on the calling thread, so the figures show the methods' own cost.
#pragma once

#include <cstdint>

#include "power/model/bar_series.h"

class RunControl;

// Accumulates every timed variate so the loop cannot be dropped.
extern double g_speedSink;

// The points of a speed test, one per exponent.
inline constexpr int kSpeedPoints = 10;

// Ten points with exponents step, 2 step, ..., 10 step: left = right = exponent,
// height = seconds for `draws` variates. Method 0 times GeneratorMax, 1 GeneratorF_1.
// Adds one unit of progress per point (the caller sets the total) and stops
// between points when asked to; a stopped run is incomplete. A watched run
// (its watch prepared with a cell per timing of the whole run) gets each
// height at the place of the control's count. Draws from `state` and leaves
// it past the points timed.
void SpeedTest(BarSeries& series, int draws, int method, int step, std::uint32_t& state,
               RunControl* control = nullptr);

// Uniforms a complete SpeedTest draws.
std::uint64_t SpeedTestDraws(int draws, int method, int step);
