// The experiment file of Dunmere. The file
// holds the command line's JSON of all four experiments' settings and
// results, the mode and the random state, so that opening it shows the
// display as it was and the next run continues the sequence.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

class CDunmereDoc;
class JsonWriter;
struct Frequencies;
struct Repeats;

// The curve a window keeps as the one before its display (drawn in grey with
// Keep Previous Curve), saved beside that display as "previous".
struct DunmerePreviousCurve {
  int mode = 0;                          // the display's: P-levels, Power or Time
  std::vector<double> values;            // P-levels, Power: the curve; Time: the three, one after the other
  double timeMax = 0, from = 0, to = 0;  // Time: the longest time and the range of p
  std::string label;                     // the settings it was run with, as the legend names them
};

inline constexpr const char* kDunmereProgram = "Dunmere";
inline constexpr const char* kDunmereVersion = SIM_VERSION;

// "sample", "p-levels", "power", "time", or "none", as the command line names them.
const char* DunmereExperimentName(int mode);

// The records as the command line's "freq", "plev" and "power" objects.
void WriteFrequencies(JsonWriter& json, const Frequencies& f);
void WriteRepeats(JsonWriter& json, const Repeats& r);

// The whole file, with the window's previous curve when there is one.
std::string DunmereExperimentJson(const CDunmereDoc& doc);
std::string DunmereExperimentJson(const CDunmereDoc& doc, const DunmerePreviousCurve* previous);
// Writes the file whole or not at all; a failure carries the message to show.
Outcome<> SaveExperiment(const CDunmereDoc& doc, const std::string& path);
Outcome<> SaveExperiment(const CDunmereDoc& doc, const std::string& path,
                         const DunmerePreviousCurve* previous);
// Reads a file back into the document and the random state (an empty file
// changes nothing); a failure carries the message, and nothing has changed.
// `restorePrevious` is given the file's previous curve (none in files
// without one) when, and only when, the document takes the file.
Outcome<> OpenExperiment(CDunmereDoc& doc, const std::string& path);
Outcome<> OpenExperiment(CDunmereDoc& doc, const std::string& path,
                         const std::function<void(std::optional<DunmerePreviousCurve>)>& restorePrevious);

// The word of a sample method as the command line's --method names it:
// "bernoulli", "exponential", "inverse" (any other index).
std::string_view DunmereMethodWord(int method);
