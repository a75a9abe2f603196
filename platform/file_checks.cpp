#include "platform/file_checks.h"

#include <cmath>
#include <string>

#include "common/distributions.h"

bool LostToShownDigits(const FieldRow& row, double v) {
  const FieldClamp& c = row.clamp;
  const bool inside = v >= row.validMin && v <= row.validMax && (c.minInclusive ? v >= c.min : v > c.min) &&
                      (c.maxInclusive ? v <= c.max : v < c.max);
  return row.type == FieldType::Double && inside && !row.Accepts(v);
}

double ShownStandIn(const FieldRow& row) {
  const FieldRange r = row.Kept();
  return r.loInclusive ? r.lo : r.hi;
}

void CheckFieldValue(const JsonFields& fields, std::string_view key, const FieldRow& row,
                     std::string_view refusal) {
  const double v = fields.Number(key);
  if (row.type == FieldType::Int && v != std::floor(v))
    fields.Fail(key, "must be an integer from " + row.RangeText());
  if (!row.Accepts(v) && !LostToShownDigits(row, v))
    fields.Fail(key, std::string(refusal) + " (\"" + row.RangeMessage() + "\")");
}

void CheckPValue(const JsonFields& fields, std::string_view pValueKey, double chi2, int df, double pValue) {
  const double expected = Chi2PValue(chi2, df);
  // Bit for bit: the file holds every double so that it reads back exactly.
  if (!(pValue == expected))
    fields.Fail(pValueKey, "is not the p-value of its statistic and degrees of freedom (" +
                               ShortestNumber(expected) + ")");
}
