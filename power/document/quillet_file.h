// The experiment file of Quillet0.2b. The
// file is the command line's JSON of every result the document holds, plus
// the mode, the chart's axis maxima and the random state, so that opening it
// shows the display as it was and the next run continues the sequence.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "power/model/bar_series.h"

class CQuillet02bDoc;
class JsonWriter;

// The curve a window keeps as the one before its display (drawn in grey with
// Keep Previous Curve), saved beside that display as "previous".
struct QuilletPreviousCurve {
  int mode = 0;       // the display's: P-levels or the speed test
  BarSeries a, b;     // P-levels: the shares in a; speed test: per max in a, per F^(-1) in b
  std::string label;  // the settings it was run with, as the legend names them
};

inline constexpr const char* kQuilletProgram = "Quillet0.2b";
inline constexpr const char* kQuilletVersion = SIM_VERSION;

// The name of a display mode as the command line calls its experiment:
// "sample-test", "p-levels", "speed-test", or "none".
const char* QuilletExperimentName(int mode);

// The eleven settings as the "settings" object.
void WriteQuilletSettings(JsonWriter& json, const CQuillet02bDoc& doc);
// One bar series as {"left":[],"right":[],"height":[]} under `name`.
void WriteBarSeries(JsonWriter& json, std::string_view name, const BarSeries& series);

// The whole file, with the window's previous curve when there is one.
std::string QuilletExperimentJson(const CQuillet02bDoc& doc);
std::string QuilletExperimentJson(const CQuillet02bDoc& doc, const QuilletPreviousCurve* previous);
// Writes the file whole or not at all; a failure carries the message to show.
Outcome<> SaveExperiment(const CQuillet02bDoc& doc, const std::string& path);
Outcome<> SaveExperiment(const CQuillet02bDoc& doc, const std::string& path,
                         const QuilletPreviousCurve* previous);
// Reads a file back into the document and the random state (an empty file
// changes nothing); a failure carries the message to show, and then nothing
// has changed. `restorePrevious` is given the file's previous curve (none in
// files without one) when, and only when, the document takes the file.
Outcome<> OpenExperiment(CQuillet02bDoc& doc, const std::string& path);
Outcome<> OpenExperiment(CQuillet02bDoc& doc, const std::string& path,
                         const std::function<void(std::optional<QuilletPreviousCurve>)>& restorePrevious);
