/*
 * Runs one experiment from command-line options without a window and prints the result as text or
 * JSON. Static tables tie each option to a control of the Settings dialog and each subcommand to a
 * menu command; the help texts and the parsing are both built from them. Run passes the given
 * options through the dialog into the document, seeds the global random state, issues the command,
 * then saves, prints and draws from the same document. The random state is shared, so seeding must
 * come right before the command.
 */
#include "shell/quillet/quillet_cli.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "platform/dialog.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "power/ui/quillet_view.h"
#include "shell/cli/chart_output.h"
#include "shell/cli/cli_host.h"
#include "shell/cli/json_writer.h"

namespace {

// An option typed into an edit field of the Settings dialog.
struct EditOption {
  const char* name;
  int controlId;
  const char* meaning;
  const char* range;
};

// The ranges are help text only; no code here compares a value with them. A value is judged when
// the dialog runs with it. A new row also needs a case in DefaultText, or its help shows an empty
// default.
const EditOption kEdits[] = {
    {"sample-size", DialogSettings::kSampleSize, "variates per sample test", "10 to 10000"},
    {"pv-cycles", DialogSettings::kPvCycles, "sample tests in a P-Levels run", "100 to 100000"},
    {"n-emp", DialogSettings::kNEmp, "exponent n of the simulated distribution", "1 to 10000"},
    {"n-th", DialogSettings::kNTh, "exponent of the hypothesised distribution", "1 to 10000"},
    {"intervals", DialogSettings::kIntervals, "cells of the test before merging", "5 to 50"},
    {"pv-intervals", DialogSettings::kPvIntervals, "cells of the p-value chart", "5 to 50"},
    {"speed-count", DialogSettings::kSpeedCount, "variates per speed-test point", "1000 to 10000000"},
    {"alpha", DialogSettings::kAlpha, "significance level", "0 to 1"},
    {"speed-step", DialogSettings::kSpeedStep, "exponent step of the speed test", "1 to 50"},
};

// An option choosing one button of a radio group.
struct RadioOption {
  const char* name;
  int firstId, secondId;
  const char* first;
  const char* second;
  const char* meaning;
};

// The order of the rows matters: Options() pairs them by index with the document's method and
// chopping. Within a row, the first choice stands for the value 0 and the second for anything
// else.
const RadioOption kRadios[] = {
    {"method", DialogSettings::kPerMax, DialogSettings::kPerInverse, "max", "inverse",
     "generation: max (the maximum of n uniforms) or inverse (u^(1/n))"},
    {"chopping", DialogSettings::kEqualWidth, DialogSettings::kQuantile, "equal-width", "quantile",
     "cells: equal-width or quantile (equiprobable)"},
};

struct Experiment {
  const char* name;
  int command;
  const char* help;
};

const Experiment kExperiments[] = {
    {"sample-test", quillet_command::kMenuSampleTest,
     "one chi-squared test of a sample against the hypothesised exponent"},
    {"p-levels", quillet_command::kMenuPLevels,
     "the distribution of the p-values of many tests and the share below alpha"},
    {"speed-test", quillet_command::kMenuSpeedtest, "time both generation methods over ten exponents"},
};

// The document's value of a setting, as the dialog shows it.
std::string DefaultText(const CQuillet02bDoc& doc, int controlId) {
  switch (controlId) {
    case DialogSettings::kSampleSize:
      return FormatInt(doc.m_sampleSize);
    case DialogSettings::kPvCycles:
      return FormatInt(doc.m_pvCycles);
    case DialogSettings::kNEmp:
      return FormatInt(doc.m_nEmp);
    case DialogSettings::kNTh:
      return FormatInt(doc.m_nTh);
    case DialogSettings::kIntervals:
      return FormatInt(doc.m_intervals);
    case DialogSettings::kPvIntervals:
      return FormatInt(doc.m_pvIntervals);
    case DialogSettings::kSpeedCount:
      return FormatInt(doc.m_speedCount);
    case DialogSettings::kAlpha:
      return FormatDouble(doc.m_alpha);
    case DialogSettings::kSpeedStep:
      return FormatInt(doc.m_speedStep);
    default:
      return {};
  }
}

std::vector<OptionSpec> Options() {
  // A fresh document supplies the defaults, so the help shows the values a run really starts from.
  CliHost host;
  const CQuillet02bDoc doc(host);
  std::vector<OptionSpec> options;
  for (const EditOption& e : kEdits) {
    options.push_back(
        {e.name, true,
         std::string(e.meaning) + " (" + e.range + "; default " + DefaultText(doc, e.controlId) + ")"});
  }
  const int defaults[] = {doc.m_method, doc.m_chopping};
  for (int i = 0; i < 2; ++i) {
    const RadioOption& r = kRadios[i];
    // With m_method at 0 the help for "method" ends in "; default max".
    options.push_back(
        {r.name, true, std::string(r.meaning) + "; default " + (defaults[i] == 0 ? r.first : r.second)});
  }
  return options;
}

std::vector<SubcommandSpec> Subcommands() {
  // Every experiment accepts the full set of setting names, including those its own run may not
  // use.
  std::vector<std::string> names;
  for (const EditOption& e : kEdits) names.push_back(e.name);
  for (const RadioOption& r : kRadios) names.push_back(r.name);
  std::vector<SubcommandSpec> subcommands;
  for (const Experiment& x : kExperiments) subcommands.push_back({x.name, x.help, names});
  return subcommands;
}

// The option texts as entries of the Settings dialog; a radio value that names
// neither button is a usage error.
std::vector<FieldEntry> Entries(const ParsedArgs& args) {
  std::vector<FieldEntry> entries;
  for (const EditOption& e : kEdits) {
    // Only options that were given become entries; the other controls keep what the document put
    // into the dialog.
    if (const std::string* v = args.Value(e.name))
      entries.push_back({"--" + std::string(e.name), e.controlId, *v, false, {}});
  }
  for (const RadioOption& r : kRadios) {
    const std::string* v = args.Value(r.name);
    if (v == nullptr) continue;
    int id = 0;
    if (*v == r.first) {
      id = r.firstId;
    } else if (*v == r.second) {
      id = r.secondId;
    } else {
      throw UsageError("--" + std::string(r.name) + ": give " + r.first + " or " + r.second + ", not '" + *v +
                       "'");
    }
    // A radio entry has no text but carries the chosen button and its whole group: "--method
    // inverse" gives kPerInverse with the group kPerMax, kPerInverse.
    entries.push_back({"--" + std::string(r.name), id, "", true, {r.firstId, r.secondId}});
  }
  return entries;
}

std::string Printf(const char* format, double value) {
  // A longer result would be cut to 63 characters and still be terminated. With "%1.5f", 0.05
  // becomes "0.05000".
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Json(const CQuillet02bDoc& doc, const Experiment& x, std::uint32_t seed) {
  JsonWriter json;
  json.BeginObject();
  json.Key("program").String("Quillet0.2b");
  json.Key("experiment").String(x.name);
  json.Key("seed").Int(seed);
  WriteQuilletSettings(json, doc);
  // A non-empty refusal marks a run that did not complete. The JSON is still written, with the
  // message under "error" and without the test figures, so a reader must check for that key first.
  const bool refused = !doc.LastRefusal().empty();
  if (refused) json.Key("error").String(doc.LastRefusal());
  if (x.command == quillet_command::kMenuSampleTest) {
    if (!refused) {
      json.Key("chi2").Number(doc.m_chi2);
      json.Key("pValue").Number(doc.m_pValue);
      json.Key("df").Int(doc.m_df);
    }
    // A refused merge still leaves the new sample on display.
    WriteBarSeries(json, "theory", doc.m_theory);
    WriteBarSeries(json, "sample", doc.m_sample);
  } else if (x.command == quillet_command::kMenuPLevels) {
    if (!refused) {
      json.Key("rejectRate").Number(doc.m_rejectRate);
      WriteBarSeries(json, "pvDist", doc.m_pvDist);
    }
  } else {
    WriteBarSeries(json, "speedMax", doc.m_speedMax);
    WriteBarSeries(json, "speedInv", doc.m_speedInv);
  }
  // This is the state after the run, while "seed" above is the state before it. Passing this
  // number as --seed lets a next run continue the random sequence where this one stopped.
  json.Key("randomState").Int(g_randomState);
  json.EndObject();
  return json.str() + "\n";
}

std::string Summary(const CQuillet02bDoc& doc, const Experiment& x, std::uint32_t seed) {
  // Zero is the first radio choice, so these words must agree with the rows of kRadios.
  const char* method = doc.m_method == 0 ? "max" : "inverse";
  const char* chopping = doc.m_chopping == 0 ? "equal-width" : "quantile";
  const std::string model = "n_sim = " + FormatInt(doc.m_nEmp) + " (" + method +
                            "), n_th = " + FormatInt(doc.m_nTh) + ", " + FormatInt(doc.m_intervals) + " " +
                            chopping + " cells";
  std::string out;
  if (x.command == quillet_command::kMenuSampleTest) {
    out = "Sample test of " + FormatInt(doc.m_sampleSize) + " variates, " + model + "\n";
    out += "  Chi^2   = " + Printf("%1.5f", doc.m_chi2) + "\n";
    out += "  d.f.    = " + FormatInt(doc.m_df) + "\n";
    out += "  p-value = " + Printf("%1.5f", doc.m_pValue) + "\n";
  } else if (x.command == quillet_command::kMenuPLevels) {
    out = "P-Levels: " + FormatInt(doc.m_pvCycles) + " sample tests of " + FormatInt(doc.m_sampleSize) +
          " variates, " + model + "\n";
    out += "  alpha = " + Printf("%1.5f", doc.m_alpha) + "\n";
    out += "  power = " + Printf("%1.5f", doc.m_rejectRate) + "  (share of p-values below alpha)\n";
  } else {
    out = "Speed test: seconds for " + FormatInt(doc.m_speedCount) + " variates\n";
    out += "  exponent   per max   per F^(-1)\n";
    // Both series are read at the same index, so the shorter one sets the number of rows. The
    // exponent comes from the bar's left edge, cut to a whole number.
    for (int i = 0; i < doc.m_speedMax.count && i < doc.m_speedInv.count; ++i) {
      char row[96];
      std::snprintf(row, sizeof row, "  %8d  %8.3f  %11.3f\n", static_cast<int>(doc.m_speedMax.left[i]),
                    doc.m_speedMax.height[i], doc.m_speedInv.height[i]);
      out += row;
    }
  }
  out +=
      "seed " + std::to_string(seed) + ", random state after the run " + std::to_string(g_randomState) + "\n";
  return out;
}

int Run(const ParsedArgs& args, const CommonSettings& common) {
  // The pointer refers into the static table and so stays valid for the whole run.
  const Experiment* experiment = nullptr;
  for (const Experiment& x : kExperiments)
    if (args.subcommand == x.name) experiment = &x;
  if (experiment == nullptr) throw UsageError("unknown subcommand '" + args.subcommand + "'");

  CliHost host;
  // Progress is shown only when stderr is a terminal, which keeps it out of redirected logs.
  host.showProgress = isatty(STDERR_FILENO) != 0;
  CQuillet02bDoc doc(host);
  const std::vector<FieldEntry> entries = Entries(args);
  if (!entries.empty()) {
    // The order matters: the dialog is first filled from the document, so that controls without an
    // option hold its current values, then the entries are applied as the dialog runs. Only an
    // accepted dialog is taken back into the document, and the model is rebuilt from the new
    // settings before the experiment uses it.
    doc.FillSettingsDialog();
    host.entries = entries;
    // A refused setting ends as a usage error before anything is seeded or run, with the dialog's
    // own message if there is one.
    if (!host.RunDialog(doc.m_settingsDlg)) throw UsageError(host.refusal.value_or("a setting was refused"));
    doc.TakeSettings(doc.m_settingsDlg);
    doc.RebuildModel();
  }

  if (common.seed) {
    g_randomState = *common.seed;
  } else {
    SeedFromClock();
  }
  // Read back after seeding, so that a seed taken from the clock is reported too and the run can
  // be repeated with --seed.
  const std::uint32_t seed = g_randomState;
  doc.OnCommand(experiment->command);
  // The file is saved before the refusal is looked at, so a refused run is saved as well. A failed
  // save returns at once, with no result printed and no chart drawn.
  if (const std::string* save = args.Value("save")) {
    const std::string error = SaveExperiment(doc, *save);
    if (!error.empty()) {
      std::fprintf(stderr, "Quillet0.2b: --save: %s\n", error.c_str());
      return 1;
    }
  }

  // Printed before the chart is rendered: the toolkit may switch the C locale.
  const std::string& refusal = doc.LastRefusal();
  if (!refusal.empty()) std::fprintf(stderr, "%s\n", refusal.c_str());
  // JSON is printed for refused runs too, since it carries the error; the text summary appears
  // only on success, and otherwise stderr has the message alone.
  if (common.json) {
    std::fputs(Json(doc, *experiment, seed).c_str(), stdout);
  } else if (refusal.empty()) {
    std::fputs(Summary(doc, *experiment, seed).c_str(), stdout);
  }
  std::fflush(stdout);

  // A refusal gives exit code 1 but does not stop the chart, which then shows what the document
  // holds. A chart that cannot be written also gives 1, after the results are already out.
  int code = refusal.empty() ? 0 : 1;
  if (!common.chartPath.empty()) {
    CQuillet02bView view(doc, host);
    std::string error;
    if (!WriteChart(
            common.chartPath, common.chartSize, [&view](Surface& s) { view.OnDraw(s); }, &error)) {
      std::fprintf(stderr, "Quillet0.2b: --chart: %s\n", error.c_str());
      code = 1;
    }
  }
  return code;
}

}  // namespace

CliProgram QuilletCliProgram() {
  CliProgram program;
  program.name = "Quillet0.2b";
  program.version = "Quillet0.2b 1.1";
  program.subcommands = Subcommands();
  program.options = Options();
  // The option is added in two places: here with its help text, and below to each subcommand's
  // list of accepted names. It stays out of kEdits because it has no control in the Settings
  // dialog.
  program.options.push_back({"save", true, "write the experiment file that the window opens"});
  for (SubcommandSpec& s : program.subcommands) s.options.push_back("save");
  program.defaultChartSize = {745, 405};
  program.run = Run;
  return program;
}
