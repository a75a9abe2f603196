// Dunmere's random sequence across whole experiments: every experiment leaves
// the state exactly as many steps further as it drew (counted here with plain
// loops over the samplers' definitions), experiments run one after another
// continue one sequence, and a cancelled run stops between two samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/document/dunmere_file_checks.h"
#include "geometric/model/repeats.h"
#include "geometric/model/timing.h"
#include "geometric/ui/dialogs.h"
#include "platform/host.h"
#include "tests/file_support.h"
#include "tests/sequence_support.h"

namespace {

// Draws of one sample of n values, from a state kept here: Bernoulli trials
// until the first success; one uniform per value for the other two methods.
std::uint64_t SampleDraws(int method, std::uint32_t& state, int n, double p) {
  std::uint64_t draws = 0;
  for (int i = 0; i < n; ++i) {
    if (method == 0) {
      for (;;) {
        state *= 663608941u;
        ++draws;
        if (!(static_cast<double>(state) * 2.32830643654e-10 < 1.0 - p)) break;
      }
    } else {
      state *= 663608941u;
      ++draws;
    }
  }
  return draws;
}

std::uint64_t RepeatDraws(int method, std::uint32_t& state, int repeats, int n, double p) {
  std::uint64_t draws = 0;
  for (int r = 0; r < repeats; ++r) draws += SampleDraws(method, state, n, p);
  return draws;
}

std::uint64_t TimeDraws(std::uint32_t& state, int n, double from, double to) {
  std::uint64_t draws = 0;
  for (int i = 0; i < 21; ++i) {
    const double p = ((to - from) * i) * 0.05 + from;
    for (int method = 0; method < 3; ++method) draws += SampleDraws(method, state, n, p);
  }
  return draws;
}

// Dialogs answered by `answer`.
class TestHost : public SequenceHost {
 public:
  bool RunDialog(DialogLogic& dialog) override {
    if (answer) answer(dialog);
    return true;
  }
  std::function<void(DialogLogic&)> answer;
};

// One command of the document with its settings, and its draws counted.
struct Command {
  std::string name;
  int id;
  std::function<void(DialogLogic&)> settings;
  std::function<std::uint64_t(std::uint32_t&)> draws;
};

std::vector<Command> Commands() {
  std::vector<Command> c;
  for (int method = 0; method < 3; ++method) {
    const std::string m = std::to_string(method);
    c.push_back({"sample/" + m, ID_GENERATE_SAMPLE,
                 [=](DialogLogic& d) {
                   auto& g = dynamic_cast<CDialparam&>(d);
                   g.m_method = method, g.m_p = 0.3, g.m_size = 500;
                 },
                 [=](std::uint32_t& s) { return SampleDraws(method, s, 500, 0.3); }});
    c.push_back({"p-levels/" + m, ID_P_LEVELS,
                 [=](DialogLogic& d) {
                   auto& g = dynamic_cast<CDialplev&>(d);
                   g.m_method = method, g.m_p = 0.2, g.m_size = 40, g.m_pHyp = 0.25, g.m_repeats = 30;
                 },
                 [=](std::uint32_t& s) { return RepeatDraws(method, s, 30, 40, 0.2); }});
    c.push_back({"power/" + m, ID_POWER,
                 [=](DialogLogic& d) {
                   auto& g = dynamic_cast<CDialpower&>(d);
                   g.m_method = method, g.m_p = 0.6, g.m_size = 20, g.m_alpha = 0.1, g.m_repeats = 7;
                 },
                 [=](std::uint32_t& s) { return RepeatDraws(method, s, 19 * 7, 20, 0.6); }});
  }
  // Enough work to share among threads.
  for (int method = 0; method < 3; ++method) {
    c.push_back({"p-levels/large " + std::to_string(method), ID_P_LEVELS,
                 [=](DialogLogic& d) {
                   auto& g = dynamic_cast<CDialplev&>(d);
                   g.m_method = method, g.m_p = 0.2, g.m_size = 2000, g.m_pHyp = 0.2, g.m_repeats = 300;
                 },
                 [=](std::uint32_t& s) { return RepeatDraws(method, s, 300, 2000, 0.2); }});
    c.push_back({"power/large " + std::to_string(method), ID_POWER,
                 [=](DialogLogic& d) {
                   auto& g = dynamic_cast<CDialpower&>(d);
                   g.m_method = method, g.m_p = 0.3, g.m_size = 1000, g.m_alpha = 0.05, g.m_repeats = 40;
                 },
                 [=](std::uint32_t& s) { return RepeatDraws(method, s, 19 * 40, 1000, 0.3); }});
  }
  // The segment given backwards: the document orders it before the run.
  c.push_back({"time", ID_TIME,
               [](DialogLogic& d) {
                 auto& g = dynamic_cast<CDialtime&>(d);
                 g.m_size = 60, g.m_pFrom = 0.9, g.m_pTo = 0.05;
               },
               [](std::uint32_t& s) { return TimeDraws(s, 60, 0.05, 0.9); }});
  // The smallest parameters the dialogs let through, on small samples.
  c.push_back({"p-levels/smallest p", ID_P_LEVELS,
               [](DialogLogic& d) {
                 auto& g = dynamic_cast<CDialplev&>(d);
                 g.m_method = 1, g.m_p = 0.00001, g.m_size = 30, g.m_pHyp = 0.00001, g.m_repeats = 3;
               },
               [](std::uint32_t& s) { return RepeatDraws(1, s, 3, 30, 0.00001); }});
  c.push_back({"sample/bernoulli smallest p", ID_GENERATE_SAMPLE,
               [](DialogLogic& d) {
                 auto& g = dynamic_cast<CDialparam&>(d);
                 g.m_method = 0, g.m_p = 0.0001, g.m_size = 20;
               },
               [](std::uint32_t& s) { return SampleDraws(0, s, 20, 0.0001); }});
  c.push_back({"power/p 1", ID_POWER,
               [](DialogLogic& d) {
                 auto& g = dynamic_cast<CDialpower&>(d);
                 g.m_method = 0, g.m_p = 1.0, g.m_size = 9, g.m_alpha = 1.0, g.m_repeats = 2;
               },
               [](std::uint32_t& s) { return RepeatDraws(0, s, 19 * 2, 9, 1.0); }});
  return c;
}

}  // namespace

TEST(DunmereSequence, EachExperimentAdvancesTheStateByItsDraws) {
  for (int threads : {1, 4}) {
    const Threads t(threads);
    for (const Command& c : Commands()) {
      TestHost host;
      CDunmereDoc doc(host, ParameterDialogs());
      host.answer = c.settings;
      const std::uint32_t start = 2718281829u;
      g_randomState = start;
      ASSERT_TRUE(doc.OnCommand(c.id));
      std::uint32_t plain = start;
      const std::uint64_t draws = c.draws(plain);
      EXPECT_EQ(g_randomState, RandomState::Advance(start, draws)) << c.name << ", threads " << threads;
    }
  }
}

// One document runs every command in turn: the state ends where all their
// draws lead from 1, and each experiment's result is the one it gives alone
// from the state the ones before it left.
TEST(DunmereSequence, ExperimentsOneAfterAnotherContinueOneSequence) {
  const std::vector<Command> commands = Commands();
  TestHost host;
  CDunmereDoc doc(host, ParameterDialogs());
  g_randomState = 1u;
  std::uint32_t plain = 1u;
  std::uint64_t total = 0;
  for (const Command& c : commands) {
    const std::uint32_t before = g_randomState;
    host.answer = c.settings;
    ASSERT_TRUE(doc.OnCommand(c.id));
    total += c.draws(plain);
    ASSERT_EQ(g_randomState, RandomState::Advance(1u, total)) << c.name;

    // The same command alone, in a fresh document, from the same state.
    const std::uint32_t after = g_randomState;
    TestHost aloneHost;
    aloneHost.answer = c.settings;
    CDunmereDoc alone(aloneHost, ParameterDialogs());
    g_randomState = before;
    alone.OnCommand(c.id);
    EXPECT_EQ(g_randomState, after) << c.name;
    if (c.id == ID_GENERATE_SAMPLE) {
      EXPECT_EQ(alone.m_freq->observed, doc.m_freq->observed) << c.name;
      EXPECT_EQ(alone.m_freq->pValue, doc.m_freq->pValue) << c.name;
    } else if (c.id == ID_P_LEVELS) {
      EXPECT_EQ(alone.m_plev->curve, doc.m_plev->curve) << c.name;
    } else if (c.id == ID_POWER) {
      EXPECT_EQ(alone.m_power->curve, doc.m_power->curve) << c.name;
    }
    g_randomState = after;
  }
  EXPECT_TRUE(host.messages.empty());
}

// Cancel from another thread at some moment of a long run: the state stops
// after a whole number of samples (never inside one), and the document keeps
// its last results.
TEST(DunmereSequence, CancelledRunStopsBetweenSamples) {
  struct Row {
    const char* name;
    int method;
    bool power;
  } rows[] = {
      {"p-levels bernoulli", 0, false}, {"p-levels inverse", 2, false}, {"power exponential", 1, true}};
  for (const Row& row : rows) {
    for (int delayMs : {0, 2, 20}) {
      const int repeats = 4000, n = 200;
      const double p = 0.05;
      const std::uint32_t start = 31415927u;
      g_randomState = start;
      RunControl control;
      Repeats r(p, 0.05, 0.05);
      r.Configure(n, repeats, MethodOfIndex(row.method), p, 0.05, 0.05);
      CancelLater canceller(control, delayMs);
      canceller.Start();
      if (row.power) {
        r.RunPower(g_randomState, &control);
      } else {
        r.RunPLevels(g_randomState, &control);
      }
      canceller.Join();

      // The boundaries a stop may fall on, sample by sample.
      std::uint32_t plain = start;
      std::uint64_t draws = 0;
      bool onBoundary = g_randomState == start;
      const int samples = row.power ? 19 * repeats : repeats;
      for (int s = 0; s < samples && !onBoundary; ++s) {
        draws += SampleDraws(row.method, plain, n, p);
        onBoundary = g_randomState == RandomState::Advance(start, draws);
      }
      EXPECT_TRUE(onBoundary) << row.name << ", cancelled after " << delayMs << " ms";
    }
  }
}

// A run cancelled in the document changes nothing the view reads; the next
// run continues the sequence from where the cancelled one stopped.
TEST(DunmereSequence, CancelledCommandLeavesTheDocumentAndContinues) {
  TestHost host;
  CDunmereDoc doc(host, ParameterDialogs());
  const std::vector<Command> commands = Commands();
  g_randomState = 1u;
  host.answer = commands[1].settings;  // p-levels, Bernoulli
  doc.OnCommand(commands[1].id);
  const std::vector<double> curve = doc.m_plev->curve;
  const int mode = doc.m_mode;

  host.cancel = true;
  host.answer = [](DialogLogic& d) {
    auto& g = dynamic_cast<CDialplev&>(d);
    g.m_repeats = 99, g.m_size = 77;
  };
  const std::uint32_t before = g_randomState;
  doc.OnCommand(ID_P_LEVELS);
  EXPECT_EQ(g_randomState, before);  // stopped before its first sample
  EXPECT_EQ(doc.m_plev->curve, curve);
  EXPECT_EQ(doc.m_plev->repeats, 30);
  EXPECT_EQ(doc.m_mode, mode);

  host.cancel = false;
  host.answer = commands[0].settings;
  doc.OnCommand(commands[0].id);
  std::uint32_t plain = before;
  EXPECT_EQ(g_randomState, RandomState::Advance(before, commands[0].draws(plain)));
}

// ---- experiment files that are what they claim ----

namespace {

class QuietHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void SetDocumentTitle(const std::string&) override {}
  void ShowMessage(const std::string&, MessageIcon) override {}
  void UpdateAllViews() override {}
  bool RunDialog(DialogLogic& dialog) override {
    if (answer) answer(dialog);
    return static_cast<bool>(answer);
  }
  bool RunJob(const std::function<void(RunControl&)>& job) override {
    RunControl control;
    job(control);
    return true;
  }
  std::function<void(DialogLogic&)> answer;
};

// A saved sample of 200 values by the exponential method at p = 0.3.
std::string SavedSample() {
  g_randomState = 1;
  QuietHost host;
  CDunmereDoc doc(host, ParameterDialogs());
  host.answer = [](DialogLogic& d) {
    auto& dlg = dynamic_cast<CDialparam&>(d);
    dlg.m_method = 1;
    dlg.m_p = 0.3;
    dlg.m_size = 200;
  };
  doc.OnCommand(ID_GENERATE_SAMPLE);
  return DunmereExperimentJson(doc);
}

// The message for opening `text` as a Dunmere file; "" when it opened.
std::string Opened(const std::string& text) {
  const std::string path = ScratchPath("dunmere_hostile", "file.json");
  WriteWholeFile(path, text);
  QuietHost host;
  CDunmereDoc doc(host, ParameterDialogs());
  return OpenExperiment(doc, path).message();
}

// Replaces the value of `key` in the first object that has it.
std::string WithValue(const std::string& text, const std::string& key, const std::string& value) {
  const std::size_t at = text.find("\"" + key + "\":");
  if (at == std::string::npos) return text;
  const std::size_t from = at + key.size() + 3;
  std::size_t to = from;
  if (text[from] == '[') {
    to = text.find(']', from) + 1;
  } else {
    while (to < text.size() && text[to] != ',' && text[to] != '}') ++to;
  }
  return text.substr(0, from) + value + text.substr(to);
}

}  // namespace

TEST(DunmereFileClaims, EachRefusalNamesTheMemberAtFault) {
  const std::string valid = SavedSample();
  ASSERT_EQ(Opened(valid), "");
  const int reach = DunmereMaxCells(0.3, 200);
  struct Row {
    const char* name;
    std::string text;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"p above 1", WithValue(valid, "p", "2"),
       "freq.p is refused by the dialog \"Generate sample\" (\"Please enter a number between 0.0001 and "
       "1.\")"},
      {"p negative", WithValue(valid, "p", "-0.5"), "freq.p is refused"},
      {"a sample size of a fraction", WithValue(valid, "sampleSize", "200.5"),
       "freq.sampleSize must be an integer from 1 to 1000000."},
      {"repeats of a fraction", WithValue(valid, "repeats", "7.5"),
       "plev.repeats must be an integer from 1 to"},
      {"a key twice", ReplaceOnce(valid, "\"pHyp\":", "\"pHyp\":0.5,\"pHyp\":"),
       "the key \"pHyp\" is given twice"},
      {"a statistic its counts do not give", WithValue(WithValue(valid, "chi2", "1e300"), "pValue", "0.999"),
       "freq.chi2 does not match the counts, which give "},
      {"d.f. 50 for the cells", WithValue(valid, "df", "50"),
       "freq.df does not match the counts, which give "},
      {"a p-value of another statistic", WithValue(valid, "pValue", "0.5"),
       "freq.pValue does not match the counts, which give "},
      {"cells beyond the sample's reach", WithValue(valid, "cells", std::to_string(reach + 1)),
       "freq.cells must be an integer from 0 to " + std::to_string(reach) + "."},
      {"four million cells for the largest sample",
       WithValue(WithValue(WithValue(valid, "p", "0.0001"), "sampleSize", "1000000"), "cells", "4000000"),
       "freq.cells must be an integer from 0 to " + std::to_string(DunmereMaxCells(0.0001, 1000000)) + "."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string message = Opened(row.text);
    EXPECT_NE(message.find(row.says), std::string::npos) << message;
  }
}

// The bound holds every real run: the largest samples the dialog allows, by
// the methods whose values reach furthest, open as saved, and a sample whose
// cells are near the bound's edge still opens.
TEST(DunmereFileClaims, TheLargestRealSamplesOpen) {
  for (const int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    g_randomState = 1;
    QuietHost host;
    CDunmereDoc doc(host, ParameterDialogs());
    host.answer = [method](DialogLogic& d) {
      auto& dlg = dynamic_cast<CDialparam&>(d);
      dlg.m_method = method;
      dlg.m_p = 0.0001;
      dlg.m_size = 1000000;
    };
    doc.OnCommand(ID_GENERATE_SAMPLE);
    ASSERT_GT(doc.m_freq->cells, 100000);
    EXPECT_LT(doc.m_freq->cells, DunmereMaxCells(0.0001, 1000000));
    EXPECT_EQ(Opened(DunmereExperimentJson(doc)), "");
  }
  // The exponential method's largest value, from the smallest uniform 2^-32.
  for (const double p : {0.0001, 0.001, 0.3, 0.9, 1.0}) {
    const int largest = static_cast<int>(std::floor(std::log(2.32830643654e-10) / std::log1p(-p)));
    EXPECT_GE(DunmereMaxCells(p, 1), largest + 1) << p;
  }
}

// The command line takes every double below 1 for the time segment; the file
// it saves opens again.
TEST(DunmereFileClaims, ATimeSegmentEndingJustBelowOneOpens) {
  g_randomState = 1;
  QuietHost host;
  CDunmereDoc doc(host, ParameterDialogs());
  host.answer = [](DialogLogic& d) {
    auto& dlg = dynamic_cast<CDialtime&>(d);
    dlg.m_size = 10;
    dlg.m_pFrom = 0.5;
    dlg.m_pTo = std::nextafter(1.0, 0.0);
  };
  doc.OnCommand(ID_TIME);
  ASSERT_EQ(doc.m_pTo, std::nextafter(1.0, 0.0));
  const std::string saved = DunmereExperimentJson(doc);
  const std::string path = ScratchPath("dunmere_hostile", "below_one.json");
  WriteWholeFile(path, saved);
  QuietHost other;
  CDunmereDoc opened(other, ParameterDialogs());
  EXPECT_EQ(OpenExperiment(opened, path).message(), "");
  EXPECT_EQ(opened.m_pTo, std::nextafter(1.0, 0.0));
  EXPECT_EQ(DunmereExperimentJson(opened), saved);
}
