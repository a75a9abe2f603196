// A document whose run is watched ends with the result, the chart and the
// curve kept for "previous" of a run nobody watched, in both programs; a
// cancelled watched run puts the display before it back.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ks_band.h"
#include "common/number_format.h"
#include "common/run_control.h"
#include "common/run_engine.h"
#include "common/run_watch.h"
#include "common/threads.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/ui/dunmere_view.h"
#include "platform/recording_surface.h"
#include "power/document/quillet_doc.h"
#include "power/ui/quillet_view.h"
#include "tests/dunmere_describe.h"
#include "tests/quillet_describe.h"
#include "tests/title_host.h"

namespace {

constexpr Size kWindow{1000, 500};

// Runs watched jobs on a thread of their own and paints the view each time
// the document shows the run so far, as the window does, also once after
// the run's last block; `cancelAfter` shows cancels the run after that many.
class WatchingHost : public TitleHost {
 public:
  bool WatchJob(const std::function<void(RunControl&)>& job, RunWatch& watch,
                const std::function<bool()>& show) override {
    RunControl control;
    control.SetWatch(&watch);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      job(control);
      done = true;
    });
    while (!done) {
      if (!control.Cancelled() && show()) {
        ++shows;
        if (paint) paint();
        if (cancelAfter > 0 && shows >= cancelAfter) control.RequestCancel();
      }
      std::this_thread::yield();
    }
    worker.join();
    // A paint may come between the run's last block and the document taking its result.
    if (!control.Cancelled() && show()) {
      ++shows;
      if (paint) paint();
    }
    return !control.Cancelled();
  }
  std::function<void()> paint;
  int shows = 0;
  int cancelAfter = 0;
};

// What a paint drew, to compare.
struct Picture {
  std::vector<RecordedSegment> segments;
  std::vector<RecordedBox> boxes;
  std::vector<RecordedText> texts;
  bool operator==(const Picture&) const = default;
};

template <class Doc, class ViewType>
struct Watched {
  explicit Watched(bool keepPrevious) : doc(host), view(&doc, host) {
    view.SetOption(ViewOption::PreviousCurve, keepPrevious);
    host.paint = [this] { Paint(); };
  }
  Picture Paint() {
    RecordingSurface surface(kWindow);
    view.OnDraw(surface);
    return {surface.Segments(), surface.Boxes(), surface.Texts()};
  }
  WatchingHost host;
  Doc doc;
  ViewType view;
};

// The document as text without where its model objects live.
std::string Contents(const CQuillet02bDoc& doc) {
  std::string text = Describe(doc);
  const auto at = text.find("| generator");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

struct DunmereView : CDunmereView {
  DunmereView(CDunmereDoc* doc, Host& host) : CDunmereView(doc, host) {}
};
struct QuilletView : CQuillet02bView {
  QuilletView(CQuillet02bDoc* doc, Host& host) : CQuillet02bView(*doc, host) {}
};

TEST(WatchedDocuments, DunmereEndsAsAnUnwatchedRunAndCancelPutsTheDisplayBack) {
  SetThreadCount(3);
  const PLevelsSettings first{2, 0.3, 2000, 0.3, 4000};
  const PLevelsSettings second{1, 0.2, 2000, 0.25, 5000};
  const PowerSettings power{0, 0.3, 1000, 0.05, 300};
  std::vector<std::string> describedPlain;
  std::vector<Picture> paintedPlain;
  for (bool watched : {false, true}) {
    g_randomState = 1;
    Watched<CDunmereDoc, DunmereView> w(true);
    if (!watched) w.host.paint = nullptr;
    std::vector<std::string> described;
    std::vector<Picture> painted;
    w.doc.Confirm(first);
    w.doc.RunPLevels();
    described.push_back(Describe(w.doc));
    painted.push_back(w.Paint());
    w.doc.Confirm(second);
    w.doc.RunPLevels();
    described.push_back(Describe(w.doc));
    painted.push_back(w.Paint());  // with the first curve in grey
    w.doc.Confirm(power);
    w.doc.RunPower();
    described.push_back(Describe(w.doc));
    painted.push_back(w.Paint());
    if (!watched) {
      describedPlain = described;
      paintedPlain = painted;
      continue;
    }
    EXPECT_GT(w.host.shows, 0) << "the runs showed themselves";
    EXPECT_FALSE(w.doc.Provisional());
    EXPECT_EQ(described, describedPlain);
    for (std::size_t i = 0; i < painted.size(); ++i)
      EXPECT_TRUE(painted[i] == paintedPlain[i]) << "chart " << i;

    // A cancelled run, after the display showed it, leaves everything as it was.
    const std::string before = Describe(w.doc);
    const Picture chart = w.Paint();
    w.host.shows = 0;
    w.host.cancelAfter = 1;
    w.doc.Confirm(PLevelsSettings{0, 0.5, 2000, 0.5, 100000});
    w.doc.RunPLevels();
    EXPECT_EQ(w.host.shows, 1);
    EXPECT_FALSE(w.doc.Provisional());
    EXPECT_EQ(Describe(w.doc), before);
    EXPECT_TRUE(w.Paint() == chart);
  }
  SetThreadCount(0);
}

TEST(WatchedDocuments, QuilletEndsAsAnUnwatchedRunAndCancelPutsTheDisplayBack) {
  SetThreadCount(3);
  std::vector<std::string> describedPlain;
  std::vector<Picture> paintedPlain;
  for (bool watched : {false, true}) {
    g_randomState = 12345u;
    Watched<CQuillet02bDoc, QuilletView> w(true);
    if (!watched) w.host.paint = nullptr;
    std::vector<std::string> described;
    std::vector<Picture> painted;
    // Tests of 40,000 draws each: long enough for the host to see them go.
    for (int cycles : {3000, 4000}) {
      QuilletSettings s = w.doc.Settings();
      s.m_pvCycles = cycles;
      s.m_sampleSize = 2000;
      s.m_nEmp = 20;
      w.doc.Confirm(s);
      w.doc.OnPLevels();
      described.push_back(Contents(w.doc));
      painted.push_back(w.Paint());
    }
    if (!watched) {
      describedPlain = described;
      paintedPlain = painted;
      continue;
    }
    EXPECT_GT(w.host.shows, 0);
    EXPECT_EQ(described, describedPlain);
    for (std::size_t i = 0; i < painted.size(); ++i)
      EXPECT_TRUE(painted[i] == paintedPlain[i]) << "chart " << i;

    const std::string before = Contents(w.doc);
    const Picture chart = w.Paint();
    w.host.shows = 0;
    w.host.cancelAfter = 1;
    QuilletSettings s = w.doc.Settings();
    s.m_pvCycles = 100000;
    w.doc.Confirm(s);
    EXPECT_FALSE(w.doc.RunExperiment());
    EXPECT_EQ(w.host.shows, 1);
    EXPECT_FALSE(w.doc.Provisional());
    EXPECT_TRUE(w.Paint() == chart);
  }
  SetThreadCount(0);
}

// The half-width the results table gives.
std::string HalfWidthFigure(const ResultsTable& table) {
  for (const ResultsSetting& f : table.figures)
    if (f.key == "halfWidth") return f.value;
  return "none";
}

// Runs `run` watched with the band on: every frame's band, in the view and
// in the results table, is the frame's; the completed one of `tests` exact.
template <class Doc, class ViewType, class Run, class BandOfDoc>
void CheckBands(Run run, BandOfDoc bandOf, std::int64_t tests) {
  Watched<Doc, ViewType> w(false);
  w.view.SetOption(ViewOption::Band, true);
  int frames = 0;
  w.host.paint = [&] {
    w.Paint();
    ASSERT_TRUE(w.doc.Provisional());
    const CurveBand band = bandOf(w.doc);
    EXPECT_EQ(band.halfWidth, KolmogorovQuantileForFrame(band.tests, kBandLevel)) << band.tests;
    EXPECT_EQ(band.pValue, 1 - KolmogorovCdfForFrame(band.tests, band.statistic)) << band.tests;
    EXPECT_EQ(HalfWidthFigure(w.doc.Results()), FormatShortest(band.halfWidth));
    frames += band.tests > kKolmogorovFrameExactTests;
  };
  run(w.doc);
  EXPECT_GT(frames, 0);
  ASSERT_FALSE(w.doc.Provisional());
  const CurveBand band = bandOf(w.doc);
  EXPECT_EQ(band.tests, tests);
  EXPECT_EQ(band.halfWidth, KolmogorovQuantile(tests, kBandLevel));
  EXPECT_EQ(band.pValue, 1 - KolmogorovCdf(tests, band.statistic));
  EXPECT_EQ(HalfWidthFigure(w.doc.Results()), FormatShortest(band.halfWidth));
}

// A run's display so far, a new n every frame, takes the band of the frame's
// functions; the completed display the exact one, as a run nobody watched.
TEST(WatchedDocuments, TheBandOfARunSoFarIsTheFramesAndOfTheCompletedRunExact) {
  SetThreadCount(3);
  CheckBands<CDunmereDoc, DunmereView>(
      [](CDunmereDoc& doc) {
        doc.Confirm(PLevelsSettings{0, 0.5, 100, 0.5, 1000});
        doc.RunPLevels();
      },
      [](const CDunmereDoc& doc) { return PLevelsBandOf(*doc.m_plev); }, 1000);
  CheckBands<CQuillet02bDoc, QuilletView>(
      [](CQuillet02bDoc& doc) {
        QuilletSettings s = doc.Settings();
        s.m_pvCycles = 1500;
        s.m_sampleSize = 2000;
        s.m_nEmp = 20;
        doc.Confirm(s);
        doc.OnPLevels();
      },
      [](const CQuillet02bDoc& doc) { return BandOf(doc).curve; }, 1500);
  SetThreadCount(0);
}

}  // namespace
