// Dunmere's experiment file and data export: every display opens into a
// fresh document exactly as it was saved and the random sequence goes on; a
// file that is not one of its experiments changes nothing.
#include "geometric/document/dunmere_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/dialogs.h"
#include "platform/host.h"
#include "tests/file_support.h"

namespace {

// Answers every dialog with `answer` (none: Cancel) and runs every job.
class AnsweringHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void SetDocumentTitle(const std::string&) override {}
  void ShowMessage(const std::string&, MessageIcon) override {}
  // The count lets a test tell an open that refreshed the views from one that left them alone.
  void UpdateAllViews() override { ++updates; }
  bool RunDialog(DialogLogic& dialog) override {
    // An empty std::function tests false, so a dialog that opens with no answer set counts as
    // cancelled; calling the empty function would throw instead.
    if (!answer) return false;
    answer(dialog);
    return true;
  }
  // The job runs to its end on the calling thread, so its results are there as soon as RunJob
  // returns.
  bool RunJob(const std::function<void(RunControl&)>& job) override {
    RunControl control;
    job(control);
    return true;
  }
  std::function<void(DialogLogic&)> answer;
  int updates = 0;
};

// The host comes first because members are built in the order they are declared and the document's
// constructor is given the host.
struct Doc {
  AnsweringHost host;
  CDunmereDoc doc{host, ParameterDialogs()};
  void Run(int command, std::function<void(DialogLogic&)> answer) {
    host.answer = std::move(answer);
    doc.OnCommand(command);
    // Clearing the answer makes a dialog opened outside Run a Cancel, not a repeat of the last
    // answer.
    host.answer = nullptr;
  }
};

// The cast to a reference throws std::bad_cast when the command opens another dialog, so a mix-up
// fails the test. The numbers also appear as text in the replacements of the refused files below:
// 0.3 is searched for as 0.29999999999999999 and the size as 200, so they have to change together.
void Sample(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialparam&>(d);
  dlg.m_method = 1;
  dlg.m_p = 0.3;
  dlg.m_size = 200;
}
void PLevels(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialplev&>(d);
  dlg.m_method = 2;
  dlg.m_p = 0.4;
  dlg.m_size = 50;
  // Differs from m_p, so a file or a comparison that swapped the two would be noticed; the refused
  // files search for it as 0.45000000000000001.
  dlg.m_pHyp = 0.45;
  dlg.m_repeats = 30;
}
void Power(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialpower&>(d);
  dlg.m_method = 0;
  dlg.m_p = 0.6;
  dlg.m_size = 40;
  dlg.m_alpha = 0.1;
  dlg.m_repeats = 10;
}
void Time(DialogLogic& d) {
  auto& dlg = dynamic_cast<CDialtime&>(d);
  dlg.m_size = 500;
  dlg.m_pFrom = 0.5;
  dlg.m_pTo = 0.3;  // exchanged by the document
}

// The comparison is exact, without a tolerance, because a double has to come back from the file's
// text with the same value. A NaN in a compared number would fail even if both sides held one.
void ExpectSameFrequencies(const Frequencies& a, const Frequencies& b) {
  EXPECT_EQ(a.cells, b.cells);
  EXPECT_EQ(a.sampleSize, b.sampleSize);
  EXPECT_EQ(a.df, b.df);
  EXPECT_EQ(a.observed, b.observed);
  EXPECT_EQ(a.expected, b.expected);
  EXPECT_EQ(a.p, b.p);
  EXPECT_EQ(a.pHyp, b.pHyp);
  EXPECT_EQ(a.chi2, b.chi2);
  EXPECT_EQ(a.pValue, b.pValue);
}

// P-levels and Power both keep a Repeats record, which is why the hypothesis and the level are
// compared for either.
void ExpectSameRepeats(const Repeats& a, const Repeats& b) {
  EXPECT_EQ(a.sampleSize, b.sampleSize);
  EXPECT_EQ(a.repeats, b.repeats);
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.curve, b.curve);
  EXPECT_EQ(a.p, b.p);
  EXPECT_EQ(a.pHyp, b.pHyp);
  EXPECT_EQ(a.alpha, b.alpha);
}

// Times differ from run to run, so the time arrays are compared only when asked.
void ExpectSameDocument(const CDunmereDoc& a, const CDunmereDoc& b, bool times) {
  EXPECT_EQ(a.m_mode, b.m_mode);
  EXPECT_EQ(a.m_method, b.m_method);
  EXPECT_EQ(a.m_timeSize, b.m_timeSize);
  EXPECT_EQ(a.m_pFrom, b.m_pFrom);
  EXPECT_EQ(a.m_pTo, b.m_pTo);
  EXPECT_EQ(a.m_seed, b.m_seed);
  // The records are compared by content through their pointers, since the two documents hold
  // separate ones.
  ExpectSameFrequencies(*a.m_freq, *b.m_freq);
  ExpectSameRepeats(*a.m_plev, *b.m_plev);
  ExpectSameRepeats(*a.m_power, *b.m_power);
  // Only the measured values below are skipped; the size and the range of the time experiment are
  // settings and have been compared above.
  if (!times) return;
  EXPECT_EQ(a.m_timeMax, b.m_timeMax);
  // The points are copied into vectors because comparing the arrays themselves would compare
  // addresses. The 21 has to agree with the number of time points the document keeps.
  EXPECT_EQ(std::vector<double>(a.m_timeBernulli, a.m_timeBernulli + 21),
            std::vector<double>(b.m_timeBernulli, b.m_timeBernulli + 21));
  EXPECT_EQ(std::vector<double>(a.m_timeExp, a.m_timeExp + 21),
            std::vector<double>(b.m_timeExp, b.m_timeExp + 21));
  EXPECT_EQ(std::vector<double>(a.m_timeInvF, a.m_timeInvF + 21),
            std::vector<double>(b.m_timeInvF, b.m_timeInvF + 21));
}

struct Command {
  int id;
  void (*answer)(DialogLogic&);
};

struct RoundTripRow {
  const char* name;
  std::vector<Command> before;  // run before saving; the last is on display
  Command next;                 // run in both documents after opening
  // The display expected after the commands in before, checked ahead of saving so that a command
  // that did nothing cannot pass as a good round trip.
  int mode;
};

TEST(DunmereFile, EveryModeOpensAsSavedAndTheSequenceContinues) {
  // The last row fills the sample, P-levels and Power records before Time takes the display, so
  // records that are not on display have to survive the file as well.
  const std::vector<RoundTripRow> rows = {
      {"nothing run yet", {}, {ID_GENERATE_SAMPLE, Sample}, CDunmereDoc::ModeNone},
      {"sample", {{ID_GENERATE_SAMPLE, Sample}}, {ID_GENERATE_SAMPLE, Sample}, CDunmereDoc::ModeSample},
      {"P-levels over a sample",
       {{ID_GENERATE_SAMPLE, Sample}, {ID_P_LEVELS, PLevels}},
       {ID_P_LEVELS, PLevels},
       CDunmereDoc::ModePLevels},
      {"power", {{ID_POWER, Power}}, {ID_POWER, Power}, CDunmereDoc::ModePower},
      {"time over all three",
       {{ID_GENERATE_SAMPLE, Sample}, {ID_P_LEVELS, PLevels}, {ID_POWER, Power}, {ID_TIME, Time}},
       {ID_GENERATE_SAMPLE, Sample},
       CDunmereDoc::ModeTime},
  };
  for (const RoundTripRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The random state is global, so each row sets it anew; otherwise a row would depend on the
    // draws of the rows before it.
    g_randomState = 1;
    Doc saved;
    for (const Command& c : row.before) saved.Run(c.id, c.answer);
    ASSERT_EQ(saved.doc.m_mode, row.mode);
    const std::string path = ScratchPath("dunmere_file", "round_trip.json");
    // An empty message means success, and comparing the text rather than a flag prints the reason
    // when saving fails.
    ASSERT_EQ(SaveExperiment(saved.doc, path).message(), "");
    const std::uint32_t stateAtSave = g_randomState;

    // Any state other than the saved one will do: if opening did not restore it, the check against
    // stateAtSave would fail.
    g_randomState = 12345;
    Doc opened;
    // Taken after the document is built, so that only refreshes made by opening count.
    const int updates = opened.host.updates;
    ASSERT_EQ(OpenExperiment(opened.doc, path).message(), "");
    EXPECT_GT(opened.host.updates, updates);
    EXPECT_EQ(g_randomState, stateAtSave);
    ExpectSameDocument(saved.doc, opened.doc, true);
    const std::string again = ScratchPath("dunmere_file", "round_trip_again.json");
    ASSERT_EQ(SaveExperiment(opened.doc, again).message(), "");
    // Saving the opened document again must give the same bytes, which also covers what is written
    // to the file but not compared field by field, such as the dialog settings.
    EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(path));

    opened.Run(row.next.id, row.next.answer);
    const std::uint32_t stateOpened = g_randomState;
    // Both documents draw from the one global state. The opened one has just moved it on, so it is
    // put back to the saved value before the first document runs the same command; without this
    // the two would draw different numbers.
    g_randomState = stateAtSave;
    saved.Run(row.next.id, row.next.answer);
    EXPECT_EQ(g_randomState, stateOpened);
    ExpectSameDocument(saved.doc, opened.doc, false);
  }
}

TEST(DunmereFile, AnEmptyFileChangesNothing) {
  g_randomState = 1;
  Doc d;
  d.Run(ID_GENERATE_SAMPLE, Sample);
  // The JSON serves as a snapshot of all that a file would hold, so one string comparison finds a
  // change in any of it.
  const std::string before = DunmereExperimentJson(d.doc);
  const std::uint32_t state = g_randomState;
  const std::string path = ScratchPath("dunmere_file", "empty.json");
  WriteWholeFile(path, "");
  const int updates = d.host.updates;
  // An empty file is no error, yet unlike a real open it neither refreshes the views nor touches
  // the random state.
  EXPECT_EQ(OpenExperiment(d.doc, path).message(), "");
  EXPECT_EQ(DunmereExperimentJson(d.doc), before);
  EXPECT_EQ(g_randomState, state);
  EXPECT_EQ(d.host.updates, updates);
}

// Builds the good text that each bad row damages. P-levels runs last, which gives the "mode":2
// that one row replaces; other commands or numbers here could leave a replacement with nothing to
// match.
std::string ValidFile() {
  g_randomState = 1;
  Doc d;
  d.Run(ID_GENERATE_SAMPLE, Sample);
  d.Run(ID_P_LEVELS, PLevels);
  return DunmereExperimentJson(d.doc);
}

struct BadRow {
  const char* name;
  // Takes the valid text and returns the damaged one, so every row starts from the same good file
  // and has its own fault.
  std::function<std::string(const std::string&)> make;
  // A part of the message that belongs to this fault, so that a refusal for another reason does
  // not pass.
  const char* says;
};

TEST(DunmereFile, AFileThatIsNotAnExperimentIsRefusedAndChangesNothing) {
  const std::string valid = ValidFile();
  const std::vector<BadRow> rows = {
      {"Quillet's file",
       [](const std::string& v) {
         // The text stays well-formed JSON, so the refusal has to come from the program name.
         return ReplaceOnce(v, "\"program\":\"Dunmere\"", "\"program\":\"Quillet0.2b\"");
       },
       "written by Quillet0.2b"},
      {"broken JSON", [](const std::string& v) { return v.substr(0, v.size() / 2); }, "is not JSON"},
      {"p beyond the sample dialog's range",
       [](const std::string& v) { return ReplaceOnce(v, "\"p\":0.29999999999999999", "\"p\":0.00001"); },
       "freq.p is refused by the dialog \"Generate sample\""},
      {"hypothesis outside (0, 1]",
       [](const std::string& v) { return ReplaceOnce(v, "\"pHyp\":0.45000000000000001", "\"pHyp\":0"); },
       "plev.pHyp"},
      {"a sampler that does not exist",
       [](const std::string& v) { return ReplaceOnce(v, "\"method\":1,", "\"method\":3,"); },
       "settings.method"},
      {"a time segment the other way round",
       [](const std::string& v) { return ReplaceOnce(v, "\"pTo\":0.20000000000000001", "\"pTo\":0.005"); },
       "settings.pTo"},
      {"more counts than cells",
       [](const std::string& v) { return ReplaceOnce(v, "\"observed\":[", "\"observed\":[1,"); },
       "freq.observed must hold"},
      {"counts that do not add up",
       [](const std::string& v) { return ReplaceOnce(v, "\"sampleSize\":200", "\"sampleSize\":201"); },
       "must add up to the sample size"},
      {"a count of a billion cells",
       [](const std::string& v) { return ReplaceOnce(v, "\"cells\":", "\"cells\":1000000000,\"x\":"); },
       "freq.cells"},
      {"a curve of 22 points",
       [](const std::string& v) { return ReplaceOnce(v, "\"curve\":[", "\"curve\":[0,"); }, "plev.curve"},
      {"a curve above 1",
       [](const std::string& v) { return ReplaceOnce(v, "\"curve\":[0,", "\"curve\":[2,"); },
       "plev.curve must hold numbers from 0 to 1"},
      {"20 points for the display",
       [](const std::string& v) { return ReplaceOnce(v, "\"points\":21", "\"points\":20"); }, "plev.points"},
      {"20 time values",
       [](const std::string& v) { return ReplaceOnce(v, "\"timeExp\":[0,", "\"timeExp\":["); },
       "timeExp must hold 21 numbers"},
      {"a state as text",
       [](const std::string& v) {
         // The added key "x" takes over the old number and keeps the JSON well formed:
         // "randomState":7 becomes "randomState":"1","x":7. The row with a billion cells uses the
         // same trick.
         return ReplaceOnce(v, "\"randomState\":", "\"randomState\":\"1\",\"x\":");
       },
       "randomState must be a number"},
      {"P-levels at another level",
       [](const std::string& v) { return ReplaceOnce(v, "\"alpha\":0.050000000000000003", "\"alpha\":0.1"); },
       "plev.alpha must be 0.05"},
      {"a mode beyond the displays",
       [](const std::string& v) { return ReplaceOnce(v, "\"mode\":2", "\"mode\":5"); },
       "mode must be an integer"},
  };
  g_randomState = 1;
  Doc d;
  // The open document shows Power while the files hold a sample and P-levels, so a file taken over
  // in part before its refusal would show in the snapshot.
  d.Run(ID_POWER, Power);
  const std::string before = DunmereExperimentJson(d.doc);
  const std::uint32_t state = g_randomState;
  const std::string path = ScratchPath("dunmere_file", "bad.json");
  for (const BadRow& row : rows) {
    SCOPED_TRACE(row.name);
    WriteWholeFile(path, row.make(valid));
    const std::string message = OpenExperiment(d.doc, path).message();
    EXPECT_NE(message.find("is not an experiment of Dunmere"), std::string::npos) << message;
    EXPECT_NE(message.find(row.says), std::string::npos) << message;
    // One document serves all rows, and the snapshot from before the first is compared after each,
    // so the row that changes something is the one named by the trace.
    EXPECT_EQ(DunmereExperimentJson(d.doc), before);
    EXPECT_EQ(g_randomState, state);
  }
}

}  // namespace
