/*
 * Runs the settings dialog against fake controls that record writes, messages and focus, so no
 * window is needed. The path tested is the dialog's own: the caller fills the members, opening
 * copies them to the controls, and OK reads the controls back one step at a time, stopping at the
 * first value it refuses. Other tests compare the exchange with the dialog template, and check the
 * texts that name each field and its range. The rest cover the count of random numbers a run will
 * draw, which must agree with what the runs report, and the help page of each display.
 */
#include "power/ui/dialog_settings.h"

#include <gtest/gtest.h>

#include <set>

#include "common/run_control.h"
#include "common/uniform.h"
#include "power/document/quillet_experiments.h"
#include "power/ui/how_to_read.h"
#include "tests/fake_controls.h"

namespace {

using D = DialogSettings;

// The document's defaults, as it fills the dialog before showing it.
void FillDefaults(DialogSettings& d) {
  // These values all pass the range checks on OK. A test that changes one field therefore knows
  // that a refusal comes from that field.
  d.m_sampleSize = 100;
  d.m_pvCycles = 1000;
  d.m_nEmp = 5;
  d.m_nTh = 5;
  d.m_intervals = 10;
  d.m_pvIntervals = 50;
  d.m_speedCount = 1000000;
  d.m_alpha = 0.2;
  d.m_speedStep = 2;
  d.m_method = 0;
  d.m_chopping = 0;
}

// A dialog already opened with the defaults. The dialog is declared before the controls because
// members are built in that order and the controls are given its address.
struct Opened {
  DialogSettings dialog;
  FakeControls controls{&dialog};
  Opened() {
    FillDefaults(dialog);
    dialog.OnInitDialog(controls);
  }
};

}  // namespace

// Construction leaves the numbers at zero, and several of those are outside their ranges, such as
// a sample size of 0. The caller has to fill the members before opening.
TEST(DialogSettings, ConstructedEmpty) {
  const DialogSettings d;
  EXPECT_EQ(d.m_sampleSize, 0);
  EXPECT_EQ(d.m_speedCount, 0);
  EXPECT_EQ(d.m_alpha, 0.0);
  EXPECT_EQ(d.m_method, 0);
  EXPECT_EQ(d.m_chopping, 0);
  EXPECT_EQ(d.Template().caption, "Settings");
}

TEST(DialogSettings, OpensWithTheDefaultsInStepOrder) {
  Opened o;
  // The order is part of the contract: OK goes through the same steps, so it decides which of
  // several bad fields is reported first.
  const std::vector<int> order = {D::kSampleSize,  D::kPvCycles,   D::kNEmp,  D::kNTh,      D::kIntervals,
                                  D::kPvIntervals, D::kSpeedCount, D::kAlpha, D::kSpeedStep};
  const std::vector<std::string> texts = {"100", "1000", "5", "5", "10", "50", "1000000", "0.2", "2"};
  EXPECT_EQ(o.controls.writes, order);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(o.controls.Text(order[i]), texts[i]) << order[i];
  EXPECT_TRUE(o.controls.Checked(D::kPerMax));
  EXPECT_FALSE(o.controls.Checked(D::kPerInverse));
  EXPECT_TRUE(o.controls.Checked(D::kEqualWidth));
  EXPECT_FALSE(o.controls.Checked(D::kQuantile));
  EXPECT_TRUE(o.controls.messages.empty());
}

// Ranges are enforced on OK and not on opening. A sample size of 5 and a level of 3.5 are shown as
// they are, without a message, so that the user sees the value that needs correcting.
TEST(DialogSettings, OpeningShowsOutOfRangeValuesUnchanged) {
  DialogSettings d;
  FillDefaults(d);
  d.m_sampleSize = 5;
  d.m_alpha = 3.5;
  d.m_chopping = 1;
  FakeControls c(&d);
  d.OnInitDialog(c);
  EXPECT_EQ(c.Text(D::kSampleSize), "5");
  EXPECT_EQ(c.Text(D::kAlpha), "3.5");
  EXPECT_TRUE(c.Checked(D::kQuantile));
  EXPECT_FALSE(c.Checked(D::kEqualWidth));
  EXPECT_TRUE(c.messages.empty());
}

// Both ends of a range are accepted, so the rows sit on a limit or one step past it. Text with no
// number at the start gets the plain "enter a number" message, while a number that is read but
// lies outside gets the range message. Reading stops at the first character that does not fit, so
// "1.5e3" is 1 in an integer field and fails as too small.
TEST(DialogSettings, ConfirmOneField) {
  struct Row {
    const char* name;
    int id;
    const char* text;
    const char* message;  // "" when accepted
  } rows[] = {
      {"size 9", D::kSampleSize, "9", "Please enter an integer between 10 and 10000."},
      {"size 10001", D::kSampleSize, "10001", "Please enter an integer between 10 and 10000."},
      {"size 10", D::kSampleSize, "10", ""},
      {"size 10000", D::kSampleSize, "10000", ""},
      {"size 12abc", D::kSampleSize, "12abc", ""},
      {"size empty", D::kSampleSize, "", "Please enter an integer."},
      {"size 1.5e3 reads 1", D::kSampleSize, "1.5e3", "Please enter an integer between 10 and 10000."},
      {"cycles 99", D::kPvCycles, "99", "Please enter an integer between 100 and 100000."},
      {"n_emp 0", D::kNEmp, "0", "Please enter an integer between 1 and 10000."},
      {"n_th 10001", D::kNTh, "10001", "Please enter an integer between 1 and 10000."},
      {"intervals 4", D::kIntervals, "4", "Please enter an integer between 5 and 50."},
      {"pv intervals 51", D::kPvIntervals, "51", "Please enter an integer between 5 and 50."},
      {"speed 10000000", D::kSpeedCount, "10000000", ""},
      {"speed 10000001", D::kSpeedCount, "10000001", "Please enter an integer between 1000 and 10000000."},
      {"speed huge", D::kSpeedCount, "99999999999", "Please enter an integer between 1000 and 10000000."},
      {"alpha 0", D::kAlpha, "0", ""},
      {"alpha 1", D::kAlpha, "1", ""},
      {"alpha 1.5", D::kAlpha, "1.5", "Please enter a number between 0 and 1."},
      {"alpha -0.1", D::kAlpha, "-0.1", "Please enter a number between 0 and 1."},
      {"alpha 1e999", D::kAlpha, "1e999", "Please enter a number between 0 and 1."},
      {"alpha abc", D::kAlpha, "abc", "Please enter a number."},
      {"alpha ' .5x'", D::kAlpha, " .5x", ""},
      {"step 0", D::kSpeedStep, "0", "Please enter an integer between 1 and 50."},
      {"step 50", D::kSpeedStep, "50", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh dialog for every row keeps a refused value or an old message from reaching the next
    // row.
    Opened o;
    o.controls.texts[row.id] = row.text;
    const bool ok = o.dialog.OnOK(o.controls);
    if (*row.message == '\0') {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(o.controls.messages.empty());
      // A focus of 0 means that OK moved it to no control. On a refusal the field gets the focus
      // and its text is selected, ready to be typed over.
      EXPECT_EQ(o.controls.focus, 0);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(o.controls.messages, std::vector<std::string>{row.message});
      EXPECT_EQ(o.controls.focus, row.id);
      EXPECT_EQ(o.controls.selected, row.id);
    }
  }
}

// Leading blanks, a plus sign, a missing zero before the point and trailing letters are all
// tolerated. What counts is the value stored: " +7" with its blanks gives 7 and "12abc" gives 12.
TEST(DialogSettings, ConfirmReadsLeniently) {
  Opened o;
  o.controls.texts[D::kSampleSize] = "12abc";
  o.controls.texts[D::kNTh] = "  +7";
  o.controls.texts[D::kAlpha] = ".05";
  o.controls.Click({D::kPerMax, D::kPerInverse}, D::kPerInverse);
  o.controls.Click({D::kEqualWidth, D::kQuantile}, D::kQuantile);
  ASSERT_TRUE(o.dialog.OnOK(o.controls));
  EXPECT_EQ(o.dialog.m_sampleSize, 12);
  EXPECT_EQ(o.dialog.m_nTh, 7);
  EXPECT_EQ(o.dialog.m_alpha, 0.05);
  // A radio group is stored as the position of the checked button, counted from 0, so the second
  // button of each pair gives 1.
  EXPECT_EQ(o.dialog.m_method, 1);
  EXPECT_EQ(o.dialog.m_chopping, 1);
  EXPECT_EQ(o.dialog.m_speedCount, 1000000);
}

// The significance level takes a decimal comma; an integer field still
// stops at it.
TEST(DialogSettings, ADecimalCommaInTheLevel) {
  Opened o;
  o.controls.texts[D::kAlpha] = "0,5";
  o.controls.texts[D::kSampleSize] = "150,7";
  ASSERT_TRUE(o.dialog.OnOK(o.controls));
  EXPECT_EQ(o.dialog.m_alpha, 0.5);
  EXPECT_EQ(o.dialog.m_sampleSize, 150);
}

// Two fields are wrong at once but OK reports one problem at a time. Once the first is corrected,
// the next OK gets as far as the speed step, the last of the edit fields.
TEST(DialogSettings, FirstFailingStepWins) {
  Opened o;
  o.controls.texts[D::kSampleSize] = "9";
  o.controls.texts[D::kSpeedStep] = "51";
  EXPECT_FALSE(o.dialog.OnOK(o.controls));
  EXPECT_EQ(o.controls.messages, std::vector<std::string>{"Please enter an integer between 10 and 10000."});
  EXPECT_EQ(o.controls.focus, D::kSampleSize);

  // The fake appends its messages, so the first one has to go before the second is compared as the
  // whole list.
  o.controls.messages.clear();
  o.controls.texts[D::kSampleSize] = "10";
  EXPECT_FALSE(o.dialog.OnOK(o.controls));
  EXPECT_EQ(o.controls.messages, std::vector<std::string>{"Please enter an integer between 1 and 50."});
  EXPECT_EQ(o.controls.focus, D::kSpeedStep);
}

// A refused OK does not roll back. Steps before the failing one have already stored their values,
// the failing step has stored its own, and later members keep what they had. A caller must not
// take the members as a valid set unless OK returned true.
TEST(DialogSettings, EarlierStepsKeepTheValuesJustRead) {
  Opened o;
  o.controls.texts[D::kSampleSize] = "500";
  o.controls.texts[D::kPvCycles] = "2000";
  o.controls.texts[D::kNEmp] = "0";
  o.controls.texts[D::kNTh] = "9";
  EXPECT_FALSE(o.dialog.OnOK(o.controls));
  EXPECT_EQ(o.dialog.m_sampleSize, 500);
  EXPECT_EQ(o.dialog.m_pvCycles, 2000);
  EXPECT_EQ(o.dialog.m_nEmp, 0);  // stored, then refused
  EXPECT_EQ(o.dialog.m_nTh, 5);   // not read
}

// With no button checked the group reads as -1, which the 0 to 1 range check then refuses. The
// focus goes to the first button of the group.
TEST(DialogSettings, RadioGroupWithoutCheckIsRefused) {
  Opened o;
  o.controls.checks[D::kEqualWidth] = false;
  EXPECT_FALSE(o.dialog.OnOK(o.controls));
  EXPECT_EQ(o.dialog.m_chopping, -1);
  EXPECT_EQ(o.controls.messages, std::vector<std::string>{"Please enter an integer between 0 and 1."});
  EXPECT_EQ(o.controls.focus, D::kEqualWidth);
}

// Every control the exchange moves is in the template with the kind it needs,
// and the radio buttons are out of the Tab sequence.
TEST(DialogSettings, ExchangeMatchesTemplate) {
  Opened o;
  // The controls written on opening serve as the list of exchanged controls, so a field added to
  // the exchange is picked up here without a second list. Only the two counts, nine edits and two
  // pairs of radio buttons, need changing.
  std::set<int> edits(o.controls.writes.begin(), o.controls.writes.end());
  std::set<int> radios(o.controls.checkWrites.begin(), o.controls.checkWrites.end());
  EXPECT_EQ(edits.size(), 9u);
  EXPECT_EQ(radios.size(), 4u);
  std::set<int> ids;
  for (const ControlTemplate& c : DialogSettings::Resource().controls) {
    // Static labels share one id and are left out of the check for duplicates.
    if (c.id != kIdStatic) {
      EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id " << c.id;
    }
    if (edits.count(c.id)) {
      EXPECT_EQ(c.kind, ControlKind::Edit) << c.id;
    }
    if (radios.count(c.id)) {
      EXPECT_EQ(c.kind, ControlKind::AutoRadio) << c.id;
      EXPECT_EQ(c.flags & kTabStop, 0u) << c.id;
    }
    // The check also runs the other way: an edit field in the template that the exchange never
    // writes would open blank and be ignored on OK.
    if (c.kind == ControlKind::Edit) {
      EXPECT_TRUE(edits.count(c.id)) << c.id;
    }
  }
  for (int id : edits) EXPECT_TRUE(ids.count(id)) << id;
  for (int id : radios) EXPECT_TRUE(ids.count(id)) << id;
}

TEST(DialogSettings, EveryFieldSaysWhatItIsAndItsRange) {
  const DialogSettings d;
  std::vector<std::string> names, tips;
  for (const FieldRow* row : d.Fields()) {
    // Radio rows build their name from the label of the button, so one must be passed in. The
    // eleven rows are the nine edit fields followed by the two radio groups, at 9 and 10.
    names.push_back(row->IsEdit() ? row->AccessibleName() : row->ButtonName("Per max"));
    tips.push_back(row->Tooltip());
  }
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0], "Variates per sample test, 10 to 10000");
  EXPECT_EQ(tips[0], "Variates per sample test: 10 to 10000.");
  EXPECT_EQ(names[6], "Variates per speed-test point, 1000 to 10000000");
  EXPECT_EQ(names[7], "Significance level, 0 to 1");
  EXPECT_EQ(names[9], "Per max, generation: the maximum of n uniforms, or u^(1/n)");
  EXPECT_EQ(tips[10], "Cells of equal width, or of equal probability.");
}

// The Settings dialog's OK runs the display's experiment again, so its note
// counts that experiment's draws; with nothing on display OK runs P-Levels.
TEST(DialogSettings, TheNoteBeforeOkSaysWhenTheRunPassesThePeriod) {
  // Mode 0 is the sample test, 1 is P-Levels and -1 is nothing on display. The typed texts go over
  // the defaults, and fields not listed keep them.
  struct Row {
    const char* name;
    int mode;
    std::vector<std::pair<int, std::string>> typed;
    bool inverse;
    std::string draws;  // "" for no note
  };
  // By the maximum, P-Levels draws size x n_emp x cycles numbers: 10000 x 10000 x 100000 = 10^13,
  // far past the period of 2^30. The largest sample test needs only 10^8, and P-Levels by the
  // inverse 10000 x 100000 = 10^9, just under 1,073,741,824. A size of 10001 gives no note, since
  // OK would not start that run.
  const Row rows[] = {
      {"defaults, P-Levels", 1, {}, false, ""},
      {"the largest sample test", 0, {{D::kSampleSize, "10000"}, {D::kNEmp, "10000"}}, false, ""},
      {"P-Levels by maximum",
       1,
       {{D::kSampleSize, "10000"}, {D::kNEmp, "10000"}, {D::kPvCycles, "100000"}},
       false,
       "10,000,000,000,000"},
      {"nothing on display runs P-Levels",
       -1,
       {{D::kSampleSize, "10000"}, {D::kNEmp, "10000"}, {D::kPvCycles, "100000"}},
       false,
       "10,000,000,000,000"},
      {"P-Levels by inverse: one draw a variate",
       1,
       {{D::kSampleSize, "10000"}, {D::kNEmp, "10000"}, {D::kPvCycles, "100000"}},
       true,
       ""},
      {"a value OK refuses",
       1,
       {{D::kSampleSize, "10001"}, {D::kNEmp, "10000"}, {D::kPvCycles, "100000"}},
       false,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Opened o;
    o.dialog.m_runMode = row.mode;
    // The two buttons are set as opposites so that exactly one is checked; a group with none
    // checked would be refused.
    o.controls.checks[D::kPerMax] = !row.inverse;
    o.controls.checks[D::kPerInverse] = row.inverse;
    for (const auto& [id, text] : row.typed) o.controls.Edit(id, text);
    const std::string note = o.dialog.Note(o.controls);
    if (row.draws.empty()) {
      EXPECT_EQ(note, "");
    } else {
      EXPECT_EQ(note, "This run will draw " + row.draws +
                          " random numbers, more than the generator's period of 2^30 = 1,073,741,824: its "
                          "samples will repeat.");
    }
  }
}

// The count before OK is the one the run notes: n draws a variate by the
// maximum, one by the inverse.
TEST(DialogSettings, PlannedDrawsAreWhatTheRunsDraw) {
  // With 200 variates and an exponent of 3, one test takes 600 draws by the maximum and 200 by the
  // inverse. P-Levels repeats it for 100 cycles, giving 60,000 and 20,000. The planned figures are
  // compared with the counts of real runs, so a change in how a run draws must be matched in the
  // plan.
  RunControl control;
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    QuilletSettings s{200, 100, 3, 3, 10, 10, 1000, 0.2, 50, method, 0};
    const std::uint64_t perTest = 200u * (method == 0 ? 3u : 1u);
    EXPECT_EQ(PlannedDraws(s, 0), perTest);
    EXPECT_EQ(RunSampleTest(s, control).draws, perTest);
    EXPECT_EQ(RunPLevels(s, control).draws, perTest * 100u);
    EXPECT_EQ(PlannedDraws(s, 1), perTest * 100u);
    EXPECT_EQ(PlannedDraws(s, -1), perTest * 100u);
  }
}

TEST(QuilletHelp, APageForEveryDisplay) {
  const struct {
    int mode;
    const char* heading;
    const char* band;
  } rows[] = {
      {0, "Sample test\n", "no band"}, {1, "P-Levels\n", "simultaneous band"}, {2, "Speedtest\n", "no band"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.heading);
    const std::string page = QuilletHowToRead(row.mode);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // page begins with its heading.
    EXPECT_EQ(page.rfind(row.heading, 0), 0u);
    for (const char* part : {"What is drawn: ", "How it is computed: ", "How to read it: ", row.band})
      EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // With no display the page still has to say something, so mode -1 has a heading of its own.
  EXPECT_EQ(QuilletHowToRead(-1).rfind("Nothing is on display yet\n", 0), 0u);
}
