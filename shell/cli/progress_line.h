// The progress line of a long command-line run on a terminal:
//   P-levels: 12,000 of 100,000 tests [=====>       ] 2,400 tests/s, 0:37 left
#pragma once

#include <string>

class RunControl;

// The line for a run `seconds` after it started, at most `width` columns
// wide (the bar gives way first, then the rate and the time left). Before
// the run knows its count: its name alone.
std::string ProgressLine(const RunControl& control, double seconds, int width);

// "0:07", "12:34", "1:02:03".
std::string Duration(double seconds);
