// The exponential method many values at a time: a logarithm of known error
// in vector lanes decides floor(ln u / ln(1 - p)) wherever the quotient lies
// farther than that error from a whole number; the rare others, and machines
// without AVX2, take the plain expression. Values and final state are those
// of DrawExp, bit for bit.
#pragma once

#include <cstdint>

// Callers guarantee kSmallestP <= p < 1.
void FillExpLanes(double p, std::uint32_t& state, int* out, int count);

// FillExpLanes with every lane logarithm moved by `logShift`, for the tests:
// moved by up to kLaneLogError either way, it must still give DrawExp's values.
void FillExpLanesShifted(double p, std::uint32_t& state, int* out, int count, double logShift);

// ln u for u in (0, 1) as the lanes compute it, and the bound on its error
// that they rely on: for the tests.
double LaneLog(double u);
inline constexpr double kLaneLogError = 0x1p-40;
