#include "platform/file_checks.h"

#include <string>

#include "common/distributions.h"

void CheckPValue(const JsonFields& fields, std::string_view pValueKey, double chi2, int df, double pValue) {
  const double expected = Chi2PValue(chi2, df);
  // Bit for bit: the file holds every double so that it reads back exactly.
  if (!(pValue == expected))
    fields.Fail(pValueKey, "is not the p-value of its statistic and degrees of freedom (" +
                               ShortestNumber(expected) + ")");
}
