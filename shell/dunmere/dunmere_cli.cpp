/*
 * Runs one Dunmere experiment from the command line by feeding the options to the document's own
 * dialogs as if they had been typed. RunDunmere sets the random state, gives the host the entries
 * and sends the document the experiment's command; the dialog then comes back to
 * DunmereCliHost::RunDialog, which applies the entries or records a refusal. After the run the
 * results are read from the document, first for the experiment file, then for the text, then for
 * the chart. g_randomState is shared by all of this: its value is copied before the run and
 * printed again afterwards. The help texts take their ranges and defaults from the same dialogs
 * and document.
 */
#include "shell/dunmere/dunmere_cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/model/sample.h"
#include "geometric/ui/dialogs.h"
#include "geometric/ui/dunmere_view.h"
#include "shell/cli/chart_output.h"
#include "shell/cli/cli_host.h"
#include "shell/cli/json_writer.h"

namespace {

// The buttons that exclude one another: RunDialog checks the chosen one and clears the others in
// this list.
const std::vector<int> kMethodGroup = {kRadioBernoulli, kRadioExponential, kRadioInverse};

// The values a field keeps: OK's range narrowed by what the change handler
// leaves alone.
struct KeptRange {
  double lo, hi;
  bool loInclusive, hiInclusive;
  double loSubstitute, hiSubstitute;  // what the dialog puts in place of a value beyond an open end
};

// Intersects the range OK accepts with the range the clamp leaves alone. The substitutes are
// copied in any case but matter only at an open end, and an end can become open only through the
// clamp.
template <class Dialog>
KeptRange RangeOf(const EditField<Dialog>& f) {
  KeptRange r{f.validMin, f.validMax, true, true, f.clamp.belowTo, f.clamp.aboveTo};
  // When both limits are equal the open one is the stricter and wins: valid from 0 and clamped to
  // above 0 gives an open end at 0, shown in the help as "above 0".
  if (f.clamp.min > r.lo || (f.clamp.min == r.lo && !f.clamp.minInclusive)) {
    r.lo = f.clamp.min;
    r.loInclusive = f.clamp.minInclusive;
  }
  if (f.clamp.max < r.hi || (f.clamp.max == r.hi && !f.clamp.maxInclusive)) {
    r.hi = f.clamp.max;
    r.hiInclusive = f.clamp.maxInclusive;
  }
  return r;
}

// An id that is not in the dialog's table falls back to its first row, so a wrong id shows up as
// another field's range and not as an error.
template <class Dialog>
const EditField<Dialog>& FieldOf(int id) {
  for (const EditField<Dialog>& f : Dialog::EditFields())
    if (f.id == id) return f;
  return Dialog::EditFields().front();
}

std::string Bound(double value, FieldType type) {
  return type == FieldType::Int ? FormatInt(static_cast<int>(value)) : FormatDouble(value);
}

// For --help: "1 to 100000", "above 0 up to 1", "0.01 to below 1".
template <class Dialog>
std::string RangeText(int id) {
  const EditField<Dialog>& f = FieldOf<Dialog>(id);
  const KeptRange r = RangeOf(f);
  std::string text = (r.loInclusive ? "" : "above ") + Bound(r.lo, f.type);
  text += r.hiInclusive ? (r.loInclusive ? " to " : " up to ") : " to below ";
  return text + Bound(r.hi, f.type);
}

// The dialog's range message for the values a field keeps; an open end is
// named by the value the dialog would put there.
template <class Dialog>
std::string RangeMessage(const EditField<Dialog>& f) {
  const KeptRange r = RangeOf(f);
  // The help can say "above 0", but this message has room for two plain numbers only, so an open
  // end is replaced by a value that can be entered.
  const double lo = r.loInclusive ? r.lo : r.loSubstitute;
  const double hi = r.hiInclusive ? r.hi : r.hiSubstitute;
  if (f.type == FieldType::Int) return IntRangeMessage(static_cast<int>(lo), static_cast<int>(hi));
  return DoubleRangeMessage(lo, hi);
}

// Refuses an entry that OK accepted but that the change handler would alter:
// a value it would clamp, or a text it reads as another number ("12.5" in an
// integer field reads 12).
template <class Dialog>
EntryCheck MakeEntryCheck() {
  return [](DialogLogic& logic, const FieldEntry& entry) -> std::optional<std::string> {
    const auto* dialog = dynamic_cast<const Dialog*>(&logic);
    // A dialog of another type passes unchecked, so each experiment must be paired with the check
    // made for its own dialog.
    if (dialog == nullptr) return std::nullopt;
    for (const EditField<Dialog>& f : Dialog::EditFields()) {
      if (f.id != entry.controlId) continue;
      const std::optional<double> typed = ScanDouble(entry.text);
      // The check runs after OnOK, so this is the number the dialog has stored. For "12.5" in an
      // integer field typed is 12.5 and read is 12, and the entry is refused; a value that was
      // stored as typed must still lie within the kept range.
      const double read = f.Value(*dialog);
      if (!typed || *typed != read || !f.Accepts(read)) return RangeMessage(f);
    }
    return std::nullopt;
  };
}

// Takes the entries one at a time, each followed by OK, as a user would type
// one field and confirm: a refusal then always names the option it came from
// (OK of these dialogs puts the focus on one field for every range failure).
class DunmereCliHost : public CliHost {
 public:
  bool RunDialog(DialogLogic& dialog) override {
    // The entries are moved out and the member emptied, so another dialog run through this host
    // does not apply them a second time.
    const std::vector<FieldEntry> given = std::move(entries);
    entries.clear();
    for (const FieldEntry& e : given) {
      // New controls are initialised from the dialog for each entry, so the text of one option is
      // not carried over in them to the next. The dialog object itself stays the same and holds
      // what was confirmed so far.
      CliControls controls;
      dialog.OnInitDialog(controls);
      if (e.radio) {
        for (int id : e.group) controls.SetChecked(id, id == e.controlId);
      } else {
        controls.SetText(e.controlId, e.text);
      }
      // The last warning becomes the refusal, with "refused" standing in when OK gave no text.
      // Returning here leaves the later entries untried.
      if (!dialog.OnOK(controls)) {
        refusal =
            e.option + ": " + (controls.warnings.empty() ? std::string("refused") : controls.warnings.back());
        return false;
      }
      // A radio entry carries no number to compare, so it needs only OK. A host without an
      // entryCheck skips this step as well.
      if (!e.radio && entryCheck) {
        if (auto message = entryCheck(dialog, e)) {
          refusal = e.option + ": " + *message;
          return false;
        }
      }
    }
    // The confirmed values pass OK once more, as the dialog closes.
    return CliHost::RunDialog(dialog);
  }
};

const char* MethodName(int method) {
  switch (method) {
    case kMethodBernoulli:
      return "Bernoulli trials";
    case kMethodExp:
      return "exponential";
    default:
      return "inverse function";
  }
}

// The names are matched exactly, in lower case; anything else is refused here, before the document
// exists.
int MethodButton(const std::string& name) {
  if (name == "bernoulli") return kRadioBernoulli;
  if (name == "exponential") return kRadioExponential;
  if (name == "inverse") return kRadioInverse;
  throw UsageError("--method: give bernoulli, exponential or inverse");
}

// Ties a subcommand to the document's command, the dialog controls its options fill and the check
// for that dialog.
struct Experiment {
  std::string name;
  int command;
  // Option name -> edit control of the experiment's dialog.
  std::vector<std::pair<std::string, int>> fields;
  EntryCheck check;
};

// The dialogs share control ids, so an id has a meaning only together with its experiment:
// kEditSecond is p-hyp, alpha or to, and kEditParameter is p, or from in the time experiment.
const std::vector<Experiment>& Experiments() {
  static const std::vector<Experiment> experiments = {
      {"sample",
       ID_GENERATE_SAMPLE,
       {{"p", kEditParameter}, {"size", kEditSize}},
       MakeEntryCheck<CDialparam>()},
      {"p-levels",
       ID_P_LEVELS,
       {{"p", kEditParameter}, {"size", kEditSize}, {"p-hyp", kEditSecond}, {"repeats", kEditRepeats}},
       MakeEntryCheck<CDialplev>()},
      {"power",
       ID_POWER,
       {{"p", kEditParameter}, {"size", kEditSize}, {"alpha", kEditSecond}, {"repeats", kEditRepeats}},
       MakeEntryCheck<CDialpower>()},
      {"time",
       ID_TIME,
       {{"size", kEditSize}, {"from", kEditParameter}, {"to", kEditSecond}},
       MakeEntryCheck<CDialtime>()},
  };
  return experiments;
}

const Experiment& ExperimentOf(const std::string& name) {
  for (const Experiment& e : Experiments())
    if (e.name == name) return e;
  throw UsageError("unknown subcommand '" + name + "'");
}

// The entries in the order the options were given.
std::vector<FieldEntry> EntriesOf(const ParsedArgs& args, const Experiment& experiment) {
  std::vector<FieldEntry> entries;
  for (const std::string& name : args.given) {
    // The dereference relies on ParseArgs, which enters a name in given only together with its
    // text in values.
    const std::string& value = *args.Value(name);
    if (name == "method") {
      entries.push_back({"--method", MethodButton(value), {}, true, kMethodGroup});
      continue;
    }
    // An option that is not in this list, such as --json or --save, makes no entry; it is handled
    // outside the dialog.
    for (const auto& [option, id] : experiment.fields)
      if (option == name) entries.push_back({"--" + name, id, value, false, {}});
  }
  return entries;
}

// ---- output ----

std::string Printf(const char* format, double a) {
  char text[128];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// Must be called before anything else draws random numbers, as "randomState" is read from the
// global at this moment while seed is the copy taken before the run. The settings come from the
// document, so they show the values the run used and not the texts given.
std::string JsonOutput(const std::string& experiment, std::uint32_t seed, const CDunmereDoc& doc) {
  JsonWriter json;
  json.BeginObject();
  json.Key("program").String("Dunmere");
  json.Key("experiment").String(experiment);
  json.Key("seed").Int(seed);
  json.Key("settings").BeginObject();
  // Stays null for sample and time; it is set in the last branch below and used again only for
  // those same two experiments.
  const Repeats* repeats = nullptr;
  if (experiment == "sample") {
    json.Key("method").Int(doc.m_method);
    json.Key("p").Number(doc.m_freq->p);
    json.Key("sampleSize").Int(doc.m_freq->sampleSize);
  } else if (experiment == "time") {
    json.Key("timeSize").Int(doc.m_timeSize);
    json.Key("pFrom").Number(doc.m_pFrom);
    json.Key("pTo").Number(doc.m_pTo);
  } else {
    const bool plev = experiment == "p-levels";
    repeats = plev ? doc.m_plev.get() : doc.m_power.get();
    json.Key("method").Int(repeats->method);
    json.Key("p").Number(repeats->p);
    json.Key("sampleSize").Int(repeats->sampleSize);
    if (plev)
      json.Key("pHyp").Number(repeats->pHyp);
    else
      json.Key("alpha").Number(repeats->alpha);
    json.Key("repeats").Int(repeats->repeats);
  }
  json.EndObject();
  if (experiment == "sample") {
    json.Key("freq");
    WriteFrequencies(json, *doc.m_freq);
  } else if (experiment == "time") {
    json.Key("timeMax").Int(doc.m_timeMax);
    json.Key("timeBernulli").Numbers(doc.m_timeBernulli, CDunmereDoc::kTimePoints);
    json.Key("timeExp").Numbers(doc.m_timeExp, CDunmereDoc::kTimePoints);
    json.Key("timeInvF").Numbers(doc.m_timeInvF, CDunmereDoc::kTimePoints);
  } else {
    json.Key(experiment == "p-levels" ? "plev" : "power");
    WriteRepeats(json, *repeats);
  }
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

// A table of counts is cut after this many rows; --json has them all.
constexpr int kPlainRows = 30;

// Like JsonOutput it reads the finished document and the current g_randomState, so it belongs
// right after the run. The shared line buffer is appended to out before it is filled again.
std::string PlainOutput(const std::string& experiment, std::uint32_t seed, const CDunmereDoc& doc) {
  std::string out;
  char line[256];
  if (experiment == "sample") {
    const Frequencies& f = *doc.m_freq;
    std::snprintf(line, sizeof line, "Generate sample: %s, p = %.6g, sample size %d\n",
                  MethodName(doc.m_method), f.p, f.sampleSize);
    out += line;
    std::snprintf(line, sizeof line, "Chi-square %.4f with %d degree(s) of freedom, p-value %.4f\n", f.chi2,
                  f.df, f.pValue);
    out += line;
    out += "     k  observed    expected\n";
    // With 45 cells the rows k = 0 to 29 are printed, followed by the note that there are 45 in
    // all; with exactly 30 no note appears.
    for (int k = 0; k < std::min(f.cells, kPlainRows); ++k) {
      std::snprintf(line, sizeof line, "%6d  %8.0f  %10.3f\n", k, f.observed[k], f.expected[k]);
      out += line;
    }
    if (f.cells > kPlainRows) {
      std::snprintf(line, sizeof line, "   ... %d cells in all (--json lists every one)\n", f.cells);
      out += line;
    }
  } else if (experiment == "p-levels" || experiment == "power") {
    const bool plev = experiment == "p-levels";
    const Repeats& r = plev ? *doc.m_plev : *doc.m_power;
    std::snprintf(line, sizeof line, "%s: %s, p = %.6g, sample size %d, ", plev ? "P-levels" : "Power",
                  MethodName(r.method), r.p, r.sampleSize);
    out += line;
    out +=
        plev ? "hypothesis p = " + Printf("%.6g", r.pHyp) : "significance level " + Printf("%.6g", r.alpha);
    out += ", " + std::to_string(r.repeats) + " repeats\n";
    out += plev ? "     x   share of p-values at most x\n" : "  pHyp   share of tests rejected\n";
    for (int i = 0; i < r.points; ++i) {
      // Spreads the points evenly from 0 to 1, which needs at least two of them: with 21 points, i
      // = 7 is shown as 0.35. For power the first and last rows are marked as fixed ends.
      std::snprintf(line, sizeof line, "  %4.2f   %.4f%s\n", static_cast<double>(i) / (r.points - 1),
                    r.curve[i], !plev && (i == 0 || i == r.points - 1) ? "  (end fixed at 1)" : "");
      out += line;
    }
  } else {
    std::snprintf(line, sizeof line, "Time: sample size %d, p from %.4g to %.4g; longest time %d ms\n",
                  doc.m_timeSize, doc.m_pFrom, doc.m_pTo, doc.m_timeMax);
    out += line;
    out += "       p   Bernoulli  exponential  inverse  (share of the longest time)\n";
    for (int i = 0; i < CDunmereDoc::kTimePoints; ++i) {
      // Each step is a twentieth of the segment, so i = 20 reaches m_pTo. From 0.1 to 0.9, i = 10
      // gives 0.8 * 10 * 0.05 + 0.1 = 0.5.
      const double p = ((doc.m_pTo - doc.m_pFrom) * i) * 0.05 + doc.m_pFrom;
      std::snprintf(line, sizeof line, "  %6.4f   %9.3f  %11.3f  %7.3f\n", p, doc.m_timeBernulli[i],
                    doc.m_timeExp[i], doc.m_timeInvF[i]);
      out += line;
    }
  }
  std::snprintf(line, sizeof line, "(initial random state %u, after the run %u)\n", seed, g_randomState);
  return out + line;
}

int RunDunmere(const ParsedArgs& args, const CommonSettings& common) {
  const Experiment& experiment = ExperimentOf(args.subcommand);
  // Without --seed the run starts from whatever state is already there. The copy in the next line
  // is needed because the run moves the global on, and the output reports both values.
  if (common.seed) g_randomState = *common.seed;
  const std::uint32_t seed = g_randomState;

  DunmereCliHost host;
  // Progress is shown only when standard error is a terminal, so it does not end up in a
  // redirected log.
  host.showProgress = isatty(2) != 0;
  // The entries and the check must be in place before OnCommand, because the dialog that uses them
  // runs inside that call. The host is declared before the document, which is built on it, and so
  // is destroyed after it.
  host.entries = EntriesOf(args, experiment);
  host.entryCheck = experiment.check;
  CDunmereDoc doc(host);
  doc.OnCommand(experiment.command);
  // A refusal is raised before the experiment file, the chart or any text is written.
  if (host.refusal) throw UsageError(*host.refusal);
  // A failed save ends the run with code 1 before the chart and with nothing on standard output.
  if (const std::string* save = args.Value("save")) {
    const std::string error = SaveExperiment(doc, *save);
    if (!error.empty()) {
      std::fprintf(stderr, "Dunmere: --save: %s\n", error.c_str());
      return 1;
    }
  }

  // The text is made before any chart: rendering starts the toolkit, which
  // takes over the user's locale and with it the decimal separator of printf.
  const std::string out =
      common.json ? JsonOutput(experiment.name, seed, doc) : PlainOutput(experiment.name, seed, doc);
  if (!common.chartPath.empty()) {
    CDunmereView view(&doc, host);
    std::string error;
    // If the chart fails, an experiment file written above stays, but the result text is not
    // printed: it goes out only once every requested file has been written.
    if (!WriteChart(
            common.chartPath, common.chartSize, [&](Surface& s) { view.OnDraw(s); }, &error)) {
      std::fprintf(stderr, "Dunmere: --chart: %s\n", error.c_str());
      return 1;
    }
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

// A temporary document supplies the defaults, so the help follows the document without a second
// list of numbers. The strings are complete before that document goes away.
std::vector<OptionSpec> Options() {
  CliHost host;
  const CDunmereDoc doc(host);
  const auto dflt = [](double v) { return " (default " + FormatDouble(v) + ")"; };
  return {
      {"method", true, "sampler: bernoulli, exponential or inverse (default bernoulli)"},
      {"p", true,
       "parameter p of the samples: sample " + RangeText<CDialparam>(kEditParameter) + ", p-levels " +
           RangeText<CDialplev>(kEditParameter) + ", power " + RangeText<CDialpower>(kEditParameter) +
           dflt(doc.m_freq->p)},
      {"size", true,
       "sample size: sample " + RangeText<CDialparam>(kEditSize) + ", p-levels " +
           RangeText<CDialplev>(kEditSize) + ", power " + RangeText<CDialpower>(kEditSize) + ", time " +
           RangeText<CDialtime>(kEditSize) + " (default " + FormatInt(doc.m_freq->sampleSize) + ", time " +
           FormatInt(doc.m_timeSize) + ")"},
      {"p-hyp", true,
       "hypothesised parameter of p-levels: " + RangeText<CDialplev>(kEditSecond) + dflt(doc.m_plev->pHyp)},
      {"alpha", true,
       "significance level of power: " + RangeText<CDialpower>(kEditSecond) + dflt(doc.m_power->alpha)},
      {"repeats", true,
       "samples tested per point: " + RangeText<CDialplev>(kEditRepeats) + " (default " +
           FormatInt(doc.m_plev->repeats) + ")"},
      {"from", true,
       "start a of the parameter segment of time: " + RangeText<CDialtime>(kEditParameter) +
           dflt(doc.m_pFrom)},
      {"to", true,
       "end b of the segment: " + RangeText<CDialtime>(kEditSecond) + dflt(doc.m_pTo) +
           "; b < a are exchanged"},
  };
}

}  // namespace

CliProgram DunmereCliProgram() {
  CliProgram program;
  program.name = "Dunmere";
  program.version = "Dunmere 1.1";
  // These names must agree with Experiments(): RunDunmere looks the subcommand up there, and a
  // field option listed here but missing from its fields would be accepted and then make no entry.
  program.subcommands = {
      {"sample",
       "draw one sample and test it against its own parameter (Generate sample)",
       {"method", "p", "size"}},
      {"p-levels",
       "distribution of the p-values of repeated tests against a hypothesis (P-levels)",
       {"method", "p", "size", "p-hyp", "repeats"}},
      {"power",
       "rejection rate at a significance level over the hypotheses 0.05 to 0.95 (Power)",
       {"method", "p", "size", "alpha", "repeats"}},
      {"time",
       "running time of the three samplers at 21 parameters from a to b (Time)",
       {"size", "from", "to"}},
  };
  program.options = Options();
  program.options.push_back({"save", true, "write the experiment file that the window opens"});
  // Runs after the subcommands are filled in, so a subcommand added to the list above gets --save
  // without naming it.
  for (SubcommandSpec& s : program.subcommands) s.options.push_back("save");
  program.defaultChartSize = {1000, 500};
  program.run = RunDunmere;
  return program;
}
