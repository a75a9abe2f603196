// The two charts of Dunmere. Both lay the frame out as fractions of the
// window's client size, draw their own axes, ticks and labels, and leave the
// surface's font, pen and brush as they found them. The text alignment is
// left as the last label set it.
#pragma once

#include <string_view>

#include "platform/surface.h"

// n bars over n numbered cells on a vertical scale from 0 to top. Each bar is
// set in from its cell's edges by inset (a fraction of the cell's width).
// Where some bar is narrower than a pixel, each pixel column shows the
// largest bar in it; where the cell labels would overlap, only every 2nd,
// 5th, 10th, ... cell is labelled.
// firstLabel: the number of the first cell (a chart of a range of cells),
// labels falling on multiples of the step.
void DrawBarChart(const double* values, Surface& surface, Size window, int n, int top, Rgb colour,
                  double inset, int firstLabel = 0);

// The cells [first, last] of n whose bars cover the pixel column x, if any
// (first > last otherwise).
struct CellSpan {
  int first = 0, last = -1;
};
CellSpan CellsAtColumn(Size window, int n, int x);

// Whether some bar of n cells, set in by inset, is narrower than a pixel:
// DrawBarChart then draws the chart by pixel columns.
bool BarsNarrowerThanAPixel(Size window, int n, double inset);

// Over a bar chart drawn by pixel columns, where the other series' columns
// would hide it: the largest of the values in each column, as a line on the
// bar chart's scale, with a pen of colour two pixels wide.
void DrawColumnLine(const double* values, Surface& surface, Size window, int n, int top, Rgb colour);

// A broken line through count + 1 equally spaced values in [0, 1] over the
// horizontal interval [from, to]. top = 0 labels the vertical axis 0 to 1,
// any other value labels its top with top alone. The current position is left
// at the last point of the curve.
void DrawCurveChart(const double* values, Surface& surface, Size window, int count, int top, Rgb colour,
                    double from, double to);

// The line of a curve chart through values[first..last] of count intervals,
// with the surface's pen; a value that is not a number leaves a gap, the line
// resuming at the next finite one. The current position is left at its end.
void DrawCurveLine(const double* values, Surface& surface, Size window, int first, int last, int count);

// The same on a scale whose top is labelled with a text ("11.4 ms").
void DrawCurveChart(const double* values, Surface& surface, Size window, int count, std::string_view topLabel,
                    Rgb colour, double from, double to);

// The frame of a curve chart without a curve: the axes, the interval's
// labels and the scale's top labelled with a text.
void DrawCurveFrame(Surface& surface, Size window, int count, std::string_view topLabel, double from,
                    double to);
