// The paint of the largest charts on Qt's raster engine, as a window's
// repaint or --chart makes it: the Dunmere sample of 117342 cells (p 0.0001,
// a million values) and of 100000 cells, and a chart of 20 cells for scale.
// Then one frame of a run the window watches, as the user-interface thread
// makes it ten times a second: the snapshot of the first blocks taken, the
// document's display built from it, and the view painted at the window's
// size. It must stay well under a frame (16 ms). Last, the results of the
// sample with the most cells a window shows (Dunmere inverse, p 0.00001,
// 100000 values: 1,074,939 cells) and of the default sample: the document's
// table, the results panel's refresh as the window makes it after each
// frame of a run, and the CSV export.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "bench/cpu_model.h"
#include "common/run_watch.h"
#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/model/sample.h"
#include "geometric/ui/charts.h"
#include "geometric/ui/dunmere_view.h"
#include "platform/qt/qt_surface.h"
#include "power/document/quillet_doc.h"
#include "power/ui/quillet_view.h"
#include "shell/gui/results_panel.h"
#include "tests/title_host.h"

namespace {

void DunmereSamplePaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> expected(static_cast<std::size_t>(n)), observed(expected.size());
  for (int i = 0; i < n; ++i) {
    expected[static_cast<std::size_t>(i)] = 100.0 * std::exp(-i / 10000.0);
    observed[static_cast<std::size_t>(i)] = (i * 7919) % 130;
  }
  QImage image(1000, 500, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    QtSurface surface(painter, {1000, 500});
    DrawBarChart(expected.data(), surface, {1000, 500}, n, 957, {255, 192, 203}, 0.9);
    DrawBarChart(observed.data(), surface, {1000, 500}, n, 957, {0, 0, 255}, 0.27);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cells"] = n;
}
BENCHMARK(DunmereSamplePaint)->Arg(20)->Arg(100000)->Arg(117342)->Unit(benchmark::kMillisecond);

// The view at the window's size.
void Paint(View& view, QImage& image) {
  image.fill(Qt::white);
  QPainter painter(&image);
  QtSurface surface(painter, {1000, 500});
  view.OnDraw(surface);
  benchmark::DoNotOptimize(image.constBits());
}

// A watch as a run leaves it after `units` units with these sums.
void Fill(RunWatch& watch, const std::vector<double>& sums, std::uint64_t units) {
  watch.Prepare(sums.size(), 1);
  std::copy(sums.begin(), sums.end(), watch.Sums(0));
  watch.Finish(0, 0, units);
}

template <class Build>
void Frame(benchmark::State& state, View& view, RunWatch& watch, const std::vector<double>& sums,
           std::uint64_t units, Build&& build) {
  QImage image(1000, 500, QImage::Format_RGB32);
  RunWatch::Snapshot snap;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(watch, sums, units);
    state.ResumeTiming();
    watch.Take(snap);
    build(snap);
    Paint(view, image);
  }
}

// The sample with the most cells a run shows as it goes: p 0.0001, half a
// million values drawn so far.
void DunmereSampleFrame(benchmark::State& state) {
  TitleHost host;
  CDunmereDoc doc(host);
  CDunmereView view(&doc, host);
  const double p = 0.0001;
  const int cells = WatchedCells(p);
  std::vector<double> counts(static_cast<std::size_t>(cells), 0.0);
  const int n = 500000;
  for (int i = 0; i < n; ++i)
    counts[static_cast<std::size_t>(std::floor(std::log((i + 0.5) / n) / std::log1p(-p)))] += 1.0;
  RunWatch watch;
  doc.m_mode = CDunmereDoc::ModeSample;
  Frame(state, view, watch, counts, n, [&](const RunWatch::Snapshot& snap) {
    doc.m_freq->TabulateCounts(snap.sums, static_cast<int>(snap.units), p, p);
    doc.m_freq->Test();
  });
  state.counters["cells"] = doc.m_freq->cells;
}
BENCHMARK(DunmereSampleFrame)->Unit(benchmark::kMillisecond);

void DunmerePLevelsFrame(benchmark::State& state) {
  TitleHost host;
  CDunmereDoc doc(host);
  CDunmereView view(&doc, host);
  view.SetOption(ViewOption::Band, true);
  std::vector<double> counts(21);
  for (int i = 0; i < 21; ++i) counts[static_cast<std::size_t>(i)] = 2500.0 * i;
  RunWatch watch;
  doc.m_mode = CDunmereDoc::ModePLevels;
  doc.m_plev->Configure(100, 100000, DunmereMethod::kBernoulli, 0.5, 0.5, 0.05);
  Frame(state, view, watch, counts, 50000, [&](const RunWatch::Snapshot& snap) {
    doc.m_plev->repeats = 100000;
    doc.m_plev->PLevelsSoFar(snap.sums, snap.units);
  });
}
BENCHMARK(DunmerePLevelsFrame)->Unit(benchmark::kMillisecond);

// The most p-value cells, with the band drawn or not (state.range(0)).
void QuilletPLevelsFrame(benchmark::State& state) {
  TitleHost host;
  CQuillet02bDoc doc(host);
  CQuillet02bView view(doc, host);
  view.SetOption(ViewOption::Band, state.range(0) != 0);
  QuilletSettings s = doc.Settings();
  s.m_pvIntervals = 1000;
  s.m_pvCycles = 1000000;
  std::vector<double> sums(1001, 500.0);
  sums.back() = 100000.0;
  RunWatch watch;
  doc.m_mode = CQuillet02bDoc::ModePLevels;
  Frame(state, view, watch, sums, 500000, [&](const RunWatch::Snapshot& snap) {
    PLevelsResult r = PLevelsSoFar(s, snap.sums, snap.units);
    doc.m_pvDist = std::move(r.pvDist);
    doc.m_rejectRate = r.rejectRate;
    doc.m_shown = s;
  });
}
BENCHMARK(QuilletPLevelsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A Dunmere document after Generate sample: the default settings
// (state.range(0) == 0) or the inverse sampler at p 0.00001, 100000 values.
struct SampleDoc {
  explicit SampleDoc(bool many) {
    g_randomState = 1;
    SampleSettings s = doc.m_settings.sample;
    if (many) {
      s.m_method = 2;
      s.m_p = 0.00001;
      s.m_size = 100000;
    }
    doc.Confirm(s);
    doc.RunSample();
  }
  TitleHost host;
  CDunmereDoc doc{host};
};

void DunmereResults(benchmark::State& state) {
  SampleDoc d(state.range(0) != 0);
  for (auto _ : state) {
    ResultsTable t = d.doc.Results();
    benchmark::DoNotOptimize(t.Rows());
  }
  state.counters["cells"] = d.doc.m_freq->cells;
}
BENCHMARK(DunmereResults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the window does on each UpdateAllViews of a run it watches: the
// document's table handed to the panel, and the panel painted.
void DunmereResultsRefresh(benchmark::State& state) {
  SampleDoc d(state.range(0) != 0);
  ResultsPanel panel;
  panel.resize(420, 700);
  panel.show();
  QImage image(panel.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    panel.Show(d.doc.Results(), false);
    QApplication::processEvents();
    panel.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cells"] = d.doc.m_freq->cells;
}
BENCHMARK(DunmereResultsRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DunmereResultsCsv(benchmark::State& state) {
  SampleDoc d(state.range(0) != 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string csv = ResultsCsv(d.doc.Results(), "Dunmere");
    bytes = csv.size();
    benchmark::DoNotOptimize(csv.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(DunmereResultsCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Export Data as CSV as the window writes it: piece by piece, never whole.
void DunmereResultsCsvPieces(benchmark::State& state) {
  SampleDoc d(state.range(0) != 0);
  std::size_t bytes = 0, largest = 0;
  for (auto _ : state) {
    bytes = largest = 0;
    WriteResultsCsv(d.doc.Results(), "Dunmere", [&](std::string_view piece) {
      bytes += piece.size();
      largest = std::max(largest, piece.size());
      return true;
    });
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["largest piece"] = static_cast<double>(largest);
}
BENCHMARK(DunmereResultsCsvPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// One frame of a watched P-levels run with the 95% band on, at about n tests
// so far (state.range(0)): each frame has n one less than the one before, as
// a run brings a new n every frame, so nothing computed for an earlier frame
// serves. The document builds its display from the watch's sums, the results
// panel's table is built, and the view paints; the run itself never starts.
class FramesHost : public TitleHost {
 public:
  bool WatchJob(const std::function<void(RunControl&)>&, RunWatch& watch,
                const std::function<bool()>& show) override {
    frames(watch, show);
    return false;
  }
  std::function<void(RunWatch&, const std::function<bool()>&)> frames;
};

// The cumulative count at x = j / 20 of a curve D = 1 / sqrt(n) from the
// diagonal at its middle, as a run under its hypothesis has about.
double CountAt(int j, std::int64_t n) {
  const double x = j / 20.0, nn = static_cast<double>(n);
  return std::clamp(std::round(nn * x + std::sqrt(nn) * std::sin(std::numbers::pi * x)), 0.0, nn);
}

template <class Doc, class ViewType, class Start>
void BandFrames(benchmark::State& state, Start start, bool cumulative) {
  FramesHost host;
  Doc doc(host);
  ViewType view(doc, host);
  view.SetOption(ViewOption::Band, true);
  const std::int64_t target = state.range(0);
  host.frames = [&](RunWatch& watch, const std::function<bool()>& show) {
    QImage image(1000, 500, QImage::Format_RGB32);
    std::vector<double> sums(cumulative ? 21 : 20);
    std::int64_t n = target;
    for (auto _ : state) {
      state.PauseTiming();
      for (int j = 0; j < static_cast<int>(sums.size()); ++j)
        sums[static_cast<std::size_t>(j)] = cumulative ? CountAt(j, n) : CountAt(j + 1, n) - CountAt(j, n);
      Fill(watch, sums, static_cast<std::uint64_t>(n));
      --n;
      state.ResumeTiming();
      show();
      benchmark::DoNotOptimize(doc.Results());
      Paint(view, image);
    }
  };
  start(doc);
  state.counters["n"] = static_cast<double>(target);
}

struct DunmereViewOf : CDunmereView {
  DunmereViewOf(CDunmereDoc& doc, Host& host) : CDunmereView(&doc, host) {}
};

void DunmereBandFrame(benchmark::State& state) {
  BandFrames<CDunmereDoc, DunmereViewOf>(
      state,
      [](CDunmereDoc& doc) {
        doc.Confirm(PLevelsSettings{0, 0.5, 100, 0.5, 1000000});
        doc.RunPLevels();
      },
      true);
}

void QuilletBandFrame(benchmark::State& state) {
  BandFrames<CQuillet02bDoc, CQuillet02bView>(
      state,
      [](CQuillet02bDoc& doc) {
        QuilletSettings s = doc.Settings();
        s.m_pvIntervals = 20;
        s.m_pvCycles = 1000000;
        doc.Confirm(s);
        doc.m_mode = CQuillet02bDoc::ModePLevels;
        doc.RunExperiment();
      },
      false);
}

// The first paint of a completed P-levels display with the band on, n tests
// (state.range(0)), one less each time: a run of its own before each (not
// timed), its exact band as the run left it for the table and the paint.
template <class Doc, class ViewType, class Run, class Band>
void BandFinalFrames(benchmark::State& state, Run run, Band band) {
  TitleHost host;
  Doc doc(host);
  ViewType view(doc, host);
  view.SetOption(ViewOption::Band, true);
  QImage image(1000, 500, QImage::Format_RGB32);
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    run(doc, n--);
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc.Results());
    Paint(view, image);
  }
  state.counters["n"] = static_cast<double>(state.range(0));
  state.counters["sqrt(n) D"] = band(doc).statistic * std::sqrt(static_cast<double>(n));
}

void DunmereBandFinalFrame(benchmark::State& state) {
  BandFinalFrames<CDunmereDoc, DunmereViewOf>(
      state,
      [](CDunmereDoc& doc, int n) {
        doc.Confirm(PLevelsSettings{0, 0.5, 1000, 0.5, n});
        doc.RunPLevels();
      },
      [](const CDunmereDoc& doc) { return PLevelsBandOf(*doc.m_plev); });
}

void QuilletBandFinalFrame(benchmark::State& state) {
  BandFinalFrames<CQuillet02bDoc, CQuillet02bView>(
      state,
      [](CQuillet02bDoc& doc, int n) {
        QuilletSettings s = doc.Settings();
        s.m_pvIntervals = 20;
        s.m_pvCycles = n;
        s.m_sampleSize = 1000;
        doc.Confirm(s);
        doc.m_mode = CQuillet02bDoc::ModePLevels;
        doc.RunExperiment();
      },
      [](const CQuillet02bDoc& doc) { return BandOf(doc).curve; });
}

void BandFrameSizes(benchmark::internal::Benchmark* b) {
  for (const int n : {500, 1000, 2000, 2700, 5000}) b->Arg(n);
  b->Iterations(100)->Unit(benchmark::kMillisecond);
}
BENCHMARK(DunmereBandFrame)->Apply(BandFrameSizes);
BENCHMARK(QuilletBandFrame)->Apply(BandFrameSizes);
BENCHMARK(DunmereBandFinalFrame)->Apply(BandFrameSizes);
BENCHMARK(QuilletBandFinalFrame)->Apply(BandFrameSizes);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (const std::string cpu = bench::CpuModel(); !cpu.empty()) benchmark::AddCustomContext("cpu", cpu);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
