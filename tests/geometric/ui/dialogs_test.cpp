/*
 * Opens four parameter dialogs on fake controls and checks what a user would meet: field texts,
 * messages, focus and the settings read back. Open() picks a builder by short name, the builder
 * fills the dialog's members, and Opened::Of runs OnInitDialog. A test then acts through
 * FakeControls, typing, leaving a field or clicking, or puts texts straight in, and calls OnOK
 * where confirmation matters. Many tests loop over rows of input and expected result, opening a
 * fresh dialog for each row so that no row inherits another's state. The field tables are checked
 * against the dialogs they describe, and the last tests cover labels, the generator-period note
 * and the help pages.
 */
#include "geometric/ui/dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_experiments.h"
#include "geometric/ui/how_to_read.h"
#include "tests/fake_controls.h"

namespace {

// A dialog filled with the document's first values, opened on fake controls.
struct Opened {
  // Declared before controls because members are destroyed in reverse order: the controls were
  // built with a raw pointer to this dialog, so they have to go first.
  std::unique_ptr<DialogLogic> dialog;
  std::unique_ptr<FakeControls> controls;

  // Callers name D explicitly, as in Of<CDialparam>, because a lambda cannot be matched against
  // std::function<void(D&)> to deduce it.
  template <class D>
  static Opened Of(const std::function<void(D&)>& fill) {
    auto d = std::make_unique<D>();
    // The members are filled before OnInitDialog, which shows them in the fields; a value set
    // after it would not be on display until the dialog is initialised again.
    fill(*d);
    Opened o;
    // The controls take the raw pointer while d still owns the dialog. Moving d into o.dialog
    // changes the owner but not the object's address, so the pointer stays good, also when Opened
    // itself is returned.
    o.controls = std::make_unique<FakeControls>(d.get());
    o.dialog = std::move(d);
    o.dialog->OnInitDialog(*o.controls);
    return o;
  }
  // The cast is unchecked: D must be the type the dialog was opened with, so As<CDialplev>()
  // belongs with PLevels() and not with Power().
  template <class D>
  D& As() {
    return static_cast<D&>(*dialog);
  }
  FakeControls& c() { return *controls; }
};

Opened GenerateSample() {
  return Opened::Of<CDialparam>([](CDialparam& d) {
    d.m_method = 0;
    d.m_p = 0.5;
    d.m_size = 100;
  });
}
// Sets 100 repeats where a newly constructed CDialplev has 1000, so a test that sees 100 knows the
// value came from here and not from the constructor.
Opened PLevels() {
  return Opened::Of<CDialplev>([](CDialplev& d) {
    d.m_method = 0;
    d.m_p = 0.5;
    d.m_size = 100;
    d.m_pHyp = 0.5;
    d.m_repeats = 100;
  });
}
Opened Power() {
  return Opened::Of<CDialpower>([](CDialpower& d) {
    d.m_method = 0;
    d.m_p = 0.5;
    d.m_size = 100;
    d.m_alpha = 0.05;
    d.m_repeats = 100;
  });
}
// Sets no method, since this dialog has no radio group; size and the segment from a to b are its
// whole input.
Opened Time() {
  return Opened::Of<CDialtime>([](CDialtime& d) {
    d.m_size = 100000;
    d.m_pFrom = 0.01;
    d.m_pTo = 0.2;
  });
}

// A name that matches none of the three falls through to Time(), so a misspelt name in a row opens
// the Time dialog instead of failing.
Opened Open(const std::string& which) {
  if (which == "sample") return GenerateSample();
  if (which == "plev") return PLevels();
  if (which == "power") return Power();
  return Time();
}

// The texts have to match the dialogs' messages to the letter. They live as long as the program,
// so rows may keep a c_str() of them.
const std::string kNumber01 = "Please enter a number between 0 and 1.";
const std::string kNumber = "Please enter a number.";
const std::string kInteger = "Please enter an integer.";

}  // namespace

TEST(DunmereDialogs, ConstructionValues) {
  const CDialparam param;
  EXPECT_EQ(param.m_method, 0);
  EXPECT_EQ(param.m_p, 0.5);
  EXPECT_EQ(param.m_size, 100);
  const CDialplev plev;
  EXPECT_EQ(plev.m_pHyp, 0.5);
  EXPECT_EQ(plev.m_repeats, 1000);
  const CDialpower power;
  EXPECT_EQ(power.m_alpha, 0.05);
  EXPECT_EQ(power.m_repeats, 100);
  // Time has no values of its own: it starts from the settings' defaults,
  // which the document overwrites before showing it.
  const CDialtime time;
  // The cast to the settings base leaves the dialog's own parts out of the comparison; only the
  // settings are held against a default-constructed TimeSettings.
  EXPECT_TRUE(static_cast<const TimeSettings&>(time) == TimeSettings{});
  const std::pair<const DialogTemplate*, const char*> resources[] = {{&param.Template(), "Generate sample"},
                                                                     {&plev.Template(), "P-levels"},
                                                                     {&power.Template(), "Power"},
                                                                     {&time.Template(), "Time"}};
  for (const auto& [t, caption] : resources) EXPECT_EQ(t->caption, caption);
}

TEST(DunmereDialogs, OpeningShowsTheDocumentValues) {
  // The map lists the complete set of texts expected after opening, and it is compared whole, so a
  // missing field and an unexpected extra one both fail.
  struct Row {
    const char* dialog;
    std::map<int, std::string> texts;
  } rows[] = {
      {"sample", {{kEditParameter, "0.5"}, {kEditSize, "100"}}},
      {"plev", {{kEditParameter, "0.5"}, {kEditSize, "100"}, {kEditSecond, "0.5"}, {kEditRepeats, "100"}}},
      {"power", {{kEditParameter, "0.5"}, {kEditSize, "100"}, {kEditSecond, "0.05"}, {kEditRepeats, "100"}}},
      {"time", {{kEditSize, "100000"}, {kEditParameter, "0.01"}, {kEditSecond, "0.2"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dialog);
    Opened o = Open(row.dialog);
    EXPECT_EQ(o.c().texts, row.texts);
    // The Time dialog has no radio buttons, so there is no checked one to ask for.
    if (std::string(row.dialog) != "time") {
      EXPECT_EQ(o.c().CheckedOf({kRadioBernoulli, kRadioExponential, kRadioInverse}), kRadioBernoulli);
    }
    // Opening completes no entry: no handler ran.
    EXPECT_EQ(o.c().notifications, 0);
    EXPECT_TRUE(o.c().messages.empty());
    EXPECT_EQ(o.c().focus, 0);
  }
}

// A field's whole text replaced and the field left.
TEST(DunmereDialogs, TypingIntoAField) {
  // Three outcomes are told apart. A value outside the allowed range is reported and then clamped:
  // p -3 in sample gives one message and shows 0.0001. A value inside that range but beyond the
  // kept limits is clamped silently: p 0 also shows 0.0001, with no message. Text that does not
  // parse is reported and the former value comes back: an emptied p shows 0.5 again.
  struct Row {
    const char* name;
    const char* dialog;
    int id;
    const char* typed;
    std::vector<std::string> messages;
    int focus;  // 0: focus not moved
    // The text after the write-back, in the dialog's own number format, so a typed 0.00002 is
    // expected back as 2e-05.
    const char* shown;
  } rows[] = {
      {"P-levels p 2", "plev", kEditParameter, "2", {kNumber01}, kEditRepeats, "1"},
      {"P-levels pHyp 1.5", "plev", kEditSecond, "1.5", {kNumber01}, kEditRepeats, "1"},
      {"sample p 0", "sample", kEditParameter, "0", {}, 0, "0.0001"},
      {"sample p 0.00005", "sample", kEditParameter, "0.00005", {}, 0, "0.0001"},
      {"sample p -3", "sample", kEditParameter, "-3", {kNumber01}, kEditSize, "0.0001"},
      {"sample p 0.0001", "sample", kEditParameter, "0.0001", {}, 0, "0.0001"},
      {"P-levels p 0", "plev", kEditParameter, "0", {}, 0, "1e-05"},
      {"P-levels p 1e-300", "plev", kEditParameter, "1e-300", {}, 0, "1e-05"},
      {"P-levels pHyp 0.000001", "plev", kEditSecond, "0.000001", {}, 0, "1e-05"},
      {"P-levels p 0.00002", "plev", kEditParameter, "0.00002", {}, 0, "2e-05"},
      {"Power p 0", "power", kEditParameter, "0", {}, 0, "0.01"},
      {"Power p 0.005", "power", kEditParameter, "0.005", {}, 0, "0.01"},
      {"Power alpha 0", "power", kEditSecond, "0", {}, 0, "0.01"},
      {"Power alpha 0.005 kept", "power", kEditSecond, "0.005", {}, 0, "0.005"},
      {"Power alpha 3", "power", kEditSecond, "3", {kNumber01}, kEditRepeats, "1"},
      {"Time a 1", "time", kEditParameter, "1", {}, 0, "0.99"},
      {"Time b 1", "time", kEditSecond, "1", {}, 0, "0.99"},
      {"Time b 0.995 kept", "time", kEditSecond, "0.995", {}, 0, "0.995"},
      // Just below 1 would be written back as "1"; it is judged as shown.
      {"Time b rounds to 1", "time", kEditSecond, "0.9999999999999999", {}, 0, "0.99"},
      {"P-levels p rounds to 1 kept", "plev", kEditParameter, "0.9999999999999999", {}, 0, "1"},
      {"Time a just below 0.01 shows 0.01", "time", kEditParameter, "0.009999999999999999", {}, 0, "0.01"},
      {"Time a 0", "time", kEditParameter, "0", {}, 0, "0.01"},
      {"Time b 0.001", "time", kEditSecond, "0.001", {}, 0, "0.01"},
      {"Time a 7", "time", kEditParameter, "7", {kNumber01}, kEditParameter, "0.99"},
      {"sample size 0", "sample", kEditSize, "0", {}, 0, "1"},
      {"sample size -5",
       "sample",
       kEditSize,
       "-5",
       {"Please enter an integer between 0 and 1000000."},
       kEditSize,
       "1"},
      {"sample size 2000000",
       "sample",
       kEditSize,
       "2000000",
       {"Please enter an integer between 0 and 1000000."},
       kEditSize,
       "1000000"},
      {"P-levels repeats 0", "plev", kEditRepeats, "0", {}, 0, "1"},
      {"P-levels size 200000",
       "plev",
       kEditSize,
       "200000",
       {"Please enter an integer between 0 and 100000."},
       kEditRepeats,
       "100000"},
      {"Power repeats 100001",
       "power",
       kEditRepeats,
       "100001",
       {"Please enter an integer between 0 and 100000."},
       kEditRepeats,
       "100000"},
      {"Time size 200000",
       "time",
       kEditSize,
       "200000",
       {"Please enter an integer between 0 and 100000."},
       kEditSize,
       "200000"},
      {"Time size 2000000",
       "time",
       kEditSize,
       "2000000",
       {"Please enter an integer between 0 and 100000."},
       kEditSize,
       "1000000"},
      {"Time size 0", "time", kEditSize, "0", {}, 0, "1"},
      {"sample p emptied", "sample", kEditParameter, "", {kNumber}, kEditParameter, "0.5"},
      {"sample size emptied", "sample", kEditSize, "", {kInteger}, kEditSize, "100"},
      {"P-levels size abc", "plev", kEditSize, "abc", {kInteger}, kEditSize, "100"},
      {"Power alpha '-'", "power", kEditSecond, "-", {kNumber}, kEditSecond, "0.05"},
      {"Time b emptied", "time", kEditSecond, "", {kNumber}, kEditSecond, "0.2"},
      {"Time size emptied", "time", kEditSize, "", {kInteger}, kEditSize, "100000"},
      {"sample p 0.3abc", "sample", kEditParameter, "0.3abc", {}, 0, "0.3"},
      {"P-levels repeats ' 12x'", "plev", kEditRepeats, " 12x", {}, 0, "12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Opened o = Open(row.dialog);
    // Copied before typing, so that the loop below can prove that the other fields keep their
    // texts while one is corrected.
    const std::map<int, std::string> before = o.c().texts;
    o.c().Type(row.id, row.typed);
    EXPECT_EQ(o.c().messages, row.messages);
    // The focus need not return to the field that was typed into: p -3 in sample sends it to the
    // size, and a refused p in P-levels sends it to the repeats. In the rows with unparsable text
    // it goes to the field itself.
    EXPECT_EQ(o.c().focus, row.focus);
    if (row.focus != 0) {
      EXPECT_EQ(o.c().selected, row.focus);
    }
    EXPECT_EQ(o.c().Text(row.id), row.shown);
    for (const auto& [id, text] : before) {
      if (id != row.id) {
        EXPECT_EQ(o.c().Text(id), text) << "field " << id;
      }
    }
    // The handler's own write-back completes no entry of its own.
    EXPECT_EQ(o.c().maxNesting, 1);
  }
}

// The size has two upper limits. 200000 is over the 100000 that OK takes but under the 1000000 it
// is clamped to, so the text stays at 200000 and the refusal comes back on each pass until the
// size is corrected.
TEST(DunmereDialogs, TimeSizeAboveTheOkRangeIsRefusedAtTheKeystrokeAndOnOk) {
  Opened o = Time();
  o.c().Type(kEditSize, "200000");
  ASSERT_EQ(o.c().messages.size(), 1u);
  // Message and focus from the keystroke are wiped, so that what is found after OnOK can only have
  // come from OnOK.
  o.c().messages.clear();
  o.c().focus = 0;
  EXPECT_FALSE(o.dialog->OnOK(o.c()));
  EXPECT_EQ(o.c().messages, std::vector<std::string>{"Please enter an integer between 0 and 100000."});
  EXPECT_EQ(o.c().focus, kEditSize);
  // While the size stands refused, the pass stops before the segment: an
  // edit of a is reported against the size and a comes back.
  o.c().messages.clear();
  o.c().Type(kEditParameter, "0.5");
  EXPECT_EQ(o.c().messages, std::vector<std::string>{"Please enter an integer between 0 and 100000."});
  EXPECT_EQ(o.c().Text(kEditParameter), "0.01");
  // The size is corrected first; with it back in range the pass gets as far as the segment and the
  // same edit of a is now kept.
  o.c().Type(kEditSize, "100000");
  o.c().Type(kEditParameter, "0.5");
  EXPECT_EQ(o.c().Text(kEditParameter), "0.5");
  EXPECT_TRUE(o.dialog->OnOK(o.c()));
  EXPECT_EQ(o.As<CDialtime>().m_size, 100000);
  // Here a is 0.5 while b still stands at the 0.2 it was opened with. OK accepts the reversed
  // segment and stores a as typed, so exchanging the ends is not done by this dialog's OK.
  EXPECT_EQ(o.As<CDialtime>().m_pFrom, 0.5);
}

// The handler waits for the entry: keystrokes leave the text as typed, and
// leaving the field, Enter or OK runs the handler once, with its clamps,
// messages and focus.
TEST(DunmereDialogs, TheChangeHandlerRunsWhenTheEntryIsComplete) {
  // An empty message list also means that OK is expected to succeed, so a row completed by OK
  // needs no separate field for the result.
  struct Row {
    const char* name;
    const char* dialog;
    int id;
    const char* keys;
    bool byOk;  // completed by OK instead of leaving the field
    std::vector<std::string> messages;
    const char* shown;
  } rows[] = {
      {"0.3 stays 0.3", "sample", kEditParameter, "0.3", false, {}, "0.3"},
      {"0 still becomes the smallest value", "sample", kEditParameter, "0", false, {}, "0.0001"},
      {"0.00003 in P-levels", "plev", kEditParameter, "0.00003", false, {}, "3e-05"},
      {"1500 as a size", "sample", kEditSize, "1500", false, {}, "1500"},
      {"p 2 refused once", "plev", kEditParameter, "2", false, {kNumber01}, "1"},
      {"Time size 200000 by OK: the handler's message, and the dialog stays",
       "time",
       kEditSize,
       "200000",
       true,
       {"Please enter an integer between 0 and 100000."},
       "200000"},
      {"P-levels p 2 by OK: clamped to 1, and the dialog stays to show it",
       "plev",
       kEditParameter,
       "2",
       true,
       {kNumber01},
       "1"},
      {"0.3 by OK", "power", kEditSecond, "0.3", true, {}, "0.3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Opened o = Open(row.dialog);
    // Keys types without leaving the field, unlike Type, which also completes the entry; the three
    // checks below look at the state in between.
    o.c().Keys(row.id, row.keys);
    EXPECT_EQ(o.c().Text(row.id), row.keys) << "nothing runs while typing";
    EXPECT_TRUE(o.c().messages.empty());
    EXPECT_EQ(o.c().notifications, 0);
    if (row.byOk) {
      // OK has to complete the pending entry itself. For p 2 in P-levels it reports the range,
      // writes 1 into the field and returns false, although 1 would be acceptable, so the user
      // sees the corrected value before confirming again.
      EXPECT_EQ(o.dialog->OnOK(o.c()), row.messages.empty());
    } else {
      o.c().Leave(row.id);
    }
    EXPECT_EQ(o.c().messages, row.messages);
    EXPECT_EQ(o.c().Text(row.id), row.shown);
    // A second leave without typing runs nothing again.
    o.c().messages.clear();
    o.c().Leave(row.id);
    EXPECT_TRUE(o.c().messages.empty());
  }
}

TEST(DunmereDialogs, LeavingAnUntouchedFieldRunsNothing) {
  Opened o = PLevels();
  // Counted after opening, so that only a write caused by leaving the field can change the number.
  // The 0 put in below would become 1e-05 if the handler ran, which makes an unwanted run visible
  // in the text as well.
  const std::size_t writes = o.c().writes.size();
  o.c().texts[kEditParameter] = "0";  // set by no keystroke
  o.c().Leave(kEditParameter);
  EXPECT_EQ(o.c().Text(kEditParameter), "0");
  EXPECT_EQ(o.c().writes.size(), writes);
}

// A decimal comma reads as the point in a number field; an integer field
// reads "1,5" as 1, as before.
TEST(DunmereDialogs, ADecimalCommaInANumberField) {
  // No row expects a message: a comma is read without complaint and the write-back shows the point
  // form, so ,25 comes back as 0.25.
  struct Row {
    const char* name;
    const char* dialog;
    int id;
    const char* typed;
    const char* shown;
  } rows[] = {
      {"0,5 in Generate sample", "sample", kEditParameter, "0,5", "0.5"},
      {"0,3 in P-levels", "plev", kEditSecond, "0,3", "0.3"},
      {",25 in Power", "power", kEditParameter, ",25", "0.25"},
      {"0,5 in Time", "time", kEditSecond, "0,5", "0.5"},
      {"size 1,5 reads 1", "sample", kEditSize, "1,5", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Opened o = Open(row.dialog);
    o.c().Type(row.id, row.typed);
    EXPECT_TRUE(o.c().messages.empty());
    EXPECT_EQ(o.c().Text(row.id), row.shown);
  }
}

// OK with texts put straight into the fields (as a front end without change
// handlers would): the order of the tests decides message and focus.
TEST(DunmereDialogs, ConfirmOrderAndFocus) {
  // Fields not listed in texts keep their opening values. Rows with two bad fields fix the order
  // of the tests: in sample, p 2 with size -1 reports the size, but an unparsable p with the same
  // size reports p, so parsing of p comes before the range test of the size.
  struct Row {
    const char* name;
    const char* dialog;
    std::map<int, std::string> texts;
    const char* message;  // "" when accepted
    int focus;
  } rows[] = {
      {"sample accepted", "sample", {{kEditParameter, "1"}, {kEditSize, "0"}}, "", 0},
      {"sample p 2 focus on size", "sample", {{kEditParameter, "2"}}, kNumber01.c_str(), kEditSize},
      {"sample size before p",
       "sample",
       {{kEditParameter, "2"}, {kEditSize, "-1"}},
       "Please enter an integer between 0 and 1000000.",
       kEditSize},
      {"sample p unparsable",
       "sample",
       {{kEditParameter, "p"}, {kEditSize, "-1"}},
       kNumber.c_str(),
       kEditParameter},
      {"plev p before pHyp",
       "plev",
       {{kEditParameter, "2"}, {kEditSecond, "3"}},
       kNumber01.c_str(),
       kEditRepeats},
      {"plev pHyp before repeats",
       "plev",
       {{kEditSecond, "-0.5"}, {kEditRepeats, "-1"}},
       kNumber01.c_str(),
       kEditRepeats},
      {"plev repeats before size",
       "plev",
       {{kEditSize, "100001"}, {kEditRepeats, "-1"}},
       "Please enter an integer between 0 and 100000.",
       kEditRepeats},
      {"plev size last",
       "plev",
       {{kEditSize, "100001"}},
       "Please enter an integer between 0 and 100000.",
       kEditRepeats},
      {"plev pHyp unparsable", "plev", {{kEditSecond, "x"}}, kNumber.c_str(), kEditSecond},
      {"power alpha 0 passes OK", "power", {{kEditSecond, "0"}, {kEditSize, "0"}}, "", 0},
      {"power repeats unparsable", "power", {{kEditRepeats, ""}}, kInteger.c_str(), kEditRepeats},
      {"time size first",
       "time",
       {{kEditSize, "200000"}, {kEditParameter, "2"}},
       "Please enter an integer between 0 and 100000.",
       kEditSize},
      {"time a", "time", {{kEditParameter, "2"}, {kEditSecond, "-1"}}, kNumber01.c_str(), kEditParameter},
      {"time b", "time", {{kEditSecond, "-1"}}, kNumber01.c_str(), kEditSecond},
      {"time bounds", "time", {{kEditSize, "0"}, {kEditParameter, "0"}, {kEditSecond, "1"}}, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Opened o = Open(row.dialog);
    // Writing into the map goes round the typing functions, so no entry is pending and OK judges
    // the raw text. That is why a size of 0 passes here without first being turned into 1.
    for (const auto& [id, text] : row.texts) o.c().texts[id] = text;
    const bool ok = o.dialog->OnOK(o.c());
    EXPECT_EQ(ok, *row.message == '\0');
    // A refusal yields exactly one message, even where a row holds two bad values, because the
    // pass stops at the first failure.
    EXPECT_EQ(o.c().messages, ok ? std::vector<std::string>{} : std::vector<std::string>{row.message});
    EXPECT_EQ(o.c().focus, row.focus);
  }
}

// The pass reads method, p, size, hypothesis and repeats in turn and stops at the unparsable
// hypothesis. Method 2, p 0.3 and size 50 are therefore already stored, while repeats stays 100
// although the field says 7. A caller must not take the members for unchanged after a false OnOK.
TEST(DunmereDialogs, FailedPassKeepsTheValuesReadBeforeIt) {
  Opened o = PLevels();
  o.c().texts[kEditParameter] = "0.3";
  o.c().texts[kEditSize] = "50";
  o.c().texts[kEditSecond] = "x";
  o.c().texts[kEditRepeats] = "7";
  o.c().Click({kRadioBernoulli, kRadioExponential, kRadioInverse}, kRadioInverse);
  EXPECT_FALSE(o.dialog->OnOK(o.c()));
  const CDialplev& d = o.As<CDialplev>();
  EXPECT_EQ(d.m_method, 2);
  EXPECT_EQ(d.m_p, 0.3);
  EXPECT_EQ(d.m_size, 50);
  EXPECT_EQ(d.m_pHyp, 0.5);
  EXPECT_EQ(d.m_repeats, 100);
}

TEST(DunmereDialogs, MethodIsTheIndexOfTheCheckedButton) {
  const std::pair<int, int> rows[] = {{kRadioBernoulli, 0}, {kRadioExponential, 1}, {kRadioInverse, 2}};
  for (const auto& [button, index] : rows) {
    Opened o = Power();
    o.c().Click({kRadioBernoulli, kRadioExponential, kRadioInverse}, button);
    ASSERT_TRUE(o.dialog->OnOK(o.c()));
    EXPECT_EQ(o.As<CDialpower>().m_method, index);
  }
  // The other direction: the member is set to 2 and the dialog initialised a second time on the
  // same controls, which must move the check from the first button to the third.
  Opened o = GenerateSample();
  o.As<CDialparam>().m_method = 2;
  o.dialog->OnInitDialog(o.c());
  EXPECT_EQ(o.c().CheckedOf({kRadioBernoulli, kRadioExponential, kRadioInverse}), kRadioInverse);
}

namespace {

// The field table is what the dialog does: a typed value comes out as the
// row's clamp makes it, OK refuses exactly the values outside the row's
// range with the row's message, the row accepts exactly the values that pass
// and come out unchanged, and its radio group is the template's.
template <class D>
void CheckFieldTable(const std::string& which) {
  // The probes sit on and around the limits of all the tables. Each begins with a digit or a minus
  // sign and a digit, so both scanners find a number and their results can be dereferenced below
  // without a test.
  const char* probes[] = {"-1",   "0",   "0.000001", "0.00001", "0.00005", "0.0001",  "0.005",
                          "0.01", "0.5", "0.99",     "0.995",   "1",       "1.5",     "2",
                          "7",    "100", "99999",    "100000",  "100001",  "1000000", "1000001"};
  std::set<int> ids;
  std::vector<int> radios;
  for (const EditField<typename D::Settings>& field : D::EditFields()) {
    // A row that is not an edit field is the radio group; its button ids are kept for the
    // comparison with the template, and there is nothing to type into it.
    if (!field.IsEdit()) {
      radios.assign(field.choiceIds.begin(), field.choiceIds.end());
      continue;
    }
    ids.insert(field.id);
    const std::string rangeMessage =
        field.type == FieldType::Int
            ? IntRangeMessage(static_cast<int>(field.validMin), static_cast<int>(field.validMax))
            : DoubleRangeMessage(field.validMin, field.validMax);
    for (const char* probe : probes) {
      SCOPED_TRACE(which + " " + field.member + " typed " + probe);
      // Opened anew for each probe, because a refused or clamped value stays in the fields and
      // would affect the next pass.
      Opened o = Open(which);
      o.c().Type(field.id, probe);
      const bool refused = !o.c().messages.empty();
      // The expected value is worked out from the table alone: scan the probe as the field's type,
      // then apply the row's clamp. In the Power dialog 0.005 typed as p gives 0.01 this way.
      const double typed = field.type == FieldType::Int ? *ScanInt(probe) : *ScanDouble(probe);
      const double clamped = field.clamp.Apply(typed);
      EXPECT_EQ(o.c().Text(field.id), field.Text(clamped));
      EXPECT_EQ(field.Value(o.As<D>()), clamped);
      // Both halves are needed. A p of 0.005 in Power is not refused but comes out changed, as
      // 0.01; a Time size of 100001 comes out unchanged but is refused. Neither may count as
      // accepted.
      EXPECT_EQ(field.Accepts(typed), !refused && clamped == typed);
      EXPECT_EQ(refused, typed < field.validMin || typed > field.validMax);
      if (refused) {
        EXPECT_EQ(o.c().messages.front(), rangeMessage);
      }
    }
  }
  std::vector<int> templateRadios;
  // Goes from the template to the table, so an edit control added to a dialog without a row in its
  // field table fails here.
  for (const ControlTemplate& c : D::Resource().controls) {
    if (c.kind == ControlKind::Edit) {
      EXPECT_TRUE(ids.count(c.id)) << which << " edit " << c.id;
    }
    if (c.kind == ControlKind::AutoRadio) templateRadios.push_back(c.id);
  }
  // Compared as ordered lists, since the position of a button is the method number it stands for.
  // For the Time dialog both lists are empty.
  EXPECT_EQ(radios, templateRadios) << which;
}

}  // namespace

TEST(DunmereDialogs, FieldTablesMatchTheDialogs) {
  CheckFieldTable<CDialparam>("sample");
  CheckFieldTable<CDialplev>("plev");
  CheckFieldTable<CDialpower>("power");
  CheckFieldTable<CDialtime>("time");
}

TEST(DunmereDialogs, RadioButtonsFormOneGroupOutOfTheTabSequence) {
  // The Time dialog is left out because it has no radio buttons.
  for (const DialogTemplate* t : {&CDialparam::Resource(), &CDialplev::Resource(), &CDialpower::Resource()}) {
    std::vector<int> radios;
    for (const ControlTemplate& c : t->controls) {
      if (c.kind != ControlKind::AutoRadio) continue;
      radios.push_back(c.id);
      EXPECT_EQ(c.flags & kTabStop, 0u) << t->caption << " " << c.id;
      // The group flag belongs on the first button alone; on a later one it would split the three
      // choices into separate groups.
      EXPECT_EQ((c.flags & kGroup) != 0, c.id == kRadioBernoulli) << t->caption << " " << c.id;
    }
    EXPECT_EQ(radios, (std::vector<int>{kRadioBernoulli, kRadioExponential, kRadioInverse})) << t->caption;
    EXPECT_EQ(t->controls.front().kind, ControlKind::DefaultButton) << t->caption;
    EXPECT_EQ(t->controls.front().id, kIdOk) << t->caption;
  }
}

// --- What the fields say, and the note before OK ---

TEST(DunmereDialogs, EveryFieldSaysWhatItIsAndItsRange) {
  struct Row {
    const char* name;
    // A reference into the field table, not a copy, so the rows of that table must outlive this
    // struct.
    const FieldRow& field;
    std::string accessible, tooltip;
  };
  // The fields argument is taken by value while a reference to one of its rows is returned. This
  // holds as long as EditFields() gives a view of rows stored elsewhere. The id must exist in the
  // table, because the result of FindField is dereferenced unchecked.
  const auto field = [](auto fields, int id) -> const FieldRow& { return *FindField(fields, id); };
  const Row rows[] = {
      {"sample size", field(SampleSettings::EditFields(), kEditSize), "Sample size, 1 to 1000000",
       "Sample size: 1 to 1000000."},
      {"sample parameter", field(SampleSettings::EditFields(), kEditParameter),
       "Parameter p of the samples, 0.0001 to 1", "Parameter p of the samples: 0.0001 to 1."},
      {"p-levels hypothesis", field(PLevelsSettings::EditFields(), kEditSecond),
       "Hypothesised parameter of p-levels, 1e-05 to 1", "Hypothesised parameter of p-levels: 1e-05 to 1."},
      {"power level, open at 0", field(PowerSettings::EditFields(), kEditSecond),
       "Significance level of power, above 0 up to 1", "Significance level of power: above 0 up to 1."},
      {"time size, OK's range", field(TimeSettings::EditFields(), kEditSize), "Sample size, 1 to 100000",
       "Sample size: 1 to 100000."},
      {"time end, open at 1", field(TimeSettings::EditFields(), kEditSecond),
       "End b of the segment, exchanged with a when smaller, 0.01 to below 1",
       "End b of the segment, exchanged with a when smaller: 0.01 to below 1."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.field.AccessibleName(), row.accessible);
    EXPECT_EQ(row.field.Tooltip(), row.tooltip);
  }
  // The radio row is found by the id of its first button. It has no range, so its tooltip is the
  // label alone, and each button's name puts the choice before the label.
  const FieldRow& method = field(SampleSettings::EditFields(), kRadioBernoulli);
  EXPECT_EQ(method.ButtonName("Exponential"), "Exponential, sampler");
  EXPECT_EQ(method.Tooltip(), "Sampler.");
  // Every dialog hands the window all of its rows.
  EXPECT_EQ(CDialparam().Fields().size(), 3u);
  // The radio group counts as one row: P-levels has method, p, size, hypothesis and repeats, which
  // makes five, while Time has size, a and b only.
  EXPECT_EQ(CDialplev().Fields().size(), 5u);
  EXPECT_EQ(CDialpower().Fields().size(), 5u);
  EXPECT_EQ(CDialtime().Fields().size(), 3u);
}

namespace {

const std::string kPeriodGrouped = "1,073,741,824";

// The count arrives already grouped, and with "about" in front where it is an expected number and
// not an exact one.
std::string Warning(const std::string& count) {
  return "This run will draw " + count +
         " random numbers, more than the generator's period of 2^30 = " + kPeriodGrouped +
         ": its samples will repeat.";
}

}  // namespace

// The note follows the fields as they read now, before the entry is complete;
// it uses the count the run would note, 2^30 itself still within the period.
TEST(DunmereDialogs, TheNoteBeforeOkSaysWhenARunPassesThePeriod) {
  struct Row {
    const char* name;
    const char* dialog;
    std::vector<std::pair<int, std::string>> typed;
    // Set to -1 for the Time dialog, which has no buttons to check.
    int method;  // checked button index
    std::string note;
  };
  // The counts can be worked out by hand. Bernoulli takes 1 / 0.0001 = 10,000 draws a value on
  // average, times 1,000,000 values. P-levels with method 2 multiplies size by repeats: 32768 *
  // 32768 is exactly 2^30 and gives no note, and one repeat more adds 32,768. Power multiplies by
  // its 19 hypotheses too: 100,000 * 1,000 * 19. Input that does not parse or that OK would refuse
  // gives an empty note, not a guess.
  const Row rows[] = {
      {"defaults", "sample", {}, 0, ""},
      {"Bernoulli, mean 1 / p a value",
       "sample",
       {{kEditParameter, "0.0001"}, {kEditSize, "1000000"}},
       0,
       Warning("about 10,000,000,000")},
      {"a 0 is kept as the smallest p",
       "sample",
       {{kEditParameter, "0"}, {kEditSize, "1000000"}},
       0,
       Warning("about 10,000,000,000")},
      {"exponential: one draw a value",
       "sample",
       {{kEditParameter, "0.0001"}, {kEditSize, "1000000"}},
       1,
       ""},
      {"p-levels at exactly 2^30", "plev", {{kEditSize, "32768"}, {kEditRepeats, "32768"}}, 2, ""},
      {"p-levels one sample more",
       "plev",
       {{kEditSize, "32768"}, {kEditRepeats, "32769"}},
       2,
       Warning("1,073,774,592")},
      {"power tests 19 hypotheses",
       "power",
       {{kEditSize, "100000"}, {kEditRepeats, "1000"}},
       1,
       Warning("1,900,000,000")},
      {"a field that does not parse", "power", {{kEditSize, "x"}, {kEditRepeats, "1000"}}, 1, ""},
      {"a value OK refuses", "time", {{kEditSize, "200000"}}, -1, ""},
      {"time at its most stays within",
       "time",
       {{kEditSize, "100000"}, {kEditParameter, "0.01"}, {kEditSecond, "0.01"}},
       -1,
       ""},
  };
  const int buttons[] = {kRadioBernoulli, kRadioExponential, kRadioInverse};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Opened o = Open(row.dialog);
    if (row.method >= 0)
      for (int i = 0; i < 3; ++i) o.c().checks[buttons[i]] = i == row.method;
    // Edit changes the text without completing the entry, so a typed 0 is still in the field when
    // Note reads it and must be counted as 0.0001 there.
    for (const auto& [id, text] : row.typed) o.c().Edit(id, text);
    EXPECT_EQ(o.dialog->Note(o.c()), row.note);
  }
}

// Help > How to Read This Chart: a page for each display and the empty
// window, each saying what is drawn, how it is computed and how to read it.
TEST(DunmereHelp, APageForEveryDisplay) {
  const struct {
    int mode;
    const char* heading;
    const char* band;  // what the page says of the band
  } rows[] = {{1, "Generate sample\n", "no band"},
              {2, "P-levels\n", "simultaneous band"},
              {3, "Power\n", "Clopper-Pearson"},
              {4, "Time\n", "no band"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.heading);
    const std::string page = DunmereHowToRead(row.mode);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // page begins with the heading.
    EXPECT_EQ(page.rfind(row.heading, 0), 0u);
    for (const char* part : {"What is drawn: ", "How it is computed: ", "How to read it: ", row.band})
      EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // Mode 0 stands for the empty window and gets a page of its own instead of an empty text.
  EXPECT_EQ(DunmereHowToRead(0).rfind("Nothing is on display yet\n", 0), 0u);
}
