// The two charts of Dunmere. Both lay the frame out as fractions of the
// window's client size, draw their own axes, ticks and labels, and leave the
// surface's font, pen and brush as they found them. The text alignment is
// left as the last label set it.
#pragma once

#include "platform/surface.h"

// n bars over n numbered cells on a vertical scale from 0 to top. Each bar is
// set in from its cell's edges by inset (a fraction of the cell's width).
void DrawBarChart(const double* values, Surface& surface, Size window, int n, int top, Rgb colour,
                  double inset);

// A broken line through count + 1 equally spaced values in [0, 1] over the
// horizontal interval [from, to]. top = 0 labels the vertical axis 0 to 1,
// any other value labels its top with top alone. The current position is left
// at the last point of the curve.
void DrawCurveChart(const double* values, Surface& surface, Size window, int count, int top, Rgb colour,
                    double from, double to);

// The frame of a curve chart without a curve: the axes, the interval's
// labels and the integer scale labelled with top alone, whatever top is (0
// included).
void DrawCurveFrame(Surface& surface, Size window, int count, int top, double from, double to);
