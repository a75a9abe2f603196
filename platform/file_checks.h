// Checks of values read from an experiment file that name the member at
// fault, whatever a dialog's own checks would blame afterwards.
#pragma once

#include <string_view>

#include "platform/experiment_file.h"
#include "platform/fields.h"

// A number inside the field's range that its 15 shown digits round onto an
// open bound (0.99999999999999989 shows as 1): a dialog cannot keep it, yet
// the range takes it, so the command line and files keep it as it is.
bool LostToShownDigits(const FieldRow& row, double v);

// A value the field's dialog keeps, to stand in for one LostToShownDigits
// while the dialog's other checks run.
double ShownStandIn(const FieldRow& row);

// The member `key` of `fields`, read as the value of the dialog field `row`:
// an integer field takes a whole number, and either kind only a value the
// field keeps once confirmed. A failure names the member and the field's
// own range: "freq.sampleSize must be an integer from 1 to 1000000",
// "freq.p is refused by the dialog "Generate sample" ("Please enter a
// number between 0.0001 and 1.")", where `refusal` is the text after the
// member's name ("is refused by the dialog ...").
void CheckFieldValue(const JsonFields& fields, std::string_view key, const FieldRow& row,
                     std::string_view refusal);

// A p-value stored beside its statistic and degrees of freedom must be the
// one they give (1 - (1 - Chi2Tail)); `pValueKey` is named when it is not.
void CheckPValue(const JsonFields& fields, std::string_view pValueKey, double chi2, int df, double pValue);
