/*
 * Maps chart data to device pixels and back. The maxima of a run are rounded up to become the axis
 * ends, and the plot fills what the margins leave of the client area. The client size starts at
 * zero, so it must be set before mapping.
 */
#include "power/document/chart_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/device_trunc.h"
#include "power/model/bar_series.h"

int BarElements(const BarSeries& series) {
  const std::size_t n = std::min({series.left.size(), series.right.size(), series.height.size()});
  // A negative count is caught first, since converted to size_t it would be huge and let the whole
  // arrays through.
  return series.count <= 0 ? 0 : static_cast<int>(std::min<std::size_t>(n, series.count));
}

ChartFrame::ChartFrame(double xMaximum, double yMaximum) { SetMaxima(xMaximum, yMaximum); }

void ChartFrame::SetMaxima(double xMaximum, double yMaximum) {
  xMax = NiceCeiling(xMaximum);
  yMax = NiceCeiling(yMaximum);
}

double ChartFrame::NiceCeiling(double x) {
  // A negative or infinite value would never leave the scaling loops.
  if (!(x > 0.0) || std::isinf(x)) return 1.0;
  // For 234 the scale falls to 0.01, 2.34 rounds up to 3, and the result is 300.
  double s = 1.0;
  if (x > 10.0) {
    do {
      s = s / 10.0;
    } while (x * s > 10.0);
  }
  while (x * s < 1.0) s = s * 10.0;
  return std::ceil(x * s) / s;
}

int ChartFrame::X(double x) const {
  const double pw = static_cast<double>(clientWidth) - marginLeft - marginRight;
  return TruncToDevice(marginLeft + pw * (x + xShift) / xMax);
}

double ChartFrame::XValue(int px) const {
  const double pw = static_cast<double>(clientWidth) - marginLeft - marginRight;
  // The half pixel aims at the column's middle; a window no wider than its margins gives 0 instead
  // of a division by zero.
  return pw > 0 ? (px + 0.5 - marginLeft) * xMax / pw - xShift : 0.0;
}

int ChartFrame::Y(double y) const {
  const double ph = static_cast<double>(clientHeight) - marginTop - marginBottom;
  // Device y grows downwards, hence the subtraction: at height 405 without shift, 0 maps to 380
  // and yMax to 80.
  return TruncToDevice(clientHeight - (marginBottom + ph * (y + yShift) / yMax));
}

bool ChartFrame::BarsNarrowerThanAPixel(const BarSeries& series) const {
  const int n = BarElements(series);
  for (int i = 0; i < n; ++i)
    if (X(series.left[i]) == X(series.right[i])) return true;
  return false;
}
