/*
 * Drives the document through its commands against a fake window and checks results, display,
 * settings and random numbers. The fake host logs titles, messages and repaints, answers the
 * settings dialog from a callback and runs each job at once on the calling thread. Fixture seeds
 * the shared g_randomState, so a test can rewind it and repeat a run by hand with exactly equal
 * numbers. Settings exist twice: the document's own members are the confirmed ones, while m_shown
 * holds those of the display. Snapshots taken around a command show that a cancelled run changed
 * neither results nor display.
 */
#include "power/document/quillet_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/run_control.h"
#include "common/uniform.h"
#include "platform/host.h"
#include "power/document/quillet_file.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "power/ui/dialog_settings.h"
#include "tests/sequence_support.h"

namespace {

namespace cmd = quillet_command;

// A host that logs what the document asks of the window. The dialog is
// answered by `answer` (nothing: Cancel); a job runs to its end, and the host
// then reports it cancelled when `cancelJobs` is set, or stops it before its
// first unit of work when `cancelBeforeStart` is.
class FakeHost : public Host {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void SetDocumentTitle(const std::string&) override {}
  void ShowMessage(const std::string& text, MessageIcon icon) override {
    events.push_back("message:" + text);
    icons.push_back(icon);
  }
  void UpdateAllViews() override { events.push_back("update"); }
  // The settings are copied before the answer edits them, so `shown` holds what the dialog opened
  // with. The cast to a reference throws std::bad_cast if the document ever passes another kind of
  // dialog.
  bool RunDialog(DialogLogic& dialog) override {
    auto& settings = dynamic_cast<DialogSettings&>(dialog);
    shown.push_back(settings);
    if (!answer) return false;
    answer(settings);
    return true;
  }
  // The hook runs once before and once after the work, both before the document learns the
  // outcome, which is why tests expect its observations in pairs. A job stopped at the start is
  // still called, with the cancel request already set, and cancelled jobs count in `jobs` too.
  bool RunJob(const std::function<void(RunControl&)>& job) override {
    RunControl control;
    if (cancelBeforeStart) control.RequestCancel();
    if (duringJob) duringJob();
    job(control);
    if (duringJob) duringJob();
    ++jobs;
    // With cancelJobs the work has been done in full and its random numbers drawn, yet the
    // document must treat the result as cancelled.
    return !cancelJobs && !cancelBeforeStart;
  }

  std::vector<std::string> titles;
  // Messages and repaints share one log so that tests can check their order; titles are kept
  // apart.
  std::vector<std::string> events;
  std::vector<MessageIcon> icons;
  std::vector<DialogSettings> shown;
  std::function<void(DialogSettings&)> answer;
  std::function<void()> duringJob;  // a repaint while the job runs
  bool cancelJobs = false;
  bool cancelBeforeStart = false;
  int jobs = 0;
};

// A document with small settings so the speed test and P-Levels stay quick.
struct Fixture {
  // The host is declared before the document because members are initialised in that order and the
  // document's initialiser uses it.
  FakeHost host;
  CQuillet02bDoc doc{host, std::make_unique<DialogSettings>()};
  // The body runs after the members are built, so the run starts from state 7 whatever the
  // construction did.
  Fixture() { g_randomState = 7; }
  // Changes settings as a confirmed dialog would, but without starting a run. It begins from the
  // settings already confirmed, so successive calls add up. Confirm comes before RebuildModel so
  // that the generator and cells are built from the changed values.
  void Set(const std::function<void(DialogSettings&)>& change) {
    DialogSettings d;
    // Assigns only the QuilletSettings part of the dialog object, which is the part the document
    // can hand out.
    static_cast<QuilletSettings&>(d) = doc.Settings();
    change(d);
    doc.Confirm(d);
    doc.RebuildModel();
  }
};

// The comparison is exact, without a tolerance: two runs from the same random state must agree to
// the last bit.
bool SameSeries(const BarSeries& a, const BarSeries& b) {
  return a.count == b.count && a.left == b.left && a.right == b.right && a.height == b.height;
}

// Everything a run may change of the results and the display, to compare
// before and after.
struct Snapshot {
  // Reads through m_stacks, so the document must already have its model.
  explicit Snapshot(const CQuillet02bDoc& d)
      : mode(d.m_mode),
        df(d.m_df),
        sampleSize(d.m_shown.m_sampleSize),
        speedStep(d.m_shown.m_speedStep),
        nEmp(d.m_shown.m_nEmp),
        chi2(d.m_chi2),
        pValue(d.m_pValue),
        rejectRate(d.m_rejectRate),
        alpha(d.m_shown.m_alpha),
        xMax(d.m_frame.xMax),
        yMax(d.m_frame.yMax),
        generator(d.m_generator.get()),
        stacks(d.m_stacks.get()),
        merged(d.m_stacks->mergedCount),
        theory(d.m_theory),
        sample(d.m_sample),
        pvDist(d.m_pvDist),
        speedMax(d.m_speedMax),
        speedInv(d.m_speedInv) {}
  // Uses EXPECT rather than ASSERT, so one failure lists every field that differs.
  void ExpectEqual(const Snapshot& o) const {
    EXPECT_EQ(mode, o.mode);
    EXPECT_EQ(df, o.df);
    EXPECT_EQ(sampleSize, o.sampleSize);
    EXPECT_EQ(speedStep, o.speedStep);
    EXPECT_EQ(nEmp, o.nEmp);
    EXPECT_EQ(chi2, o.chi2);
    EXPECT_EQ(pValue, o.pValue);
    EXPECT_EQ(rejectRate, o.rejectRate);
    EXPECT_EQ(alpha, o.alpha);
    EXPECT_EQ(xMax, o.xMax);
    EXPECT_EQ(yMax, o.yMax);
    EXPECT_EQ(generator, o.generator);
    EXPECT_EQ(stacks, o.stacks);
    EXPECT_EQ(merged, o.merged);
    EXPECT_TRUE(SameSeries(theory, o.theory));
    EXPECT_TRUE(SameSeries(sample, o.sample));
    EXPECT_TRUE(SameSeries(pvDist, o.pvDist));
    EXPECT_TRUE(SameSeries(speedMax, o.speedMax));
    EXPECT_TRUE(SameSeries(speedInv, o.speedInv));
  }
  int mode, df, sampleSize, speedStep, nEmp;
  double chi2, pValue, rejectRate, alpha, xMax, yMax;
  // These are addresses only, not owned. They reveal a rebuilt model even when the new one has
  // equal settings, and must not be followed later, since the document may have replaced the
  // objects.
  const Generator* generator;
  const Stacks* stacks;
  // Merging changes the cells in place without changing their address, so the count is copied as
  // well.
  int merged;
  BarSeries theory, sample, pvDist, speedMax, speedInv;
};

// Cuts the default 1000 p-value cycles to 100 and the 1000000 speed test values to 1000. It serves
// both as a change for Fixture::Set and as a dialog answer.
void Quick(DialogSettings& d) {
  d.m_pvCycles = 100;
  d.m_speedCount = 1000;
  d.m_speedStep = 1;
}

}  // namespace

TEST(QuilletDoc, StartsWithTheDefaultsAndAModelBuiltFromThem) {
  FakeHost host;
  const CQuillet02bDoc doc(host, std::make_unique<DialogSettings>());
  EXPECT_EQ(doc.m_sampleSize, 100);
  EXPECT_EQ(doc.m_pvCycles, 1000);
  EXPECT_EQ(doc.m_nEmp, 5);
  EXPECT_EQ(doc.m_nTh, 5);
  EXPECT_EQ(doc.m_intervals, 10);
  EXPECT_EQ(doc.m_pvIntervals, 50);
  EXPECT_EQ(doc.m_speedCount, 1000000);
  EXPECT_EQ(doc.m_alpha, 0.2);
  EXPECT_EQ(doc.m_speedStep, 2);
  EXPECT_EQ(doc.m_method, 0);
  EXPECT_EQ(doc.m_chopping, 0);
  // A mode of -1 means nothing is on display, and the rejection rate of -1.0 lies outside the
  // range 0 to 1 of a real one.
  EXPECT_EQ(doc.m_mode, -1);
  EXPECT_EQ(doc.m_rejectRate, -1.0);
  EXPECT_EQ(doc.m_frame.xMax, 1.0);
  EXPECT_EQ(doc.m_frame.yMax, 1.0);
  // The cast finds the concrete class: method 0 gives GeneratorMax, and chopping 0 gives StacksH
  // below.
  const auto* generator = dynamic_cast<const GeneratorMax*>(doc.m_generator.get());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->exponent, 5);
  const auto* cells = dynamic_cast<const StacksH*>(doc.m_stacks.get());
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->cellCount, 10);
  EXPECT_EQ(cells->exponent, 5);
  EXPECT_EQ(cells->sampleSize, 100);
  // Before any merge the merged count equals the number of cells.
  EXPECT_EQ(cells->mergedCount, 10);
  EXPECT_EQ(doc.m_theory.count + doc.m_sample.count + doc.m_pvDist.count + doc.m_speedMax.count, 0);
  EXPECT_TRUE(host.titles.empty());
}

// The two exponents differ on purpose: m_nEmp = 3 must reach the generator and m_nTh = 4 the
// cells, so a swap would show.
TEST(QuilletDoc, SettingsPickGeneratorAndCells) {
  Fixture f;
  f.Set([](DialogSettings& d) {
    d.m_method = 1;
    d.m_chopping = 1;
    d.m_nEmp = 3;
    d.m_nTh = 4;
    d.m_intervals = 7;
    d.m_sampleSize = 50;
  });
  const auto* generator = dynamic_cast<const GeneratorF_1*>(f.doc.m_generator.get());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->exponent, 3);
  const auto* cells = dynamic_cast<const StacksQ*>(f.doc.m_stacks.get());
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->cellCount, 7);
  EXPECT_EQ(cells->exponent, 4);
  EXPECT_EQ(cells->sampleSize, 50);
}

TEST(QuilletDoc, UnknownCommandIsNotHandled) {
  Fixture f;
  EXPECT_FALSE(f.doc.OnCommand(32777));
  EXPECT_FALSE(f.doc.OnCommand(57600));
  EXPECT_TRUE(f.host.events.empty());
}

TEST(QuilletDoc, FreshSampleTestMergesToFourDegreesOfFreedom) {
  // The menu and the toolbar have separate ids that must start the same run.
  for (const int id : {cmd::kMenuSampleTest, cmd::kToolSampleTest}) {
    SCOPED_TRACE(id);
    Fixture f;
    ASSERT_TRUE(f.doc.OnCommand(id));
    EXPECT_EQ(f.doc.m_mode, 0);
    // With exponent 5 and 100 variates, the six cells up to 0.6 together expect only 100 * 0.6^5 =
    // 7.776. Joined into one they leave five cells, hence four degrees of freedom.
    EXPECT_EQ(f.doc.m_df, 4);
    EXPECT_EQ(f.doc.m_stacks->mergedCount, 5);
    ASSERT_FALSE(f.host.titles.empty());
    for (const std::string& title : f.host.titles) EXPECT_EQ(title, "Sample test - Quillet 1.1");
    EXPECT_EQ(f.host.events, std::vector<std::string>{"update"});
    // The charts show the ten unmerged cells, the histogram's heights add to 1.
    ASSERT_EQ(f.doc.m_sample.count, 10);
    ASSERT_EQ(f.doc.m_theory.count, 10);
    EXPECT_NEAR(std::accumulate(f.doc.m_sample.height.begin(), f.doc.m_sample.height.end(), 0.0), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(f.doc.m_theory.left[9], 0.9);
    // The theoretical bar starts at the cell's edge, 0.9, while the sample's bar starts 0.035 to
    // the left of the cell's middle, 0.95.
    EXPECT_DOUBLE_EQ(f.doc.m_sample.left[9], 0.95 - 0.035);

    // The same test run by hand from the same state gives the same numbers.
    const std::uint32_t after = g_randomState;
    // Rewinds to the seed of Fixture, after the final state has been saved. If the state ends at
    // the same value again, the document drew the same random numbers and no others.
    g_randomState = 7;
    GeneratorMax generator(5);
    StacksH cells(10, 5, 100);
    // The sample is counted in the ten original cells first and merged afterwards, the order the
    // document's result has to match.
    cells.Count(generator, g_randomState);
    cells.Merge();
    const double t = cells.Statistic();
    EXPECT_EQ(f.doc.m_chi2, t);
    EXPECT_EQ(f.doc.m_pValue, cells.PValue(t));
    EXPECT_EQ(g_randomState, after);
    const double tallest = *std::max_element(f.doc.m_theory.height.begin(), f.doc.m_theory.height.end());
    const double tallestSample =
        *std::max_element(f.doc.m_sample.height.begin(), f.doc.m_sample.height.end());
    EXPECT_EQ(f.doc.m_frame.xMax, 1.0);
    EXPECT_EQ(f.doc.m_frame.yMax,
              ChartFrame::NiceCeiling(std::min(1.1 * std::max(tallest, tallestSample), 1.0)));
  }
}

// The vertical maximum is 1.1 times the tallest bar, but never above 1.
TEST(QuilletDoc, SampleTestVerticalMaximumIsCappedAtOne) {
  struct Row {
    const char* name;
    std::function<void(DialogSettings&)> change;
    double yMax;
  };
  const Row rows[] = {
      // Tallest bar: the last theoretical cell, 0.40951; 1.1 times it rounds up to 0.5.
      {"defaults", [](DialogSettings&) {}, 0.5},
      // Every variate of exponent 10000 lands in the last of five equal cells:
      // a bar of height 1, and 1.1 would round up to 2.
      {"one full cell",
       [](DialogSettings& d) {
         d.m_method = 1;
         d.m_nEmp = 10000;
         d.m_nTh = 1;
         d.m_intervals = 5;
       },
       1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.Set(row.change);
    f.doc.OnSampleTest();
    // A refusal would leave the vertical maximum at its initial 1.0, which is just what the second
    // row expects, so without this check that row could pass with no test run.
    ASSERT_TRUE(f.doc.LastRefusal().empty());
    EXPECT_EQ(f.doc.m_frame.xMax, 1.0);
    EXPECT_EQ(f.doc.m_frame.yMax, row.yMax);
  }
}

TEST(QuilletDoc, RefusedSampleTestShowsTheTextAndKeepsThePreviousStatistic) {
  Fixture f;
  f.doc.OnSampleTest();
  const double chi2 = f.doc.m_chi2, pValue = f.doc.m_pValue, yMax = f.doc.m_frame.yMax;
  const int df = f.doc.m_df;
  f.host.events.clear();
  f.Set([](DialogSettings& d) {
    // The first four of five cells expect only 10 * 0.8^5 = 3.28 variates together and the last
    // one 6.72. Merging leaves a single cell, and with it no degree of freedom.
    d.m_sampleSize = 10;
    d.m_intervals = 5;
    d.m_nTh = 5;
    d.m_chopping = 0;
  });
  f.doc.OnCommand(cmd::kMenuSampleTest);
  // The first repaint comes before the message, so the new sample is asked for before the text
  // appears; a second one follows it.
  EXPECT_EQ(f.host.events, (std::vector<std::string>{"update", "message:d.f. == 0!", "update"}));
  EXPECT_EQ(f.host.icons, std::vector<MessageIcon>{MessageIcon::Information});
  EXPECT_EQ(f.doc.LastRefusal(), "d.f. == 0!");
  EXPECT_EQ(f.doc.m_mode, 0);
  EXPECT_EQ(f.doc.m_chi2, chi2);
  EXPECT_EQ(f.doc.m_pValue, pValue);
  EXPECT_EQ(f.doc.m_df, df);
  EXPECT_EQ(f.doc.m_frame.yMax, yMax);
  // The new sample of 10 variates in 5 cells is on display.
  ASSERT_EQ(f.doc.m_sample.count, 5);
  EXPECT_NEAR(std::accumulate(f.doc.m_sample.height.begin(), f.doc.m_sample.height.end(), 0.0), 1.0, 1e-12);
  EXPECT_EQ(f.host.titles.back(), "Sample test - Quillet 1.1");
}

TEST(QuilletDoc, PLevelsRunsAndARefusalClearsTheDisplay) {
  Fixture f;
  f.Set(Quick);
  f.doc.OnCommand(cmd::kToolPLevels);
  EXPECT_EQ(f.doc.m_mode, 1);
  EXPECT_EQ(f.host.titles.back(), "P-Levels - Quillet 1.1");
  EXPECT_EQ(f.host.events, std::vector<std::string>{"update"});
  EXPECT_GE(f.doc.m_rejectRate, 0.0);
  EXPECT_LE(f.doc.m_rejectRate, 1.0);
  ASSERT_EQ(f.doc.m_pvDist.count, 50);
  // The bars are cumulative, so the last one holds the whole share of 1.
  EXPECT_DOUBLE_EQ(f.doc.m_pvDist.height[49], 1.0);
  EXPECT_EQ(f.doc.m_frame.xMax, 1.0);
  EXPECT_EQ(f.doc.m_frame.yMax, 1.0);
  EXPECT_EQ(f.doc.m_stacks->mergedCount, 5);  // the cells stay merged
  const double rate = f.doc.m_rejectRate;
  const BarSeries dist = f.doc.m_pvDist;

  f.host.events.clear();
  f.Set([](DialogSettings& d) {
    d.m_sampleSize = 10;
    d.m_intervals = 5;
  });
  f.doc.OnCommand(cmd::kMenuPLevels);
  // Unlike a refused sample test, which stays in mode 0 and shows its new sample, a refused
  // P-Levels run empties the display. The old rate and bars remain in the document, only no longer
  // shown.
  EXPECT_EQ(f.doc.m_mode, -1);
  EXPECT_EQ(f.host.events, (std::vector<std::string>{"update", "message:d.f. == 0!", "update"}));
  EXPECT_EQ(f.doc.m_rejectRate, rate);
  EXPECT_TRUE(SameSeries(f.doc.m_pvDist, dist));
}

// The run uses the settings each in its own place: the same test by hand from
// the same start gives the same rejection rate, bars and random state.
TEST(QuilletDoc, PLevelsRunIsTheExperimentOfTheSettings) {
  Fixture f;
  f.Set([](DialogSettings& d) {
    d.m_pvCycles = 150;
    d.m_pvIntervals = 20;
    d.m_alpha = 0.3;
    d.m_nEmp = 4;
    d.m_sampleSize = 60;
  });
  f.doc.OnPLevels();
  ASSERT_EQ(f.doc.m_mode, 1);
  const std::uint32_t after = g_randomState;

  g_randomState = 7;
  GeneratorMax generator(4);
  StacksH cells(10, 5, 60);
  // The cells are merged once, before any p-value is drawn, whereas the sample test counts first
  // and merges after.
  cells.Merge();
  GeneratorP_values pValues(&generator, &cells);
  StacksPV pvCells(20, 150, 0.3);
  // Each value counted here is itself a p-value from a whole sample test, so 150 cycles run 150
  // tests of 60 variates and all of them advance the same random state.
  pvCells.Count(pValues, g_randomState);
  BarSeries expected;
  CumulativeBars(expected, pvCells, 0.9);
  EXPECT_EQ(f.doc.m_rejectRate, pvCells.rejectRate);
  EXPECT_TRUE(SameSeries(f.doc.m_pvDist, expected));
  EXPECT_EQ(g_randomState, after);
}

TEST(QuilletDoc, SpeedtestWithStepOneMeasuresExponentsOneToTen) {
  Fixture f;
  f.Set(Quick);
  f.doc.OnSampleTest();
  const Stacks* cells = f.doc.m_stacks.get();
  const int merged = cells->mergedCount;
  f.doc.OnCommand(cmd::kMenuSpeedtest);
  EXPECT_EQ(f.doc.m_mode, 2);
  EXPECT_EQ(f.host.titles.back(), "Speedtest - Quillet 1.1");
  ASSERT_EQ(f.doc.m_speedMax.count, 10);
  ASSERT_EQ(f.doc.m_speedInv.count, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(f.doc.m_speedMax.left[i], i + 1.0);
    EXPECT_EQ(f.doc.m_speedInv.right[i], i + 1.0);
  }
  EXPECT_EQ(f.doc.m_frame.xMax, 10.0);
  // 1.1 times the longest time, or 1.1 times 0.05 when every time is shorter.
  double longest = 0.0;
  // Measured times differ from run to run, so the expected maximum is worked out from the times
  // the document stored.
  for (const BarSeries* s : {&f.doc.m_speedMax, &f.doc.m_speedInv})
    for (double h : s->height) longest = std::max(longest, h);
  EXPECT_EQ(f.doc.m_frame.yMax, ChartFrame::NiceCeiling(1.1 * std::max(longest, 0.05)));
  // The lower limit gives 1.1 * 0.05 = 0.055, which rounds up to 0.06.
  if (longest < 0.05) {
    EXPECT_EQ(f.doc.m_frame.yMax, 0.06);
  }
  EXPECT_EQ(f.doc.m_stacks.get(), cells);  // the cells are not touched
  EXPECT_EQ(f.doc.m_stacks->mergedCount, merged);
}

// A repaint while a run goes on sees the display from before it, and the
// title of the run even where the view resets it with nothing on display.
TEST(QuilletDoc, DisplayChangesOnlyWhenTheRunCompletes) {
  Fixture f;
  f.Set(Quick);
  std::vector<int> modes;
  f.host.duringJob = [&] {
    modes.push_back(f.doc.m_mode);
    // Plays the view that resets the title while nothing is displayed. The document has to set the
    // run's title again after the job, or this one would remain.
    if (f.doc.m_mode < 0) f.host.SetTitle("Quillet 1.1");
  };
  f.doc.OnSampleTest();
  // The second -1 is recorded when the work is done but the host has not yet reported success.
  EXPECT_EQ(modes, (std::vector<int>{-1, -1}));
  EXPECT_EQ(f.host.titles.back(), "Sample test - Quillet 1.1");
  const BarSeries sample = f.doc.m_sample;
  modes.clear();
  f.host.duringJob = [&] {
    modes.push_back(f.doc.m_mode);
    EXPECT_TRUE(SameSeries(f.doc.m_sample, sample));
    EXPECT_EQ(f.doc.m_speedMax.count, 0);
  };
  f.doc.OnSpeedtest();
  EXPECT_EQ(modes, (std::vector<int>{0, 0}));
  EXPECT_EQ(f.doc.m_mode, 2);
}

// Confirmed settings arrive with the run's result: during the run the
// captions still read the settings of the display they belong to.
TEST(QuilletDoc, ConfirmedSettingsArriveWithTheResult) {
  Fixture f;
  f.Set(Quick);
  f.doc.OnSampleTest();
  const int shownSize = f.doc.m_shown.m_sampleSize;
  std::vector<int> sizes;
  f.host.answer = [&](DialogSettings& d) { d.m_sampleSize = shownSize + 10; };
  f.host.duringJob = [&] { sizes.push_back(f.doc.m_shown.m_sampleSize); };
  f.doc.OnSettings();
  // Both calls, before and after the work, still see the old size, although the dialog was
  // confirmed before the job began.
  EXPECT_EQ(sizes, (std::vector<int>{shownSize, shownSize}));
  EXPECT_EQ(f.doc.m_shown.m_sampleSize, shownSize + 10);
  EXPECT_EQ(f.doc.m_sampleSize, shownSize + 10);
  EXPECT_EQ(f.doc.m_stacks->sampleSize, shownSize + 10);
}

// A document given no settings dialog (as the command line makes it) takes
// Settings as a cancelled dialog.
TEST(QuilletDoc, WithoutADialogSettingsIsACancel) {
  FakeHost host;
  CQuillet02bDoc doc(host);
  doc.OnSampleTest();
  const Snapshot before(doc);
  const int jobs = host.jobs;
  // This answer would change the sample size if the dialog were opened; the size staying at 100
  // and the empty `shown` prove it was not.
  host.answer = [](DialogSettings& d) { d.m_sampleSize = 20; };
  host.events.clear();
  for (int id : {cmd::kMenuSettings, cmd::kToolSettings}) EXPECT_TRUE(doc.OnCommand(id));
  EXPECT_TRUE(host.shown.empty());
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(host.jobs, jobs);
  EXPECT_EQ(doc.m_sampleSize, 100);
  Snapshot(doc).ExpectEqual(before);
}

TEST(QuilletDoc, SettingsDialogOpensWithTheSettingsAndCancelChangesNothing) {
  Fixture f;
  f.doc.OnSampleTest();
  const Snapshot before(f.doc);
  const std::uint32_t state = g_randomState;
  f.host.events.clear();
  f.host.titles.clear();
  // No answer is set, so the fake host returns false, as Cancel does.
  f.doc.OnCommand(cmd::kMenuSettings);
  ASSERT_EQ(f.host.shown.size(), 1u);
  const DialogSettings& d = f.host.shown[0];
  EXPECT_EQ(d.m_sampleSize, 100);
  EXPECT_EQ(d.m_pvCycles, 1000);
  EXPECT_EQ(d.m_nEmp, 5);
  EXPECT_EQ(d.m_nTh, 5);
  EXPECT_EQ(d.m_intervals, 10);
  EXPECT_EQ(d.m_pvIntervals, 50);
  EXPECT_EQ(d.m_speedCount, 1000000);
  EXPECT_EQ(d.m_alpha, 0.2);
  EXPECT_EQ(d.m_speedStep, 2);
  EXPECT_EQ(d.m_method, 0);
  EXPECT_EQ(d.m_chopping, 0);
  Snapshot(f.doc).ExpectEqual(before);
  EXPECT_TRUE(f.host.events.empty());
  EXPECT_TRUE(f.host.titles.empty());
  // The one job is the sample test above; cancelling the dialog starts none and draws no random
  // number.
  EXPECT_EQ(f.host.jobs, 1);
  EXPECT_EQ(g_randomState, state);
}

TEST(QuilletDoc, ConfirmedSettingsRebuildAndRerunTheCurrentMode) {
  Fixture f;
  f.Set(Quick);
  f.doc.OnCommand(cmd::kMenuSpeedtest);
  f.host.answer = [](DialogSettings& d) { d.m_speedStep = 3; };
  f.doc.OnCommand(cmd::kToolSettings);
  EXPECT_EQ(f.doc.m_mode, 2);
  EXPECT_EQ(f.doc.m_speedStep, 3);
  // The tenth exponent is ten times the step, 10 * 3 = 30, and the horizontal axis ends there.
  EXPECT_EQ(f.doc.m_speedMax.left[9], 30.0);
  EXPECT_EQ(f.doc.m_frame.xMax, 30.0);

  f.doc.OnSampleTest();
  f.host.answer = [](DialogSettings& d) {
    d.m_sampleSize = 200;
    d.m_chopping = 1;
  };
  const std::size_t titles = f.host.titles.size();
  f.doc.OnCommand(cmd::kMenuSettings);
  EXPECT_EQ(f.doc.m_mode, 0);
  EXPECT_EQ(f.doc.m_sampleSize, 200);
  ASSERT_NE(dynamic_cast<const StacksQ*>(f.doc.m_stacks.get()), nullptr);
  EXPECT_EQ(f.doc.m_stacks->sampleSize, 200);
  EXPECT_EQ(f.doc.m_df, 9);  // ten equiprobable cells of expected count 20: nothing merges
  // The rerun sets the title exactly once.
  EXPECT_EQ(f.host.titles.size(), titles + 1);
  EXPECT_EQ(f.host.events.back(), "update");
}

TEST(QuilletDoc, SettingsBeforeAnyRunRunPLevelsAndKeepTheModeAtNone) {
  Fixture f;
  f.host.answer = Quick;
  f.doc.OnCommand(cmd::kMenuSettings);
  // With no mode to repeat, Settings runs P-Levels. The results are stored and the title set, but
  // the mode stays at -1.
  EXPECT_EQ(f.doc.m_mode, -1);
  ASSERT_FALSE(f.host.titles.empty());
  for (const std::string& title : f.host.titles) EXPECT_EQ(title, "P-Levels - Quillet 1.1");
  EXPECT_EQ(f.doc.m_pvDist.count, 50);
  EXPECT_GE(f.doc.m_rejectRate, 0.0);
  EXPECT_EQ(f.host.events, std::vector<std::string>{"update"});
}

// With nothing on display, a refusal of the P-Levels run that Settings starts
// is reported and the display stays empty.
TEST(QuilletDoc, SettingsBeforeAnyRunReportARefusedMergeAndShowNothing) {
  Fixture f;
  f.host.answer = [](DialogSettings& d) {
    d.m_sampleSize = 10;
    d.m_intervals = 5;
  };
  f.doc.OnCommand(cmd::kToolSettings);
  EXPECT_EQ(f.doc.m_mode, -1);
  // A refusal does not take back the settings; the size of 10 remains confirmed.
  EXPECT_EQ(f.doc.m_sampleSize, 10);
  EXPECT_EQ(f.host.events, (std::vector<std::string>{"update", "message:d.f. == 0!", "update"}));
  EXPECT_EQ(f.host.icons, std::vector<MessageIcon>{MessageIcon::Information});
  ASSERT_FALSE(f.host.titles.empty());
  EXPECT_EQ(f.host.titles.back(), "P-Levels - Quillet 1.1");
  // Nothing ran before, so the rate and the bars still have their initial values.
  EXPECT_EQ(f.doc.m_rejectRate, -1.0);
  EXPECT_EQ(f.doc.m_pvDist.count, 0);
}

// Every command whose run the user cancels leaves the document, its display
// and its title as they were; the random state goes on from where the run was.
TEST(QuilletDoc, CancelledRunLeavesEverythingAsItWas) {
  struct Row {
    const char* name;
    int before;  // the command run first (0: none)
    int id;
    bool stopAtStart;
  };
  const Row rows[] = {
      {"sample test after nothing", 0, cmd::kMenuSampleTest, false},
      {"sample test after a sample test", cmd::kMenuSampleTest, cmd::kToolSampleTest, false},
      {"P-Levels after a sample test", cmd::kMenuSampleTest, cmd::kMenuPLevels, false},
      {"P-Levels stopped at once", cmd::kMenuSpeedtest, cmd::kMenuPLevels, true},
      {"speed test after P-Levels", cmd::kMenuPLevels, cmd::kMenuSpeedtest, false},
      {"speed test stopped at once", cmd::kMenuSampleTest, cmd::kToolSpeedtest, true},
      {"settings in sample test", cmd::kMenuSampleTest, cmd::kMenuSettings, false},
      {"settings before any run", 0, cmd::kMenuSettings, true},
      {"settings in speed test", cmd::kMenuSpeedtest, cmd::kToolSettings, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.Set(Quick);
    if (row.before != 0) f.doc.OnCommand(row.before);
    const Snapshot before(f.doc);
    const std::string title = f.host.titles.empty() ? "" : f.host.titles.back();
    const std::uint32_t state = g_randomState;
    f.host.events.clear();
    f.host.answer = [](DialogSettings& d) {
      d.m_sampleSize = 300;
      d.m_speedStep = 4;
      d.m_nEmp = 6;
      d.m_alpha = 0.5;
    };
    (row.stopAtStart ? f.host.cancelBeforeStart : f.host.cancelJobs) = true;
    // Copied before the command so that the checks below can tell confirmed values from untouched
    // ones.
    const QuilletSettings settings = f.doc.Settings();
    f.doc.OnCommand(row.id);
    // The snapshot also compares the addresses of generator and cells, so a model built for the
    // cancelled run must not replace the displayed one.
    Snapshot(f.doc).ExpectEqual(before);
    EXPECT_TRUE(f.host.events.empty());
    // What OK confirmed stays confirmed; a plain command confirms nothing.
    const bool confirmed = row.id == cmd::kMenuSettings || row.id == cmd::kToolSettings;
    EXPECT_EQ(f.doc.m_sampleSize, confirmed ? 300 : settings.m_sampleSize);
    EXPECT_EQ(f.doc.m_alpha, confirmed ? 0.5 : settings.m_alpha);
    if (row.before != 0) {
      EXPECT_EQ(f.host.titles.back(), title);
    } else if (!f.host.titles.empty()) {
      // With no earlier display to name, the title falls back to the program's own.
      EXPECT_EQ(f.host.titles.back(), "Quillet 1.1");
    }
    // A job that was stopped at the start may have drawn nothing, so a changed state is demanded
    // only from jobs that did their work.
    if (!row.stopAtStart) {
      EXPECT_NE(g_randomState, state);
    }
  }
}

TEST(QuilletDoc, DrawsCountTheUniformsOfTheRun) {
  struct Row {
    const char* name;
    int id;
    int method, nEmp, sampleSize, speedStep;
  };
  const Row rows[] = {
      {"sample test maximum", cmd::kMenuSampleTest, 0, 7, 300, 1},
      {"sample test inverse", cmd::kMenuSampleTest, 1, 7, 300, 1},
      {"P-Levels maximum", cmd::kMenuPLevels, 0, 5, 100, 1},
      {"P-Levels inverse", cmd::kMenuPLevels, 1, 5, 100, 1},
      {"speed test", cmd::kMenuSpeedtest, 0, 5, 100, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.Set([&row](DialogSettings& d) {
      // Quick comes first because it sets the speed step to 1, which would overwrite the row's own
      // value.
      Quick(d);
      d.m_method = row.method;
      d.m_nEmp = row.nEmp;
      d.m_sampleSize = row.sampleSize;
      d.m_speedStep = row.speedStep;
    });
    const std::uint32_t before = g_randomState;
    f.doc.OnCommand(row.id);
    // Counts how many steps lead from the old random state to the new one; m_draws must report
    // that same number.
    EXPECT_EQ(static_cast<std::int64_t>(f.doc.m_draws), StepsBetween(before, g_randomState, 100000000));
    EXPECT_GT(f.doc.m_draws, 0u);

    const std::uint64_t draws = f.doc.m_draws;
    f.host.cancelJobs = true;
    f.doc.OnCommand(cmd::kMenuPLevels);
    // The cancelled run moved the random state on, but m_draws still belongs to the run on
    // display.
    EXPECT_EQ(f.doc.m_draws, draws);
  }
}

// Settings confirmed for a run that was then cancelled stay confirmed: the
// next dialog offers them, the next command runs with them, and a file saved
// meanwhile holds them beside the settings of the display it shows.
TEST(QuilletDoc, CancelledRunKeepsTheConfirmedSettings) {
  Fixture f;
  f.Set(Quick);
  f.doc.OnCommand(cmd::kMenuSampleTest);
  const QuilletSettings shown = f.doc.m_shown;
  f.host.answer = [](DialogSettings& d) {
    d.m_chopping = 1;
    d.m_sampleSize = 10000;
  };
  f.host.cancelJobs = true;
  f.doc.OnCommand(cmd::kMenuSettings);
  EXPECT_TRUE(f.doc.m_shown == shown);
  EXPECT_EQ(f.doc.m_chopping, 1);

  // The sample size is the first entry of both objects, so each search text below ties a size to
  // the object it stands in.
  const std::string saved = QuilletExperimentJson(f.doc);
  EXPECT_NE(saved.find("\"settings\":{\"sampleSize\":" + std::to_string(shown.m_sampleSize)),
            std::string::npos);
  EXPECT_NE(saved.find("\"confirmed\":{\"sampleSize\":10000,"), std::string::npos);

  // An empty std::function makes the fake host cancel the dialog, which still records the settings
  // it was offered.
  f.host.answer = nullptr;
  f.host.cancelJobs = false;
  f.doc.OnCommand(cmd::kMenuSettings);  // opened and cancelled
  ASSERT_EQ(f.host.shown.size(), 2u);
  EXPECT_EQ(f.host.shown[1].m_chopping, 1);
  EXPECT_EQ(f.host.shown[1].m_sampleSize, 10000);

  f.doc.OnCommand(cmd::kMenuPLevels);
  EXPECT_EQ(f.doc.LastRefusal(), "");
  EXPECT_EQ(f.doc.m_mode, 1);
  EXPECT_EQ(f.doc.m_shown.m_sampleSize, 10000);
  // The cells of the cancelled dialog's chopping are now in use, so the plain command took the
  // confirmed settings without another confirmation.
  EXPECT_NE(dynamic_cast<const StacksQ*>(f.doc.m_stacks.get()), nullptr);
  // Now that a run took them, the file holds one set of settings.
  EXPECT_EQ(QuilletExperimentJson(f.doc).find("\"confirmed\""), std::string::npos);
}
