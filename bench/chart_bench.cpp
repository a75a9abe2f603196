// The paint of the largest charts on Qt's raster engine, as a window's
// repaint or --chart makes it: the Dunmere sample of 117342 cells (p 0.0001,
// a million values) and of 100000 cells, and a chart of 20 cells for scale.
// Then one frame of a run the window watches, as the user-interface thread
// makes it ten times a second: the snapshot of the first blocks taken, the
// document's display built from it, and the view painted at the window's
// size. It must stay well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/run_watch.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/model/sample.h"
#include "geometric/ui/charts.h"
#include "geometric/ui/dunmere_view.h"
#include "platform/qt/qt_surface.h"
#include "power/document/quillet_doc.h"
#include "power/ui/quillet_view.h"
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
    image.fill(Qt::white);
    QPainter painter(&image);
    QtSurface surface(painter, {1000, 500});
    view.OnDraw(surface);
    benchmark::DoNotOptimize(image.constBits());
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
  doc.m_plev->Configure(100, 100000, 0, 0.5, 0.5, 0.05);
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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
