// Quillet's random sequence across whole experiments: every command leaves the
// state exactly as many steps further as it drew (counted here with plain
// loops over the generators' definitions), whatever the thread count;
// commands one after another continue one sequence; a cancelled P-Levels run
// stops between two sample tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/run_control.h"
#include "common/uniform.h"
#include "platform/host.h"
#include "power/document/quillet_doc.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "power/ui/dialog_settings.h"
#include "tests/sequence_support.h"

namespace {

namespace cmd = quillet_command;

// Draws of `variates` variates: the maximum method draws n uniforms for each
// (at least one), the inverse method one.
std::uint64_t VariateDraws(int method, int exponent, std::uint64_t variates) {
  std::uint64_t draws = 0;
  for (std::uint64_t v = 0; v < variates; ++v) {
    if (method == 0) {
      int i = 0;
      do {
        ++draws;
      } while (++i < exponent);
    } else {
      ++draws;
    }
  }
  return draws;
}

struct Settings {
  int sampleSize = 100, pvCycles = 1000, nEmp = 5, nTh = 5, intervals = 10, pvIntervals = 50;
  int speedCount = 1000000, speedStep = 2, method = 0, chopping = 0;
  double alpha = 0.2;
  void Into(QuilletSettings& d) const {
    d.m_sampleSize = sampleSize, d.m_pvCycles = pvCycles, d.m_nEmp = nEmp, d.m_nTh = nTh;
    d.m_intervals = intervals, d.m_pvIntervals = pvIntervals, d.m_speedCount = speedCount;
    d.m_speedStep = speedStep, d.m_method = method, d.m_chopping = chopping, d.m_alpha = alpha;
  }
};

// The Settings dialog answered with `settings`.
class TestHost : public SequenceHost {
 public:
  bool RunDialog(DialogLogic& dialog) override {
    settings.Into(dynamic_cast<DialogSettings&>(dialog));
    return true;
  }
  Settings settings;
};

// A command after Settings, and the draws it makes with those settings.
struct Command {
  std::string name;
  int id;
  Settings settings;
  std::function<std::uint64_t(const Settings&)> draws;
  bool refusesMerge = false;  // the settings leave no degree of freedom
};

std::uint64_t SampleTestDraws(const Settings& s) {
  return VariateDraws(s.method, s.nEmp, static_cast<std::uint64_t>(s.sampleSize));
}
std::uint64_t PLevelsDraws(const Settings& s) {
  return VariateDraws(s.method, s.nEmp, static_cast<std::uint64_t>(s.sampleSize) * s.pvCycles);
}
std::uint64_t SpeedTestDraws(const Settings& s) {
  std::uint64_t draws = 0;
  for (int i = 0; i < 10; ++i) draws += VariateDraws(0, (i + 1) * s.speedStep, s.speedCount);
  for (int i = 0; i < 10; ++i) draws += VariateDraws(1, (i + 1) * s.speedStep, s.speedCount);
  return draws;
}
// A merge refused before counting draws nothing.
std::uint64_t NoDraws(const Settings&) { return 0; }

std::vector<Command> Commands() {
  std::vector<Command> c;
  Settings s;
  s.pvCycles = 300, s.speedCount = 50;
  c.push_back({"sample test, defaults", cmd::kMenuSampleTest, s, SampleTestDraws});
  c.push_back({"p-levels, defaults", cmd::kToolPLevels, s, PLevelsDraws});
  c.push_back({"speed test", cmd::kMenuSpeedtest, s, SpeedTestDraws});
  Settings q = s;
  q.method = 1, q.chopping = 1, q.nEmp = 10000, q.nTh = 1, q.sampleSize = 10000, q.intervals = 50;
  c.push_back({"sample test, inverse, extreme exponents", cmd::kToolSampleTest, q, SampleTestDraws});
  c.push_back({"p-levels, inverse, quantile", cmd::kMenuPLevels, q, PLevelsDraws});
  Settings m = s;
  m.nEmp = 10000, m.nTh = 10000, m.sampleSize = 30, m.pvCycles = 100, m.intervals = 5, m.chopping = 1;
  m.alpha = 1.0;
  c.push_back({"p-levels, largest exponent", cmd::kMenuPLevels, m, PLevelsDraws});
  Settings one = s;
  one.nEmp = 1, one.nTh = 1, one.speedStep = 1, one.alpha = 0.0;
  c.push_back({"p-levels, exponent 1, alpha 0", cmd::kMenuPLevels, one, PLevelsDraws});
  c.push_back({"speed test, step 1", cmd::kToolSpeedtest, one, SpeedTestDraws});
  // N = 10, k = 5, equal-width, n = 5: the merge is refused after the sample
  // was counted, and before any P-Levels test.
  Settings refused = s;
  refused.sampleSize = 10, refused.intervals = 5;
  c.push_back({"sample test, merge refused", cmd::kMenuSampleTest, refused, SampleTestDraws, true});
  c.push_back({"p-levels, merge refused", cmd::kMenuPLevels, refused, NoDraws, true});
  return c;
}

}  // namespace

TEST(QuilletSequence, EachCommandAdvancesTheStateByItsDraws) {
  for (int threads : {1, 4}) {
    const Threads t(threads);
    for (const Command& c : Commands()) {
      TestHost host;
      CQuillet02bDoc doc(host, std::make_unique<DialogSettings>());
      host.settings = c.settings;
      QuilletSettings confirmed = doc.Settings();
      c.settings.Into(confirmed);
      doc.Confirm(confirmed);
      const std::uint32_t start = 1234567891u;
      g_randomState = start;
      ASSERT_TRUE(doc.OnCommand(c.id));
      EXPECT_EQ(g_randomState, RandomState::Advance(start, c.draws(c.settings)))
          << c.name << ", threads " << threads;
    }
  }
}

// Settings then every command in one document: the state ends where all their
// draws lead, and each result is what the command gives alone from the state
// the ones before it left.
TEST(QuilletSequence, CommandsOneAfterAnotherContinueOneSequence) {
  TestHost host;
  CQuillet02bDoc doc(host, std::make_unique<DialogSettings>());
  g_randomState = 99u;
  std::uint64_t total = 0;
  for (const Command& c : Commands()) {
    host.settings = c.settings;
    // Settings reruns the current experiment (P-Levels before any other).
    const int mode = doc.m_mode;
    const std::uint32_t beforeSettings = g_randomState;
    ASSERT_TRUE(doc.OnCommand(cmd::kMenuSettings));
    const std::uint64_t rerun = mode == 2   ? SpeedTestDraws(c.settings)
                                : mode == 0 ? SampleTestDraws(c.settings)
                                            : (c.refusesMerge ? 0 : PLevelsDraws(c.settings));
    total += rerun;
    ASSERT_EQ(g_randomState, RandomState::Advance(99u, total)) << "settings before " << c.name;

    const std::uint32_t before = g_randomState;
    ASSERT_TRUE(doc.OnCommand(c.id));
    total += c.draws(c.settings);
    ASSERT_EQ(g_randomState, RandomState::Advance(99u, total)) << c.name;

    TestHost aloneHost;
    aloneHost.settings = c.settings;
    CQuillet02bDoc alone(aloneHost, std::make_unique<DialogSettings>());
    g_randomState = beforeSettings;
    alone.OnCommand(cmd::kMenuSettings);
    g_randomState = before;
    alone.OnCommand(c.id);
    EXPECT_EQ(g_randomState, RandomState::Advance(99u, total)) << c.name;
    if (c.id == cmd::kMenuSampleTest || c.id == cmd::kToolSampleTest) {
      EXPECT_EQ(alone.m_sample.height, doc.m_sample.height) << c.name;
      if (doc.LastRefusal().empty()) {
        EXPECT_EQ(alone.m_chi2, doc.m_chi2) << c.name;
        EXPECT_EQ(alone.m_pValue, doc.m_pValue) << c.name;
      }
    } else if ((c.id == cmd::kMenuPLevels || c.id == cmd::kToolPLevels) && doc.LastRefusal().empty()) {
      EXPECT_EQ(alone.m_rejectRate, doc.m_rejectRate) << c.name;
      EXPECT_EQ(alone.m_pvDist.height, doc.m_pvDist.height) << c.name;
    }
    g_randomState = RandomState::Advance(99u, total);
  }
}

// Cancel from another thread at some moment of a P-Levels run on several
// threads: the state stops after a whole number of sample tests.
TEST(QuilletSequence, CancelledPLevelsStopsBetweenTests) {
  for (int threads : {1, 4}) {
    const Threads t(threads);
    for (int method : {0, 1}) {
      for (int delayMs : {0, 3, 30}) {
        const int n = 8, size = 200, tests = 100000;
        GeneratorMax max(n);
        GeneratorF_1 inverse(n);
        Generator& generator = method == 0 ? static_cast<Generator&>(max) : inverse;
        StacksH cells(10, n, size);
        cells.Merge();
        GeneratorP_values pValues(&generator, &cells);
        StacksPV bins(50, tests, 0.2);
        RunControl control;
        bins.SetRunControl(&control);
        const std::uint32_t start = 2654435769u;
        g_randomState = start;
        CancelLater canceller(control, delayMs);
        canceller.Start();
        bins.Count(pValues, g_randomState);
        canceller.Join();

        const std::uint64_t perTest = VariateDraws(method, n, size);
        bool onBoundary = false;
        for (int done = 0; done <= tests && !onBoundary; ++done)
          onBoundary =
              g_randomState == RandomState::Advance(start, perTest * static_cast<std::uint64_t>(done));
        EXPECT_TRUE(onBoundary) << "method " << method << ", threads " << threads << ", after " << delayMs
                                << " ms";
      }
    }
  }
}

// A cancelled command leaves every result the view reads; the next command
// continues from where the cancelled run stopped.
TEST(QuilletSequence, CancelledCommandLeavesTheDocumentAndContinues) {
  TestHost host;
  CQuillet02bDoc doc(host, std::make_unique<DialogSettings>());
  const Command sample = Commands()[0];
  host.settings = sample.settings;
  doc.OnCommand(cmd::kMenuSettings);
  doc.OnCommand(cmd::kMenuSampleTest);
  const double chi2 = doc.m_chi2, pValue = doc.m_pValue, reject = doc.m_rejectRate;
  const std::vector<double> heights = doc.m_sample.height;
  const int mode = doc.m_mode;

  host.cancel = true;
  const std::uint32_t before = g_randomState;
  doc.OnCommand(cmd::kMenuPLevels);
  doc.OnCommand(cmd::kMenuSpeedtest);
  EXPECT_EQ(g_randomState, before);  // both stopped before their first draw
  EXPECT_EQ(doc.m_mode, mode);
  EXPECT_EQ(doc.m_chi2, chi2);
  EXPECT_EQ(doc.m_pValue, pValue);
  EXPECT_EQ(doc.m_rejectRate, reject);
  EXPECT_EQ(doc.m_sample.height, heights);

  host.cancel = false;
  doc.OnCommand(cmd::kMenuSampleTest);
  EXPECT_EQ(g_randomState, RandomState::Advance(before, SampleTestDraws(sample.settings)));
}
