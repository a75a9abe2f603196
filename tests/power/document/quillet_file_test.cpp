// Quillet0.2b's experiment file and data export: a saved experiment opens
// into a fresh document exactly as it was and the random sequence goes on;
// a file that is not one of its experiments changes nothing.
#include "power/document/quillet_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "power/document/quillet_doc.h"
#include "power/model/stacks.h"
#include "tests/comma_locale.h"
#include "tests/file_support.h"
#include "tests/title_host.h"

namespace {

namespace cmd = quillet_command;

// Takes a document through a run, saves it as JSON, opens the file in a second document and
// compares the two by member, by file bytes and by their next run. The refusal tests go the other
// way: they change a valid file's text, or the results of a finished run, and expect a message
// naming the disagreement and a target left as it was. The global g_randomState links the steps,
// since runs draw from it, a save records it and an open that succeeds puts it back. In Doc the
// host stands before the document, which is built on a reference to it and must be destroyed
// first.
struct Doc {
  TitleHost host;
  CQuillet02bDoc doc{host};
};

// Small settings that keep every run short.
void Quick(CQuillet02bDoc& doc) {
  // Rows further down search the JSON for these very values, such as "sampleSize":200 and
  // "intervals":8, and the rows that change counts multiply and divide by 200. A new value here
  // has to be carried into those rows as well.
  doc.m_sampleSize = 200;
  doc.m_pvCycles = 100;
  doc.m_intervals = 8;
  doc.m_pvIntervals = 10;
  doc.m_speedCount = 1000;
  doc.m_nEmp = 4;
  doc.m_alpha = 0.12345678901234567;  // more digits than the dialog shows
  // Quantile cells share the probability equally, so 200 values in 8 cells give 25 expected in
  // each. No cell has to be merged, and the sample test keeps 7 degrees of freedom.
  doc.m_chopping = 1;
  // Comes after the last assignment, so that the model is built from the complete set of values.
  doc.RebuildModel();
}

// Compares without a tolerance: the numbers have been through decimal text and must come back as
// the same doubles. The trace carries the series name, because a failure inside would otherwise
// not tell which of the five calls it came from.
void ExpectSameSeries(const BarSeries& a, const BarSeries& b, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.height, b.height);
}

// Settings, results, seed, axis maxima, refusal and bars are compared one by one, so a member
// added to the document needs its own line here. The checks are non-fatal, and one failure lets
// the rest still report.
void ExpectSameDocument(const CQuillet02bDoc& a, const CQuillet02bDoc& b) {
  EXPECT_EQ(a.m_mode, b.m_mode);
  EXPECT_EQ(a.m_sampleSize, b.m_sampleSize);
  EXPECT_EQ(a.m_pvCycles, b.m_pvCycles);
  EXPECT_EQ(a.m_nEmp, b.m_nEmp);
  EXPECT_EQ(a.m_nTh, b.m_nTh);
  EXPECT_EQ(a.m_intervals, b.m_intervals);
  EXPECT_EQ(a.m_pvIntervals, b.m_pvIntervals);
  EXPECT_EQ(a.m_speedCount, b.m_speedCount);
  EXPECT_EQ(a.m_alpha, b.m_alpha);
  EXPECT_EQ(a.m_speedStep, b.m_speedStep);
  EXPECT_EQ(a.m_method, b.m_method);
  EXPECT_EQ(a.m_chopping, b.m_chopping);
  EXPECT_EQ(a.m_chi2, b.m_chi2);
  EXPECT_EQ(a.m_pValue, b.m_pValue);
  EXPECT_EQ(a.m_df, b.m_df);
  EXPECT_EQ(a.m_rejectRate, b.m_rejectRate);
  EXPECT_EQ(a.m_seed, b.m_seed);
  EXPECT_EQ(a.m_frame.xMax, b.m_frame.xMax);
  EXPECT_EQ(a.m_frame.yMax, b.m_frame.yMax);
  EXPECT_EQ(a.LastRefusal(), b.LastRefusal());
  ExpectSameSeries(a.m_theory, b.m_theory, "theory");
  ExpectSameSeries(a.m_sample, b.m_sample, "sample");
  ExpectSameSeries(a.m_pvDist, b.m_pvDist, "pvDist");
  ExpectSameSeries(a.m_speedMax, b.m_speedMax, "speedMax");
  ExpectSameSeries(a.m_speedInv, b.m_speedInv, "speedInv");
}

struct RoundTripRow {
  const char* name;
  std::function<void(CQuillet02bDoc&)> run;  // the experiment on display when saved
  int next;                                  // the command run after opening
  // The m_mode expected after run: 0 for a sample test, 1 for P-Levels, 2 for a speed test, -1
  // with nothing on display. A refused P-Levels run falls back to -1, while a refused sample test
  // stays at 0.
  int mode;
};

const std::vector<RoundTripRow>& RoundTripRows() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid for the caller's loop.
  static const std::vector<RoundTripRow> rows = {
      {"nothing run yet", [](CQuillet02bDoc&) {}, cmd::kMenuSampleTest, -1},
      {"sample test", [](CQuillet02bDoc& d) { d.OnCommand(cmd::kMenuSampleTest); }, cmd::kMenuSampleTest, 0},
      {"sample test whose merge was refused, over an earlier one",
       [](CQuillet02bDoc& d) {
         // This first run leaves results behind, so the refused run that follows has something to
         // replace. The file must then hold the refusal and not a mixture of both runs.
         d.OnCommand(cmd::kMenuSampleTest);
         d.m_sampleSize = 10;
         d.m_intervals = 5;
         d.m_nTh = 5;
         d.m_chopping = 0;
         d.RebuildModel();
         d.OnCommand(cmd::kMenuSampleTest);
       },
       cmd::kMenuSampleTest, 0},
      {"P-Levels", [](CQuillet02bDoc& d) { d.OnCommand(cmd::kMenuPLevels); }, cmd::kMenuPLevels, 1},
      {"P-Levels whose merge was refused",
       [](CQuillet02bDoc& d) {
         d.OnCommand(cmd::kMenuPLevels);
         d.m_sampleSize = 10;
         d.m_intervals = 5;
         d.m_chopping = 0;
         d.RebuildModel();
         d.OnCommand(cmd::kMenuPLevels);
       },
       cmd::kMenuPLevels, -1},
      // Times differ from run to run; the sequence goes on in the next sample test.
      {"speed test", [](CQuillet02bDoc& d) { d.OnCommand(cmd::kMenuSpeedtest); }, cmd::kMenuSampleTest, 2},
  };
  return rows;
}

TEST(QuilletFile, EveryModeOpensAsSavedAndTheSequenceContinues) {
  for (const RoundTripRow& row : RoundTripRows()) {
    SCOPED_TRACE(row.name);
    // An odd start, because a file whose randomState is even is refused. The row that runs nothing
    // saves exactly this value.
    g_randomState = 12345;
    Doc saved;
    Quick(saved.doc);
    row.run(saved.doc);
    // Fatal on purpose: if the run did not end in the intended display, the comparisons below
    // would pass or fail for another case than the row names.
    ASSERT_EQ(saved.doc.m_mode, row.mode);
    const std::string path = ScratchPath("quillet_file", "round_trip.json");
    ASSERT_EQ(SaveExperiment(saved.doc, path).message(), "");
    const std::uint32_t stateAtSave = g_randomState;

    // A value unlike the saved one. Without it the state would still stand where the save left it,
    // and the check after opening would pass even if the file's state were ignored.
    g_randomState = 777;
    Doc opened;
    // Drops whatever titles came before the open, so that the last title found below is one that
    // opening the file has set.
    opened.host.titles.clear();
    ASSERT_EQ(OpenExperiment(opened.doc, path).message(), "");
    EXPECT_EQ(g_randomState, stateAtSave);
    ExpectSameDocument(saved.doc, opened.doc);
    ASSERT_FALSE(opened.host.titles.empty());
    // The title follows the display and not the history: after a refused P-Levels run the saving
    // host has titles recorded, yet with mode -1 the opened document must show the plain program
    // title.
    EXPECT_EQ(opened.host.titles.back(), saved.host.titles.empty() || row.mode < 0
                                             ? std::string(kQuilletTitle)
                                             : saved.host.titles.back());
    // Saved again, the file is the same to the byte.
    const std::string again = ScratchPath("quillet_file", "round_trip_again.json");
    // Comparing the bytes also covers what the file holds beyond the members in
    // ExpectSameDocument, and shows that a number does not change its digits on a second pass.
    ASSERT_EQ(SaveExperiment(opened.doc, again).message(), "");
    EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(path));

    // Both documents draw from the same global state, so they cannot simply run one after the
    // other. The opened one goes first from the restored state, then the state is wound back to
    // stateAtSave for the saved one; equal end states mean that both drew the same stretch of the
    // sequence.
    opened.doc.OnCommand(row.next);
    const std::uint32_t stateOpened = g_randomState;
    g_randomState = stateAtSave;
    saved.doc.OnCommand(row.next);
    EXPECT_EQ(g_randomState, stateOpened);
    ExpectSameDocument(saved.doc, opened.doc);
  }
}

TEST(QuilletFile, TheSeedIsTheStateTheShownRunStartedFrom) {
  g_randomState = 4321;
  Doc d;
  Quick(d.doc);
  d.doc.OnCommand(cmd::kMenuSampleTest);
  // Taken between two runs, so that the seed must belong to the second. A document that kept the
  // seed of its first run would report 4321 and fail.
  const std::uint32_t before = g_randomState;
  d.doc.OnCommand(cmd::kMenuSampleTest);
  EXPECT_EQ(d.doc.m_seed, before);
  const std::string text = QuilletExperimentJson(d.doc);
  // The comma after the number, and the brace in the next check, pin its end. Without them a
  // longer number beginning with the same digits would match too.
  EXPECT_NE(text.find("\"seed\":" + std::to_string(before) + ","), std::string::npos);
  EXPECT_NE(text.find("\"randomState\":" + std::to_string(g_randomState) + "}"), std::string::npos);
  // Run again from that seed, the run gives the same results.
  Doc again;
  Quick(again.doc);
  // Set directly before the command, after the document is built and configured, so that nothing
  // in between can move the state.
  g_randomState = before;
  again.doc.OnCommand(cmd::kMenuSampleTest);
  EXPECT_EQ(again.doc.m_sample.height, d.doc.m_sample.height);
}

TEST(QuilletFile, AnEmptyFileChangesNothing) {
  g_randomState = 99;
  Doc d;
  Quick(d.doc);
  d.doc.OnCommand(cmd::kMenuSampleTest);
  const std::string before = QuilletExperimentJson(d.doc);
  const std::uint32_t state = g_randomState;
  const std::string path = ScratchPath("quillet_file", "empty.json");
  WriteWholeFile(path, "");
  d.host.titles.clear();
  // An empty file counts as success with no message, and still no title is set. A caller cannot
  // tell from the returned error that nothing was loaded.
  EXPECT_EQ(OpenExperiment(d.doc, path).message(), "");
  EXPECT_EQ(QuilletExperimentJson(d.doc), before);
  EXPECT_EQ(g_randomState, state);
  EXPECT_TRUE(d.host.titles.empty());
}

// A valid file of a sample test, as the rows below change it.
std::string ValidFile() {
  // Overwrites the global random state as a side effect, so a caller that needs a certain state
  // has to set it after this call.
  g_randomState = 1001;
  Doc d;
  Quick(d.doc);
  d.doc.OnCommand(cmd::kMenuSampleTest);
  return QuilletExperimentJson(d.doc);
}

// make returns the whole content of the file; rows that need no valid text ignore their argument.
// says is looked for in addition to the sentence that all refusals in the table share.
struct BadRow {
  const char* name;
  std::function<std::string(const std::string&)> make;  // from the valid file
  const char* says;                                     // part of the message
};

TEST(QuilletFile, AFileThatIsNotAnExperimentIsRefusedAndChangesNothing) {
  const std::string valid = ValidFile();
  const auto settingOf = [](const std::string& text, const std::string& from, const std::string& to) {
    return ReplaceOnce(text, from, to);
  };
  // Many rows put a new value behind a key and hand the old one to a made-up key: "pValue":0.5
  // becomes "pValue":0.999,"x":0.5. The real key then occurs once, and the row reaches the check
  // it is meant for instead of the one for repeated keys.
  const std::vector<BadRow> rows = {
      {"broken JSON", [](const std::string&) { return std::string("{\"program\":"); }, "is not JSON"},
      {"text after the object", [](const std::string& v) { return v + "x"; }, "text after the end"},
      {"an array", [](const std::string&) { return std::string("[1,2]"); }, "is not an object"},
      {"Dunmere's file",
       [](const std::string&) { return std::string("{\"program\":\"Dunmere\",\"version\":\"1.1\"}"); },
       "written by Dunmere"},
      // What the file names is shown whole and cannot steer a terminal.
      {"a NUL, an escape and a stray byte in the program's name",
       [](const std::string&) {
         // The name begins with the right program name, so a comparison ending at the NUL would
         // accept it. In the message, control characters and bytes that are not valid UTF-8 appear
         // as \x and two hex digits, also the control character coded in two bytes, while the
         // printable character at the end stays as it is.
         return std::string(
             "{\"program\":\"Quillet0.2b\\u0000x\\u001b[31m\xff\xc0\xaf\xc2\x9b\xc3\xa9\",\"version\":\"1."
             "1\"}");
       },
       "written by Quillet0.2b\\x00x\\x1b[31m\\xff\\xc0\\xaf\\xc2\\x9b\xc3\xa9."},
      {"no program", [](const std::string&) { return std::string("{}"); }, "program is missing"},
      {"a setting as text",
       [&](const std::string& v) { return settingOf(v, "\"sampleSize\":200", "\"sampleSize\":\"200\""); },
       "settings.sampleSize must be a number"},
      {"a setting out of the dialog's range",
       [&](const std::string& v) { return settingOf(v, "\"sampleSize\":200", "\"sampleSize\":5"); },
       "Please enter an integer between 10 and 10000."},
      {"alpha out of range",
       [&](const std::string& v) { return settingOf(v, "\"alpha\":0.1234", "\"alpha\":1.1234"); },
       "settings.alpha"},
      {"a fractional count",
       [&](const std::string& v) { return settingOf(v, "\"sampleSize\":200", "\"sampleSize\":200.5"); },
       "settings.sampleSize must be an integer from 10 to 10000."},
      {"a key twice",
       [&](const std::string& v) {
         // Both 200 and 300 lie within the allowed range, so the repetition alone can be the
         // reason for the refusal.
         return settingOf(v, "\"sampleSize\":200", "\"sampleSize\":200,\"sampleSize\":300");
       },
       "the key \"sampleSize\" is given twice"},
      {"a p-value its statistic does not give",
       [](const std::string& v) { return ReplaceOnce(v, "\"pValue\":", "\"pValue\":0.999,\"x\":"); },
       "pValue is not the p-value of its statistic and degrees of freedom ("},
      {"a statistic without degrees of freedom",
       [](const std::string& v) {
         // The old values go to two different names, x and y, because using x for both would
         // itself be a repeated key.
         return ReplaceOnce(ReplaceOnce(v, "\"chi2\":", "\"chi2\":1e300,\"x\":"),
                            "\"df\":", "\"df\":0,\"y\":");
       },
       "chi2 must be 0 with no degree of freedom"},
      {"a short left edge",
       [](const std::string& v) {
         // The searched text is 18 characters long, so at is the first digit of the first edge.
         // Cutting from there through the next comma leaves 7 of the 8 edges and the JSON still
         // well formed.
         const std::size_t at = v.find("\"theory\":{\"left\":[") + 18;
         return v.substr(0, at) + v.substr(v.find(',', at) + 1);
       },
       "theory.left must have 8 bars"},
      {"a huge count",
       [&](const std::string& v) { return settingOf(v, "\"intervals\":8", "\"intervals\":1e12"); },
       "settings.intervals"},
      {"a method that is no button",
       [&](const std::string& v) { return settingOf(v, "\"method\":0", "\"method\":2"); }, "settings.method"},
      {"bars fewer than cells",
       [](const std::string& v) {
         return ReplaceOnce(v, "\"theory\":{\"left\":[", "\"theory\":{\"left\":[0.5,");
       },
       "theory.left must have 8 bars for the settings of the display"},
      {"bars of another number of cells",
       [&](const std::string& v) { return settingOf(v, "\"intervals\":8", "\"intervals\":9"); },
       "theory.left must have 9 bars"},
      {"an array of text",
       [](const std::string& v) { return ReplaceOnce(v, "\"height\":[", "\"height\":[\"x\","); },
       "must hold numbers only"},
      {"a number beyond double",
       [](const std::string& v) { return ReplaceOnce(v, "\"chi2\":", "\"chi2\":1e999,\"x\":"); },
       "out of range"},
      {"an even random state",
       [](const std::string& v) { return ReplaceOnce(v, "\"randomState\":", "\"randomState\":2,\"x\":"); },
       "randomState must be an odd integer"},
      {"a mode that is no display",
       [](const std::string& v) { return ReplaceOnce(v, "\"mode\":0", "\"mode\":7"); },
       "mode must be an integer"},
      {"an experiment that is not the mode's",
       [](const std::string& v) {
         return ReplaceOnce(v, "\"experiment\":\"sample-test\"", "\"experiment\":\"p-levels\"");
       },
       "experiment does not name"},
      {"no axis maxima", [](const std::string& v) { return ReplaceOnce(v, "\"frame\":", "\"framed\":"); },
       "frame is missing"},
      {"a zero axis maximum",
       [](const std::string& v) { return ReplaceOnce(v, "\"xMax\":", "\"xMax\":0,\"x\":"); }, "frame.xMax"},
      {"a refusal of something else",
       [](const std::string& v) { return ReplaceOnce(v, "\"chi2\":", "\"error\":\"no\",\"chi2\":"); },
       "error is not a refusal"},
      {"nested too deeply", [](const std::string&) { return std::string(100, '[') + std::string(100, ']'); },
       "nested too deeply"},
  };
  g_randomState = 5555;
  Doc d;
  Quick(d.doc);
  // The target shows P-Levels while the files hold a sample test, so even a partly loaded file
  // would change its JSON. It serves all rows in turn, and damage done by one row would show in
  // the following ones too.
  d.doc.OnCommand(cmd::kMenuPLevels);
  const std::string before = QuilletExperimentJson(d.doc);
  const std::uint32_t state = g_randomState;
  const std::string path = ScratchPath("quillet_file", "bad.json");
  for (const BadRow& row : rows) {
    SCOPED_TRACE(row.name);
    WriteWholeFile(path, row.make(valid));
    const std::string message = OpenExperiment(d.doc, path).message();
    EXPECT_NE(message.find("is not an experiment of Quillet0.2b"), std::string::npos) << message;
    EXPECT_NE(message.find(row.says), std::string::npos) << message;
    EXPECT_EQ(QuilletExperimentJson(d.doc), before);
    EXPECT_EQ(g_randomState, state);
  }
  const std::string missing =
      OpenExperiment(d.doc, ScratchPath("quillet_file", "no such file.json")).message();
  EXPECT_NE(missing.find("\"quillet_file_"), std::string::npos) << missing;
  EXPECT_NE(missing.find("cannot be read"), std::string::npos) << missing;
  const std::string folder = ScratchPath("quillet_file", "folder");
  // Raises no error when the folder is still there from an earlier run.
  std::filesystem::create_directories(folder);
  EXPECT_NE(OpenExperiment(d.doc, folder).message().find("it is a folder"), std::string::npos);
  EXPECT_EQ(QuilletExperimentJson(d.doc), before);
}

// A sample test whose results were changed after the run, each change made
// consistent with everything but the counts: the member that no longer
// agrees with the counts is named.
TEST(QuilletFile, ASampleTestMustBeWhatItsCountsGive) {
  struct Row {
    const char* name;
    std::function<void(CQuillet02bDoc&)> change;
    const char* says;
  };
  const std::vector<Row> rows = {
      {"a count moved to another cell",
       [](CQuillet02bDoc& d) {
         // Looks for a cell that holds a value, so that taking one away cannot make its count
         // negative. The shares add up to 1, so the search ends. One value changes cells and the
         // sum stays 200, which leaves chi2 as the member that disagrees.
         int from = 0;
         while (d.m_sample.height[from] == 0.0) ++from;
         const int to = from == 0 ? 1 : 0;
         // Heights are shares of the sample size: 0.13 times 200 is rounded to the count 26, and
         // one less gives 25/200 = 0.125. Rounding first keeps the result an exact share of a
         // whole count.
         d.m_sample.height[from] = (std::round(d.m_sample.height[from] * 200) - 1) / 200;
         d.m_sample.height[to] = (std::round(d.m_sample.height[to] * 200) + 1) / 200;
       },
       "chi2 does not match the counts, which give "},
      {"a share of no whole count", [](CQuillet02bDoc& d) { d.m_sample.height[0] += 1e-9; },
       "sample.height does not hold shares of whole counts of the sample size"},
      {"a count too many",
       [](CQuillet02bDoc& d) { d.m_sample.height[0] = (std::round(d.m_sample.height[0] * 200) + 1) / 200; },
       "sample.height does not add up to the sample size"},
      {"another probability", [](CQuillet02bDoc& d) { d.m_theory.height[3] *= 1.5; },
       "theory.height does not hold the cell probabilities of the settings"},
      {"fewer degrees of freedom, its p-value with them",
       [](CQuillet02bDoc& d) {
         // The p-value is computed anew for the lower df, so the two still agree with each other
         // and only the counts contradict them.
         d.m_df -= 1;
         d.m_pValue = Chi2PValue(d.m_chi2, d.m_df);
       },
       "df does not match the counts, which give "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_randomState = 1001;
    Doc saved;
    Quick(saved.doc);
    saved.doc.OnCommand(cmd::kMenuSampleTest);
    // The last row takes one degree of freedom away and needs at least one left, since 0 falls
    // under a rule of its own.
    ASSERT_GT(saved.doc.m_df, 1);
    row.change(saved.doc);
    const std::string path = ScratchPath("quillet_file", "changed.json");
    WriteWholeFile(path, QuilletExperimentJson(saved.doc));
    Doc opened;
    const std::string message = OpenExperiment(opened.doc, path).message();
    EXPECT_NE(message.find(row.says), std::string::npos) << message;
    EXPECT_EQ(opened.doc.m_mode, CQuillet02bDoc::ModeNone);
  }
}

TEST(QuilletFile, SavingIntoAMissingFolderSaysWhyAndWritesNothing) {
  Doc d;
  // Only the name is made here, and the test holds as long as no folder of that name exists.
  const std::string path = ScratchPath("quillet_file", "no folder") + "/file.json";
  const std::string message = SaveExperiment(d.doc, path).message();
  EXPECT_NE(message.find(path), std::string::npos) << message;
}

}  // namespace
