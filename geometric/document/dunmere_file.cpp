/*
 * Saves the document's settings, results and random state as JSON and reads them back. Reading has
 * two stages: ReadSaved takes and checks the whole file into a Saved, and OpenExperiment then
 * moves that into the document, so a file that is refused leaves the document as it was. The keys
 * used by the writers and the readers must stay the same. Settings of the display are stored with
 * the records, and those the dialogs offer next in a "confirmed" object. A previous curve is
 * handed in and out by the caller, as the document does not hold one.
 */
#include "geometric/document/dunmere_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file_checks.h"
#include "geometric/model/timing.h"
#include "platform/experiment_file.h"
#include "platform/file_checks.h"
#include "platform/json_writer.h"

namespace {

// Far more cells than any sample the dialogs allow reaches.
constexpr int kMaxCells = 4000000;
// A curve that was run has 21 points, and a record that never ran has the 20 it was constructed
// with. ReadRepeats accepts either number for a record that is not on display.
constexpr int kCurvePoints = 21;
constexpr int kConstructedPoints = 20;

// The settings that the records and the "settings" object hold as members of
// their own; any other setting is kept only with the confirmed ones.
using Keys = std::span<const std::string_view>;
bool Holds(Keys keys, std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
// These keys must be spelled as in the settings tables and as the writers below spell them. A
// setting missing from its list is given no object to be read from.
constexpr std::string_view kFrequenciesKeys[] = {"p", "sampleSize"};
constexpr std::string_view kRepeatsKeys[] = {"method", "p", "sampleSize", "pHyp", "alpha", "repeats"};
constexpr std::string_view kDocumentKeys[] = {"method", "timeSize", "pFrom", "pTo"};

// A table's settings from one object of the file: all of them, or only the
// members in `held`.
template <class Settings>
Settings ReadFrom(const JsonFields& object, std::string_view caption, Keys held = {}) {
  return ReadSettings<Settings>(
      Settings::EditFields(), Settings{},
      [&object, held](const FieldRow& row) {
        return held.empty() || Holds(held, row.key) ? &object : nullptr;
      },
      "the dialog \"" + std::string(caption) + "\"");
}

// All that a file gives, gathered before the document is touched. The two records have to be
// constructed from some settings, and ReadSaved overwrites both.
struct Saved {
  DunmereSettings confirmed;
  std::uint64_t draws = 0;
  int mode = CDunmereDoc::ModeNone;
  int method = 0;
  int timeSize = 0;
  double pFrom = 0.0, pTo = 0.0;
  Frequencies freq;
  Repeats plev = UnrunRecord(PLevelsSettings{});
  Repeats power = UnrunRecord(PowerSettings{});
  double timeMax = 0;
  std::vector<double> bernulli, exp, invF;
  std::uint32_t seed = 0, state = 0;
  std::optional<DunmerePreviousCurve> previous;
};

// The longest label a legend takes from a file.
constexpr std::size_t kMaxLabelBytes = 400;

// A previous curve comes before the display on show, of the same kind.
DunmerePreviousCurve ReadPrevious(const JsonFields& previous, int mode) {
  DunmerePreviousCurve curve;
  // The range leaves out the sample and the empty display, so only modes 2 to 4 can have a
  // previous curve.
  curve.mode = previous.Int("mode", CDunmereDoc::ModePLevels, CDunmereDoc::ModeTime);
  // With mode 3 on display, a previous curve of mode 2 passes the range above but is refused here.
  if (curve.mode != mode) previous.Fail("mode", "must be the mode of the display, " + std::to_string(mode));
  if (mode == CDunmereDoc::ModeTime) {
    // The times of the three methods stand end to end in one list, hence three times the points.
    curve.values = previous.Numbers("values", std::size_t{3} * CDunmereDoc::kTimePoints, 0.0, 1e300);
    curve.timeMax = previous.Number("timeMax", 0.0, 1e300);
    curve.from = previous.Number("pFrom", 0.0, 1.0);
    // The start just read is the lower bound here, so these two reads cannot change places.
    curve.to = previous.Number("pTo", curve.from, 1.0);
  } else {
    curve.values = previous.Numbers("values", kCurvePoints, 0.0, 1.0);
  }
  curve.label = previous.Line("label", kMaxLabelBytes);
  return curve;
}

// The sample's settings: its method from "settings", its parameter and size
// from the record.
SampleSettings ReadSampleSettings(const JsonFields& record, const JsonFields& settings) {
  return ReadSettings<SampleSettings>(
      SampleSettings::EditFields(), SampleSettings{},
      [&](const FieldRow& row) -> const JsonFields* {
        // The record is asked first, then the settings object; a key in neither list gets no
        // object.
        if (Holds(kFrequenciesKeys, row.key)) return &record;
        return Holds(kDocumentKeys, row.key) ? &settings : nullptr;
      },
      "the dialog \"" + std::string(SampleSettings::kCaption) + "\"");
}

Frequencies ReadFrequencies(const JsonFields& file, const JsonFields& settings) {
  const JsonFields r = file.Object("freq");
  const SampleSettings shown = ReadSampleSettings(r, settings);
  Frequencies f;
  f.p = shown.m_p;
  f.sampleSize = shown.m_size;
  // The bound depends on p and the sample size, so both are read first. The number of cells then
  // sets how many counts are read into each of the two lists.
  f.cells = r.Int("cells", 0, DunmereMaxCells(f.p, f.sampleSize));
  f.observed = r.Numbers("observed", static_cast<std::size_t>(f.cells), 0.0, 1e9);
  f.expected = r.Numbers("expected", static_cast<std::size_t>(f.cells), 0.0, 1e300);
  double total = 0.0;
  for (double o : f.observed) {
    // A cast to a whole number and back changes a value with a fraction: 3.5 becomes 3 and is
    // refused, while 3 stays 3. The upper limit of 1e9 on the counts keeps the cast in range.
    if (o != static_cast<double>(static_cast<long long>(o))) r.Fail("observed", "must hold whole counts");
    total += o;
  }
  // Counts of 4, 3 and 2 go only with a sample size of 9. With no cells there is nothing to add
  // up, so the size is not compared.
  if (f.cells > 0 && total != f.sampleSize) r.Fail("observed", "must add up to the sample size");
  f.df = r.Int("df", -1, kMaxCells);
  f.pHyp = r.Number("pHyp", 0.0, 1.0);
  f.chi2 = r.Number("chi2", 0.0, 1e300);
  f.pValue = r.Number("pValue", 0.0, 1.0);
  CheckFrequencyTest(r, f);
  return f;
}

// `plev` picks the settings type and the constant to check, and `shown` says whether this record
// is the one on display, which must have a full curve.
Repeats ReadRepeats(const JsonFields& file, const char* key, bool plev, bool shown) {
  const JsonFields r = file.Object(key);
  Repeats out = UnrunRecord(PLevelsSettings{});
  if (plev) {
    const auto s = ReadFrom<PLevelsSettings>(r, PLevelsSettings::kCaption, kRepeatsKeys);
    constexpr double alpha = PLevelsSettings::kAlpha;
    // Alpha is no setting of P-levels, so another value in the file could not be carried into the
    // record; it is refused instead of being dropped.
    if (r.Number("alpha") != alpha) r.Fail("alpha", "must be " + ShortestNumber(alpha) + " for P-levels");
    out = ConfiguredRecord(s);
  } else {
    const auto s = ReadFrom<PowerSettings>(r, PowerSettings::kCaption, kRepeatsKeys);
    constexpr double pHyp = PowerSettings::kPHyp;
    if (r.Number("pHyp") != pHyp) r.Fail("pHyp", "must be " + ShortestNumber(pHyp) + " for Power");
    out = ConfiguredRecord(s);
  }
  // A record never run keeps the curve it was constructed with.
  out.points = shown ? kCurvePoints : r.Int("points", kConstructedPoints, kCurvePoints);
  // For a record on display this insists on 21, so a file with 20 points fails. For any other
  // record it compares the number with the one just read and always agrees.
  if (r.Int("points", 0, INT_MAX) != out.points) r.Fail("points", "must be 21 for the display");
  out.curve = r.Numbers("curve", static_cast<std::size_t>(out.points), 0.0, 1.0);
  return out;
}

// The settings of what a file shows, as the records and the time members hold them.
DunmereSettings ShownSettings(const Saved& saved) {
  return ShownSettings(saved.method, saved.freq, saved.plev, saved.power,
                       {saved.timeSize, saved.pFrom, saved.pTo});
}

// The mode is read first because later checks depend on it: the experiment's name, which record
// needs a full curve, and the kind of the previous curve.
Saved ReadSaved(const JsonValue& root) {
  const JsonFields file(root, "");
  Saved saved;
  saved.mode = file.Int("mode", CDunmereDoc::ModeNone, CDunmereDoc::ModeTime);
  // The name repeats the mode in words, so mode 3 together with "time" is refused.
  if (file.String("experiment") != DunmereExperimentName(saved.mode))
    file.Fail("experiment", "does not name the experiment of mode " + std::to_string(saved.mode));
  saved.seed = file.State("seed");
  saved.state = file.State("randomState");
  saved.draws = file.Draws("draws");
  const JsonFields settings = file.Object("settings");
  saved.freq = ReadFrequencies(file, settings);
  saved.method = settings.Int("method", 0, 2);
  saved.plev = ReadRepeats(file, "plev", true, saved.mode == CDunmereDoc::ModePLevels);
  saved.power = ReadRepeats(file, "power", false, saved.mode == CDunmereDoc::ModePower);

  const auto time = ReadFrom<TimeSettings>(settings, TimeSettings::kCaption, kDocumentKeys);
  // A confirmed segment is always in order, so one that runs downward is refused here and not
  // swapped.
  if (time.m_pTo < time.m_pFrom) settings.Fail("pTo", "must not be below pFrom");
  saved.timeSize = time.m_size;
  saved.pFrom = time.m_pFrom;
  saved.pTo = time.m_pTo;
  saved.timeMax = file.Number("timeMax", 0.0, 1e300);
  saved.bernulli = file.Numbers("timeBernulli", CDunmereDoc::kTimePoints, 0.0, 1e300);
  saved.exp = file.Numbers("timeExp", CDunmereDoc::kTimePoints, 0.0, 1e300);
  saved.invF = file.Numbers("timeInvF", CDunmereDoc::kTimePoints, 0.0, 1e300);
  // Files of older versions confirm the settings of what they show.
  saved.confirmed = ShownSettings(saved);
  // When present, this object replaces all the settings just taken from the display. Each of its
  // four parts is read in full, as no list of held keys is passed.
  if (file.Has("confirmed")) {
    const JsonFields c = file.Object("confirmed");
    saved.confirmed.sample = ReadFrom<SampleSettings>(c.Object("sample"), SampleSettings::kCaption);
    saved.confirmed.pLevels = ReadFrom<PLevelsSettings>(c.Object("p-levels"), PLevelsSettings::kCaption);
    saved.confirmed.power = ReadFrom<PowerSettings>(c.Object("power"), PowerSettings::kCaption);
    const JsonFields time = c.Object("time");
    saved.confirmed.time = ReadFrom<TimeSettings>(time, TimeSettings::kCaption);
    if (saved.confirmed.time.m_pTo < saved.confirmed.time.m_pFrom)
      time.Fail("pTo", "must not be below pFrom");
  }
  if (file.Has("previous")) saved.previous = ReadPrevious(file.Object("previous"), saved.mode);
  return saved;
}

}  // namespace

// The word is saved in the file and compared again on reading, so changing one here would make
// files that hold the old word fail to open.
const char* DunmereExperimentName(int mode) {
  switch (mode) {
    case CDunmereDoc::ModeSample:
      return "sample";
    case CDunmereDoc::ModePLevels:
      return "p-levels";
    case CDunmereDoc::ModePower:
      return "power";
    case CDunmereDoc::ModeTime:
      return "time";
    default:
      return "none";
  }
}

void WriteFrequencies(JsonWriter& json, const Frequencies& f) {
  json.BeginObject();
  json.Key("cells").Int(f.cells);
  json.Key("sampleSize").Int(f.sampleSize);
  json.Key("df").Int(f.df);
  // Reading takes the length of both lists from `cells`, so each must have that many entries when
  // it is saved. The curve of a record depends on `points` in the same way.
  json.Key("observed").Numbers(f.observed.data(), static_cast<int>(f.observed.size()));
  json.Key("expected").Numbers(f.expected.data(), static_cast<int>(f.expected.size()));
  json.Key("p").Number(f.p);
  json.Key("pHyp").Number(f.pHyp);
  json.Key("chi2").Number(f.chi2);
  json.Key("pValue").Number(f.pValue);
  json.EndObject();
}

void WriteRepeats(JsonWriter& json, const Repeats& r) {
  json.BeginObject();
  json.Key("sampleSize").Int(r.sampleSize);
  json.Key("repeats").Int(r.repeats);
  json.Key("points").Int(r.points);
  json.Key("method").Int(IndexOf(r.method));
  json.Key("curve").Numbers(r.curve.data(), static_cast<int>(r.curve.size()));
  json.Key("p").Number(r.p);
  json.Key("pHyp").Number(r.pHyp);
  json.Key("alpha").Number(r.alpha);
  json.EndObject();
}

std::string DunmereExperimentJson(const CDunmereDoc& doc) { return DunmereExperimentJson(doc, nullptr); }

// A null `previous` leaves the member out, and reading such a file gives an empty optional. The
// time fields are written for a Time curve alone, which is also when ReadPrevious asks for them.
std::string DunmereExperimentJson(const CDunmereDoc& doc, const DunmerePreviousCurve* previous) {
  JsonWriter json;
  json.BeginObject();
  WriteExperimentHead(json, kDunmereProgram, kDunmereVersion, DunmereExperimentName(doc.m_mode), doc.m_mode,
                      doc.m_seed);
  json.Key("settings").BeginObject();
  json.Key("method").Int(doc.m_method);
  json.Key("timeSize").Int(doc.m_timeSize);
  json.Key("pFrom").Number(doc.m_pFrom);
  json.Key("pTo").Number(doc.m_pTo);
  json.EndObject();
  json.Key("freq");
  WriteFrequencies(json, *doc.m_freq);
  json.Key("plev");
  WriteRepeats(json, *doc.m_plev);
  json.Key("power");
  WriteRepeats(json, *doc.m_power);
  json.Key("timeMax").Number(doc.m_timeMax);
  json.Key("timeBernulli").Numbers(doc.m_timeBernulli, CDunmereDoc::kTimePoints);
  json.Key("timeExp").Numbers(doc.m_timeExp, CDunmereDoc::kTimePoints);
  json.Key("timeInvF").Numbers(doc.m_timeInvF, CDunmereDoc::kTimePoints);
  json.Key("draws").Int(static_cast<long long>(doc.m_draws));
  // The settings each dialog offers next, by their tables, so a setting
  // the records do not hold is kept too.
  const DunmereSettings& c = doc.m_settings;
  json.Key("confirmed").BeginObject();
  json.Key("sample");
  WriteSettings(json, SampleSettings::EditFields(), c.sample);
  json.Key("p-levels");
  WriteSettings(json, PLevelsSettings::EditFields(), c.pLevels);
  json.Key("power");
  WriteSettings(json, PowerSettings::EditFields(), c.power);
  json.Key("time");
  WriteSettings(json, TimeSettings::EditFields(), c.time);
  json.EndObject();
  if (previous != nullptr) {
    json.Key("previous").BeginObject();
    json.Key("mode").Int(previous->mode);
    json.Key("label").String(previous->label);
    json.Key("values").Numbers(previous->values.data(), static_cast<int>(previous->values.size()));
    if (previous->mode == CDunmereDoc::ModeTime) {
      json.Key("timeMax").Number(previous->timeMax);
      json.Key("pFrom").Number(previous->from);
      json.Key("pTo").Number(previous->to);
    }
    json.EndObject();
  }
  // This is the state the next run goes on from, while the seed in the head is the state that the
  // run on display started from.
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

Outcome<> SaveExperiment(const CDunmereDoc& doc, const std::string& path) {
  return SaveExperiment(doc, path, nullptr);
}

Outcome<> SaveExperiment(const CDunmereDoc& doc, const std::string& path,
                         const DunmerePreviousCurve* previous) {
  // The whole text is built before the path is touched, and the outcome of the write goes back to
  // the caller.
  return WriteFileAtomically(path, DunmereExperimentJson(doc, previous));
}

Outcome<> OpenExperiment(CDunmereDoc& doc, const std::string& path) { return OpenExperiment(doc, path, {}); }

Outcome<> OpenExperiment(CDunmereDoc& doc, const std::string& path,
                         const std::function<void(std::optional<DunmerePreviousCurve>)>& restorePrevious) {
  std::optional<Saved> read;
  // The callback leaves its result in `read`, which stays empty when reading stops before
  // ReadSaved returns; the outcome is then handed back with the document untouched.
  Outcome<> taken =
      ReadExperimentFile(path, kDunmereProgram, [&read](const JsonValue& root) { read = ReadSaved(root); });
  if (!taken || !read) return taken;
  Saved& saved = *read;
  // Everything was read and checked: only now does the document change.
  doc.m_settings = saved.confirmed;
  doc.m_mode = saved.mode;
  doc.m_method = saved.method;
  doc.m_timeSize = saved.timeSize;
  doc.m_pFrom = saved.pFrom;
  doc.m_pTo = saved.pTo;
  *doc.m_freq = std::move(saved.freq);
  *doc.m_plev = std::move(saved.plev);
  *doc.m_power = std::move(saved.power);
  doc.m_timeMax = saved.timeMax;
  // ReadSaved asked for kTimePoints numbers in each list, which is just what these fixed arrays
  // hold. A longer list would be written past their end.
  std::copy(saved.bernulli.begin(), saved.bernulli.end(), doc.m_timeBernulli);
  std::copy(saved.exp.begin(), saved.exp.end(), doc.m_timeExp);
  std::copy(saved.invF.begin(), saved.invF.end(), doc.m_timeInvF);
  doc.m_seed = saved.seed;
  doc.m_draws = saved.draws;
  // Puts the generator where it stood at the save, so the next run continues the saved sequence of
  // numbers.
  g_randomState = saved.state;
  // Comes before the repaint, so that what the caller restores is in place by then. It is called
  // with an empty optional too, which lets the caller drop a curve it kept from before.
  if (restorePrevious) restorePrevious(std::move(saved.previous));
  doc.Restored();
  return {};
}

// Relies on the method being the first row of the sample's settings table; a row put before it
// would give the wrong words. An index past the end is clamped to the last word, so with three
// words 7 counts as 2.
std::string_view DunmereMethodWord(int method) {
  // The words of the command line's --method; any other index is the inverse function.
  const FieldRow& row = SampleSettings::EditFields().front();
  return row.ChoiceWord(std::clamp(method, 0, static_cast<int>(row.choiceWords.size()) - 1));
}
