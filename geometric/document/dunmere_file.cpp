#include "geometric/document/dunmere_file.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "common/atomic_file.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file_checks.h"
#include "geometric/model/timing.h"
#include "geometric/ui/dialogs.h"
#include "platform/experiment_file.h"
#include "platform/file_checks.h"
#include "platform/json_writer.h"

namespace {

// Far more cells than any sample the dialogs allow reaches.
constexpr int kMaxCells = 4000000;
constexpr int kCurvePoints = 21;
constexpr int kConstructedPoints = 20;

const int kMethodButtons[] = {kRadioBernoulli, kRadioExponential, kRadioInverse};

// Where the file keeps the value of one edit field.
struct Source {
  int id;
  const JsonFields* fields;
  const char* key;
};

// Values as the dialog's OK takes them, typed as their shortest exact text,
// and kept only when its change handler would leave them as they are.
template <class Dialog>
void CheckByDialog(Dialog& dialog, const std::vector<Source>& sources, const JsonFields* methodFields) {
  StoredControls controls;
  if (methodFields != nullptr) controls.SetChecked(kMethodButtons[methodFields->Int("method", 0, 2)], true);
  const auto sourceOf = [&](int id) -> const Source& {
    for (const Source& s : sources)
      if (s.id == id) return s;
    return sources.front();
  };
  const std::string caption = "is refused by the dialog \"" + Dialog::Resource().caption + "\"";
  std::vector<std::pair<const EditField<Dialog>*, double>> exact;  // kept past the dialog's shown digits
  for (const EditField<Dialog>& f : Dialog::EditFields()) {
    const Source& s = sourceOf(f.id);
    if (f.IsEdit()) CheckFieldValue(*s.fields, s.key, f, caption);
    if (f.type == FieldType::Int) {
      controls.SetText(f.id, std::to_string(s.fields->Int(s.key, INT_MIN, INT_MAX)));
    } else {
      const double v = s.fields->Number(s.key);
      if (LostToShownDigits(f, v)) exact.push_back({&f, v});
      controls.SetNumber(f.id, LostToShownDigits(f, v) ? ShownStandIn(f) : v);
    }
  }
  if (!dialog.OnOK(controls)) {
    const Source& s = sourceOf(controls.focus());
    s.fields->Fail(s.key, caption + " (\"" + controls.warning() + "\")");
  }
  for (const auto& [f, v] : exact) dialog.*(f->doubleMember) = v;
  for (const EditField<Dialog>& f : Dialog::EditFields()) {
    if (!f.Accepts(f.Value(dialog)) && !LostToShownDigits(f, f.Value(dialog))) {
      const Source& s = sourceOf(f.id);
      s.fields->Fail(s.key, caption);
    }
  }
}

struct Saved {
  std::uint64_t draws = 0;
  int mode = CDunmereDoc::ModeNone;
  int method = 0;
  int timeSize = 0;
  double pFrom = 0.0, pTo = 0.0;
  Frequencies freq;
  Repeats plev{0.5, 0.5, 0.05};
  Repeats power{0.5, 0.5, 0.05};
  int timeMax = 0;
  std::vector<double> bernulli, exp, invF;
  std::uint32_t seed = 0, state = 0;
};

Frequencies ReadFrequencies(const JsonFields& file, const JsonFields& settings) {
  const JsonFields r = file.Object("freq");
  CDialparam dialog;
  CheckByDialog(dialog, {{kEditParameter, &r, "p"}, {kEditSize, &r, "sampleSize"}}, &settings);
  Frequencies f;
  f.p = dialog.m_p;
  f.sampleSize = dialog.m_size;
  f.cells = r.Int("cells", 0, DunmereMaxCells(f.p, f.sampleSize));
  f.observed = r.Numbers("observed", static_cast<std::size_t>(f.cells), 0.0, 1e9);
  f.expected = r.Numbers("expected", static_cast<std::size_t>(f.cells), 0.0, 1e300);
  double total = 0.0;
  for (double o : f.observed) {
    if (o != static_cast<double>(static_cast<long long>(o))) r.Fail("observed", "must hold whole counts");
    total += o;
  }
  if (f.cells > 0 && total != f.sampleSize) r.Fail("observed", "must add up to the sample size");
  f.df = r.Int("df", -1, kMaxCells);
  f.pHyp = r.Number("pHyp", 0.0, 1.0);
  f.chi2 = r.Number("chi2", 0.0, 1e300);
  f.pValue = r.Number("pValue", 0.0, 1.0);
  CheckFrequencyTest(r, f);
  return f;
}

Repeats ReadRepeats(const JsonFields& file, const char* key, bool plev, bool shown) {
  const JsonFields r = file.Object(key);
  Repeats out(0.5, 0.5, 0.05);
  const std::vector<Source> sources = {{kEditParameter, &r, "p"},
                                       {kEditSize, &r, "sampleSize"},
                                       {kEditSecond, &r, plev ? "pHyp" : "alpha"},
                                       {kEditRepeats, &r, "repeats"}};
  if (plev) {
    CDialplev dialog;
    CheckByDialog(dialog, sources, &r);
    if (r.Number("alpha") != 0.05) r.Fail("alpha", "must be 0.05 for P-levels");
    out = Repeats(dialog.m_p, dialog.m_pHyp, 0.05);
    out.Configure(dialog.m_size, dialog.m_repeats, dialog.m_method, dialog.m_p, dialog.m_pHyp, 0.05);
  } else {
    CDialpower dialog;
    CheckByDialog(dialog, sources, &r);
    if (r.Number("pHyp") != 0.5) r.Fail("pHyp", "must be 0.5 for Power");
    out = Repeats(dialog.m_p, 0.5, dialog.m_alpha);
    out.Configure(dialog.m_size, dialog.m_repeats, dialog.m_method, dialog.m_p, 0.5, dialog.m_alpha);
  }
  // A record never run keeps the curve it was constructed with.
  out.points = shown ? kCurvePoints : r.Int("points", kConstructedPoints, kCurvePoints);
  if (r.Int("points", 0, INT_MAX) != out.points) r.Fail("points", "must be 21 for the display");
  out.curve = r.Numbers("curve", static_cast<std::size_t>(out.points), 0.0, 1.0);
  return out;
}

Saved ReadSaved(const JsonValue& root) {
  const JsonFields file(root, "");
  Saved saved;
  saved.mode = file.Int("mode", CDunmereDoc::ModeNone, CDunmereDoc::ModeTime);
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

  CDialtime time;
  CheckByDialog(time,
                {{kEditSize, &settings, "timeSize"},
                 {kEditParameter, &settings, "pFrom"},
                 {kEditSecond, &settings, "pTo"}},
                nullptr);
  if (time.m_pTo < time.m_pFrom) settings.Fail("pTo", "must not be below pFrom");
  saved.timeSize = time.m_size;
  saved.pFrom = time.m_pFrom;
  saved.pTo = time.m_pTo;
  saved.timeMax = file.Int("timeMax", 0, INT_MAX);
  saved.bernulli = file.Numbers("timeBernulli", CDunmereDoc::kTimePoints, 0.0, 1e300);
  saved.exp = file.Numbers("timeExp", CDunmereDoc::kTimePoints, 0.0, 1e300);
  saved.invF = file.Numbers("timeInvF", CDunmereDoc::kTimePoints, 0.0, 1e300);
  return saved;
}

std::string Shortest(int value) { return std::to_string(value); }

}  // namespace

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
  json.Key("method").Int(r.method);
  json.Key("curve").Numbers(r.curve.data(), static_cast<int>(r.curve.size()));
  json.Key("p").Number(r.p);
  json.Key("pHyp").Number(r.pHyp);
  json.Key("alpha").Number(r.alpha);
  json.EndObject();
}

std::string DunmereExperimentJson(const CDunmereDoc& doc) {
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
  json.Key("timeMax").Int(doc.m_timeMax);
  json.Key("timeBernulli").Numbers(doc.m_timeBernulli, CDunmereDoc::kTimePoints);
  json.Key("timeExp").Numbers(doc.m_timeExp, CDunmereDoc::kTimePoints);
  json.Key("timeInvF").Numbers(doc.m_timeInvF, CDunmereDoc::kTimePoints);
  json.Key("draws").Int(static_cast<long long>(doc.m_draws));
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

std::string SaveExperiment(const CDunmereDoc& doc, const std::string& path) {
  return WriteFileAtomically(path, DunmereExperimentJson(doc));
}

std::string OpenExperiment(CDunmereDoc& doc, const std::string& path) {
  Saved saved;
  try {
    JsonValue root;
    if (!ReadExperimentFile(path, kDunmereProgram, root)) return {};
    saved = ReadSaved(root);
  } catch (const ExperimentFileError& e) {
    return ExperimentFileMessage(path, kDunmereProgram, e.what());
  }
  // Everything was read and checked: only now does the document change.
  doc.m_mode = saved.mode;
  doc.m_method = saved.method;
  doc.m_timeSize = saved.timeSize;
  doc.m_pFrom = saved.pFrom;
  doc.m_pTo = saved.pTo;
  *doc.m_freq = std::move(saved.freq);
  *doc.m_plev = std::move(saved.plev);
  *doc.m_power = std::move(saved.power);
  doc.m_timeMax = saved.timeMax;
  std::copy(saved.bernulli.begin(), saved.bernulli.end(), doc.m_timeBernulli);
  std::copy(saved.exp.begin(), saved.exp.end(), doc.m_timeExp);
  std::copy(saved.invF.begin(), saved.invF.end(), doc.m_timeInvF);
  doc.m_seed = saved.seed;
  doc.m_draws = saved.draws;
  g_randomState = saved.state;
  doc.Restored();
  return {};
}

std::string DunmereCsv(const CDunmereDoc& doc) {
  if (doc.m_mode < CDunmereDoc::ModeSample || doc.m_mode > CDunmereDoc::ModeTime) return {};
  static const char* const kMethods[] = {"bernoulli", "exponential", "inverse"};
  const auto method = [](int m) { return kMethods[std::clamp(m, 0, 2)]; };
  CsvTable csv;
  csv.Header("program", kDunmereProgram);
  csv.Header("version", kDunmereVersion);
  csv.Header("experiment", DunmereExperimentName(doc.m_mode));
  switch (doc.m_mode) {
    case CDunmereDoc::ModeSample: {
      const Frequencies& f = *doc.m_freq;
      csv.Header("method", method(doc.m_method));
      csv.Header("p", f.p);
      csv.Header("sampleSize", Shortest(f.sampleSize));
      csv.Header("seed", std::to_string(doc.m_seed));
      csv.Header("randomState", std::to_string(g_randomState));
      csv.Header("chi2", f.chi2);
      csv.Header("df", Shortest(f.df));
      csv.Header("pValue", f.pValue);
      // Cell k holds the samples of value k; the last cell is the largest value drawn.
      csv.Columns({"k", "lower", "upper", "expected", "observed"});
      const int n =
          std::min({f.cells, static_cast<int>(f.observed.size()), static_cast<int>(f.expected.size())});
      for (int k = 0; k < n; ++k)
        csv.Row({Shortest(k), Shortest(k), Shortest(k), ShortestNumber(f.expected[k]),
                 ShortestNumber(f.observed[k])});
      break;
    }
    case CDunmereDoc::ModePLevels:
    case CDunmereDoc::ModePower: {
      const bool plev = doc.m_mode == CDunmereDoc::ModePLevels;
      const Repeats& r = plev ? *doc.m_plev : *doc.m_power;
      csv.Header("method", method(r.method));
      csv.Header("p", r.p);
      csv.Header("sampleSize", Shortest(r.sampleSize));
      if (plev) {
        csv.Header("pHyp", r.pHyp);
      } else {
        csv.Header("alpha", r.alpha);
      }
      csv.Header("repeats", Shortest(r.repeats));
      csv.Header("seed", std::to_string(doc.m_seed));
      csv.Header("randomState", std::to_string(g_randomState));
      const int n = std::min(r.points, static_cast<int>(r.curve.size()));
      if (plev) {
        // Under the hypothesis the p-values are uniform: the share at most x is x.
        csv.Columns({"x", "expected", "observed"});
        for (int i = 0; i < n; ++i) {
          const double x = static_cast<double>(i) / (r.points - 1);
          csv.Row({ShortestNumber(x), ShortestNumber(x), ShortestNumber(r.curve[i])});
        }
      } else {
        csv.Columns({"pHyp", "observed"});
        for (int i = 0; i < n; ++i)
          csv.Row({ShortestNumber(static_cast<double>(i) / (r.points - 1)), ShortestNumber(r.curve[i])});
      }
      break;
    }
    default: {
      csv.Header("timeSize", Shortest(doc.m_timeSize));
      csv.Header("pFrom", doc.m_pFrom);
      csv.Header("pTo", doc.m_pTo);
      csv.Header("seed", std::to_string(doc.m_seed));
      csv.Header("randomState", std::to_string(g_randomState));
      csv.Header("timeMax", Shortest(doc.m_timeMax));
      csv.Columns({"p", "bernoulli", "exponential", "inverse"});
      for (int i = 0; i < CDunmereDoc::kTimePoints; ++i) {
        const double p = TimePoint(doc.m_pFrom, doc.m_pTo, i);
        csv.Row({ShortestNumber(p), ShortestNumber(doc.m_timeBernulli[i]), ShortestNumber(doc.m_timeExp[i]),
                 ShortestNumber(doc.m_timeInvF[i])});
      }
      break;
    }
  }
  return csv.str();
}
