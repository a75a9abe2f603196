#include "power/document/quillet_file.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "common/atomic_file.h"
#include "common/uniform.h"
#include "platform/experiment_file.h"
#include "platform/file_checks.h"
#include "platform/json_writer.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file_checks.h"
#include "power/model/stacks.h"

namespace {

// The dialog's largest number of cells, and the speed test's points.
constexpr std::size_t kMaxCells = 50;
constexpr int kSpeedPoints = 10;

// Everything a file restores, read and checked before the document is touched.
struct Saved {
  DialogSettings settings;
  int mode = CQuillet02bDoc::ModeNone;
  std::uint32_t seed = 0;
  std::uint64_t draws = 0;
  std::uint32_t state = 0;
  double chi2 = 0.0, pValue = 0.0, rejectRate = -1.0;
  int df = 0;
  BarSeries theory, sample, pvDist, speedMax, speedInv;
  double xMax = 1.0, yMax = 1.0;
  std::string refusal;
};

// The settings as the Settings dialog's OK takes them: each value typed into
// its field as its shortest exact text, then every check of the dialog.
void ReadSettings(const JsonFields& file, DialogSettings& dialog) {
  const JsonFields s = file.Object("settings");
  StoredControls controls;
  for (const EditField<QuilletSettings>& f : DialogSettings::EditFields()) {
    if (f.IsEdit()) CheckFieldValue(s, f.key, f, "is refused by the Settings dialog");
    switch (f.type) {
      case FieldType::Int:
        controls.SetText(f.id, std::to_string(s.Int(f.key, INT_MIN, INT_MAX)));
        break;
      case FieldType::Double:
        controls.SetNumber(f.id, s.Number(f.key));
        break;
      case FieldType::Choice: {
        const int index = s.Int(f.key, 0, static_cast<long long>(f.choiceIds.size()) - 1);
        controls.SetChecked(f.choiceIds[static_cast<std::size_t>(index)], true);
        break;
      }
    }
  }
  if (!dialog.OnOK(controls)) {
    const char* key = "settings";
    for (const EditField<QuilletSettings>& f : DialogSettings::EditFields())
      if (f.IsEdit() && f.id == controls.focus()) key = f.key;
    s.Fail(key, "is refused by the Settings dialog (\"" + controls.warning() + "\")");
  }
}

// Heights from `lowest` up: shares and probabilities are never negative; a
// time is whatever the clock gave.
BarSeries ReadSeries(const JsonFields& file, std::string_view key, std::size_t maxCount,
                     double lowest = 0.0) {
  const JsonFields s = file.Object(key);
  BarSeries series;
  series.left = s.Numbers("left", maxCount);
  const std::size_t n = series.left.size();
  series.right = s.Numbers("right", n, -1e300, 1e300);
  series.height = s.Numbers("height", n, lowest, 1e300);
  series.count = static_cast<int>(n);
  return series;
}

Saved ReadSaved(const JsonValue& root) {
  const JsonFields file(root, "");
  Saved saved;
  ReadSettings(file, saved.settings);
  const DialogSettings& s = saved.settings;
  saved.mode = file.Int("mode", -1, 2);
  if (file.String("experiment") != QuilletExperimentName(saved.mode))
    file.Fail("experiment", "does not name the experiment of mode " + std::to_string(saved.mode));
  saved.seed = file.State("seed");
  saved.state = file.State("randomState");
  saved.draws = file.Draws("draws");
  saved.chi2 = file.Number("chi2", 0.0, 1e300);
  saved.pValue = file.Number("pValue", 0.0, 1.0);
  saved.df = file.Int("df", 0, static_cast<int>(kMaxCells));
  saved.rejectRate = file.Number("rejectRate", -1.0, 1.0);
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
  saved.xMax = frame.Number("xMax", 1e-300, 1e300);
  saved.yMax = frame.Number("yMax", 1e-300, 1e300);
  if (file.Has("error")) {
    saved.refusal = file.String("error");
    if (saved.refusal != "d.f. == 0" && saved.refusal != "d.f. == 0!")
      file.Fail("error", "is not a refusal of the merge");
  }
  if (saved.mode == CQuillet02bDoc::ModeSampleTest && saved.refusal.empty())
    CheckSampleTestCounts(file, s, saved.theory, saved.sample, saved.chi2, saved.df, saved.pValue);
  return saved;
}

}  // namespace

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

void WriteQuilletSettings(JsonWriter& json, const CQuillet02bDoc& doc) {
  json.Key("settings").BeginObject();
  for (const EditField<QuilletSettings>& f : DialogSettings::EditFields()) {
    json.Key(f.key);
    if (f.type == FieldType::Double)
      json.Number(f.Value(doc));
    else
      json.Int(static_cast<long long>(f.Value(doc)));
  }
  json.EndObject();
}

void WriteBarSeries(JsonWriter& json, std::string_view name, const BarSeries& s) {
  json.Key(name).BeginObject();
  json.Key("left").Numbers(s.left.data(), s.count);
  json.Key("right").Numbers(s.right.data(), s.count);
  json.Key("height").Numbers(s.height.data(), s.count);
  json.EndObject();
}

std::string QuilletExperimentJson(const CQuillet02bDoc& doc) {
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
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

std::string SaveExperiment(const CQuillet02bDoc& doc, const std::string& path) {
  return WriteFileAtomically(path, QuilletExperimentJson(doc));
}

std::string OpenExperiment(CQuillet02bDoc& doc, const std::string& path) {
  Saved saved;
  try {
    JsonValue root;
    if (!ReadExperimentFile(path, kQuilletProgram, root)) return {};
    saved = ReadSaved(root);
  } catch (const ExperimentFileError& e) {
    return ExperimentFileMessage(path, kQuilletProgram, e.what());
  }
  // Everything was read and checked: only now does the document change.
  doc.TakeSettings(saved.settings);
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
  doc.Restored(saved.refusal);
  return {};
}

std::string QuilletCsv(const CQuillet02bDoc& doc) {
  if (doc.m_mode < CQuillet02bDoc::ModeSampleTest || doc.m_mode > CQuillet02bDoc::ModeSpeedTest) return {};
  CsvTable csv;
  csv.Header("program", kQuilletProgram);
  csv.Header("version", kQuilletVersion);
  csv.Header("experiment", QuilletExperimentName(doc.m_mode));
  for (const EditField<QuilletSettings>& f : DialogSettings::EditFields()) {
    const double value = f.Value(doc);
    if (f.type == FieldType::Double)
      csv.Header(f.key, value);
    else if (f.type == FieldType::Int)
      csv.Header(f.key, std::to_string(static_cast<int>(value)));
    else
      csv.Header(f.key, f.choiceWords[static_cast<std::size_t>(value)]);
  }
  csv.Header("seed", std::to_string(doc.m_seed));
  csv.Header("randomState", std::to_string(g_randomState));
  const std::string& refusal = doc.LastRefusal();
  if (doc.m_mode == CQuillet02bDoc::ModeSampleTest) {
    if (refusal.empty()) {
      csv.Header("chi2", doc.m_chi2);
      csv.Header("df", std::to_string(doc.m_df));
      csv.Header("pValue", doc.m_pValue);
    } else {
      csv.Header("error", refusal);
    }
    // The cells before merging, as the histogram shows them.
    const auto cells = MakeStacks(doc.m_chopping, doc.m_intervals, doc.m_nTh, doc.m_sampleSize);
    csv.Columns({"cell", "lower", "upper", "expected", "observed"});
    const int n = std::min({doc.m_theory.count, doc.m_sample.count, cells->cellCount});
    for (int i = 0; i < n; ++i) {
      csv.Row({std::to_string(i + 1), ShortestNumber(cells->edges[i]), ShortestNumber(cells->edges[i + 1]),
               ShortestNumber(doc.m_theory.height[i]), ShortestNumber(doc.m_sample.height[i])});
    }
  } else if (doc.m_mode == CQuillet02bDoc::ModePLevels) {
    csv.Header("rejectRate", doc.m_rejectRate);
    // The p-value cells are equiprobable cells of the uniform distribution;
    // under the hypothesis the share below an upper bound is that bound.
    const StacksQ cells(doc.m_pvIntervals, 1, doc.m_pvCycles);
    csv.Columns({"cell", "lower", "upper", "expected", "observed"});
    const int n = std::min(doc.m_pvDist.count, cells.cellCount);
    for (int i = 0; i < n; ++i) {
      csv.Row({std::to_string(i + 1), ShortestNumber(cells.edges[i]), ShortestNumber(cells.edges[i + 1]),
               ShortestNumber(cells.edges[i + 1]), ShortestNumber(doc.m_pvDist.height[i])});
    }
  } else {
    csv.Columns({"exponent", "seconds per max", "seconds per F^(-1)"});
    const int n = std::min(doc.m_speedMax.count, doc.m_speedInv.count);
    for (int i = 0; i < n; ++i) {
      csv.Row({ShortestNumber(doc.m_speedMax.right[i]), ShortestNumber(doc.m_speedMax.height[i]),
               ShortestNumber(doc.m_speedInv.height[i])});
    }
  }
  return csv.str();
}
