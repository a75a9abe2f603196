// The colours of Quillet0.2b's charts, shared by the view that paints them
// and the results' legend that names them.
#pragma once

#include "platform/surface.h"

inline constexpr Rgb kTheoryColour{255, 0, 0};         // sample test: theoretical probabilities
inline constexpr Rgb kSampleColour{0, 255, 0};         // sample test: simulated shares
inline constexpr Rgb kDiagonalColour{200, 0, 0};       // P-Levels: the expected (uniform) line
inline constexpr Rgb kPLevelBarColour{255, 255, 255};  // P-Levels: the real shares, outlined in black
inline constexpr Rgb kPerMaxColour{0, 0, 200};         // speed test: per max
inline constexpr Rgb kPerInverseColour{200, 0, 0};     // speed test: per F^(-1)
