// The chart layout record of Quillet0.2b: the client size, fixed margins and
// offsets in pixels, the two axis maxima, and the mapping from data to
// pixels. The document owns one and sets its maxima after each run; the view
// sets the client size and draws through it (power/ui/chart_frame.h).
#pragma once

struct BarSeries;

// The elements of the series that all three of its arrays hold.
int BarElements(const BarSeries& series);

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
  // Whether some bar of the series is narrower than a pixel (and so drawn as nothing).
  bool BarsNarrowerThanAPixel(const BarSeries& series) const;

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
};
