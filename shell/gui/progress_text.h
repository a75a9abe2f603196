// The line of a run's progress, under the chart or on the terminal: which
// experiment runs and how far it got.
#pragma once

#include <string>

class RunControl;

// "P-levels: 12,000 of 100,000 tests"; the name alone until the run knows
// its count; a general line for a run that did not name itself.
// `finished` shows the count as complete: the widest the line gets, for
// sizing a display of it once.
std::string ProgressText(const RunControl& control, bool finished = false);
