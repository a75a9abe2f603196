/*
 * Drives the document through its commands with a host that plays the user and the window. A
 * command fills a dialog from the document, the host answers it, the confirmed values become the
 * settings, a job runs, and the results replace the old ones before the views update. Most tests
 * take the document as text before and after and compare. Expected results are made by seeding the
 * shared random state again and running the model directly, so they depend on drawing in the same
 * order as the document.
 */
#include "geometric/document/dunmere_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/model/frequencies.h"
#include "geometric/model/repeats.h"
#include "geometric/model/sample.h"
#include "geometric/ui/dialogs.h"
#include "platform/host.h"
#include "tests/dunmere_describe.h"
#include "tests/sequence_support.h"

namespace {

// A host that logs what the document asks of the window. A dialog is shown to
// `look`, then answered by `answer` (none: Cancel), which sees the values the
// document filled in.
// A job runs; with `cancelJobs` it is asked to stop before it starts and the
// host reports it cancelled.
class FakeHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void SetDocumentTitle(const std::string&) override {}
  void ShowMessage(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void UpdateAllViews() override { ++updates; }
  bool RunDialog(DialogLogic& dialog) override {
    ++dialogs;
    if (look) look(dialog);
    if (!answer) return false;
    answer(dialog);
    return true;
  }
  bool RunJob(const std::function<void(RunControl&)>& job) override {
    RunControl control;
    if (cancelJobs) control.RequestCancel();
    job(control);
    // Cancelled jobs are counted too; the return value is what tells the document to drop the
    // results.
    ++jobs;
    return !cancelJobs;
  }

  std::function<void(DialogLogic&)> look;
  std::function<void(DialogLogic&)> answer;
  bool cancelJobs = false;
  std::vector<std::string> messages;
  int updates = 0, dialogs = 0, jobs = 0;
};

// The host is declared before the document, which keeps using it, so it is built first and
// destroyed last.
struct Fixture {
  FakeHost host;
  CDunmereDoc doc{host, ParameterDialogs()};
  // Every fixture starts the shared random state from the same seed, so a test can repeat the
  // document's draws by calling SeedFixed again. A second fixture in one test also resets the
  // state for the first.
  Fixture() { SeedFixed(); }
};

// Quick settings for each command, applied to its dialog on OK.
void QuickSample(DialogLogic& d) {
  // A cast to a reference throws when the command opened another kind of dialog, so a mix-up fails
  // the test instead of passing unnoticed. The other quick settings rely on this as well.
  auto& dlg = dynamic_cast<CDialparam&>(d);
  // Methods are indexes here: 0 is Bernoulli, 1 is kExp and 2 is kInvF, as the tests that run the
  // model directly show.
  dlg.m_method = 1;
  dlg.m_p = 0.3;
  dlg.m_size = 200;
}
void QuickPLevels(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialplev&>(d);
  dlg.m_method = 2;
  dlg.m_p = 0.4;
  dlg.m_size = 50;
  dlg.m_pHyp = 0.45;
  dlg.m_repeats = 30;
}
void QuickPower(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialpower&>(d);
  dlg.m_method = 1;
  dlg.m_p = 0.6;
  dlg.m_size = 40;
  dlg.m_alpha = 0.1;
  dlg.m_repeats = 10;
}
void QuickTime(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialtime&>(d);
  dlg.m_size = 500;
  dlg.m_pFrom = 0.3;
  dlg.m_pTo = 0.5;
}

struct CommandRow {
  const char* name;
  int id;
  void (*quick)(DialogLogic&);
};

// The quick values differ from those of a new document, so a confirmed command always leaves a
// change that the text or the settings can show.
const CommandRow kCommands[] = {
    {"Generate sample", ID_GENERATE_SAMPLE, QuickSample},
    {"P-levels", ID_P_LEVELS, QuickPLevels},
    {"Power", ID_POWER, QuickPower},
    {"Time", ID_TIME, QuickTime},
};

}  // namespace

TEST(DunmereDoc, ConstructionValues) {
  Fixture f;
  const CDunmereDoc& d = f.doc;
  EXPECT_EQ(d.m_mode, CDunmereDoc::ModeNone);
  EXPECT_EQ(d.m_method, 0);
  EXPECT_EQ(d.m_timeSize, 100000);
  EXPECT_EQ(d.m_pFrom, 0.01);
  EXPECT_EQ(d.m_pTo, 0.2);
  EXPECT_EQ(d.m_timeMax, 0);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(d.m_timeBernulli[i], 0.0);
    EXPECT_EQ(d.m_timeExp[i], 0.0);
    EXPECT_EQ(d.m_timeInvF[i], 0.0);
  }
  EXPECT_EQ(Describe(*d.m_freq), "cells 0 n 100 df 0 obs [] exp [] p 0.5 pHyp 0 chi2 0 pValue 0");
  // A new record has a curve of 20 zeros; a P-levels run turns this into 21 points, which is
  // checked further down.
  const std::string repeats =
      "n 100 repeats 100 points 20 method 0 curve [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ] p 0.5 pHyp 0.5 "
      "alpha 0.05";
  EXPECT_EQ(Describe(*d.m_plev), repeats);
  EXPECT_EQ(Describe(*d.m_power), repeats);
  EXPECT_EQ(f.host.updates, 0);
}

// The first dialog of each command shows the document's values, not the
// dialog's own defaults (P-levels: 100 repeats, not 1000).
TEST(DunmereDoc, FirstDialogsShowTheDocumentsValues) {
  struct Row {
    const char* name;
    int id;
    std::function<void(DialogLogic&)> check;
  };
  const Row rows[] = {
      {"Generate sample", ID_GENERATE_SAMPLE,
       [](DialogLogic& d) {
         auto& dlg = dynamic_cast<CDialparam&>(d);
         EXPECT_EQ(dlg.m_method, 0);
         EXPECT_EQ(dlg.m_p, 0.5);
         EXPECT_EQ(dlg.m_size, 100);
       }},
      {"P-levels", ID_P_LEVELS,
       [](DialogLogic& d) {
         auto& dlg = dynamic_cast<CDialplev&>(d);
         EXPECT_EQ(dlg.m_method, 0);
         EXPECT_EQ(dlg.m_p, 0.5);
         EXPECT_EQ(dlg.m_size, 100);
         EXPECT_EQ(dlg.m_pHyp, 0.5);
         EXPECT_EQ(dlg.m_repeats, 100);
       }},
      {"Power", ID_POWER,
       [](DialogLogic& d) {
         auto& dlg = dynamic_cast<CDialpower&>(d);
         EXPECT_EQ(dlg.m_method, 0);
         EXPECT_EQ(dlg.m_p, 0.5);
         EXPECT_EQ(dlg.m_size, 100);
         EXPECT_EQ(dlg.m_alpha, 0.05);
         EXPECT_EQ(dlg.m_repeats, 100);
       }},
      {"Time", ID_TIME,
       [](DialogLogic& d) {
         auto& dlg = dynamic_cast<CDialtime&>(d);
         EXPECT_EQ(dlg.m_size, 100000);
         EXPECT_EQ(dlg.m_pFrom, 0.01);
         EXPECT_EQ(dlg.m_pTo, 0.2);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // No answer is set, so the dialog is cancelled once `look` has seen it, and no run starts.
    f.host.look = row.check;
    // True means that the command is known, not that anything ran: a cancelled dialog returns it
    // too.
    EXPECT_TRUE(f.doc.OnCommand(row.id));
    EXPECT_EQ(f.host.dialogs, 1);
  }
}

TEST(DunmereDoc, CancelChangesNothing) {
  for (const CommandRow& row : kCommands) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // A first confirmed run of every command, so that there are results to keep.
    for (const CommandRow& other : kCommands) {
      f.host.answer = other.quick;
      f.doc.OnCommand(other.id);
    }
    const std::string before = Describe(f.doc);
    // The random state is compared as well, because a cancelled dialog that drew numbers would
    // change every later result without showing in the text.
    const std::uint32_t state = g_randomState;
    const int updates = f.host.updates, jobs = f.host.jobs;
    // Emptying the function makes RunDialog return false, which is Cancel.
    f.host.answer = nullptr;
    EXPECT_TRUE(f.doc.OnCommand(row.id));
    EXPECT_EQ(Describe(f.doc), before);
    EXPECT_EQ(g_randomState, state);
    EXPECT_EQ(f.host.updates, updates);
    EXPECT_EQ(f.host.jobs, jobs);
  }
}

// A document given no dialogs (as the command line makes it) takes each
// command as a cancelled dialog: no dialog, no run, nothing changed.
TEST(DunmereDoc, WithoutDialogsACommandIsACancel) {
  FakeHost host;
  SeedFixed();
  CDunmereDoc doc(host);
  const std::string before = Describe(doc);
  const std::uint32_t state = g_randomState;
  // With an answer set, a dialog that was shown by mistake would be confirmed and would start a
  // run, so the counts below could not stay at zero.
  host.answer = [](DialogLogic&) {};
  for (int id : {ID_GENERATE_SAMPLE, ID_P_LEVELS, ID_POWER, ID_TIME, ID_STEP_SAMPLE}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(doc.OnCommand(id));
    EXPECT_FALSE(doc.Stepping());
  }
  EXPECT_EQ(host.dialogs, 0);
  EXPECT_EQ(host.jobs, 0);
  EXPECT_EQ(host.updates, 0);
  EXPECT_EQ(Describe(doc), before);
  EXPECT_EQ(g_randomState, state);
}

// The settings a dialog holds, into the document's settings of its kind.
void Into(DunmereSettings& s, const DialogLogic& d) {
  // The pointer casts give null for the other kinds, so one part of the settings is filled and the
  // rest stays as it was. The time settings are put in order first, as the document keeps them.
  if (const auto* p = dynamic_cast<const CDialparam*>(&d)) s.sample = *p;
  if (const auto* p = dynamic_cast<const CDialplev*>(&d)) s.pLevels = *p;
  if (const auto* p = dynamic_cast<const CDialpower*>(&d)) s.power = *p;
  if (const auto* p = dynamic_cast<const CDialtime*>(&d)) s.time = Ordered(*p);
}

// What OK confirmed stays confirmed when the run is then cancelled: the next
// dialog offers it, and the file saved meanwhile keeps it beside the display,
// which opens as it was.
TEST(DunmereDoc, CancelledRunKeepsTheConfirmedSettings) {
  for (const CommandRow& row : kCommands) {
    SCOPED_TRACE(row.name);
    Fixture f;
    const std::string before = Describe(f.doc);
    // Starts from the defaults, and only the part of this command changes, so the comparison below
    // also shows that the other three parts were left alone.
    DunmereSettings confirmed;
    f.host.answer = [&](DialogLogic& d) {
      row.quick(d);
      Into(confirmed, d);
    };
    f.host.cancelJobs = true;
    f.doc.OnCommand(row.id);
    EXPECT_EQ(Describe(f.doc), before);
    // Makes sure that the confirmed values differ from the defaults; otherwise the next check
    // would pass even if nothing had been stored.
    EXPECT_FALSE(confirmed == DunmereSettings{});
    EXPECT_TRUE(f.doc.m_settings == confirmed);

    DunmereSettings offered;
    f.host.look = [&](DialogLogic& d) { Into(offered, d); };
    f.host.answer = nullptr;
    f.doc.OnCommand(row.id);
    EXPECT_TRUE(offered == confirmed) << "the next dialog offers the confirmed values";

    const std::string saved = DunmereExperimentJson(f.doc);
    EXPECT_NE(saved.find("\"confirmed\":{"), std::string::npos);
    const std::string path = testing::TempDir() + "dunmere_confirmed.json";
    ASSERT_EQ(WriteFileAtomically(path, saved).message(), "");
    // A second document with its own host, so the confirmed values can reach it only through the
    // file.
    Fixture opened;
    ASSERT_EQ(OpenExperiment(opened.doc, path).message(), "");
    EXPECT_EQ(Describe(opened.doc), before);
    EXPECT_TRUE(opened.doc.m_settings == confirmed);

    // The next run takes them.
    f.host.look = nullptr;
    f.host.cancelJobs = false;
    // Called without a dialog, so the values can come only from the settings confirmed before the
    // cancelled run.
    if (row.id == ID_GENERATE_SAMPLE) f.doc.RunSample();
    if (row.id == ID_P_LEVELS) f.doc.RunPLevels();
    if (row.id == ID_POWER) f.doc.RunPower();
    if (row.id == ID_TIME) f.doc.RunTime();
    const CDunmereDoc& d = f.doc;
    // Collects the settings back from the results on display. Their equality with the confirmed
    // ones shows that the run used them.
    const DunmereSettings shown =
        ShownSettings(d.m_method, *d.m_freq, *d.m_plev, *d.m_power, {d.m_timeSize, d.m_pFrom, d.m_pTo});
    EXPECT_TRUE(shown == confirmed);
  }
}

// A run the user cancels leaves the document and the display as they were.
TEST(DunmereDoc, CancelledRunKeepsEverything) {
  for (const CommandRow& row : kCommands) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // A completed sample comes first, so that the cancelled run has results it could damage.
    f.host.answer = QuickSample;
    f.doc.OnCommand(ID_GENERATE_SAMPLE);
    const std::string before = Describe(f.doc);
    const int updates = f.host.updates;
    f.host.answer = row.quick;
    f.host.cancelJobs = true;
    f.doc.OnCommand(row.id);
    // One job for the completed sample and one for the cancelled run: the second did start, and
    // its results were dropped.
    EXPECT_EQ(f.host.jobs, 2);
    EXPECT_EQ(Describe(f.doc), before);
    EXPECT_EQ(f.host.updates, updates);
  }
}

TEST(DunmereDoc, GenerateSampleTabulatesAndTestsAgainstItsOwnParameter) {
  Fixture f;
  f.host.answer = QuickSample;
  EXPECT_TRUE(f.doc.OnCommand(ID_GENERATE_SAMPLE));

  // Back to the fixture's seed, so the sample made here draws the same numbers as the document's
  // did. Any draw added before Generate would shift them all.
  SeedFixed();
  const std::unique_ptr<Sample> sample = MakeSample(DunmereMethod::kExp, 200, 0.3);
  sample->Generate(g_randomState);
  Frequencies expected;
  // The hypothesis tested is the sample's own parameter, 0.3, since this command has no field for
  // another one.
  expected.Tabulate(*sample, 0.3);
  expected.Test();

  EXPECT_EQ(f.doc.m_mode, CDunmereDoc::ModeSample);
  EXPECT_EQ(f.doc.m_method, 1);
  EXPECT_EQ(Describe(*f.doc.m_freq), Describe(expected));
  // Guards against two empty tables that agree.
  EXPECT_GT(f.doc.m_freq->cells, 1);
  EXPECT_EQ(f.host.updates, 1);

  // The next dialog offers the values just confirmed.
  f.host.answer = [](DialogLogic& d) {
    auto& dlg = dynamic_cast<CDialparam&>(d);
    EXPECT_EQ(dlg.m_method, 1);
    EXPECT_EQ(dlg.m_p, 0.3);
    EXPECT_EQ(dlg.m_size, 200);
  };
  f.doc.OnCommand(ID_GENERATE_SAMPLE);
}

TEST(DunmereDoc, PLevelsAndPowerRunTheirRecordsWithTheFieldTheyDoNotRead) {
  Fixture f;
  f.host.answer = QuickPLevels;
  f.doc.OnCommand(ID_P_LEVELS);
  EXPECT_EQ(f.doc.m_mode, CDunmereDoc::ModePLevels);
  f.host.answer = QuickPower;
  f.doc.OnCommand(ID_POWER);
  EXPECT_EQ(f.doc.m_mode, CDunmereDoc::ModePower);

  // The document ran P-levels and then power on one random state, so the records must run in the
  // same order here.
  SeedFixed();
  Repeats plev(0.5, 0.5, 0.05);
  // The last value, alpha, is not read by a P-levels run; the document passes 0.05, the value of a
  // new record. For power below the unread one is the hypothesis, 0.5.
  plev.Configure(50, 30, DunmereMethod::kInvF, 0.4, 0.45, 0.05);
  plev.RunPLevels(g_randomState);
  Repeats power(0.5, 0.5, 0.05);
  power.Configure(40, 10, DunmereMethod::kExp, 0.6, 0.5, 0.1);
  power.RunPower(g_randomState);
  EXPECT_EQ(Describe(*f.doc.m_plev), Describe(plev));
  EXPECT_EQ(Describe(*f.doc.m_power), Describe(power));
  EXPECT_EQ(f.doc.m_plev->points, 21);
  EXPECT_EQ(f.host.updates, 2);

  // Confirming P-levels again with the same values draws new samples.
  const std::uint32_t state = g_randomState;
  f.host.answer = QuickPLevels;
  f.doc.OnCommand(ID_P_LEVELS);
  EXPECT_NE(g_randomState, state);
  EXPECT_EQ(f.doc.m_plev->repeats, 30);
}

TEST(DunmereDoc, TimeOrdersTheSegment) {
  Fixture f;
  f.host.answer = [](DialogLogic& d) {
    auto& dlg = dynamic_cast<CDialtime&>(d);
    dlg.m_size = 500;
    // Given the wrong way round on purpose; the document must store 0.3 to 0.5, and the next
    // dialog must show it so.
    dlg.m_pFrom = 0.5;
    dlg.m_pTo = 0.3;
  };
  f.doc.OnCommand(ID_TIME);
  EXPECT_EQ(f.doc.m_mode, CDunmereDoc::ModeTime);
  EXPECT_EQ(f.doc.m_timeSize, 500);
  EXPECT_EQ(f.doc.m_pFrom, 0.3);
  EXPECT_EQ(f.doc.m_pTo, 0.5);
  // The times are the run's, scaled by the longest.
  const double longest = std::max({*std::max_element(f.doc.m_timeBernulli, f.doc.m_timeBernulli + 21),
                                   *std::max_element(f.doc.m_timeExp, f.doc.m_timeExp + 21),
                                   *std::max_element(f.doc.m_timeInvF, f.doc.m_timeInvF + 21)});
  // Times are divided by the longest one, which becomes 1. On a fast machine the clock may measure
  // nothing; then the maximum is 0 and all times stay 0.
  EXPECT_EQ(longest, f.doc.m_timeMax == 0 ? 0.0 : 1.0);

  f.host.answer = [](DialogLogic& d) {
    auto& dlg = dynamic_cast<CDialtime&>(d);
    EXPECT_EQ(dlg.m_pFrom, 0.3);
    EXPECT_EQ(dlg.m_pTo, 0.5);
    EXPECT_EQ(dlg.m_size, 500);
  };
  f.doc.OnCommand(ID_TIME);
}

TEST(DunmereDoc, CancelledDialogKeepsTheDisplayOfTheLastRun) {
  Fixture f;
  f.host.answer = QuickSample;
  f.doc.OnCommand(ID_GENERATE_SAMPLE);
  f.host.answer = QuickTime;
  f.doc.OnCommand(ID_TIME);
  f.host.answer = nullptr;
  f.doc.OnCommand(ID_GENERATE_SAMPLE);
  EXPECT_EQ(f.doc.m_mode, CDunmereDoc::ModeTime);
  // The sample's results stay, though only the time display is drawn.
  EXPECT_EQ(f.doc.m_freq->sampleSize, 200);
  EXPECT_EQ(f.doc.m_freq->p, 0.3);
}

TEST(DunmereDoc, CommandTableAndNewDocument) {
  Fixture f;
  f.host.answer = QuickSample;
  // Numbers that are no command of this document return false, so the caller can tell them from a
  // cancelled command, and no dialog opens.
  EXPECT_FALSE(f.doc.OnCommand(57600));
  EXPECT_FALSE(f.doc.OnCommand(32780));
  EXPECT_EQ(f.host.dialogs, 0);
  f.doc.OnCommand(ID_GENERATE_SAMPLE);
  const std::string before = Describe(f.doc);
  // A new document keeps the results of the last run and does not go back to the values of
  // construction.
  EXPECT_TRUE(f.doc.OnNewDocument());
  EXPECT_EQ(Describe(f.doc), before);
}

namespace {

// Takes the quick settings and then changes only the method, so the order of the two steps
// matters.
void BernoulliSample(DialogLogic& d) {
  QuickSample(d);
  dynamic_cast<CDialparam&>(d).m_method = 0;
}
void BernoulliPower(DialogLogic& d) {
  QuickPower(d);
  dynamic_cast<CDialpower&>(d).m_method = 0;
}
void InverseSample(DialogLogic& d) {
  QuickSample(d);
  dynamic_cast<CDialparam&>(d).m_method = 2;
}

}  // namespace

TEST(DunmereDoc, DrawsCountTheUniformsOfTheRun) {
  const CommandRow rows[] = {
      kCommands[0],
      kCommands[1],
      kCommands[2],
      kCommands[3],
      {"Bernoulli sample", ID_GENERATE_SAMPLE, BernoulliSample},
      {"Bernoulli power", ID_POWER, BernoulliPower},
      {"inverse sample", ID_GENERATE_SAMPLE, InverseSample},
  };
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.host.answer = row.quick;
    // Read after the fixture has seeded and before the command, so the distance to the later state
    // covers this one run.
    const std::uint32_t before = g_randomState;
    f.doc.OnCommand(row.id);
    // The steps are counted on the generator itself, apart from the document's own count. The
    // extra rows are there because the methods need not use the same number of uniforms for a
    // sample.
    EXPECT_EQ(static_cast<std::int64_t>(f.doc.m_draws), StepsBetween(before, g_randomState, 100000000));
    EXPECT_GT(f.doc.m_draws, 0u);

    // A cancelled run leaves the count of the last completed one.
    const std::uint64_t draws = f.doc.m_draws;
    // The cancelled run uses another method than most rows, so a count taken from it would be
    // likely to differ from the one kept.
    f.host.cancelJobs = true;
    f.host.answer = BernoulliSample;
    f.doc.OnCommand(ID_GENERATE_SAMPLE);
    EXPECT_EQ(f.doc.m_draws, draws);
  }
}
