// Dunmere's tables for the command line: one experiment per run on the
// document, with the options given for its dialog's table.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/number_format.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/document/dunmere_settings.h"
#include "geometric/model/sample.h"
#include "geometric/model/timing.h"
#include "geometric/ui/dunmere_view.h"
#include "shell/cli/cli_program.h"

#ifdef SIM_HAVE_GUI
#include "geometric/app/dunmere_program.h"
#include "shell/gui/run_gui.h"
#endif

namespace {

// Selects which record of the document a run reports. PLevels and Power share the code for
// repeated tests.
enum class Kind { Sample, PLevels, Power, Time };

// The switch has no default label, so a compiler can warn when a new method is left out; kInvF
// leaves it for the final return, which also covers an unlisted value.
const char* MethodName(DunmereMethod method) {
  switch (method) {
    case DunmereMethod::kBernoulli:
      return "Bernoulli trials";
    case DunmereMethod::kExp:
      return "exponential";
    case DunmereMethod::kInvF:
      break;
  }
  return "inverse function";
}

// A table of counts is cut after this many rows; --json has them all.
constexpr int kPlainRows = 30;

// Holds the document of one run and reports from it as JSON, text, picture or file. It doesn't
// depend on the settings type; the derived template adds the settings and the run itself.
class DunmereRun : public CliRun {
 public:
  DunmereRun(CliHost& host, Kind kind) : doc_(host), host_(host), kind_(kind) {}

  // Reads the results straight from the document, so the experiment has to have run first. The
  // last branch serves both kinds of repeated tests, and only the key differs.
  void JsonResults(JsonWriter& json) const override {
    if (kind_ == Kind::Sample) {
      json.Key("freq");
      WriteFrequencies(json, *doc_.m_freq);
    } else if (kind_ == Kind::Time) {
      json.Key("timeMax").Number(doc_.m_timeMax);
      json.Key("timeBernulli").Numbers(doc_.m_timeBernulli, CDunmereDoc::kTimePoints);
      json.Key("timeExp").Numbers(doc_.m_timeExp, CDunmereDoc::kTimePoints);
      json.Key("timeInvF").Numbers(doc_.m_timeInvF, CDunmereDoc::kTimePoints);
    } else {
      json.Key(kind_ == Kind::PLevels ? "plev" : "power");
      WriteRepeats(json, Record());
    }
  }

  // Saves the document and not the option values, so the file holds the settings as Confirm stored
  // them.
  Outcome<> Save(const std::string& path) const override { return SaveExperiment(doc_, path); }
  std::optional<std::uint64_t> Draws() const override { return doc_.m_draws; }

  std::string Summary(std::uint32_t seed) const override;

  void Paint(Surface& surface) override {
    CDunmereView view(&doc_, host_);
    // The view is new at each call and keeps nothing from an earlier paint, so the option must be
    // set before OnDraw.
    view.SetOption(ViewOption::Band, showBand);
    view.OnDraw(surface);
  }

  // P-levels: the simultaneous band at each point; Power: the interval of
  // each rate, none (null) at its fixed ends.
  std::optional<CliBand> Band() const override {
    if (kind_ != Kind::PLevels && kind_ != Kind::Power) return std::nullopt;
    const bool plev = kind_ == Kind::PLevels;
    // A local result, so its limits can be moved out below. Only P-levels also fills the last
    // member, the band of the whole curve; Power leaves it empty.
    PointBand band = BandOf(Record(), plev);
    return CliBand{plev ? "Kolmogorov-Smirnov simultaneous band of the share at most x"
                        : "exact Clopper-Pearson interval of the rejection rate",
                   {},
                   std::move(band.lower),
                   std::move(band.upper),
                   band.tested,
                   band.outside,
                   plev ? std::optional<CurveBand>(PLevelsBandOf(Record())) : std::nullopt};
  }

  std::string BandNote() const override {
    if (kind_ != Kind::PLevels && kind_ != Kind::Power) return {};
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // arguments and hides the free function.
    return ::BandNote(Record(), kind_ == Kind::PLevels);
  }

 protected:
  // Gives the Power record for every kind but PLevels, so callers must rule out Sample and Time
  // first, as Band and BandNote do by returning early.
  const Repeats& Record() const { return kind_ == Kind::PLevels ? *doc_.m_plev : *doc_.m_power; }
  std::string SampleSummary() const;
  std::string RepeatsSummary() const;
  std::string TimeSummary() const;

  CDunmereDoc doc_;
  Host& host_;
  Kind kind_;
};

// One experiment: its settings in the document, and the document's run of it.
template <class Settings>
struct Experiment {
  Kind kind;
  // A pointer to member, naming one part of DunmereSettings without an object; it is applied to
  // the document's m_settings both to read the starting values and to read them back after
  // Confirm.
  Settings DunmereSettings::*settings;
  void (CDunmereDoc::*run)();
};

// The run of one experiment with its settings.
template <class Settings>
class DunmereExperiment : public DunmereRun {
 public:
  // The base class is built first, so doc_ already exists when settings_ takes its starting values
  // from it. An option that is never set keeps the document's value.
  DunmereExperiment(CliHost& host, const Experiment<Settings>& e)
      : DunmereRun(host, e.kind), experiment_(e), settings_(doc_.m_settings.*e.settings) {}

  double Setting(const FieldRow& field) const override { return settings_.Get(field); }
  void SetSetting(const FieldRow& field, double value) override { settings_.Set(field, value); }
  void Run() override {
    // Must come before the run, which takes no arguments and finds its settings in the document.
    doc_.Confirm(settings_.value);
    // As OK stored them: Time's segment in order.
    settings_.value = doc_.m_settings.*experiment_.settings;
    (doc_.*experiment_.run)();
  }

 private:
  Experiment<Settings> experiment_;
  CliSettings<Settings> settings_;
};

std::string DunmereRun::SampleSummary() const {
  const Frequencies& f = *doc_.m_freq;
  // The method comes from the document, while p and the sample size come from the tabulated record
  // itself.
  std::string out = Sprintf("Generate sample: %s, p = %.6g, sample size %d\n",
                            MethodName(MethodOfIndex(doc_.m_method)), f.p, f.sampleSize);
  out += Sprintf("Chi-square %.4f with %d degree(s) of freedom, p-value %.4f\n", f.chi2, f.df, f.pValue);
  out += "     k  observed    expected\n";
  // A table of 45 cells prints k = 0 to 29 and then the line that names all 45; one of 30 or fewer
  // prints whole, without that line.
  for (int k = 0; k < std::min(f.cells, kPlainRows); ++k)
    out += Sprintf("%6d  %8.0f  %10.3f\n", k, f.observed[k], f.expected[k]);
  if (f.cells > kPlainRows) out += Sprintf("   ... %d cells in all (--json lists every one)\n", f.cells);
  return out;
}

std::string DunmereRun::RepeatsSummary() const {
  const bool plev = kind_ == Kind::PLevels;
  const Repeats& r = Record();
  std::string out = Sprintf("%s: %s, p = %.6g, sample size %d, ", plev ? "P-levels" : "Power",
                            MethodName(r.method), r.p, r.sampleSize);
  // P-levels holds the hypothesis fixed and varies x, while Power holds the level fixed and varies
  // the hypothesis; the heading names the fixed one.
  out += plev ? Sprintf("hypothesis p = %.6g", r.pHyp) : Sprintf("significance level %.6g", r.alpha);
  out += Sprintf(", %d repeats\n", r.repeats);
  out += plev ? "     x   share of p-values at most x\n" : "  pHyp   share of tests rejected\n";
  for (int i = 0; i < r.points; ++i) {
    // The cast comes before the division, since integer division would give 0 for every row but
    // the last. With 21 points, row 1 shows 0.05 and row 20 shows 1.00. There must be at least two
    // points, or the divisor is 0. Power marks its first and last rows because their values are
    // set, not measured.
    out += Sprintf("  %4.2f   %.4f%s\n", static_cast<double>(i) / (r.points - 1), r.curve[i],
                   !plev && (i == 0 || i == r.points - 1) ? "  (end fixed at 1)" : "");
  }
  return out;
}

std::string DunmereRun::TimeSummary() const {
  const CDunmereDoc& doc = doc_;
  // The longest time is printed because the rows are shares of it: with a longest time of 2
  // seconds, 0.250 stands for half a second.
  std::string out = Sprintf("Time: sample size %d, p from %.4g to %.4g; longest time %s\n", doc.m_timeSize,
                            doc.m_pFrom, doc.m_pTo, TimeText(doc.m_timeMax));
  out += "       p   Bernoulli  exponential  inverse  (share of the longest time)\n";
  for (int i = 0; i < CDunmereDoc::kTimePoints; ++i) {
    // The arrays hold no parameters, so each row's p is worked out again from the two ends and the
    // index.
    const double p = TimePoint(doc.m_pFrom, doc.m_pTo, i);
    out += Sprintf("  %6.4f   %9.3f  %11.3f  %7.3f\n", p, doc.m_timeBernulli[i], doc.m_timeExp[i],
                   doc.m_timeInvF[i]);
  }
  return out;
}

std::string DunmereRun::Summary(std::uint32_t seed) const {
  const std::string out = kind_ == Kind::Sample ? SampleSummary()
                          : kind_ == Kind::Time ? TimeSummary()
                                                : RepeatsSummary();
  // The second number is the global state at the moment of this call, so nothing may draw between
  // the run and the summary.
  return out + Sprintf("(initial random state %u, after the run %u)\n", seed, g_randomState);
}

template <class Settings>
CliSubcommand Subcommand(const char* name, const Experiment<Settings>& e, const char* help) {
  // The experiment is captured by value: the callers pass a temporary that is gone by the time
  // this function is called. Each call builds a run with a document of its own.
  return {name, help, CliSettings<Settings>::Rows(), [e](CliHost& host) -> std::unique_ptr<CliRun> {
            return std::make_unique<DunmereExperiment<Settings>>(host, e);
          }};
}

}  // namespace

// In each entry the kind, the settings and the run must belong together. The compiler checks the
// settings type, but a wrong kind or run would still compile and report a record that the run
// never filled.
CliProgram MakeThisProgram() {
  CliProgram program;
  program.name = "Dunmere";
  program.subcommands = {
      Subcommand("sample",
                 Experiment<SampleSettings>{Kind::Sample, &DunmereSettings::sample, &CDunmereDoc::RunSample},
                 "draw one sample and test it against its own parameter (Generate sample)"),
      Subcommand(
          "p-levels",
          Experiment<PLevelsSettings>{Kind::PLevels, &DunmereSettings::pLevels, &CDunmereDoc::RunPLevels},
          "distribution of the p-values of repeated tests against a hypothesis (P-levels)"),
      Subcommand("power",
                 Experiment<PowerSettings>{Kind::Power, &DunmereSettings::power, &CDunmereDoc::RunPower},
                 "rejection rate at a significance level over the hypotheses 0.05 to 0.95 (Power)"),
      Subcommand("time", Experiment<TimeSettings>{Kind::Time, &DunmereSettings::time, &CDunmereDoc::RunTime},
                 "running time of the three samplers at 21 parameters from a to b (Time)"),
  };

  // The help note below spells out the same size, so the two have to change together.
  program.defaultChartSize = {1000, 500};
  program.helpNote =
      "\nThe random state starts at 1 unless --seed is given, so results repeat from run to run;\n"
      "--chart-size is 1000x500 unless given.\n";
  program.bandHelp =
      "draw the 95% bands: around the P-levels curve the simultaneous band (Kolmogorov-Smirnov), on Power "
      "each rate's Clopper-Pearson interval, a line at alpha and a mark at the true p; the JSON and summary "
      "give them";
  // Stores the function without calling it. It sets the state to 1, the start that the help note
  // promises.
  program.seed = SeedFixed;
#ifdef SIM_HAVE_GUI
  // Compiled only with SIM_HAVE_GUI, the same condition that includes the headers for both names.
  AttachWindow(program, DunmereProgram);
#endif
  return program;
}
