// The grey curve of Keep Previous Curve kept in Quillet0.2b's experiment file:
// the window that opens the file paints the same grey lines and names them in
// its legend as the window that saved it; a file without one opens with none,
// and one whose curve is malformed is refused, changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "platform/recording_surface.h"
#include "power/document/quillet_doc.h"
#include "power/document/quillet_file.h"
#include "power/ui/quillet_view.h"
#include "tests/file_support.h"
#include "tests/previous_curve_support.h"
#include "tests/title_host.h"

namespace {

namespace cmd = quillet_command;

// Keep Previous Curve on, as the File menu saves and opens.
struct Window : PreviousCurveWindow<CQuillet02bDoc, CQuillet02bView> {
  Window() : PreviousCurveWindow(Size{745, 405}) {
    doc.m_pvCycles = 100;
    doc.m_speedCount = 1000;
    doc.RebuildModel();
  }
};

// Two runs of a display, each painted: the first is the grey curve.
void TwoRuns(Window& w, int command) {
  w.doc.OnCommand(command);
  w.Grey();
  w.doc.m_sampleSize = 50;
  w.doc.m_speedStep = 3;
  w.doc.RebuildModel();
  w.doc.OnCommand(command);
}

struct Display {
  const char* name;
  int command;
  const char* legend;
  const char* opened;  // the legend after a run in the window that opened the file
};
const Display kDisplays[] = {
    {"p-levels", cmd::kMenuPLevels, "before: per max, size 100, n_sim 5, n_th 5",
     "before: per max, size 50, n_sim 5, n_th 5"},
    {"speed-test", cmd::kMenuSpeedtest, "before: 1000 values, step 2, both methods",
     "before: 1000 values, step 3, both methods"},
};

TEST(QuilletPreviousCurveFile, ReopensWithTheSameGreyCurveAndLegend) {
  for (const Display& display : kDisplays) {
    SCOPED_TRACE(display.name);
    g_randomState = 777;
    Window a;
    TwoRuns(a, display.command);
    Window b;
    b.doc.OnCommand(cmd::kMenuSampleTest);  // what was on show goes
    ExpectReopens(a, b, ScratchPath("quillet_previous", std::string(display.name) + ".json"), display.legend,
                  [](const auto& doc) { return QuilletExperimentJson(doc); });
    if (::testing::Test::HasFatalFailure()) return;

    // The next run keeps the opened curve as the one before.
    b.doc.m_sampleSize = 70;
    b.doc.m_speedStep = 4;
    b.doc.RebuildModel();
    b.doc.OnCommand(display.command);
    EXPECT_EQ(b.Legend(), std::vector<std::string>{display.opened});
  }
}

// The --json text and a file saved without a view keep no previous curve.
TEST(QuilletPreviousCurveFile, AFileWithoutOneOpensWithNone) {
  g_randomState = 99;
  Window a;
  TwoRuns(a, cmd::kMenuPLevels);
  const std::string path = ScratchPath("quillet_previous", "none.json");
  ASSERT_TRUE(SaveExperiment(a.doc, path));
  EXPECT_EQ(ReadWholeFile(path).find("\"previous\""), std::string::npos);
  EXPECT_EQ(ReadWholeFile(path), QuilletExperimentJson(a.doc));

  // A window with a grey curve of its own forgets it: it is not the file's.
  Window b;
  TwoRuns(b, cmd::kMenuPLevels);
  ASSERT_FALSE(b.Grey().empty());
  ASSERT_TRUE(b.Open(path));
  EXPECT_TRUE(b.Legend().empty());
  EXPECT_TRUE(b.Grey().empty());
  EXPECT_FALSE(b.view.PreviousCurve());
  std::filesystem::remove(path);
}

struct PreviousText {
  const char* name;
  int command;
  std::string previous;
  const char* message;  // empty: taken
};

TEST(QuilletPreviousCurveFile, AMalformedPreviousCurveIsRefusedAndChangesNothing) {
  const std::string bars = R"("a":{"left":[0,0.5],"right":[0.5,1],"height":[0.3,1]})";
  const std::string times = R"({"left":[1,2,3,4,5,6,7,8,9,10],"right":[1,2,3,4,5,6,7,8,9,10],)"
                            R"("height":[1,2,3,4,5,6,7,8,9,10]})";
  const PreviousText cases[] = {
      {"taken", cmd::kMenuPLevels, R"({"mode":1,"label":"by hand",)" + bars + "}", ""},
      {"speed test taken", cmd::kMenuSpeedtest,
       R"({"mode":2,"label":"by hand","a":)" + times + R"(,"b":)" + times + "}", ""},
      {"another mode", cmd::kMenuPLevels, R"({"mode":2,"label":"x",)" + bars + "}",
       "previous.mode must be the mode of the display"},
      {"the sample test", cmd::kMenuPLevels, R"({"mode":0,"label":"x",)" + bars + "}",
       "previous.mode must be an integer from 1 to 2"},
      {"not an object", cmd::kMenuPLevels, "[1]", "previous must be an object"},
      {"no label", cmd::kMenuPLevels, R"({"mode":1,)" + bars + "}", "previous.label is missing"},
      {"an empty label", cmd::kMenuPLevels, R"({"mode":1,"label":"",)" + bars + "}",
       "previous.label must hold 1 to 400 bytes"},
      {"a label too long", cmd::kMenuPLevels,
       R"({"mode":1,"label":")" + std::string(401, 'x') + "\"," + bars + "}",
       "previous.label must hold 1 to 400 bytes"},
      {"a label of two lines", cmd::kMenuPLevels, R"({"mode":1,"label":"a\nb",)" + bars + "}",
       "previous.label must be one line without control characters"},
      {"a label not text", cmd::kMenuPLevels, R"({"mode":1,"label":5,)" + bars + "}",
       "previous.label must be"},
      {"no bars", cmd::kMenuPLevels, R"({"mode":1,"label":"x"})", "previous.a is missing"},
      {"empty bars", cmd::kMenuPLevels, R"({"mode":1,"label":"x","a":{"left":[],"right":[],"height":[]}})",
       "previous.a must hold at least one bar"},
      {"a negative share", cmd::kMenuPLevels,
       R"({"mode":1,"label":"x","a":{"left":[0,0.5],"right":[0.5,1],"height":[-0.3,1]}})",
       "previous.a.height must hold numbers from 0 to"},
      {"a short array", cmd::kMenuPLevels,
       R"({"mode":1,"label":"x","a":{"left":[0,0.5],"right":[0.5],"height":[0.3,1]}})",
       "previous.a.right must hold 2 numbers"},
      {"a speed curve short", cmd::kMenuSpeedtest,
       R"({"mode":2,"label":"x","a":)" + times + R"(,"b":{"left":[1],"right":[1],"height":[1]}})",
       "previous.b.left must have 10 bars"},
      {"a speed curve missing", cmd::kMenuSpeedtest, R"({"mode":2,"label":"x","a":)" + times + "}",
       "previous.b is missing"},
  };
  for (const PreviousText& c : cases) {
    SCOPED_TRACE(c.name);
    g_randomState = 4243;
    Window a;
    a.doc.OnCommand(c.command);
    const std::string path = ScratchPath("quillet_previous", "bad.json");
    ASSERT_TRUE(SaveExperiment(a.doc, path));
    WriteWholeFile(path, WithPrevious(ReadWholeFile(path), c.previous));
    Window b;
    TwoRuns(b, cmd::kMenuSpeedtest);
    ExpectTakenOrRefused(b, path, c.message, [](const auto& doc) { return QuilletExperimentJson(doc); });
  }
}

}  // namespace
