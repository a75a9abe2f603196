// The colours of Dunmere's charts, shared by the view that paints them and
// the results' legend that names them.
#pragma once

#include "platform/surface.h"

inline constexpr Rgb kExpectedColour{255, 192, 203};  // sample: expected counts
inline constexpr Rgb kObservedColour{0, 0, 255};      // sample: observed counts
inline constexpr Rgb kRed{250, 0, 0};                 // the P-levels and Power curves; Time: Bernoulli
inline constexpr Rgb kGreen{0, 250, 0};               // Time: exponential
inline constexpr Rgb kBlue{0, 0, 250};                // Time: inverse function
inline constexpr Rgb kDiagonalColour{0, 0, 0};        // P-levels: the uniform line, in the default pen
