// Quillet0.2b's tables for the command line: its experiments on the
// document, with the options given for the Settings dialog's table.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/number_format.h"
#include "common/uniform.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "power/model/generator.h"
#include "power/model/stacks.h"
#include "power/ui/quillet_view.h"
#include "shell/cli/cli_program.h"

#ifdef SIM_HAVE_GUI
#include "power/app/quillet_program.h"
#include "shell/gui/run_gui.h"
#endif

namespace {

// One experiment of the command line, run on a document of its own. Option values collect in
// settings_ and reach the document only in Run; the output methods then read what that run left in
// the document's members, so they mean something only after Run.
class QuilletRun : public CliRun {
 public:
  // The document is made without a settings dialog, so its settings can change here only through
  // Confirm. The options start from the document's own defaults.
  QuilletRun(CliHost& host, int command)
      : doc_(host), host_(host), command_(command), settings_(doc_.Settings()) {}

  double Setting(const FieldRow& field) const override { return settings_.Get(field); }
  void SetSetting(const FieldRow& field, double value) override { settings_.Set(field, value); }

  void Run() override {
    // Confirm has to come first: the document copies its settings as the command starts, so values
    // confirmed later would miss this run.
    doc_.Confirm(settings_.value);
    doc_.OnCommand(command_);
  }

  std::string Refusal() const override { return doc_.LastRefusal(); }

  // Branches on the command rather than the document's mode, because a refused P-Levels run leaves
  // the mode at ModeNone and would otherwise be written as a speed test.
  void JsonResults(JsonWriter& json) const override {
    const bool refused = !doc_.LastRefusal().empty();
    if (command_ == quillet_command::kMenuSampleTest) {
      if (!refused) {
        // The document assigns these three only when the run was not refused, so after a refusal
        // they would not belong to the sample written below.
        json.Key("chi2").Number(doc_.m_chi2);
        json.Key("pValue").Number(doc_.m_pValue);
        json.Key("df").Int(doc_.m_df);
      }
      // A refused merge still leaves the new sample on display.
      WriteBarSeries(json, "theory", doc_.m_theory);
      WriteBarSeries(json, "sample", doc_.m_sample);
    } else if (command_ == quillet_command::kMenuPLevels) {
      // A refused run leaves the rate and the distribution unassigned, so neither they nor the
      // counts are written.
      if (!refused) {
        json.Key("rejectRate").Number(doc_.m_rejectRate);
        WriteBarSeries(json, "pvDist", doc_.m_pvDist);
        // The counts behind the cumulative heights, to compare with the band exactly.
        const std::vector<std::int64_t> counts = PLevelPointsOf(doc_).count;
        json.Key("pvCounts").BeginArray();
        for (const std::int64_t c : counts) json.Int(c);
        json.EndArray();
      }
    } else {
      WriteBarSeries(json, "speedMax", doc_.m_speedMax);
      WriteBarSeries(json, "speedInv", doc_.m_speedInv);
    }
  }

  Outcome<> Save(const std::string& path) const override { return SaveExperiment(doc_, path); }
  std::optional<std::uint64_t> Draws() const override { return doc_.m_draws; }

  std::string Summary(std::uint32_t seed) const override;

  void Paint(Surface& surface) override {
    // The view lives for this one painting, so the band option has to be set on it each time.
    CQuillet02bView view(doc_, host_);
    view.SetOption(ViewOption::Band, showBand);
    view.OnDraw(surface);
  }

  // At each p-value cell's upper bound, the simultaneous band of the share below it.
  std::optional<CliBand> Band() const override {
    // A refused P-Levels run has mode ModeNone, so it gives no band, just like the other two
    // experiments.
    if (doc_.m_mode != CQuillet02bDoc::ModePLevels) return std::nullopt;
    PLevelBand band = BandOf(doc_);
    return CliBand{"Kolmogorov-Smirnov simultaneous band of the share below x",
                   std::move(band.x),
                   std::move(band.lower),
                   std::move(band.upper),
                   band.tested,
                   band.outside,
                   band.curve};
  }

  std::string BandNote() const override {
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    return doc_.m_mode == CQuillet02bDoc::ModePLevels ? ::BandNote(BandOf(doc_)) : std::string();
  }

 private:
  // Must stay declared before settings_, which the constructor fills from this document; members
  // are initialised in the order of declaration.
  CQuillet02bDoc doc_;
  Host& host_;
  int command_;
  CliSettings<QuilletSettings> settings_;
};

std::string QuilletRun::Summary(std::uint32_t seed) const {
  const CQuillet02bDoc& doc = doc_;
  // The words the options take.
  const auto word = [&doc](const char* option) {
    // Looks the row up by its option name and gives the word for the document's present value, or
    // an empty string when no row has that name. The string_view makes the comparison one of text,
    // not of addresses.
    for (const EditField<QuilletSettings>& row : QuilletSettings::EditFields())
      if (std::string_view(row.option) == option) return std::string(row.ChoiceWord(row.Value(doc)));
    return std::string();
  };
  const std::string model =
      Sprintf("n_sim = %d (%s), n_th = %d, %d %s cells", doc.m_nEmp, word("method").c_str(), doc.m_nTh,
              doc.m_intervals, word("chopping").c_str());
  std::string out;
  if (command_ == quillet_command::kMenuSampleTest) {
    out = Sprintf("Sample test of %d variates, %s\n", doc.m_sampleSize, model);
    out += Sprintf("  Chi^2   = %1.5f\n", doc.m_chi2);
    out += Sprintf("  d.f.    = %d\n", doc.m_df);
    out += Sprintf("  p-value = %1.5f\n", doc.m_pValue);
  } else if (command_ == quillet_command::kMenuPLevels) {
    out = Sprintf("P-Levels: %d sample tests of %d variates, %s\n", doc.m_pvCycles, doc.m_sampleSize, model);
    out += Sprintf("  alpha = %1.5f\n", doc.m_alpha);
    out += Sprintf("  power = %1.5f  (share of p-values below alpha)\n", doc.m_rejectRate);
  } else {
    out = Sprintf("Speed test: seconds for %d variates\n", doc.m_speedCount);
    out += "  exponent   per max   per F^(-1)\n";
    // Stops at the shorter of the two series, so each line has both times. The left edge of a bar
    // carries the exponent.
    for (int i = 0; i < doc.m_speedMax.count && i < doc.m_speedInv.count; ++i) {
      out += Sprintf("  %8d  %8.3f  %11.3f\n", static_cast<int>(doc.m_speedMax.left[i]),
                     doc.m_speedMax.height[i], doc.m_speedInv.height[i]);
    }
  }
  // The random state is read when the summary is built, so anything drawn between the run and this
  // call would change the number printed.
  return out + Sprintf("seed %u, random state after the run %u\n", seed, g_randomState);
}

// Describes a subcommand without running anything: the document is built only when the factory is
// called. The lambda holds the command by value because it outlives this call.
CliSubcommand Experiment(const char* name, int command, const char* help) {
  return {name, help, CliSettings<QuilletSettings>::Rows(),
          [command](CliHost& host) -> std::unique_ptr<CliRun> {
            return std::make_unique<QuilletRun>(host, command);
          }};
}

}  // namespace

// Assembles the program from three subcommands that share one set of option rows and differ in the
// command they send to the document.
CliProgram MakeThisProgram() {
  CliProgram program;
  program.name = "Quillet0.2b";
  program.subcommands = {
      Experiment("sample-test", quillet_command::kMenuSampleTest,
                 "one chi-squared test of a sample against the hypothesised exponent"),
      Experiment("p-levels", quillet_command::kMenuPLevels,
                 "the distribution of the p-values of many tests and the share below alpha"),
      Experiment("speed-test", quillet_command::kMenuSpeedtest,
                 "time both generation methods over ten exponents"),
  };
  // The same size as the window's initial client area. The help note below repeats it as text, so
  // the two must change together.
  program.defaultChartSize = {745, 405};
  program.helpNote =
      "\nWithout --seed the random state starts from the clock; --chart-size is 745x405 unless given.\n";
  program.bandHelp =
      "draw the simultaneous 95% band (Kolmogorov-Smirnov) around the P-Levels curve; the JSON and summary "
      "give "
      "D, its p-value and whether the curve stays inside";
  program.seed = SeedFromClock;
#ifdef SIM_HAVE_GUI
  // The header that declares QuilletProgram is included only under the same condition, so this
  // call needs the guard too.
  AttachWindow(program, QuilletProgram);
#endif
  return program;
}
