// The experiment file of Dunmere and the export of its data as CSV. The file
// holds the command line's JSON of all four experiments' settings and
// results, the mode and the random state, so that opening it shows the
// display as it was and the next run continues the sequence.
#pragma once

#include <string>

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

// The data of the display for a spreadsheet: header lines naming the
// program, the experiment, its settings and the random states, then one row
// per cell or point; empty when nothing is displayed.
std::string DunmereCsv(const CDunmereDoc& doc);
