/*
 * Paints the parts of a chart on a Surface, each by its own function, so the caller picks the
 * parts and their order. Data values become pixels through the frame's X and Y, while text is
 * placed in steps of charWidth and lineUnit; pixel rows grow downward. Bars take whatever brush is
 * selected, and only the legend changes the brush, putting the old one back.
 */
#include "power/ui/chart_frame.h"

#include <initializer_list>
#include <string>

#include "common/number_format.h"
#include "power/model/bar_series.h"

namespace {

void Line(Surface& surface, int x1, int y1, int x2, int y2) {
  surface.MoveTo(x1, y1);
  surface.LineTo(x2, y2);
}

// Lines of the caption column, four rows apart from `firstRow` down.
void Captions(Surface& surface, const ChartFrame& f, int firstRow, std::initializer_list<std::string> lines) {
  // firstRow may be negative, which places lines above captionTop. With lineUnit 5, neighbouring
  // lines lie 20 pixels apart.
  int row = firstRow;
  for (const std::string& line : lines) {
    surface.TextOut(f.clientWidth - f.captionOffset, f.captionTop + row * f.lineUnit, line);
    row += 4;
  }
}

}  // namespace

void DrawAxes(Surface& surface, const ChartFrame& f) {
  const int x0 = f.X(0), y0 = f.Y(0), xEnd = f.X(f.xMax), yTop = f.Y(f.yMax);
  // The tips lie beyond the largest values by the overhangs, and each arrowhead is two strokes
  // back from its tip.
  const int xTip = xEnd + f.xAxisOverhang, yTip = yTop - f.yAxisOverhang;
  Line(surface, x0, y0, x0, yTip);
  Line(surface, x0, y0, xTip, y0);
  Line(surface, x0, yTip, x0 - f.arrowHalfWidth, yTip + f.arrowLength);
  Line(surface, x0, yTip, x0 + f.arrowHalfWidth, yTip + f.arrowLength);
  Line(surface, xTip, y0, xTip - f.arrowLength, y0 - f.arrowHalfWidth);
  Line(surface, xTip, y0, xTip - f.arrowLength, y0 + f.arrowHalfWidth);
  surface.TextOut(x0 - f.charWidth, y0 + f.lineUnit, "0");
}

void DrawXTicks(Surface& surface, const ChartFrame& f) {
  const int y0 = f.Y(0), h = f.xTickLength / 2;
  std::string text;
  // Starts at 1 because DrawAxes writes the 0. An xMax of 20 gives the labels 2.0, 4.0, ... 20.0.
  for (int k = 1; k <= 10; ++k) {
    const double v = k * f.xMax / 10;
    const int xk = f.X(v);
    // A tick length of 5 gives h = 2, so the mark runs from y0 + 2 to y0 - 3.
    Line(surface, xk, y0 + h, xk, y0 - h - 1);
    text = Sprintf("%1.1f", v);
    surface.TextOut(xk - f.charWidth, y0 + f.lineUnit, text);
  }
}

void DrawYTicks(Surface& surface, const ChartFrame& f) {
  const int x0 = f.X(0), h = f.yTickLength / 2;
  std::string text;
  for (int k = 1; k <= 5; ++k) {
    const double v = k * f.yMax / 5;
    const int yk = f.Y(v);
    Line(surface, x0 + h, yk, x0 - h - 1, yk);
    text = Sprintf("%1.2f", v);
    surface.TextOut(x0 - 4 * f.charWidth, yk - f.lineUnit, text);
  }
}

void DrawHeading(Surface& surface, const ChartFrame& f) {
  surface.TextOut(10 * f.charWidth, f.lineUnit, "Power distribution:");
}

void DrawAxisTitles(Surface& surface, const ChartFrame& f, std::string_view xTitle, std::string_view yTitle) {
  surface.TextOut(f.X(f.xMax) + 6 * f.xAxisOverhang - f.charWidth, f.Y(0) + f.lineUnit, xTitle);
  surface.TextOut(f.X(0) - 3 * f.charWidth, f.Y(f.yMax) - 4 * f.yAxisOverhang - f.lineUnit, yTitle);
}

void DrawBars(Surface& surface, const ChartFrame& f, const BarSeries& series) {
  const int n = BarElements(series);
  for (int i = 0; i < n; ++i) {
    const int xl = f.X(series.left[i]), xr = f.X(series.right[i]);
    const int yt = f.Y(series.height[i]), yb = f.Y(0);
    // The lower edge is one pixel below the axis row, so a bar of height 0 still spans a pixel.
    surface.Rectangle(xl, yb + 1, xr, yt);
  }
}

void DrawPolyline(Surface& surface, const ChartFrame& f, const BarSeries& series) {
  const int n = BarElements(series);
  if (n == 0) return;
  surface.MoveTo(f.X(series.left[0]), f.Y(series.height[0]));
  surface.LineTo(f.X(series.right[0]), f.Y(series.height[0]));
  // Each bar adds a joint to its left end and a level stroke to its right end. Where left equals
  // right, as in the points of SpeedTest, the level strokes vanish and a plain line through the
  // points remains.
  for (int i = 1; i < n; ++i) {
    surface.LineTo(f.X(series.left[i]), f.Y(series.height[i]));
    surface.LineTo(f.X(series.right[i]), f.Y(series.height[i]));
  }
}

void DrawDiagonal(Surface& surface, const ChartFrame& f) {
  Line(surface, f.X(0), f.Y(0), f.X(f.xMax), f.Y(f.yMax));
}

void DrawTestCaption(Surface& surface, const ChartFrame& f, int sampleSize, int df, double chi2,
                     double pValue) {
  Captions(surface, f, 0,
           {Sprintf("Chi^2 = %1.5f", chi2), Sprintf("d.f. = %2d", df), Sprintf("p-value = %1.5f", pValue),
            Sprintf("sample size: %5d", sampleSize)});
}

void DrawPLevelCaption(Surface& surface, const ChartFrame& f, int sampleSize, int pvCycles, double alpha,
                       double rejectRate) {
  // rejectRate is printed as given, so the -1 that a stopped StacksPV run leaves would read
  // -1.00000.
  Captions(surface, f, 0,
           {Sprintf("alpha = %1.5f", alpha), Sprintf("power = %1.5f", rejectRate),
            Sprintf("sample size: %5d", sampleSize), Sprintf("p-value cicles: %5d", pvCycles)});
}

void DrawExponents(Surface& surface, const ChartFrame& f, int nTh, int nSim) {
  // Rows -12 and -8 keep these two lines above the captions that start at row 0.
  Captions(surface, f, -12, {Sprintf("n_th = %d", nTh), Sprintf("n_sim = %d", nSim)});
}

void DrawLegend(Surface& surface, const ChartFrame& f, Rgb colour1, Rgb colour2, std::string_view text1,
                std::string_view text2) {
  const int cx = f.clientWidth - f.captionOffset, side = 2 * f.charWidth;
  // With captionTop 100 and lineUnit 5, the two entries start at 220 and 240, the same spacing as
  // in Captions.
  const int t1 = 2 * f.captionTop + 4 * f.lineUnit, t2 = 2 * f.captionTop + 8 * f.lineUnit;
  const Brush previous = surface.SelectBrush(Brush{colour1});
  surface.Rectangle(cx, t1, cx + side, t1 + side);
  surface.TextOut(cx + side, t1, text1);
  surface.SelectBrush(Brush{colour2});
  surface.Rectangle(cx, t2, cx + side, t2 + side);
  surface.TextOut(cx + side, t2, text2);
  surface.SelectBrush(previous);
}
