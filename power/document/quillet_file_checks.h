// What a Quillet0.2b experiment file's results must agree with: the bars of
// the display it shows, each array of a series its own length, and the
// sample test's p-value the one of its statistic.
#pragma once

#include <string_view>

#include "platform/experiment_file.h"
#include "power/document/quillet_settings.h"
#include "power/model/bar_series.h"

// Each of the series' three arrays ("theory.left", "theory.right",
// "theory.height") holds exactly `count` numbers; the first that does not
// is named.
void CheckSeriesLength(const JsonFields& file, std::string_view key, int count);

// A tested sample (d.f. above 0) has the p-value of its statistic; an
// untested one holds zeros.
void CheckSampleTest(const JsonFields& file, double chi2, int df, double pValue);

// A sample test on display, not refused: its cells rebuilt from the settings
// must have the file's probabilities ("theory.height"), its shares must be
// whole counts of the sample size ("sample.height"), and the merge and test
// of those counts must give the file's d.f., chi2 and p-value, the first
// that differs named.
void CheckSampleTestCounts(const JsonFields& file, const QuilletSettings& s, const BarSeries& theory,
                           const BarSeries& sample, double chi2, int df, double pValue);
