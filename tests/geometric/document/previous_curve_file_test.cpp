// The grey curve of Keep Previous Curve kept in Dunmere's experiment file, for
// P-levels, Power and Time: the window that opens the file paints the same
// grey lines and names them in its legend as the window that saved it; a file
// without one opens with none, and one whose curve is malformed is refused,
// changing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/ui/dunmere_view.h"
#include "platform/recording_surface.h"
#include "tests/file_support.h"
#include "tests/previous_curve_support.h"
#include "tests/title_host.h"

namespace {

// Keep Previous Curve on, as the File menu saves and opens.
struct Window : PreviousCurveWindow<CDunmereDoc, CDunmereView> {
  Window() : PreviousCurveWindow(Size{1000, 500}) {}
};

// One run of a display with the given sample size and method.
using Run = std::function<void(CDunmereDoc&, int size, int method)>;

// The settings start as a copy of the document's own, so p and the hypothesis keep the values the
// document already has. The expected legend, with p 0.5 and hypothesis 0.5, relies on those
// defaults.
void RunPLevels(CDunmereDoc& doc, int size, int method) {
  PLevelsSettings s = doc.m_settings.pLevels;
  s.m_size = size;
  s.m_method = method;
  s.m_repeats = 20;
  doc.Confirm(s);
  doc.RunPLevels();
}
void RunPower(CDunmereDoc& doc, int size, int method) {
  PowerSettings s = doc.m_settings.power;
  s.m_size = size;
  s.m_method = method;
  s.m_repeats = 10;
  doc.Confirm(s);
  doc.RunPower();
}
// The method argument goes unused, because a time run covers all three methods, as its legend
// says. The parameter stays so that the function fits Run. The range is set here since the legend
// names 0.300 to 0.600.
void RunTime(CDunmereDoc& doc, int size, int) {
  TimeSettings s = doc.m_settings.time;
  s.m_size = size;
  s.m_pFrom = 0.3;
  s.m_pTo = 0.6;
  doc.Confirm(s);
  doc.RunTime();
}

// Two runs of a display, each painted: the first is the grey curve.
void TwoRuns(Window& w, const Run& run) {
  // Size 100 and method 1 are what the legends in kDisplays spell out as "exponential, size 100";
  // changing them means changing those texts.
  run(w.doc, 100, 1);
  w.Grey();
  // Size and method both differ from the first run, so the current curve and the grey one cannot
  // be mistaken for each other.
  run(w.doc, 60, 2);
}

struct Display {
  const char* name;
  Run run;
  const char* legend;
};
const Display kDisplays[] = {
    {"p-levels", RunPLevels, "before: exponential, size 100, p 0.5, hypothesis 0.5"},
    {"power", RunPower, "before: exponential, size 100, p 0.5, alpha 0.05"},
    {"time", RunTime, "before: size 100, p 0.300 to 0.600, all three methods"},
};

TEST(DunmerePreviousCurveFile, ReopensWithTheSameGreyCurveAndLegend) {
  for (const Display& display : kDisplays) {
    SCOPED_TRACE(display.name);
    g_randomState = 777;
    Window a;
    TwoRuns(a, display.run);
    Window b;
    // The opening window already has a run of its own, with another size and method, so the file
    // has to replace a filled display.
    RunPLevels(b.doc, 30, 0);
    b.Grey();
    ExpectReopens(a, b, ScratchPath("dunmere_previous", std::string(display.name) + ".json"), display.legend,
                  [](const auto& doc) { return DunmereExperimentJson(doc); });
    // A failed ASSERT inside the helper returns from the helper alone, so the test has to stop
    // itself here.
    if (::testing::Test::HasFatalFailure()) return;

    // The next run keeps the opened curve as the one before.
    display.run(b.doc, 70, 0);
    // The file's current curve was the second of TwoRuns, with size 60. After a run of size 70
    // that opened curve becomes the grey one, so the legend has to say size 60, not 100.
    const std::vector<std::string> next = b.Legend();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next[0].find("size 60"), std::string::npos) << next[0];
  }
}

TEST(DunmerePreviousCurveFile, AFileWithoutOneOpensWithNone) {
  g_randomState = 99;
  Window a;
  TwoRuns(a, RunPower);
  const std::string path = ScratchPath("dunmere_previous", "none.json");
  // Saving takes the document without the view, so the grey curve that window a could paint does
  // not reach the file.
  ASSERT_TRUE(SaveExperiment(a.doc, path));
  EXPECT_EQ(ReadWholeFile(path), DunmereExperimentJson(a.doc));
  EXPECT_EQ(ReadWholeFile(path).find("\"previous\""), std::string::npos);

  Window b;
  TwoRuns(b, RunPower);
  // Window b must have a grey curve before the file is opened, or the empty results below would
  // prove nothing.
  ASSERT_FALSE(b.Grey().empty());
  ASSERT_TRUE(b.Open(path));
  EXPECT_TRUE(b.Legend().empty());
  EXPECT_TRUE(b.Grey().empty());
  EXPECT_FALSE(b.view.PreviousCurve());
  std::filesystem::remove(path);
}

// Builds a JSON array of equal numbers. std::to_string writes six decimals, so Numbers(2, 0.25)
// gives [0.250000,0.250000], and a count of 0 gives [].
std::string Numbers(int count, double value) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(value);
  }
  return text + "]";
}

// One text for the file's "previous" member, with the run that sets the display it is read
// against.
struct PreviousText {
  const char* name;
  Run run;
  std::string previous;
  const char* message;  // empty: taken
};

TEST(DunmerePreviousCurveFile, AMalformedPreviousCurveIsRefusedAndChangesNothing) {
  // P-levels and Power take 21 values. Time takes kTimePoints for each of its three methods, which
  // is why the 21 values of curve are refused there.
  const std::string curve = "\"values\":" + Numbers(21, 0.25);
  const std::string times = "\"values\":" + Numbers(3 * CDunmereDoc::kTimePoints, 0.5);
  // The modes used are 2 for P-levels, 3 for Power and 4 for Time. Mode 1 gets the range message
  // although it also differs from the display's mode, so the range is checked first. The reversed
  // time range shows that pFrom is the lower bound of pTo: with 0.6 given, pTo may lie from 0.6 to
  // 1.
  const PreviousText cases[] = {
      {"taken", RunPLevels, R"({"mode":2,"label":"by hand",)" + curve + "}", ""},
      {"time taken", RunTime,
       R"({"mode":4,"label":"by hand","timeMax":1,"pFrom":0.3,"pTo":0.6,)" + times + "}", ""},
      {"another mode", RunPLevels, R"({"mode":3,"label":"x",)" + curve + "}",
       "previous.mode must be the mode of the display"},
      {"the sample", RunPLevels, R"({"mode":1,"label":"x",)" + curve + "}",
       "previous.mode must be an integer from 2 to 4"},
      {"not an object", RunPower, "5", "previous must be an object"},
      {"no label", RunPower, R"({"mode":3,)" + curve + "}", "previous.label is missing"},
      {"a label with a tab", RunPower, R"({"mode":3,"label":"a\tb",)" + curve + "}",
       "previous.label must be one line without control characters"},
      {"a short curve", RunPower, R"({"mode":3,"label":"x","values":)" + Numbers(20, 0.25) + "}",
       "previous.values must hold 21 numbers"},
      {"a rate above 1", RunPower, R"({"mode":3,"label":"x","values":)" + Numbers(21, 1.5) + "}",
       "previous.values must hold numbers from 0 to 1"},
      {"text for numbers", RunPLevels, R"({"mode":2,"label":"x","values":["a"]})",
       "previous.values must hold numbers only"},
      {"time without its range", RunTime, R"({"mode":4,"label":"x","timeMax":1,)" + times + "}",
       "previous.pFrom is missing"},
      {"time's range reversed", RunTime,
       R"({"mode":4,"label":"x","timeMax":1,"pFrom":0.6,"pTo":0.3,)" + times + "}",
       "previous.pTo must lie from 0.6 to 1"},
      {"time's curves short", RunTime,
       R"({"mode":4,"label":"x","timeMax":1,"pFrom":0.3,"pTo":0.6,)" + curve + "}",
       "previous.values must hold"},
      {"a negative time", RunTime,
       R"({"mode":4,"label":"x","timeMax":-1,"pFrom":0.3,"pTo":0.6,)" + times + "}",
       "previous.timeMax must lie from 0"},
  };
  for (const PreviousText& c : cases) {
    SCOPED_TRACE(c.name);
    g_randomState = 4243;
    Window a;
    c.run(a.doc, 50, 1);
    const std::string path = ScratchPath("dunmere_previous", "bad.json");
    // The file is valid as saved, so the text put in next is the one possible cause of a refusal.
    ASSERT_TRUE(SaveExperiment(a.doc, path));
    WriteWholeFile(path, WithPrevious(ReadWholeFile(path), c.previous));
    Window b;
    // Window b holds a current and a grey P-levels curve, so a refusal that altered either would
    // have something to show.
    TwoRuns(b, RunPLevels);
    ExpectTakenOrRefused(b, path, c.message, [](const auto& doc) { return DunmereExperimentJson(doc); });
  }
}

}  // namespace
