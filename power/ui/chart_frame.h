// Layout of the Quillet chart: fixed margins and offsets in pixels, the two
// axis maxima, the mapping from data to pixels, and one drawing operation per
// chart element. The operations draw with whatever pen, brush, font and
// alignment the surface holds, and leave them as they found them.
#pragma once

#include <string_view>

#include "platform/surface.h"

struct BarSeries;

class ChartFrame {
 public:
  ChartFrame(double xMaximum, double yMaximum);

  // Both maxima rounded up to one significant digit.
  void SetMaxima(double xMaximum, double yMaximum);
  // Rounds a positive value up to one significant digit (1, 0.7, 10, 20, 200,
  // 0.06 ...). Anything else, which no caller passes, gives 1.
  static double NiceCeiling(double x);

  // Data values to device pixels.
  int X(double x) const;
  int Y(double y) const;
  // The data value at the middle of pixel column px, the inverse of X.
  double XValue(int px) const;

  void DrawAxes(Surface& surface) const;
  void DrawXTicks(Surface& surface) const;
  void DrawYTicks(Surface& surface) const;
  void DrawHeading(Surface& surface) const;
  void DrawAxisTitles(Surface& surface, std::string_view xTitle, std::string_view yTitle) const;
  void DrawBars(Surface& surface, const BarSeries& series) const;
  // Whether some bar of the series is narrower than a pixel (and so drawn as nothing).
  bool BarsNarrowerThanAPixel(const BarSeries& series) const;
  void DrawPolyline(Surface& surface, const BarSeries& series) const;
  void DrawDiagonal(Surface& surface) const;
  void DrawTestCaption(Surface& surface, int sampleSize, int df, double chi2, double pValue) const;
  void DrawPLevelCaption(Surface& surface, int sampleSize, int pvCycles, double alpha,
                         double rejectRate) const;
  void DrawExponents(Surface& surface, int nTh, int nSim) const;
  void DrawLegend(Surface& surface, Rgb colour1, Rgb colour2, std::string_view text1,
                  std::string_view text2) const;

  int clientWidth = 0;
  int clientHeight = 0;
  int marginLeft = 45;
  int marginTop = 80;
  int marginRight = 200;
  int marginBottom = 25;
  double xMax = 1.0;
  double yMax = 1.0;
  double yShift = 0.0;
  double xShift = 0.0;
  int arrowLength = 5;
  int arrowHalfWidth = 3;
  int yTickLength = 4;
  int xTickLength = 4;
  int xAxisOverhang = 10;
  int yAxisOverhang = 10;
  int charWidth = 10;
  int lineUnit = 7;
  int captionOffset = 180;
  int captionTop = 100;

 private:
  void Line(Surface& surface, int x1, int y1, int x2, int y2) const;
  void Caption(Surface& surface, int row, const char* text) const;
};
