// The command line of Quillet0.2b, end to end through the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/ks_band.h"
#include "common/uniform.h"
#include "platform/json_reader.h"
#include "power/document/quillet_doc.h"
#include "tests/program_run.h"
#include "tests/title_host.h"

namespace {

namespace fs = std::filesystem;

using Result = ProgramResult;

// Its one caller is compiled only with SIM_HAVE_QT. Without the attribute a build lacking Qt would
// warn about an unused function.
[[maybe_unused]] std::string ReadAll(const fs::path& path) { return ReadWholeFile(path); }

fs::path Scratch() {
  // The process id keeps test programs running at the same time out of each other's files. Calling
  // this again in one process gives the same folder, and create_directories accepts one that
  // already exists.
  const fs::path dir = fs::temp_directory_path() / ("quillet_cli_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Charts a person may want to look at go to SIM_ARTIFACTS when it is set.
fs::path ChartFolder() {
  const char* artifacts = std::getenv("SIM_ARTIFACTS");
  // An empty variable counts as not set; otherwise the charts would go to an empty path.
  if (artifacts == nullptr || *artifacts == '\0') return Scratch();
  fs::create_directories(artifacts);
  return artifacts;
}

Result RunQuillet(const std::vector<std::string>& args) { return RunBuiltProgram(QUILLET_EXE, args); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Seventeen significant digits are enough to bring back any double exactly, so equal text means
// equal values. 0.05, for example, prints as 0.050000000000000003.
std::string G17(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

TEST(QuilletCli, SeededRunsRepeatAndMatchTheDocument) {
  const Result a = RunQuillet({"sample-test", "--seed", "7", "--json"});
  const Result b = RunQuillet({"sample-test", "--seed", "6", "--json"});  // made odd: the same start
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.err, "");
  // The whole output is compared, so the seed printed in it has to be the adjusted one, 7, in both
  // runs.
  EXPECT_EQ(a.out, b.out);

  // The numbers are the document's own for the same start.
  TitleHost host;
  CQuillet02bDoc doc(host);
  // The document draws from this global state, so it has to be set right before the run. Any draw
  // in between would shift every number that follows.
  g_randomState = 7;
  doc.OnSampleTest();
  // The closing comma is part of the search, so a longer number that merely begins with these
  // digits does not match.
  EXPECT_TRUE(Contains(a.out, "\"chi2\":" + G17(doc.m_chi2) + ",")) << a.out;
  EXPECT_TRUE(Contains(a.out, "\"pValue\":" + G17(doc.m_pValue) + ",")) << a.out;
  EXPECT_TRUE(Contains(a.out, "\"df\":4,"));
  // By now OnSampleTest has moved the global state on, so this compares the states after the run,
  // not the seeds. The brace shows that the state is the last key of the object.
  EXPECT_TRUE(Contains(a.out, "\"randomState\":" + std::to_string(g_randomState) + "}"));

  // A P-Levels run gives the same result whatever the thread count.
  const Result one =
      RunQuillet({"p-levels", "--seed", "11", "--pv-cycles", "300", "--json", "--threads", "1"});
  const Result three =
      RunQuillet({"p-levels", "--seed", "11", "--pv-cycles", "300", "--json", "--threads", "3"});
  ASSERT_EQ(one.code, 0) << one.err;
  // The full text has to agree, which holds only if the draws a cycle gets do not depend on the
  // thread that computes it.
  EXPECT_EQ(one.out, three.out);
}

TEST(QuilletCli, JsonCarriesSettingsAndTheExperimentsResults) {
  // Pieces that must be in the output and pieces that must not. The absent ones are keys of the
  // other experiments, so results that were never computed cannot slip into the object.
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> present, absent;
  };
  // The first row changes many settings at once and leaves the others alone, so its long piece
  // pins the order of the keys, the given values and the defaults such as pvCycles 1000. In the
  // speed row a step of 1 makes the ten exponents 1 to 10.
  const std::vector<Row> rows = {
      {{"sample-test", "--seed", "3", "--json", "--sample-size", "200", "--method", "inverse", "--chopping",
        "quantile", "--alpha", "0.05", "--n-emp", "4", "--n-th", "6", "--intervals", "12"},
       {"{\"program\":\"Quillet0.2b\",\"experiment\":\"sample-test\",\"seed\":3,\"settings\":{\"sampleSize\":"
        "200,"
        "\"pvCycles\":1000,\"nEmp\":4,\"nTh\":6,\"intervals\":12,\"pvIntervals\":50,\"speedCount\":1000000,"
        "\"alpha\":0.050000000000000003,\"speedStep\":2,\"method\":1,\"chopping\":1},\"chi2\":",
        "\"pValue\":", "\"df\":", "\"theory\":{\"left\":[", "\"sample\":{\"left\":[", "],\"right\":[",
        "],\"height\":[", "\"randomState\":"},
       {"\"rejectRate\"", "\"pvDist\"", "\"speedMax\"", "\"error\""}},
      {{"p-levels", "--seed", "3", "--json", "--pv-cycles", "100", "--pv-intervals", "20"},
       {"\"experiment\":\"p-levels\"", "\"pvIntervals\":20", "\"rejectRate\":", "\"pvDist\":{\"left\":["},
       {"\"chi2\"", "\"theory\"", "\"speedInv\""}},
      {{"speed-test", "--json", "--speed-count", "1000", "--speed-step", "1"},
       {"\"experiment\":\"speed-test\"", "\"speedMax\":{\"left\":[1,2,3,4,5,6,7,8,9,10],\"right\":[1,2,3",
        "\"speedInv\":{\"left\":[1,2,3,4,5,6,7,8,9,10]", "\"speedStep\":1"},
       {"\"chi2\"", "\"pvDist\""}},
      // A sign and an exponent are part of the strict forms.
      {{"sample-test", "--json", "--sample-size", "+150", "--alpha", "5e-2"},
       {"\"sampleSize\":150,", "\"alpha\":0.050000000000000003,"},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    const Result r = RunQuillet(row.args);
    ASSERT_EQ(r.code, 0) << r.err;
    // A reader that takes its input line by line depends on this, so neither a missing final
    // newline nor a second one is accepted.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);  // one object, one line
    for (const auto& p : row.present) EXPECT_TRUE(Contains(r.out, p)) << p << "\n" << r.out;
    for (const auto& p : row.absent) EXPECT_FALSE(Contains(r.out, p)) << p;
  }
}

TEST(QuilletCli, PlainOutputIsASummary) {
  const Result r = RunQuillet({"sample-test", "--seed", "7"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Chi^2   = ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "d.f.    = 4\n"));
  EXPECT_TRUE(Contains(r.out, "p-value = "));
  EXPECT_TRUE(Contains(r.out, "seed 7,"));
  // 0.3 differs from the default of 0.2, so the printed alpha must come from the option.
  const Result p = RunQuillet({"p-levels", "--seed", "7", "--pv-cycles", "100", "--alpha", "0.3"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_TRUE(Contains(p.out, "alpha = 0.30000\n")) << p.out;
  EXPECT_TRUE(Contains(p.out, "power = "));
}

// A value the Settings dialog would refuse is refused with its message,
// exit code 2, and nothing is written: no output, no chart.
TEST(QuilletCli, RefusedValuesWriteNothing) {
  // The message is looked for anywhere in standard error, because the program puts its own name in
  // front of it.
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // In the row with two bad values the speed step comes first on the command line, yet the message
  // expected is the one for the sample size. So the values are not simply checked in the order
  // they were typed.
  const std::vector<Row> rows = {
      {{"--sample-size", "9"}, "--sample-size: Please enter an integer between 10 and 10000."},
      {{"--sample-size", "10001"}, "--sample-size: Please enter an integer between 10 and 10000."},
      {{"--speed-count", "10000001"}, "--speed-count: Please enter an integer between 1000 and 10000000."},
      {{"--pv-cycles", "99"}, "--pv-cycles: Please enter an integer between 100 and 100000."},
      {{"--intervals", "51"}, "--intervals: Please enter an integer between 5 and 50."},
      {{"--intervals", "many"}, "--intervals: Please enter an integer."},
      {{"--alpha", "abc"}, "--alpha: Please enter a number."},
      {{"--alpha", "1.5"}, "--alpha: Please enter a number between 0 and 1."},
      {{"--alpha", "-0.1"}, "--alpha: Please enter a number between 0 and 1."},
      {{"--speed-step", "0", "--sample-size", "9"},
       "--sample-size: Please enter an integer between 10 and 10000."},
      {{"--sample-size", "150abc"}, "--sample-size: Please enter an integer."},
      {{"--method", "median"}, "--method: give max or inverse"},
      {{"--chopping", "equal"}, "--chopping: give equal-width or quantile"},
      {{"--bogus", "1"}, "unknown option --bogus"},
      {{"--seed", "-1"}, "--seed:"},
  };
  const fs::path chart = Scratch() / "refused.png";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // All rows share one chart path. Removing the file first keeps a chart written by an earlier
    // row from being blamed on this one.
    fs::remove(chart);
    // Every row asks for both JSON and a chart; without that, finding neither would prove nothing.
    std::vector<std::string> args = {"sample-test", "--json", "--chart", chart.string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Result r = RunQuillet(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, row.message)) << r.err;
    EXPECT_FALSE(fs::exists(chart));
  }
}

// Here the options are all valid and the experiment itself cannot go on: merging the cells leaves
// no degree of freedom. That is exit code 1, while a refused option value gives 2.
TEST(QuilletCli, MergeRefusalExitsOneWithItsText) {
  const std::vector<std::string> small = {"--sample-size", "10", "--intervals", "5", "--seed", "7"};
  for (const std::string experiment : {"sample-test", "p-levels"}) {
    SCOPED_TRACE(experiment);
    std::vector<std::string> args = {experiment};
    args.insert(args.end(), small.begin(), small.end());
    const Result plain = RunQuillet(args);
    EXPECT_EQ(plain.code, 1);
    // Compared whole: the text stands alone, without the program name that goes before the
    // messages about options.
    EXPECT_EQ(plain.err, "d.f. == 0!\n");
    EXPECT_EQ(plain.out, "");
    // The list is reused, so the second run differs from the first by --json alone.
    args.push_back("--json");
    const Result json = RunQuillet(args);
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(json.err, "d.f. == 0!\n");
    // With --json the object is still written and carries the error, so a reader of standard
    // output alone learns why there is no result. The result keys are left out rather than filled
    // with zeros.
    EXPECT_TRUE(Contains(json.out, "\"error\":\"d.f. == 0!\"")) << json.out;
    EXPECT_FALSE(Contains(json.out, "\"chi2\""));
    EXPECT_FALSE(Contains(json.out, "\"pvDist\""));
  }
}

TEST(QuilletCli, HelpDocumentsEveryOption) {
  const Result r = RunQuillet({"--help"});
  ASSERT_EQ(r.code, 0);
  // The long entries include the column spacing and so also pin the layout. The entries that are
  // only a range and a default are found wherever they stand, so they do not tie a range to its
  // option.
  const std::vector<std::string> expected = {
      "sample-test",
      "p-levels",
      "speed-test",
      "--sample-size VALUE    variates per sample test (10 to 10000; default 100)",
      "--pv-cycles VALUE      sample tests in a P-Levels run (100 to 100000; default 1000)",
      "(1 to 10000; default 5)",
      "--intervals VALUE      cells of the test before merging (5 to 50; default 10)",
      "(5 to 50; default 50)",
      "(1000 to 10000000; default 1000000)",
      "(0 to 1; default 0.2)",
      "(1 to 50; default 2)",
      "--method",
      "default max",
      "--chopping",
      "default equal-width",
      "--seed",
      "--json",
      "--chart",
      "--chart-size",
      "745x405",
      "--threads",
      "--version",
      "--band                 draw the simultaneous 95% band (Kolmogorov-Smirnov) around the P-Levels curve"};
  for (const auto& e : expected) EXPECT_TRUE(Contains(r.out, e)) << e;
  // Quillet0.2b has no Power experiment.
  EXPECT_FALSE(Contains(r.out, "Power")) << r.out;
}

// --band puts the P-Levels band in the JSON, with the cells' bounds as "x",
// and leaves every other key as it was; other views have no band.
// The band is the simultaneous one: its D and p-value are those of the
// counts the JSON also carries, and without --band the object is unchanged.
TEST(QuilletCli, BandInTheJsonOfPLevelsOnly) {
  // The run without --band is the reference: same seed and settings, so the two outputs may differ
  // by the band alone.
  const Result without = RunQuillet({"p-levels", "--seed", "3", "--json"});
  const Result with = RunQuillet({"p-levels", "--seed", "3", "--json", "--band"});
  ASSERT_EQ(with.code, 0) << with.err;
  const std::size_t at = with.out.find(
      ",\"band\":{\"interval\":\"Kolmogorov-Smirnov simultaneous band of the share below "
      "x\",\"kind\":\"simultaneous\",\"level\":0.94999999999999996,"
      "\"x\":[0.02,0.040000000000000001,");
  ASSERT_NE(at, std::string::npos) << with.out;
  // The position of the brace that closes the band object. Together with the comma found at its
  // start this marks exactly the inserted text.
  const std::size_t end = with.out.find("},\"draws\"", at);
  ASSERT_NE(end, std::string::npos);
  // Cuts out the band from its leading comma to its closing brace. Joining at end + 1 keeps the
  // comma before "draws", so what is left must equal the reference byte for byte.
  EXPECT_EQ(with.out.substr(0, at) + with.out.substr(end + 1), without.out);
  // There are 50 cells but 49 points: at the last bound, 1, the share below is always 1 and has
  // nothing to tell.
  EXPECT_NE(with.out.find("\"points\":49,\"outside\":"), std::string::npos);

  const Outcome<JsonValue> parsed = ParseJson(with.out);
  // Stops here on unreadable JSON, since the lines below take the parsed value for granted.
  ASSERT_TRUE(parsed) << parsed.message();
  const JsonValue& json = *parsed;
  const JsonValue& band = *json.Find("band");
  const std::vector<double>& counts = json.Find("pvCounts")->numbers;
  const std::vector<double>& heights = json.Find("pvDist")->Find("height")->numbers;
  const std::vector<double>& x = band.Find("x")->numbers;
  ASSERT_EQ(counts.size(), 50u);
  ASSERT_EQ(x.size(), 50u);
  // Neither run sets --pv-cycles, so this has to change together with that default.
  const double n = 1000;  // the default number of tests
  double d = 0;
  int outside = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i], std::round(counts[i]));
    EXPECT_NEAR(counts[i] / n, heights[i], 1e-12) << i;
    // The counts are cumulative, so a share is compared directly with its bound: 30 of 1000 tests
    // below 0.02 give 0.03 and a distance of 0.01. The largest such distance is D.
    d = std::max(d, std::fabs(counts[i] / n - x[i]));
    outside += std::fabs(counts[i] / n - x[i]) > KolmogorovQuantile(1000, 0.95);
  }
  EXPECT_EQ(band.Find("tests")->number, 1000);
  // Exact equality of doubles works here because the JSON carries enough digits to read the same
  // value back, and both sides use the same function.
  EXPECT_EQ(band.Find("halfWidth")->number, KolmogorovQuantile(1000, 0.95));
  EXPECT_EQ(band.Find("statistic")->number, d);
  EXPECT_EQ(band.Find("pValue")->number, 1 - KolmogorovCdf(1000, d));
  EXPECT_EQ(band.Find("outside")->number, outside);
  // One point outside is enough to fail, since the band is meant to hold for the whole curve at
  // once.
  EXPECT_EQ(band.Find("inside")->boolean, outside == 0);
  // The half width for 1000 tests is about 0.043, more than the first bound of 0.02, so the
  // difference would be negative. At the other end 1 plus the half width would pass 1.
  EXPECT_EQ(band.Find("lower")->numbers[0], 0.0) << "x - h cut off at 0";
  EXPECT_EQ(band.Find("upper")->numbers[49], 1.0) << "x + h cut off at 1";

  // The option is accepted for a sample test and changes nothing in its output.
  const Result sample = RunQuillet({"sample-test", "--seed", "3", "--json", "--band"});
  EXPECT_EQ(sample.out, RunQuillet({"sample-test", "--seed", "3", "--json"}).out);
  // The summary ends with the verdict.
  const Result summary = RunQuillet({"p-levels", "--seed", "3", "--band"});
  EXPECT_NE(summary.out.find("\nLargest distance from the diagonal D = "), std::string::npos) << summary.out;
}

TEST(QuilletCli, ChartsInEachFormat) {
  struct Row {
    std::string file;
    std::vector<std::string> extra;
    std::string signature;  // at the start (or anywhere, for SVG)
  };
  const std::vector<Row> rows = {
      {"quillet_sample_test.png", {"sample-test"}, "\x89PNG\r\n\x1a\n"},
      {"quillet_p_levels.svg", {"p-levels", "--pv-cycles", "200"}, "<svg"},
      {"quillet_speed_test.pdf", {"speed-test", "--speed-count", "1000", "--speed-step", "1"}, "%PDF"},
      {"quillet_small.png", {"sample-test", "--chart-size", "300x200"}, "\x89PNG\r\n\x1a\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path file = ChartFolder() / row.file;
    // The artifacts folder can outlive a test run, so a chart from an earlier one might otherwise
    // pass for this one.
    fs::remove(file);
    std::vector<std::string> args = row.extra;
    // The experiment stays the first argument because the common options are added after the row's
    // own.
    args.insert(args.end(), {"--seed", "7", "--chart", file.string()});
    const Result r = RunQuillet(args);
#ifdef SIM_HAVE_QT
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = ReadAll(file);
    ASSERT_FALSE(bytes.empty());
    if (row.signature == "<svg") {
      // An SVG file may begin with an XML declaration, so the tag need not be at the very start.
      EXPECT_TRUE(Contains(bytes, "<svg"));
    } else {
      EXPECT_EQ(bytes.compare(0, row.signature.size(), row.signature), 0);
    }
    if (row.file == "quillet_small.png") {
      // IHDR: width and height, big-endian, after the signature and chunk header.
      auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // The cast keeps bytes above 127 from turning negative where char is signed: 200 would be
        // read as -56. The bytes 0, 0, 1, 44 give 1 * 256 + 44 = 300.
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
      };
      // The signature takes 8 bytes and the chunk's length and type 4 each, which puts the width
      // at 16 and the height at 20.
      EXPECT_EQ(u32(16), 300u);
      EXPECT_EQ(u32(20), 200u);
    }
#else
    // A build without Qt cannot draw, so a valid --chart fails with 1, the code for a run that
    // could not be done, not with 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "--chart:"));
#endif
  }
}
