#include "power/ui/chart_frame.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "platform/device_trunc.h"
#include "power/model/bar_series.h"

namespace {

// Room for any double in "%1.5f".

// Elements of the series that all three arrays hold.
int Elements(const BarSeries& series) {
  const std::size_t n = std::min({series.left.size(), series.right.size(), series.height.size()});
  return series.count <= 0 ? 0 : static_cast<int>(std::min<std::size_t>(n, series.count));
}

}  // namespace

ChartFrame::ChartFrame(double xMaximum, double yMaximum) { SetMaxima(xMaximum, yMaximum); }

void ChartFrame::SetMaxima(double xMaximum, double yMaximum) {
  xMax = NiceCeiling(xMaximum);
  yMax = NiceCeiling(yMaximum);
}

double ChartFrame::NiceCeiling(double x) {
  // A negative or infinite value would never leave the scaling loops.
  if (!(x > 0.0) || std::isinf(x)) return 1.0;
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
  return pw > 0 ? (px + 0.5 - marginLeft) * xMax / pw - xShift : 0.0;
}

int ChartFrame::Y(double y) const {
  const double ph = static_cast<double>(clientHeight) - marginTop - marginBottom;
  return TruncToDevice(clientHeight - (marginBottom + ph * (y + yShift) / yMax));
}

void ChartFrame::Line(Surface& surface, int x1, int y1, int x2, int y2) const {
  surface.MoveTo(x1, y1);
  surface.LineTo(x2, y2);
}

void ChartFrame::Caption(Surface& surface, int row, const char* text) const {
  surface.TextOut(clientWidth - captionOffset, captionTop + row * lineUnit, text);
}

void ChartFrame::DrawAxes(Surface& surface) const {
  const int x0 = X(0), y0 = Y(0), xEnd = X(xMax), yTop = Y(yMax);
  const int xTip = xEnd + xAxisOverhang, yTip = yTop - yAxisOverhang;
  Line(surface, x0, y0, x0, yTip);
  Line(surface, x0, y0, xTip, y0);
  Line(surface, x0, yTip, x0 - arrowHalfWidth, yTip + arrowLength);
  Line(surface, x0, yTip, x0 + arrowHalfWidth, yTip + arrowLength);
  Line(surface, xTip, y0, xTip - arrowLength, y0 - arrowHalfWidth);
  Line(surface, xTip, y0, xTip - arrowLength, y0 + arrowHalfWidth);
  surface.TextOut(x0 - charWidth, y0 + lineUnit, "0");
}

void ChartFrame::DrawXTicks(Surface& surface) const {
  const int y0 = Y(0), h = xTickLength / 2;
  std::string text;
  for (int k = 1; k <= 10; ++k) {
    const double v = k * xMax / 10;
    const int xk = X(v);
    Line(surface, xk, y0 + h, xk, y0 - h - 1);
    text = Sprintf("%1.1f", v);
    surface.TextOut(xk - charWidth, y0 + lineUnit, text);
  }
}

void ChartFrame::DrawYTicks(Surface& surface) const {
  const int x0 = X(0), h = yTickLength / 2;
  std::string text;
  for (int k = 1; k <= 5; ++k) {
    const double v = k * yMax / 5;
    const int yk = Y(v);
    Line(surface, x0 + h, yk, x0 - h - 1, yk);
    text = Sprintf("%1.2f", v);
    surface.TextOut(x0 - 4 * charWidth, yk - lineUnit, text);
  }
}

void ChartFrame::DrawHeading(Surface& surface) const {
  surface.TextOut(10 * charWidth, lineUnit, "Power distribution:");
}

void ChartFrame::DrawAxisTitles(Surface& surface, std::string_view xTitle, std::string_view yTitle) const {
  surface.TextOut(X(xMax) + 6 * xAxisOverhang - charWidth, Y(0) + lineUnit, xTitle);
  surface.TextOut(X(0) - 3 * charWidth, Y(yMax) - 4 * yAxisOverhang - lineUnit, yTitle);
}

void ChartFrame::DrawBars(Surface& surface, const BarSeries& series) const {
  const int n = Elements(series);
  for (int i = 0; i < n; ++i) {
    const int xl = X(series.left[i]), xr = X(series.right[i]);
    const int yt = Y(series.height[i]), yb = Y(0);
    surface.Rectangle(xl, yb + 1, xr, yt);
  }
}

bool ChartFrame::BarsNarrowerThanAPixel(const BarSeries& series) const {
  const int n = Elements(series);
  for (int i = 0; i < n; ++i)
    if (X(series.left[i]) == X(series.right[i])) return true;
  return false;
}

void ChartFrame::DrawPolyline(Surface& surface, const BarSeries& series) const {
  const int n = Elements(series);
  if (n == 0) return;
  surface.MoveTo(X(series.left[0]), Y(series.height[0]));
  surface.LineTo(X(series.right[0]), Y(series.height[0]));
  for (int i = 1; i < n; ++i) {
    surface.LineTo(X(series.left[i]), Y(series.height[i]));
    surface.LineTo(X(series.right[i]), Y(series.height[i]));
  }
}

void ChartFrame::DrawDiagonal(Surface& surface) const { Line(surface, X(0), Y(0), X(xMax), Y(yMax)); }

void ChartFrame::DrawTestCaption(Surface& surface, int sampleSize, int df, double chi2, double pValue) const {
  std::string text;
  text = Sprintf("Chi^2 = %1.5f", chi2);
  Caption(surface, 0, text.c_str());
  text = Sprintf("d.f. = %2d", df);
  Caption(surface, 4, text.c_str());
  text = Sprintf("p-value = %1.5f", pValue);
  Caption(surface, 8, text.c_str());
  text = Sprintf("sample size: %5d", sampleSize);
  Caption(surface, 12, text.c_str());
}

void ChartFrame::DrawPLevelCaption(Surface& surface, int sampleSize, int pvCycles, double alpha,
                                   double rejectRate) const {
  std::string text;
  text = Sprintf("alpha = %1.5f", alpha);
  Caption(surface, 0, text.c_str());
  text = Sprintf("power = %1.5f", rejectRate);
  Caption(surface, 4, text.c_str());
  text = Sprintf("sample size: %5d", sampleSize);
  Caption(surface, 8, text.c_str());
  text = Sprintf("p-value cicles: %5d", pvCycles);
  Caption(surface, 12, text.c_str());
}

void ChartFrame::DrawExponents(Surface& surface, int nTh, int nSim) const {
  std::string text;
  text = Sprintf("n_th = %d", nTh);
  Caption(surface, -12, text.c_str());
  text = Sprintf("n_sim = %d", nSim);
  Caption(surface, -8, text.c_str());
}

void ChartFrame::DrawLegend(Surface& surface, Rgb colour1, Rgb colour2, std::string_view text1,
                            std::string_view text2) const {
  const int cx = clientWidth - captionOffset, side = 2 * charWidth;
  const int t1 = 2 * captionTop + 4 * lineUnit, t2 = 2 * captionTop + 8 * lineUnit;
  const Brush previous = surface.SelectBrush(Brush{colour1});
  surface.Rectangle(cx, t1, cx + side, t1 + side);
  surface.TextOut(cx + side, t1, text1);
  surface.SelectBrush(Brush{colour2});
  surface.Rectangle(cx, t2, cx + side, t2 + side);
  surface.TextOut(cx + side, t2, text2);
  surface.SelectBrush(previous);
}
