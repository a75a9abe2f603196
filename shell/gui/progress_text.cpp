#include "shell/gui/progress_text.h"

#include <algorithm>

#include "common/number_format.h"
#include "common/run_control.h"

std::string ProgressText(const RunControl& control, bool finished) {
  const char* experiment = control.Experiment();
  if (experiment == nullptr) return "Running the experiment...";
  const std::uint64_t total = control.Total();
  if (total == 0) return std::string(experiment) + "...";
  // Blocks may report past the end by a rounding; the count never reads more than the whole.
  const std::uint64_t done = finished ? total : std::min(control.Done(), total);
  return std::string(experiment) + ": " + FormatGrouped(done) + " of " + FormatGrouped(total) + " " +
         control.Unit();
}
