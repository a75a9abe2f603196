#include "platform/file_checks.h"

#include <cmath>
#include <string>

#include "common/distributions.h"

void CheckFieldValue(const JsonFields& fields, std::string_view key, const FieldRow& row,
                     std::string_view refusal) {
  const double v = fields.Number(key);
  if (row.type == FieldType::Int && v != std::floor(v))
    fields.Fail(key, "must be an integer from " + row.RangeText());
  if (!row.Accepts(v)) fields.Fail(key, std::string(refusal) + " (\"" + row.RangeMessage() + "\")");
}

void CheckPValue(const JsonFields& fields, std::string_view pValueKey, double chi2, int df, double pValue) {
  const double expected = Chi2PValue(chi2, df);
  // Bit for bit: the file holds every double so that it reads back exactly.
  if (!(pValue == expected))
    fields.Fail(pValueKey, "is not the p-value of its statistic and degrees of freedom (" +
                               ShortestNumber(expected) + ")");
}
