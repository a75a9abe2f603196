// The experiment file of Dunmere. The file
// holds the command line's JSON of all four experiments' settings and
// results, the mode and the random state, so that opening it shows the
// display as it was and the next run continues the sequence.
#pragma once

#include <string>
#include <string_view>

#include "common/outcome.h"

class CDunmereDoc;
class JsonWriter;
struct Frequencies;
struct Repeats;

inline constexpr const char* kDunmereProgram = "Dunmere";
inline constexpr const char* kDunmereVersion = SIM_VERSION;

// "sample", "p-levels", "power", "time", or "none", as the command line names them.
const char* DunmereExperimentName(int mode);

// The records as the command line's "freq", "plev" and "power" objects.
void WriteFrequencies(JsonWriter& json, const Frequencies& f);
void WriteRepeats(JsonWriter& json, const Repeats& r);

std::string DunmereExperimentJson(const CDunmereDoc& doc);
// Writes the file whole or not at all; a failure carries the message to show.
Outcome<> SaveExperiment(const CDunmereDoc& doc, const std::string& path);
// Reads a file back into the document and the random state (an empty file
// changes nothing); a failure carries the message, and nothing has changed.
Outcome<> OpenExperiment(CDunmereDoc& doc, const std::string& path);

// The word of a sample method as the command line's --method names it:
// "bernoulli", "exponential", "inverse" (any other index).
std::string_view DunmereMethodWord(int method);
