// Quillet's chart layout at the window size the tests draw on.
#pragma once

#include "power/document/chart_layout.h"

// The frame of a 745 x 405 window with maxima (1, 1): origin (45, 380), plot
// area 500 x 300.
inline ChartFrame Frame745(double xMaximum = 1, double yMaximum = 1) {
  ChartFrame frame(xMaximum, yMaximum);
  frame.clientWidth = 745;
  frame.clientHeight = 405;
  return frame;
}
