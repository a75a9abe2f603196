/*
 * Holds an experiment file's results against each other and against the settings stored with them,
 * reporting a mismatch through Fail under the key at fault. The checks deepen: array lengths, then
 * the p-value against its statistic, then the whole test recomputed from counts recovered from the
 * bars. The last one indexes both series by cell without looking at their sizes, so their lengths
 * must be settled before it.
 */
#include "power/document/quillet_file_checks.h"

#include <cmath>
#include <memory>
#include <string>

#include "platform/file_checks.h"
#include "power/model/stacks.h"

void CheckSeriesLength(const JsonFields& file, std::string_view key, int count) {
  const JsonFields series = file.Object(key);
  for (const char* part : {"left", "right", "height"}) {
    const JsonValue& numbers = series.Get(part, JsonValue::Type::Array);
    if (!numbers.IsNumberArray()) continue;  // the series' reader says what else it holds
    if (numbers.numbers.size() != static_cast<std::size_t>(count))
      series.Fail(part, "must have " + std::to_string(count) + " bars for the settings of the display");
  }
}

void CheckSampleTest(const JsonFields& file, double chi2, int df, double pValue) {
  if (df == 0) {
    // Only a test that was never run leaves no degree of freedom.
    if (chi2 != 0.0) file.Fail("chi2", "must be 0 with no degree of freedom");
    if (pValue != 0.0) file.Fail("pValue", "must be 0 with no degree of freedom");
    return;
  }
  CheckPValue(file, "pValue", chi2, df, pValue);
}

void CheckSampleTestCounts(const JsonFields& file, const QuilletSettings& s, const BarSeries& theory,
                           const BarSeries& sample, double chi2, int df, double pValue) {
  const std::unique_ptr<Stacks> cells = MakeStacks(s.m_chopping, s.m_intervals, s.m_nTh, s.m_sampleSize);
  const JsonFields theoryFields = file.Object("theory"), sampleFields = file.Object("sample");
  const double n = s.m_sampleSize;
  long long total = 0;
  for (int i = 0; i < cells->cellCount; ++i) {
    // Exact equality with no tolerance; written negated so that a NaN fails too.
    if (!(theory.height[i] == cells->probabilities[i]))
      theoryFields.Fail("height", "does not hold the cell probabilities of the settings");
    // A share is a count over n, so rounding share * n recovers the count and dividing again must
    // return the same double: with n = 200, 0.035 gives 7 and passes, while 0.036 gives 7.2,
    // rounds to 7 and fails.
    const double count = std::round(sample.height[i] * n);
    if (!(count >= 0.0 && count <= n && count / n == sample.height[i]))
      sampleFields.Fail("height", "does not hold shares of whole counts of the sample size");
    cells->counts[i] = static_cast<int>(count);
    // Summed as long long because each count may be as large as the sample size.
    total += cells->counts[i];
  }
  if (total != s.m_sampleSize) sampleFields.Fail("height", "does not add up to the sample size");
  try {
    cells->Merge();
  } catch (const MergeError& e) {
    file.Fail("df", std::string("belongs to counts whose merge is refused (\"") + e.what() + "\")");
  }
  const double statistic = cells->Statistic();
  // Taken after the merge, since merged cells are what the test counts: 7 cells left give 6
  // degrees of freedom.
  const int degrees = cells->mergedCount - 1;
  if (df != degrees) file.Fail("df", "does not match the counts, which give " + std::to_string(degrees));
  if (!(chi2 == statistic))
    file.Fail("chi2", "does not match the counts, which give " + ShortestNumber(statistic));
  if (!(pValue == cells->PValue(statistic)))
    file.Fail("pValue", "does not match the counts, which give " + ShortestNumber(cells->PValue(statistic)));
}
