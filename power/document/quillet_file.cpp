/*
 * Turns the document into JSON text and back. Saving reads the document and g_randomState and
 * writes one object, with optional keys left out when they have nothing to say. Opening goes
 * through a Saved value: ReadSaved reads and checks each part first, and OpenExperiment then
 * copies it into the document, sets g_randomState and calls Restored last. The reader and writer
 * share key names and experiment names, so a change to one side needs the same change on the
 * other.
 */
#include "power/document/quillet_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "common/atomic_file.h"
#include "common/uniform.h"
#include "platform/experiment_file.h"
#include "platform/file_checks.h"
#include "platform/json_writer.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file_checks.h"
#include "power/model/speed_test.h"
#include "power/model/stacks.h"

namespace {

// The dialog's largest number of cells.
constexpr std::size_t kMaxCells = 50;

// Everything a file restores, read and checked before the document is touched.
struct Saved {
  QuilletSettings settings;   // of the display
  QuilletSettings confirmed;  // what the next run takes
  int mode = CQuillet02bDoc::ModeNone;
  std::uint32_t seed = 0;
  std::uint64_t draws = 0;
  std::uint32_t state = 0;
  // A rejectRate of -1 means that there is no rate, which keeps it apart from a true rate of 0.
  double chi2 = 0.0, pValue = 0.0, rejectRate = -1.0;
  int df = 0;
  BarSeries theory, sample, pvDist, speedMax, speedInv;
  double xMax = 1.0, yMax = 1.0;
  // Empty when the file has no "error" key, meaning that no merge was refused.
  std::string refusal;
  // Empty when the file has no "previous" key. OpenExperiment passes the empty value on as well,
  // so the receiver learns that there is no earlier curve.
  std::optional<QuilletPreviousCurve> previous;
};

// The longest label a legend takes from a file.
constexpr std::size_t kMaxLabelBytes = 400;

// The settings as the Settings dialog's OK takes them, from `key`.
QuilletSettings SettingsAt(const JsonFields& file, std::string_view key) {
  const JsonFields s = file.Object(key);
  // The lambda answers with the same object for every row, because the file keeps all the settings
  // together. It returns the address of the local s, so the pointer must not outlive this call.
  return ReadSettings<QuilletSettings>(
      QuilletSettings::EditFields(), CQuillet02bDoc::kDefaultSettings, [&s](const FieldRow&) { return &s; },
      "the Settings dialog");
}

// Heights from `lowest` up: shares and probabilities are never negative; a
// time is whatever the clock gave.
BarSeries ReadSeries(const JsonFields& file, std::string_view key, std::size_t maxCount,
                     double lowest = 0.0) {
  const JsonFields s = file.Object(key);
  BarSeries series;
  series.left = s.Numbers("left", maxCount);
  // The left edges decide the number of bars, and the other two arrays are read against that
  // length. In an empty series, n is 0 for all three.
  const std::size_t n = series.left.size();
  series.right = s.Numbers("right", n, -1e300, 1e300);
  series.height = s.Numbers("height", n, lowest, 1e300);
  series.count = static_cast<int>(n);
  return series;
}

// A previous curve comes before the display on show, of the same kind.
QuilletPreviousCurve ReadPrevious(const JsonFields& previous, int mode) {
  QuilletPreviousCurve curve;
  // Only P-Levels and the speed test can have a previous curve. A file whose display is a sample
  // test or nothing is therefore refused if it has one, since neither allowed mode can equal the
  // display's.
  curve.mode = previous.Int("mode", CQuillet02bDoc::ModePLevels, CQuillet02bDoc::ModeSpeedTest);
  if (curve.mode != mode) previous.Fail("mode", "must be the mode of the display, " + std::to_string(mode));
  if (mode == CQuillet02bDoc::ModePLevels) {
    curve.a = ReadSeries(previous, "a", kMaxCells);
    if (curve.a.count == 0) previous.Fail("a", "must hold at least one bar");
  } else {
    // The lengths are checked before the values are read, as in ReadSaved, so the complaint is
    // about the length of the named series.
    CheckSeriesLength(previous, "a", kSpeedPoints);
    CheckSeriesLength(previous, "b", kSpeedPoints);
    curve.a = ReadSeries(previous, "a", kSpeedPoints, -1e300);
    curve.b = ReadSeries(previous, "b", kSpeedPoints, -1e300);
  }
  curve.label = previous.Line("label", kMaxLabelBytes);
  return curve;
}

// The settings come first because the later length checks depend on them: a sample test must have
// m_intervals bars and a P-Levels display m_pvIntervals. All five series are read whatever the
// mode, since the writer stores all five, but only those on display have their length checked
// against the settings.
Saved ReadSaved(const JsonValue& root) {
  const JsonFields file(root, "");
  Saved saved;
  saved.settings = SettingsAt(file, "settings");
  // Files of runs that were all completed hold one set of settings.
  saved.confirmed = file.Has("confirmed") ? SettingsAt(file, "confirmed") : saved.settings;
  const QuilletSettings& s = saved.settings;
  saved.mode = file.Int("mode", -1, 2);
  // The name and the number must agree: mode 1 goes with "p-levels", and mode -1 with "none".
  if (file.String("experiment") != QuilletExperimentName(saved.mode))
    file.Fail("experiment", "does not name the experiment of mode " + std::to_string(saved.mode));
  saved.seed = file.State("seed");
  saved.state = file.State("randomState");
  saved.draws = file.Draws("draws");
  saved.chi2 = file.Number("chi2", 0.0, 1e300);
  saved.pValue = file.Number("pValue", 0.0, 1.0);
  saved.df = file.Int("df", 0, static_cast<int>(kMaxCells));
  saved.rejectRate = file.Number("rejectRate", -1.0, 1.0);
  // The range above still lets through values such as -0.5, which are neither a rate nor the mark
  // for no rate. Here only -1 itself and 0 to 1 remain.
  if (saved.rejectRate < 0.0 && saved.rejectRate != -1.0)
    file.Fail("rejectRate", "must be -1 or from 0 to 1");
  CheckSampleTest(file, saved.chi2, saved.df, saved.pValue);
  // The displayed series first, so that a short array is named itself.
  if (saved.mode == CQuillet02bDoc::ModeSampleTest) {
    CheckSeriesLength(file, "theory", s.m_intervals);
    CheckSeriesLength(file, "sample", s.m_intervals);
  } else if (saved.mode == CQuillet02bDoc::ModePLevels) {
    CheckSeriesLength(file, "pvDist", s.m_pvIntervals);
  } else if (saved.mode == CQuillet02bDoc::ModeSpeedTest) {
    CheckSeriesLength(file, "speedMax", kSpeedPoints);
    CheckSeriesLength(file, "speedInv", kSpeedPoints);
  }
  saved.theory = ReadSeries(file, "theory", kMaxCells);
  saved.sample = ReadSeries(file, "sample", kMaxCells);
  saved.pvDist = ReadSeries(file, "pvDist", kMaxCells);
  saved.speedMax = ReadSeries(file, "speedMax", kSpeedPoints, -1e300);
  saved.speedInv = ReadSeries(file, "speedInv", kSpeedPoints, -1e300);
  const JsonFields frame = file.Object("frame");
  // The lower bound of 1e-300 refuses zero and negative maxima, so both axes have a positive
  // length.
  saved.xMax = frame.Number("xMax", 1e-300, 1e300);
  saved.yMax = frame.Number("yMax", 1e-300, 1e300);
  if (file.Has("error")) {
    saved.refusal = file.String("error");
    // The text must match one of these two exactly. The writer stores LastRefusal as it is, so a
    // reworded merge message has to be added here, or files saved after such a refusal will not
    // open.
    if (saved.refusal != "d.f. == 0" && saved.refusal != "d.f. == 0!")
      file.Fail("error", "is not a refusal of the merge");
  }
  // Skipped after a refusal, because RunSampleTest then leaves chi2, df and pValue at zero and
  // they do not follow from the bars.
  if (saved.mode == CQuillet02bDoc::ModeSampleTest && saved.refusal.empty())
    CheckSampleTestCounts(file, s, saved.theory, saved.sample, saved.chi2, saved.df, saved.pValue);
  if (file.Has("previous")) saved.previous = ReadPrevious(file.Object("previous"), saved.mode);
  return saved;
}

}  // namespace

// Used for writing and for the check on reading, so changing one of these strings makes files
// saved earlier unreadable.
const char* QuilletExperimentName(int mode) {
  switch (mode) {
    case CQuillet02bDoc::ModeSampleTest:
      return "sample-test";
    case CQuillet02bDoc::ModePLevels:
      return "p-levels";
    case CQuillet02bDoc::ModeSpeedTest:
      return "speed-test";
    default:
      return "none";
  }
}

// The settings of the run on display go under "settings", and the confirmed ones are added only
// when they differ. ReadSaved takes a missing "confirmed" to mean that both are the same.
void WriteQuilletSettings(JsonWriter& json, const CQuillet02bDoc& doc) {
  json.Key("settings");
  WriteSettings(json, QuilletSettings::EditFields(), doc.m_shown);
  // Settings confirmed for a run that was then cancelled.
  if (!(doc.Settings() == doc.m_shown)) {
    json.Key("confirmed");
    WriteSettings(json, QuilletSettings::EditFields(), doc.Settings());
  }
}

// Writes the first count entries of each array; an empty series becomes three empty arrays, which
// ReadSeries takes back as count 0.
void WriteBarSeries(JsonWriter& json, std::string_view name, const BarSeries& s) {
  json.Key(name).BeginObject();
  json.Key("left").Numbers(s.left.data(), s.count);
  json.Key("right").Numbers(s.right.data(), s.count);
  json.Key("height").Numbers(s.height.data(), s.count);
  json.EndObject();
}

std::string QuilletExperimentJson(const CQuillet02bDoc& doc) { return QuilletExperimentJson(doc, nullptr); }

// A null previous leaves the "previous" key out, and an empty refusal leaves out "error"; the
// reader tests for both keys with Has.
std::string QuilletExperimentJson(const CQuillet02bDoc& doc, const QuilletPreviousCurve* previous) {
  JsonWriter json;
  json.BeginObject();
  WriteExperimentHead(json, kQuilletProgram, kQuilletVersion, QuilletExperimentName(doc.m_mode), doc.m_mode,
                      doc.m_seed);
  WriteQuilletSettings(json, doc);
  if (!doc.LastRefusal().empty()) json.Key("error").String(doc.LastRefusal());
  json.Key("chi2").Number(doc.m_chi2);
  json.Key("pValue").Number(doc.m_pValue);
  json.Key("df").Int(doc.m_df);
  json.Key("rejectRate").Number(doc.m_rejectRate);
  WriteBarSeries(json, "theory", doc.m_theory);
  WriteBarSeries(json, "sample", doc.m_sample);
  WriteBarSeries(json, "pvDist", doc.m_pvDist);
  WriteBarSeries(json, "speedMax", doc.m_speedMax);
  WriteBarSeries(json, "speedInv", doc.m_speedInv);
  json.Key("frame").BeginObject();
  json.Key("xMax").Number(doc.m_frame.xMax);
  json.Key("yMax").Number(doc.m_frame.yMax);
  json.EndObject();
  json.Key("draws").Int(static_cast<long long>(doc.m_draws));
  if (previous != nullptr) {
    json.Key("previous").BeginObject();
    json.Key("mode").Int(previous->mode);
    json.Key("label").String(previous->label);
    WriteBarSeries(json, "a", previous->a);
    // ReadPrevious asks for b only in this mode, so a P-Levels curve is written without it.
    if (previous->mode == CQuillet02bDoc::ModeSpeedTest) WriteBarSeries(json, "b", previous->b);
    json.EndObject();
  }
  // This is the state at the moment of saving, from which the next run goes on. The seed in the
  // head is the state the displayed run started from.
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

Outcome<> SaveExperiment(const CQuillet02bDoc& doc, const std::string& path) {
  return SaveExperiment(doc, path, nullptr);
}

Outcome<> SaveExperiment(const CQuillet02bDoc& doc, const std::string& path,
                         const QuilletPreviousCurve* previous) {
  return WriteFileAtomically(path, QuilletExperimentJson(doc, previous));
}

Outcome<> OpenExperiment(CQuillet02bDoc& doc, const std::string& path) {
  return OpenExperiment(doc, path, {});
}

Outcome<> OpenExperiment(CQuillet02bDoc& doc, const std::string& path,
                         const std::function<void(std::optional<QuilletPreviousCurve>)>& restorePrevious) {
  std::optional<Saved> read;
  Outcome<> taken =
      ReadExperimentFile(path, kQuilletProgram, [&read](const JsonValue& root) { read = ReadSaved(root); });
  // The second test covers a file that was accepted without the callback being run: read is still
  // empty, and the caller gets a success with the document unchanged.
  if (!taken || !read) return taken;
  Saved& saved = *read;
  // Everything was read and checked: only now does the document change.
  doc.m_shown = saved.settings;
  // Confirm sets only the settings for the next run; m_shown was set separately because the two
  // can differ after a cancelled run.
  doc.Confirm(saved.confirmed);
  doc.m_mode = saved.mode;
  doc.m_seed = saved.seed;
  doc.m_draws = saved.draws;
  doc.m_chi2 = saved.chi2;
  doc.m_pValue = saved.pValue;
  doc.m_df = saved.df;
  doc.m_rejectRate = saved.rejectRate;
  doc.m_theory = std::move(saved.theory);
  doc.m_sample = std::move(saved.sample);
  doc.m_pvDist = std::move(saved.pvDist);
  doc.m_speedMax = std::move(saved.speedMax);
  doc.m_speedInv = std::move(saved.speedInv);
  doc.m_frame.xMax = saved.xMax;
  doc.m_frame.yMax = saved.yMax;
  g_randomState = saved.state;
  // The previous curve is handed over before Restored, whose repaint can then already show it.
  if (restorePrevious) restorePrevious(std::move(saved.previous));
  // Must come after the assignments above: it makes the generator and cells from the settings and
  // takes the title from the mode.
  doc.Restored(saved.refusal);
  return {};
}
