// Chart coordinates become device coordinates by truncation toward zero, as a
// conversion to int does.
#pragma once

#include <algorithm>
#include <cmath>

// Values no window can hold are clamped (NaN to 0) so that the conversion and
// the pixel offsets added to its result stay defined.
inline int TruncToDevice(double v) {
  constexpr double kLimit = 1 << 30;
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}
