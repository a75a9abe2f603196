// The experiment file of Quillet0.2b. The
// file is the command line's JSON of every result the document holds, plus
// the mode, the chart's axis maxima and the random state, so that opening it
// shows the display as it was and the next run continues the sequence.
#pragma once

#include <string>
#include <string_view>

#include "common/outcome.h"

class CQuillet02bDoc;
class JsonWriter;
struct BarSeries;

inline constexpr const char* kQuilletProgram = "Quillet0.2b";
inline constexpr const char* kQuilletVersion = SIM_VERSION;

// The name of a display mode as the command line calls its experiment:
// "sample-test", "p-levels", "speed-test", or "none".
const char* QuilletExperimentName(int mode);

// The eleven settings as the "settings" object.
void WriteQuilletSettings(JsonWriter& json, const CQuillet02bDoc& doc);
// One bar series as {"left":[],"right":[],"height":[]} under `name`.
void WriteBarSeries(JsonWriter& json, std::string_view name, const BarSeries& series);

// The whole file.
std::string QuilletExperimentJson(const CQuillet02bDoc& doc);
// Writes the file whole or not at all; a failure carries the message to show.
Outcome<> SaveExperiment(const CQuillet02bDoc& doc, const std::string& path);
// Reads a file back into the document and the random state (an empty file
// changes nothing); a failure carries the message to show, and then nothing
// has changed.
Outcome<> OpenExperiment(CQuillet02bDoc& doc, const std::string& path);
