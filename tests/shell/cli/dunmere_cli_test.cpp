// The command line of Dunmere, end to end through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/ks_band.h"
#include "common/uniform.h"
#include "geometric/model/frequencies.h"
#include "geometric/model/sample.h"
#include "platform/json_reader.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

using Result = ProgramResult;

// Runs the built program as a child process and judges it from outside by its exit code, standard
// output, standard error and the chart files it writes. Runs go through RunDunmere, and chart
// files go to one folder with fixed names. JSON output is checked in three ways: as one exact
// text, as fragments found by substring search, or parsed and compared with figures worked out
// again here. The first and last tests call the model and statistics code in this process for
// their expected values, so they tie the printed numbers to that code.
[[maybe_unused]] fs::path WorkDir() {
  const char* artifacts = std::getenv("SIM_ARTIFACTS");
  // With SIM_ARTIFACTS set, the charts land in a folder the caller chose and can be looked at
  // afterwards; otherwise they go to the test framework's temporary folder.
  fs::path dir = artifacts != nullptr ? fs::path(artifacts) : fs::path(testing::TempDir());
  dir /= "dunmere_cli";
  fs::create_directories(dir);
  return dir;
}

Result RunDunmere(const std::vector<std::string>& args) { return RunBuiltProgram(DUNMERE_PATH, args); }

[[maybe_unused]] std::string ReadAll(const fs::path& path) { return ReadWholeFile(path); }

// Seventeen significant digits are enough to read back the same double, so comparing text here
// compares exact values. 0.5 stays "0.5", while 0.4 becomes "0.40000000000000002". The longest
// result, with sign, point and a three-digit exponent, has 24 characters and fits the buffer.
std::string G17(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The comma goes before every element but the first, so an empty vector gives "[]" and {0, 0.5}
// gives "[0,0.5]", without blanks, as the program prints its arrays.
std::string JsonNumbers(const std::vector<double>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i != 0) s += ",";
    s += G17(v[i]);
  }
  return s + "]";
}

}  // namespace

// From state 1 the default sample is the same on every run, and it is the
// sample the model draws from state 1.
TEST(DunmereCli, DefaultSampleJsonIsTheSameOnEveryRun) {
  const Result first = RunDunmere({"sample", "--json"});
  const Result second = RunDunmere({"sample", "--json"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, "");

  // The generator state is the global g_randomState, and the expected text below ends with its
  // value after Generate. Seeding must therefore come first, and nothing else may draw in between.
  SeedFixed();
  // Method, size and parameter repeat the program's defaults, which the expected text also spells
  // out as 0, 100 and 0.5. A changed default has to be changed in both places.
  const std::unique_ptr<Sample> sample = MakeSample(DunmereMethod::kBernoulli, 100, 0.5);
  sample->Generate(g_randomState);
  Frequencies f;
  // The sample's own p is passed as the hypothesis too, hence "p" and "pHyp" are both 0.5 below.
  // Test takes no arguments and works on what Tabulate stored, so the order matters.
  f.Tabulate(*sample, sample->p);
  f.Test();
  // A Bernoulli value k took k failed trials and one success.
  long long draws = 0;
  // Values 0, 2 and 1, for example, count as 1 + 3 + 2 = 6 draws.
  for (int v : sample->values) draws += v + 1;
  // The whole output is pinned, including key order and the final newline, so a new, renamed or
  // moved key in the sample's JSON has to be entered here as well.
  const std::string expected =
      "{\"program\":\"Dunmere\",\"experiment\":\"sample\",\"seed\":1,\"settings\":{\"method\":0,\"p\":0.5,"
      "\"sampleSize\":100},\"freq\":{\"cells\":" +
      std::to_string(f.cells) + ",\"sampleSize\":100,\"df\":" + std::to_string(f.df) +
      ",\"observed\":" + JsonNumbers(f.observed) + ",\"expected\":" + JsonNumbers(f.expected) +
      ",\"p\":0.5,\"pHyp\":0.5,\"chi2\":" + G17(f.chi2) + ",\"pValue\":" + G17(f.pValue) +
      "},\"draws\":" + std::to_string(draws) + ",\"randomState\":" + std::to_string(g_randomState) + "}\n";
  EXPECT_EQ(first.out, expected);
}

TEST(DunmereCli, EachExperimentWritesItsRecords) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> fragments;
  };
  // The rows also pin how arguments are normalised. The time row gives its ends in falling order,
  // 0.5 then 0.25, and expects pFrom 0.25 and pTo 0.5; the last row gives seed 6 and expects 7.
  // Settings left out, such as the p of 0.5 in the first two rows, must show up with their
  // defaults.
  const Row rows[] = {
      {{"p-levels", "--json", "--repeats", "20", "--p-hyp", "0.4", "--method", "exponential"},
       {"\"experiment\":\"p-levels\"",
        "\"settings\":{\"method\":1,\"p\":0.5,\"sampleSize\":100,\"pHyp\":0.40000000000000002,\"repeats\":"
        "20}",
        "\"plev\":{\"sampleSize\":100,\"repeats\":20,\"points\":21,\"method\":1,\"curve\":[0,", ",1],",
        "\"alpha\":0.050000000000000003}", "\"randomState\":"}},
      {{"power", "--json", "--repeats", "5", "--alpha", "0.1", "--size", "30"},
       {"\"experiment\":\"power\"",
        "\"settings\":{\"method\":0,\"p\":0.5,\"sampleSize\":30,\"alpha\":0.10000000000000001,",
        "\"power\":{\"sampleSize\":30,\"repeats\":5,\"points\":21,\"method\":0,\"curve\":[1,",
        ",1],\"p\":0.5,"}},
      {{"time", "--json", "--size", "100", "--from", "0.5", "--to", "0.25"},
       {"\"experiment\":\"time\"", "\"settings\":{\"timeSize\":100,\"pFrom\":0.25,\"pTo\":0.5}",
        "\"timeMax\":", "\"timeBernulli\":[", "\"timeExp\":[", "\"timeInvF\":["}},
      {{"sample", "--json", "--seed", "6", "--method", "inverse", "--p", "0.25", "--size", "1000"},
       {"\"seed\":7,", "\"settings\":{\"method\":2,\"p\":0.25,\"sampleSize\":1000}", "\"freq\":{\"cells\":"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    const Result r = RunDunmere(row.args);
    // A failed exit code ends the whole test here, leaving later rows unrun, whereas a missing
    // fragment is reported and the loop goes on.
    ASSERT_EQ(r.code, 0) << r.err;
    // Each fragment is looked for from the start of the output, so the order of the fragments is
    // not checked, only their presence.
    for (const std::string& fragment : row.fragments)
      EXPECT_NE(r.out.find(fragment), std::string::npos) << fragment;
    // JSON has no notation for NaN, so a statistic that came out undefined would make the output
    // unreadable to a parser.
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
  }
}

// Seed 6 is raised to 7 before it is used and printed, so both outputs agree byte for byte, the
// "seed" key included.
TEST(DunmereCli, SeedFixesTheRunAndIsMadeOdd) {
  const Result six = RunDunmere({"p-levels", "--json", "--repeats", "10", "--seed", "6"});
  const Result seven = RunDunmere({"p-levels", "--json", "--repeats", "10", "--seed", "7"});
  const Result one = RunDunmere({"p-levels", "--json", "--repeats", "10"});
  ASSERT_EQ(six.code, 0) << six.err;
  EXPECT_EQ(six.out, seven.out);
  // Without this check a program that ignored --seed altogether would also pass the comparison
  // above.
  EXPECT_NE(six.out, one.out);
  EXPECT_NE(one.out.find("\"seed\":1,"), std::string::npos);
}

TEST(DunmereCli, PlainOutputIsAShortSummary) {
  const Result r = RunDunmere({"sample"});
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind with position 0 can match only at the very start, which makes it a starts-with test that
  // doesn't search the rest of the text.
  EXPECT_EQ(r.out.rfind("Generate sample: Bernoulli trials, p = 0.5, sample size 100\nChi-square ", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("degree(s) of freedom, p-value "), std::string::npos);
  EXPECT_NE(r.out.find("(initial random state 1, after the run "), std::string::npos);
  EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 40);
}

// Refused values: the dialog's message naming the option, exit code 2, and
// nothing on standard output.
TEST(DunmereCli, RefusedValuesExitTwoAndWriteNothing) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // The lower bound of --p depends on the subcommand: 1e-05 for p-levels, 0.0001 for sample and
  // 0.01 for power. Several values sit just outside their limit, such as 0.0000099, 1000001, and
  // 4294967296, which is 2^32 and one more than the largest seed.
  const Row rows[] = {
      // Below the smallest parameter the change handler keeps.
      {{"p-levels", "--p", "0.000001"}, "--p: Please enter a number between 1e-05 and 1."},
      {{"p-levels", "--p", "0.0000099"}, "--p: Please enter a number between 1e-05 and 1."},
      {{"p-levels", "--p-hyp", "0"}, "--p-hyp: Please enter a number between 1e-05 and 1."},
      {{"sample", "--p", "0.00005"}, "--p: Please enter a number between 0.0001 and 1."},
      {{"power", "--p", "0.001"}, "--p: Please enter a number between 0.01 and 1."},
      {{"power", "--alpha", "0"}, "--alpha: Please enter a number above 0 up to 1."},
      {{"time", "--from", "1"}, "--from: Please enter a number from 0.01 to below 1."},
      {{"time", "--to", "0.001"}, "--to: Please enter a number from 0.01 to below 1."},
      {{"sample", "--size", "0"}, "--size: Please enter an integer between 1 and 1000000."},
      {{"p-levels", "--repeats", "0"}, "--repeats: Please enter an integer between 1 and 100000."},
      {{"sample", "--size", "12.5"}, "--size: Please enter an integer."},
      // Refused by OK itself, named by the range the command line accepts.
      {{"p-levels", "--repeats", "10", "--p", "2"}, "--p: Please enter a number between 1e-05 and 1."},
      {{"time", "--size", "200000"}, "--size: Please enter an integer between 1 and 100000."},
      {{"sample", "--size", "1000001"}, "--size: Please enter an integer between 1 and 1000000."},
      {{"power", "--alpha", "abc"}, "--alpha: Please enter a number."},
      {{"power", "--repeats", ""}, "--repeats: Please enter an integer."},
      // Not a value of the dialogs at all.
      {{"sample", "--method", "uniform"}, "--method: give bernoulli, exponential or inverse"},
      {{"sample", "--alpha", "0.1"}, "unknown option --alpha for sample"},
      {{"sample", "--seed", "x"}, "--seed: Please enter an integer."},
      {{"sample", "--seed", "4294967296"}, "--seed: Please enter an integer between 0 and 4294967295."},
      {{"histogram"}, "unknown subcommand 'histogram'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Result r = RunDunmere(row.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // The newline belongs to the prefix, so the message must be the complete first line; further
    // lines, such as a hint to the help, may follow it.
    EXPECT_EQ(r.err.rfind("Dunmere: " + row.message + "\n", 0), 0u) << r.err;
  }
}

// The counterpart of the refused values: here the limits themselves must run. Small sizes and a
// single repeat keep the runs short at parameters where a Bernoulli trial rarely succeeds.
TEST(DunmereCli, SmallestParametersAreAccepted) {
  const Result plev = RunDunmere(
      {"p-levels", "--p", "0.00001", "--method", "inverse", "--size", "5", "--repeats", "1", "--json"});
  EXPECT_EQ(plev.code, 0) << plev.err;
  // This is 0.00001 printed with 17 significant digits, the nearest double being slightly above
  // it.
  EXPECT_NE(plev.out.find("\"p\":1.0000000000000001e-05"), std::string::npos);
  const Result sample = RunDunmere({"sample", "--p", "0.0001", "--method", "exponential", "--size", "3"});
  EXPECT_EQ(sample.code, 0) << sample.err;
  // The first end lies above the second, which is accepted and not treated as an empty range.
  const Result time = RunDunmere({"time", "--size", "10", "--from", "0.99", "--to", "0.01"});
  EXPECT_EQ(time.code, 0) << time.err;
}

TEST(DunmereCli, HelpNamesEveryOptionWithItsRangeAndDefault) {
  const Result r = RunDunmere({"--help"});
  ASSERT_EQ(r.code, 0);
  // The blank after "--p" keeps that entry from being satisfied by "--p-hyp". The ranges are
  // literal copies of the help text, so a changed limit or default must be updated here too.
  for (const char* text : {"--method",
                           "(bernoulli, exponential or inverse; default bernoulli)",
                           "--p ",
                           "(sample 0.0001 to 1, p-levels 1e-05 to 1, power 0.01 to 1; default 0.5)",
                           "--size",
                           "sample 1 to 1000000",
                           "time 1 to 100000",
                           "; default 100, time 100000)",
                           "--p-hyp",
                           "--alpha",
                           "(above 0 up to 1; default 0.05)",
                           "--repeats",
                           "(1 to 100000; default 100)",
                           "--from",
                           "(0.01 to below 1; default 0.01)",
                           "--to",
                           "(0.01 to below 1; default 0.2)",
                           "--seed",
                           "--json",
                           "--chart",
                           "--chart-size",
                           "--band                 draw the 95% bands: around the P-levels curve the "
                           "simultaneous band (Kolmogorov-Smirnov), on Power each rate's Clopper-Pearson "
                           "interval, a line at alpha and a mark at the true p",
                           "--threads",
                           "starts at 1 unless --seed",
                           "--chart-size is 1000x500 unless given"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

#ifdef DUNMERE_HAS_CHARTS
TEST(DunmereCli, EveryChartFormatWritesAFileAViewerCanOpen) {
  struct Row {
    const char* file;
    std::string signature;
    // PNG and PDF files are recognised by their first bytes. An SVG file may have an XML
    // declaration before its root element, so its signature is accepted anywhere.
    bool atStart;
  };
  const Row rows[] = {
      {"dunmere_sample.png", "\x89PNG\r\n\x1a\n", true},
      {"dunmere_sample.svg", "<svg", false},
      {"dunmere_sample.pdf", "%PDF", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path path = WorkDir() / row.file;
    // The folder and file names are the same on every run, so a chart left by an earlier run could
    // otherwise pass for a new one.
    fs::remove(path);
    const Result r = RunDunmere({"sample", "--chart", path.string(), "--chart-size", "800x400"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    const std::string data = ReadAll(path);
    ASSERT_GT(data.size(), 100u);
    if (row.atStart)
      EXPECT_EQ(data.rfind(row.signature, 0), 0u);
    else
      EXPECT_NE(data.find(row.signature), std::string::npos);
  }
  // The default size of a time chart.
  const fs::path time = WorkDir() / "dunmere_time.png";
  const Result r = RunDunmere({"time", "--size", "1000", "--chart", time.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string png = ReadAll(time);
  // The width and height of a PNG take up bytes 16 to 23, after the 8-byte signature and the
  // 4-byte length and 4-byte type of the first chunk. At least 24 bytes are needed before they can
  // be read.
  ASSERT_GT(png.size(), 24u);
  // Reads a big-endian 32-bit number. The casts matter where char is signed, because a byte of
  // 0x80 or more would otherwise be sign-extended and spoil the higher bits. Width 1000 is stored
  // as 0, 0, 3, 232, which gives 3 * 256 + 232.
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 1000u);
  EXPECT_EQ(be32(20), 500u);
}

TEST(DunmereCli, AnUnwritableChartIsReported) {
  const Result r = RunDunmere({"sample", "--chart", "/nonexistent-dir/chart.png"});
  // The wording after the option name and the exact exit code are left open here; what counts is a
  // failure, an empty standard output and a message that names --chart.
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Dunmere: --chart: "), std::string::npos) << r.err;
}
#endif

// Every result counts the uniforms it drew; one that drew more than the
// period says on standard error that its samples repeat, and nothing else
// does.
TEST(DunmereCli, DrawsAreCountedAndAPassedPeriodIsTold) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string draws;
    bool told;
  };
  // Exponential and inverse sampling take one uniform per value, so the first row draws 1000 * 10
  // = 10000 and the second 65536 * 16384 = 2^16 * 2^14 = 2^30, the period itself, which must not
  // warn. The last row uses Bernoulli trials at p = 0.0001, about 10000 draws for each of 1000000
  // values, or some 10^10 in all, well past the period.
  const std::vector<Row> rows = {
      {"within the period",
       {"p-levels", "--method", "exponential", "--size", "1000", "--repeats", "10"},
       "\"draws\":10000,",
       false},
      {"exactly the period is no repeat",
       {"p-levels", "--method", "inverse", "--size", "65536", "--repeats", "16384", "--p", "0.5", "--p-hyp",
        "0.5"},
       "\"draws\":1073741824,",
       false},
      {"beyond it", {"sample", "--p", "0.0001", "--size", "1000000"}, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.args;
    args.push_back("--json");
    const Result r = RunDunmere(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // A row without a fixed count asks only that the key is present.
    EXPECT_NE(r.out.find(row.draws.empty() ? "\"draws\":" : row.draws), std::string::npos) << r.out;
    if (row.told) {
      EXPECT_NE(r.err.find("Dunmere: This run drew "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("more than the generator's period of 2^30 = 1073741824: its samples repeat."),
                std::string::npos)
          << r.err;
    } else {
      // Standard error must be completely empty, so any other notice on these runs fails too.
      EXPECT_EQ(r.err, "");
    }
  }
}

// --band draws the band on the chart and puts its interval in the JSON;
// without it the JSON and the chart are those of a run without the band.
TEST(DunmereCli, BandOnTheChartAndInTheJson) {
  struct Row {
    const char* experiment;
    const char* head;     // the band object's first keys
    const char* summary;  // how the summary's last line starts
  } rows[] = {
      {"p-levels",
       ",\"band\":{\"interval\":\"Kolmogorov-Smirnov simultaneous band of the share at most x\",\"kind\":"
       "\"simultaneous\",",
       "Largest distance from the diagonal D = "},
      {"power",
       ",\"band\":{\"interval\":\"exact Clopper-Pearson interval of the rejection rate\",\"kind\":"
       "\"pointwise\",",
       "Each rejection rate with its 95% Clopper-Pearson interval (100 tests per point); the horizontal line "
       "is "
       "alpha = 0.050, the vertical one the true p = 0.500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.experiment);
    const fs::path plain = WorkDir() / (std::string(row.experiment) + "_plain.png");
    const fs::path band = WorkDir() / (std::string(row.experiment) + "_band.png");
    // Both runs use the default seed, so their results agree and only the band can make a
    // difference.
    const Result without = RunDunmere({row.experiment, "--json", "--chart", plain.string()});
    const Result with = RunDunmere({row.experiment, "--json", "--band", "--chart", band.string()});
    ASSERT_EQ(without.code, 0) << without.err;
    ASSERT_EQ(with.code, 0) << with.err;
    EXPECT_EQ(without.out.find("\"band\""), std::string::npos);
    const std::size_t at = with.out.find(row.head);
    ASSERT_NE(at, std::string::npos) << with.out;
    // The same object with the band's key taken out.
    const std::size_t end = with.out.find("},\"draws\"", at);
    ASSERT_NE(end, std::string::npos);
    // The head starts with the comma before "band", and end is the band's closing brace. Cutting
    // from that comma through that brace turns {...,"band":{...},"draws":...} into
    // {...,"draws":...}. This relies on the band standing directly before "draws".
    EXPECT_EQ(with.out.substr(0, at) + with.out.substr(end + 1), without.out);
    // The band counts 19 points, two fewer than the 21 of the curve.
    EXPECT_NE(with.out.find("\"points\":19,\"outside\":"), std::string::npos);
    EXPECT_NE(ReadAll(plain), ReadAll(band)) << "the chart shows the band";
    const Result summary = RunDunmere({row.experiment, "--band"});
    // The newline in front makes the text match only at the beginning of a line.
    EXPECT_NE(summary.out.find(std::string("\n") + row.summary), std::string::npos) << summary.out;
  }
}

// --repeats 10000: every share within about 0.01 of the diagonal, as a true
// hypothesis gives, and the curve stays inside the simultaneous band (the
// pointwise band had 5 of 19 points outside). D and its p-value are those of
// the curve's own shares.
TEST(DunmereCli, ManyRepeatsStayInsideTheSimultaneousBand) {
  const Result r = RunDunmere({"p-levels", "--repeats", "10000", "--json", "--band"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Outcome<JsonValue> parsed = ParseJson(r.out);
  ASSERT_TRUE(parsed) << parsed.message();
  // json, curve and band all refer into parsed, which has to stay alive and unchanged while they
  // are used.
  const JsonValue& json = *parsed;
  const std::vector<double>& curve = json.Find("plev")->Find("curve")->numbers;
  const JsonValue& band = *json.Find("band");
  ASSERT_EQ(curve.size(), 21u);
  double d = 0;
  // The 21 points lie at x = 0, 0.05, ..., 1. Dividing by 20.0 keeps the fraction, where an
  // integer division would give 0 for all but the last point. A share of 0.26 at i = 5 is 0.01
  // away from 0.25.
  for (std::size_t i = 0; i < curve.size(); ++i) d = std::max(d, std::fabs(curve[i] - i / 20.0));
  // D is recomputed here from the printed shares, so a difference in the last bits is allowed. The
  // next checks can demand equality because they call the same functions, and 17 digits bring back
  // the same double.
  EXPECT_NEAR(band.Find("statistic")->number, d, 1e-15);
  EXPECT_EQ(band.Find("halfWidth")->number, KolmogorovQuantile(10000, 0.95));
  // The printed statistic goes in rather than d, since even a last-bit difference between the two
  // could change the p-value.
  EXPECT_EQ(band.Find("pValue")->number, 1 - KolmogorovCdf(10000, band.Find("statistic")->number));
  EXPECT_EQ(band.Find("inside")->boolean, d <= KolmogorovQuantile(10000, 0.95));
  EXPECT_EQ(band.Find("outside")->number, 0) << r.out;
}
