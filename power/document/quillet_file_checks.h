// What a Quillet0.2b experiment file's results must agree with: the bars of
// the display it shows, each array of a series its own length, and the
// sample test's p-value the one of its statistic.
#pragma once

#include <string_view>

#include "platform/experiment_file.h"

// Each of the series' three arrays ("theory.left", "theory.right",
// "theory.height") holds exactly `count` numbers; the first that does not
// is named.
void CheckSeriesLength(const JsonFields& file, std::string_view key, int count);

// A tested sample (d.f. above 0) has the p-value of its statistic; an
// untested one holds zeros.
void CheckSampleTest(const JsonFields& file, double chi2, int df, double pValue);
