#include "power/document/quillet_file_checks.h"

#include <string>

#include "platform/file_checks.h"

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
