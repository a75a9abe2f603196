// The paint of the largest charts on Qt's raster engine, as a window's
// repaint or --chart makes it: the Dunmere sample of 117342 cells (p 0.0001,
// a million values) and of 100000 cells, and a chart of 20 cells for scale.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometric/ui/charts.h"
#include "platform/qt/qt_surface.h"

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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
