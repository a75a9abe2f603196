// Checks of results read from an experiment file against one another,
// naming the member at fault.
#pragma once

#include <string_view>

#include "platform/experiment_file.h"

// A p-value stored beside its statistic and degrees of freedom must be the
// one they give (1 - (1 - Chi2Tail)); `pValueKey` is named when it is not.
void CheckPValue(const JsonFields& fields, std::string_view pValueKey, double chi2, int df, double pValue);
