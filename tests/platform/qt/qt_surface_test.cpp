// The QPainter surface under the offscreen platform: the pixels that prove the
// drawing rules, both programs' charts rendered to images (written to
// $SIM_ARTIFACTS for a person to look at), and the chart files.
#include "platform/qt/qt_surface.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "geometric/ui/charts.h"
#include "platform/qt/chart_export.h"
#include "power/model/bar_series.h"
#include "power/ui/chart_frame.h"
#include "tests/series_support.h"

namespace {

// Qt's fonts and font metrics need a live QGuiApplication, so this environment builds one before
// the first test runs and deletes it after the last, instead of leaving it to static destruction.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QGuiApplication keeps a reference to argc and the argv pointer for its whole life. SetUp
    // returns long before that life ends, so all three are static; plain locals would leave it
    // pointing at a dead stack frame.
    static int argc = 1;
    static char name[] = "qt_surface_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QGuiApplication* app_ = nullptr;
};

// Registered during static initialisation, before any test can run. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may. The pointer itself is never read, hence the
// attribute.
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using Paint = std::function<void(Surface&)>;

// qRgb sets alpha to 255, as QImage::pixel reports for an opaque image, so the comparisons below
// can test the whole value at once.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

QRgb ToQRgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

// Pixels of the region that are not white.
int Painted(const QImage& image, QRect region = QRect()) {
  // The default argument is a null rectangle and stands for the whole image. QRect's bottom and
  // right are the last row and column inside it, which is why the loops run with <=.
  if (region.isNull()) region = image.rect();
  int n = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) n += image.pixel(x, y) != kWhite;
  }
  return n;
}

// Bounding box of the dark (text) pixels of a region.
QRect Ink(const QImage& image, QRect region) {
  // Starts null. Uniting a null rectangle with a pixel gives that pixel's rectangle, so the box
  // stays null when nothing dark is found, and callers test isNull before they trust its edges.
  QRect box;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      // qGray weighs red, green and blue as 11, 16 and 5 parts of 32. The light blue background
      // (160, 200, 255) gives 194 and is ignored, but pure red gives 87 and pure blue 39, so both
      // count as ink: a region passed here must keep clear of bars in those colours.
      if (qGray(image.pixel(x, y)) < 96) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// Does nothing when SIM_ARTIFACTS is unset or empty, so a plain test run writes no images. A
// failed save is reported as a failure of the calling test but does not stop it.
void SaveArtifact(const QImage& image, const char* name) {
  const char* dir = std::getenv("SIM_ARTIFACTS");
  if (dir == nullptr || *dir == '\0') return;
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(QDir(dir).filePath(name), "PNG")) << name;
}

QImage Rasterised(const QSvgRenderer& renderer, Size size) {
  QImage image(size.width, size.height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // render is a non-const member of QSvgRenderer. Taking a const reference and casting here lets
  // callers pass a temporary or a const renderer. The drawing is scaled to fill the image, so size
  // should match the chart's own.
  const_cast<QSvgRenderer&>(renderer).render(&painter);
  painter.end();
  return image;
}

// An empty result tells the caller to skip the artifact; otherwise the folder has been asked for
// and the path can go straight to an export.
std::string ArtifactPath(const char* name) {
  const char* dir = std::getenv("SIM_ARTIFACTS");
  if (dir == nullptr || *dir == '\0') return {};
  QDir().mkpath(dir);
  return QDir(dir).filePath(name).toStdString();
}

// Ten equal cells on [0, 1]; the observed bars narrower, as in the sample test.
BarSeries Cells(const std::vector<double>& heights, double narrowing) {
  BarSeries series;
  for (int i = 0; i < static_cast<int>(heights.size()); ++i) {
    // Cell i spans a tenth, and narrowing shrinks it about its middle. For i = 9 a factor of 1.0
    // gives 0.9 to 1.0, and 0.5 gives 0.925 to 0.975. The tenths are fixed, so more than ten
    // heights would run past 1.
    const double middle = (i + 0.5) / 10, half = 0.05 * narrowing;
    series.left.push_back(middle - half);
    series.right.push_back(middle + half);
    series.height.push_back(heights[i]);
  }
  series.count = static_cast<int>(heights.size());
  return series;
}

// The last pair is what the pixel checks in the sample test rest on: 0.3 stands 225 pixels above
// the axis at y 380 (y 155) and 0.295 stands 221 (y 158), which is 300 pixels for a scale top of
// 0.4, above the 0.33 given to the frame. Changing these values moves those pixels.
const std::vector<double> kTheory = {0.0, 0.0, 0.001, 0.003, 0.01, 0.024, 0.052, 0.1, 0.178, 0.3};
const std::vector<double> kObserved = {0.0, 0.0, 0.002, 0.002, 0.012, 0.021, 0.055, 0.097, 0.183, 0.295};

// The Quillet sample-test display, in the view's order.
void QuilletSampleTest(Surface& surface) {
  // The frame gets the surface's pixel size before it goes to any drawing call, so the same
  // function serves a raster image and an exported file alike.
  ChartFrame frame(1, 0.33);
  frame.clientWidth = surface.ClientSize().width;
  frame.clientHeight = surface.ClientSize().height;
  DrawAxes(surface, frame);
  DrawXTicks(surface, frame);
  DrawYTicks(surface, frame);
  DrawHeading(surface, frame);
  DrawAxisTitles(surface, frame, " x", "P(x1 < w < x2)");
  // SelectPen and SelectBrush return what was selected before. Both are kept here and put back
  // after the bars, because the legend's squares take their black outline from the pen in force.
  const Pen previousPen = surface.SelectPen({PenStyle::Null, 2, {0, 0, 0}});
  const Brush previousBrush = surface.SelectBrush({{255, 0, 0}});
  DrawBars(surface, frame, Cells(kTheory, 1.0));
  surface.SelectBrush({{0, 255, 0}});
  // The observed bars are half as wide and go on after the theoretical ones. In the other order
  // the wide red bars would cover the green ones up to the theoretical height.
  DrawBars(surface, frame, Cells(kObserved, 0.5));
  surface.SelectBrush(previousBrush);
  surface.SelectPen(previousPen);
  DrawTestCaption(surface, frame, 1000, 7, 5.83212, 0.55882);
  DrawExponents(surface, frame, 5, 5);
  DrawLegend(surface, frame, {200, 0, 0}, {0, 200, 0}, " - theoretical", " - simulated");
}

void QuilletPLevels(Surface& surface) {
  ChartFrame frame(1, 1);
  frame.clientWidth = surface.ClientSize().width;
  frame.clientHeight = surface.ClientSize().height;
  DrawAxes(surface, frame);
  DrawXTicks(surface, frame);
  DrawYTicks(surface, frame);
  DrawHeading(surface, frame);
  DrawAxisTitles(surface, frame, " x", "P(pv < x)");
  BarSeries dist;
  for (int i = 0; i < 10; ++i) {
    dist.left.push_back(i / 10.0);
    dist.right.push_back((i + 1) / 10.0);
    // Cumulative heights that sag a little under the diagonal and meet it at the end: i = 0 gives
    // 0.1 * 0.82 = 0.082, and i = 9 gives exactly 1.0. No brush or pen is selected for these bars,
    // so they come out white with black outlines.
    dist.height.push_back((i + 1) / 10.0 * (1.0 - 0.02 * (9 - i)));
  }
  dist.count = 10;
  DrawBars(surface, frame, dist);
  // The diagonal is drawn after the bars so that their white fill cannot hide it, and the pen is
  // restored before the legend draws its outlines.
  const Pen previous = surface.SelectPen({PenStyle::Solid, 2, {200, 0, 0}});
  DrawDiagonal(surface, frame);
  surface.SelectPen(previous);
  DrawPLevelCaption(surface, frame, 100, 1000, 0.2, 0.213);
  DrawExponents(surface, frame, 5, 5);
  DrawLegend(surface, frame, {200, 0, 0}, {255, 255, 255}, " - expected", " - real");
}

void QuilletSpeedTest(Surface& surface) {
  // 0.42 is the largest value plotted below (0.04 * 10 + 0.02), and the factor 1.1 leaves headroom
  // above it. A steeper curve needs this figure raised as well.
  ChartFrame frame(10, 1.1 * 0.42);
  frame.clientWidth = surface.ClientSize().width;
  frame.clientHeight = surface.ClientSize().height;
  DrawAxes(surface, frame);
  DrawXTicks(surface, frame);
  DrawYTicks(surface, frame);
  DrawHeading(surface, frame);
  DrawAxisTitles(surface, frame, "dist. param", "time, s");
  std::vector<double> n, perMax, perInverse;
  for (int i = 1; i <= 10; ++i) {
    n.push_back(i);
    perMax.push_back(0.04 * i + 0.02);
    perInverse.push_back(0.11);
  }
  const Pen previous = surface.SelectPen({PenStyle::Solid, 2, {0, 0, 200}});
  DrawPolyline(surface, frame, Series(n, n, perMax));
  surface.SelectPen({PenStyle::Solid, 2, {200, 0, 0}});
  DrawPolyline(surface, frame, Series(n, n, perInverse));
  surface.SelectPen(previous);
  DrawLegend(surface, frame, {0, 0, 200}, {200, 0, 0}, " - per max", " - per F^(-1)");
}

// Expected counts 1000 * 0.3 * 0.7^i, rounded, for the p and sample size named in the caption:
// 300, then 210, then 147. The first one is also the scale maximum passed to both bar charts.
const double kExpected[] = {300, 210, 147, 102.9, 72.03, 50.42, 35.3, 24.7, 17.3, 12.1, 8.5};
const double kObservedCounts[] = {296, 215, 139, 110, 69, 52, 37, 21, 19, 13, 9};

// Hands draw the window size with the 15-pixel font selected, then puts the earlier font back, so
// the Dunmere charts leave the surface's font as they found it.
void WithCaptionFont(Surface& surface, const std::function<void(Size)>& draw) {
  const Size window = surface.ClientSize();
  const Font previous = surface.SelectFont({"Arial", 15});
  draw(window);
  surface.SelectFont(previous);
}

void DunmereSample(Surface& surface) {
  WithCaptionFont(surface, [&](Size window) {
    // The last argument places one edge of the bar as a fraction of its cell, and the other edge
    // mirrors it. For cell 1 of 11 in a window 1000 wide, 0.9 gives 100 + 800 * 1.1 / 11 = 180 to
    // 238, and 0.27 gives 192 to 225. Both calls must share the cell count and the maximum, or the
    // bars would not line up.
    DrawBarChart(kExpected, surface, window, 11, 300, {255, 192, 203}, 0.9);
    DrawBarChart(kObservedCounts, surface, window, 11, 300, {0, 0, 255}, 0.27);
    // The chart's own labels are centred and right-aligned, so the alignment is set again here;
    // the caption's position must not depend on what the chart left selected.
    surface.SetTextAlign(TextAlign::Left);
    surface.TextOut(
        window.width / 10, window.height / 10,
        "Geometric distribution with p =  0.300. Sample size: 1000. Chi-square:  6.145. Degree of "
        "freedom: 9. P-value:  0.725.");
  });
}

void DunmerePLevels(Surface& surface) {
  WithCaptionFont(surface, [&](Size window) {
    // Twenty intervals need 21 points, so the array is one longer than the count passed to
    // DrawCurveChart.
    double curve[21];
    // The curve bulges above the diagonal and joins it at both ends: j = 10 gives 0.5 * 1.075 =
    // 0.5375. The last point is set to 1.0 outright so that rounding in the formula cannot leave
    // it just short.
    for (int j = 0; j <= 20; ++j)
      curve[j] = j == 20 ? 1.0 : std::min(1.0, j / 20.0 * (1.15 - 0.15 * j / 20.0));
    DrawCurveChart(curve, surface, window, 20, 0, {250, 0, 0}, 0.0, 1.0);
    // There is no MoveTo first: the line starts at the current position DrawCurveChart leaves, the
    // end of the curve, and runs back to the plot's lower left corner, (100, 450) in a 1000 x 500
    // window. A change to where that chart ends its drawing would bend this diagonal.
    surface.LineTo(static_cast<int>(0.1 * window.width), static_cast<int>(0.9 * window.height));
    surface.SetTextAlign(TextAlign::Left);
    surface.TextOut(
        window.width / 10, window.height / 10,
        "Geometric distribution with p =  0.300. Sample size: 1000. Hypothesis H0 with p =  0.310. "
        "Number of repeats: 1000.");
  });
}

// The export's message: "" when it worked, so a failure shows its reason.
std::string Exported(const std::string& path, Size size, const ChartPaint& paint) {
  return ExportChart(path, size, paint).message();
}

}  // namespace

TEST(QtSurface, LineDoesNotPaintItsEndPixel) {
  // The expected count is the larger of the horizontal and vertical distances, since the start is
  // painted and the end is not. The arrowhead stroke moves 3 across and 5 down and paints 5
  // pixels; the shallow line moves 12 and 4 and paints 12.
  struct Case {
    const char* name;
    QPoint from, to;
    int pixels;
  } cases[] = {
      {"rightwards", {2, 2}, {10, 2}, 8},      {"leftwards", {10, 5}, {2, 5}, 8},
      {"downwards", {20, 2}, {20, 10}, 8},     {"upwards", {24, 10}, {24, 2}, 8},
      {"arrowhead", {45, 10}, {42, 15}, 5},    {"shallow", {2, 14}, {14, 18}, 12},
      {"single pixel", {30, 14}, {31, 14}, 1}, {"no length", {30, 18}, {30, 18}, 0},
  };
  for (const auto& c : cases) {
    const QImage image = RenderChart({50, 20}, [&](Surface& s) {
      s.MoveTo(c.from.x(), c.from.y());
      s.LineTo(c.to.x(), c.to.y());
    });
    EXPECT_EQ(Painted(image), c.pixels) << c.name;
    // A line of no length starts on the pixel it ends on, which must stay white, so the check of
    // the start pixel is left out for it.
    if (c.pixels > 0) {
      EXPECT_EQ(image.pixel(c.from), kBlack) << c.name;
    }
    EXPECT_EQ(image.pixel(c.to), kWhite) << c.name;
  }
}

TEST(QtSurface, PensOfTheirWidthAndColour) {
  const Rgb blue{0, 0, 200};
  const QImage image = RenderChart({60, 30}, [&](Surface& s) {
    s.SelectPen({PenStyle::Solid, 2, blue});
    s.MoveTo(10, 10);
    s.LineTo(50, 10);
    s.SelectPen({PenStyle::Null, 2, {0, 0, 0}});
    // Painted with the null pen, this leg exists to carry the position to (50, 25). If it did not,
    // the black line after it would start at (50, 10), slant, and miss the pixel checked at (30,
    // 25).
    s.LineTo(50, 25);
    s.SelectPen(kDefaultPen);
    s.LineTo(10, 25);
  });
  int rows = 0;
  // Counts the blue rows instead of naming them: a pen two pixels wide cannot be centred on one
  // row, and the test leaves open which side the second row falls on.
  for (int y = 0; y < 20; ++y) rows += image.pixel(30, y) == ToQRgb(blue);
  EXPECT_EQ(rows, 2);
  // The null pen paints nothing but still moves the current position.
  EXPECT_EQ(Painted(image, QRect(48, 13, 10, 10)), 0);
  EXPECT_EQ(image.pixel(30, 25), kBlack);
}

// The same corners give three sizes. The rectangle covers columns 4 to 11 and rows 20 to 29, so a
// one-pixel pen paints 8 x 10. The null pen loses one more column and row, 7 x 9. A three-pixel
// pen is centred on the outline pixels and spreads one further on each side, 10 x 12.
TEST(QtSurface, RectangleExcludesItsRightAndBottomEdges) {
  const Rgb red{255, 0, 0};
  struct Case {
    const char* name;
    Pen pen;
    // Outline and fill counted together, so a stray or missing row shows even where no single
    // pixel is checked.
    int painted;
    std::vector<std::pair<QPoint, QRgb>> pixels;
  } cases[] = {
      {"one-pixel pen",
       kDefaultPen,
       8 * 10,
       {{{4, 20}, kBlack},
        {{11, 29}, kBlack},
        {{11, 20}, kBlack},
        {{4, 29}, kBlack},
        {{5, 21}, ToQRgb(red)},
        {{10, 28}, ToQRgb(red)},
        {{12, 25}, kWhite},
        {{8, 30}, kWhite}}},
      // One pixel narrower and lower: a bar drawn from the row below the axis stops above it.
      {"null pen",
       {PenStyle::Null, 2, {0, 0, 0}},
       7 * 9,
       {{{4, 20}, ToQRgb(red)}, {{10, 28}, ToQRgb(red)}, {{11, 25}, kWhite}, {{8, 29}, kWhite}}},
      {"three-pixel pen",
       {PenStyle::Solid, 3, {0, 0, 200}},
       10 * 12,
       {{{3, 19}, qRgb(0, 0, 200)},
        {{5, 21}, qRgb(0, 0, 200)},
        {{6, 22}, ToQRgb(red)},
        {{12, 30}, qRgb(0, 0, 200)},
        {{13, 25}, kWhite}}},
  };
  for (const auto& c : cases) {
    const QImage image = RenderChart({40, 40}, [&](Surface& s) {
      s.SelectPen(c.pen);
      s.SelectBrush({red});
      // Corners in the other order: [4, 12) x [20, 30).
      s.Rectangle(12, 30, 4, 20);
    });
    EXPECT_EQ(Painted(image), c.painted) << c.name;
    for (const auto& [point, colour] : c.pixels) {
      EXPECT_EQ(image.pixel(point), colour) << c.name << " at " << point.x() << ", " << point.y();
    }
  }
}

// Far outside any device, as a chart of absurd data may ask: drawn clipped,
// without overflow or a walk along billions of pixels.
TEST(QtSurface, CoordinatesFarOutside) {
  const QImage image = RenderChart({40, 30}, [](Surface& s) {
    s.SelectBrush({{0, 255, 0}});
    // The width of this rectangle, INT_MAX - INT_MIN, does not fit in an int, so a surface that
    // subtracted the corners in int arithmetic would overflow here.
    s.Rectangle(INT_MIN, INT_MIN, INT_MAX, 10);
    s.MoveTo(INT_MIN, 20);
    s.LineTo(INT_MAX, 20);
    s.MoveTo(5, INT_MAX);
    // Comes from far below and ends inside the image. Clipping must keep the end-pixel rule: (5,
    // 26) is painted and (5, 25) is not.
    s.LineTo(5, 25);
    // No line follows with this pen, so it must leave no mark; what is asked is that selecting a
    // huge width, and then placing text far outside, is harmless.
    s.SelectPen({PenStyle::Solid, INT_MAX, {0, 0, 0}});
    s.MoveTo(INT_MIN, INT_MIN);
    s.SetTextAlign(TextAlign::Right);
    s.TextOut(INT_MIN, INT_MAX, "x");
  });
  EXPECT_EQ(image.pixel(20, 5), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(20, 20), kBlack);
  EXPECT_EQ(image.pixel(5, 26), kBlack);
  EXPECT_EQ(image.pixel(5, 25), kWhite);
  EXPECT_EQ(image.pixel(20, 15), kWhite);
}

TEST(QtSurface, TextHangsBelowItsAnchorOnOpaqueWhite) {
  const QImage image = RenderChart({120, 60}, [](Surface& s) {
    s.SelectPen({PenStyle::Null, 1, {0, 0, 0}});
    s.SelectBrush({{160, 200, 255}});
    // With the null pen a rectangle stops one pixel short of its right and bottom edges, so 121 x
    // 61 is what fills the 120 x 60 image. The coloured ground makes the white box behind the text
    // visible.
    s.Rectangle(0, 0, 121, 61);
    s.SelectPen(kDefaultPen);
    s.TextOut(10, 12, "Hg");
    s.SetTextAlign(TextAlign::Right);
    s.TextOut(110, 12, "Hg");
    s.SetTextAlign(TextAlign::Center);
    s.TextOut(60, 36, "Hg");
  });
  SaveArtifact(image, "qt_surface_text.png");
  const QRgb blue = qRgb(160, 200, 255);
  // Nothing above the anchor row, nothing left of a left-aligned anchor.
  for (int x = 0; x < 120; ++x) EXPECT_EQ(image.pixel(x, 11), blue) << x;
  for (int y = 0; y < 60; ++y) EXPECT_EQ(image.pixel(9, y), blue) << y;

  const QRect left = Ink(image, QRect(0, 0, 60, 30));
  ASSERT_FALSE(left.isNull());
  EXPECT_GE(left.left(), 10);
  EXPECT_GE(left.top(), 12);
  // The text cell is 16 pixels high: anchored at 12 it takes rows 12 to 27. The two white pixels
  // checked below, at its first and last rows, show that the box fills the cell and not just the
  // glyphs.
  EXPECT_LT(left.bottom(), 12 + 16);
  // The capital stands a few pixels below the top of the cell, the descender of g near its bottom.
  EXPECT_LE(left.top(), 12 + 5);
  EXPECT_GE(left.bottom(), 12 + 11);
  EXPECT_EQ(image.pixel(10, 12), kWhite);
  EXPECT_EQ(image.pixel(10, 12 + 15), kWhite);

  const QRect right = Ink(image, QRect(60, 0, 60, 30));
  ASSERT_FALSE(right.isNull());
  EXPECT_LT(right.right(), 110);
  EXPECT_GE(right.right(), 110 - 3);
  // A right-aligned anchor is exclusive: the white box ends in column 109 and column 110 still
  // shows the ground. The ink may end up to three pixels earlier because a glyph need not fill its
  // advance.
  EXPECT_EQ(image.pixel(110, 20), blue);
  EXPECT_EQ(image.pixel(109, 20), kWhite);

  const QRect centre = Ink(image, QRect(0, 30, 120, 30));
  ASSERT_FALSE(centre.isNull());
  // QRect's right is the last column inside, so the middle of columns l to r is (l + r + 1) / 2.
  // The tolerance is for the uneven blank space at the sides of the two letters.
  EXPECT_NEAR((centre.left() + centre.right() + 1) / 2.0, 60, 2.5);
  EXPECT_GE(centre.top(), 36);
}

// Labels are spaced by TextWidth: it must be the width of the white box
// TextOut paints, in every font the charts use.
TEST(QtSurface, TextWidthIsTheBoxTextOutPaints) {
  struct Row {
    Font font;
    const char* text;
  } rows[] = {{{"Arial", 15}, "117340"}, {{"Arial", 12}, "0.050"}, {kDefaultFont, "p-value cicles:"}};
  for (const auto& row : rows) {
    // Set inside the paint callback, which runs during RenderChart; the starting -1 makes the
    // check below fail if the callback never ran.
    int width = -1;
    const QImage image = RenderChart({200, 30}, [&](Surface& s) {
      s.SelectPen({PenStyle::Null, 1, {0, 0, 0}});
      s.SelectBrush({{160, 200, 255}});
      s.Rectangle(0, 0, 201, 31);
      s.SelectFont(row.font);
      width = s.TextWidth(row.text);
      s.TextOut(10, 5, row.text);
    });
    int white = 0;
    // Row 5 is the top row of the text box. Counting there measures the box itself, because glyph
    // strokes would break the white run further down.
    for (int x = 0; x < 200; ++x) white += image.pixel(x, 5) == kWhite;
    EXPECT_GT(width, 0) << row.text;
    EXPECT_EQ(white, width) << row.text;
  }
}

TEST(QtSurface, FontCellHeights) {
  struct Case {
    const char* name;
    Font font;
    int dpi;
  } cases[] = {
      {"bar chart labels", {"Arial", 15}, 96},
      {"curve chart labels", {"Arial", 12}, 96},
      {"default", kDefaultFont, 96},
      {"printer", {"Arial", 15}, 600},
      {"pdf", {"Arial", 12}, 72},
      {"face not installed", {"No Such Face", 20}, 96},
  };
  for (const auto& c : cases) {
    QImage device(10, 10, QImage::Format_RGB32);
    // QImage stores its resolution in dots per metre: 96 dpi becomes 3780, which reads back as 96.
    // The assertion confirms the round trip for each row, since metrics taken at another
    // resolution would say nothing about the font resolved for this one.
    device.setDotsPerMeterX(static_cast<int>(std::lround(c.dpi / 0.0254)));
    device.setDotsPerMeterY(static_cast<int>(std::lround(c.dpi / 0.0254)));
    ASSERT_EQ(device.logicalDpiY(), c.dpi) << c.name;
    const QFont font = QtSurface::ResolveFont(c.font, c.dpi);
    const QFontMetricsF metrics(font, &device);
    // A font's height means ascent plus descent in device pixels, whatever the resolution: 15
    // stays 15 at 96 and at 600 dpi. The tolerance of 0.75 leaves room for font size rounding.
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), c.font.height, 0.75) << c.name;
  }
  // Arial must resolve to Liberation Sans, in any letter case, so these two checks need that font
  // on the machine. Text positions elsewhere depend on its metrics.
  EXPECT_EQ(QFontInfo(QtSurface::ResolveFont({"Arial", 15}, 96)).family(), "Liberation Sans");
  EXPECT_EQ(QFontInfo(QtSurface::ResolveFont({"arial", 15}, 96)).family(), "Liberation Sans");
  const QFontInfo system(QtSurface::ResolveFont(kDefaultFont, 96));
  EXPECT_FALSE(system.fixedPitch());
  EXPECT_EQ(system.style(), QFont::StyleNormal);
}

TEST(QtCharts, QuilletSampleTest) {
  const QImage image = RenderChart({745, 405}, QuilletSampleTest);
  SaveArtifact(image, "quillet_sample_test.png");
  // Axes, and the end pixels of the arrowheads' strokes left unpainted.
  EXPECT_EQ(image.pixel(45, 200), kBlack);
  EXPECT_EQ(image.pixel(300, 380), kBlack);
  EXPECT_EQ(image.pixel(45, 70), kBlack);
  EXPECT_EQ(image.pixel(555, 380), kBlack);
  EXPECT_EQ(image.pixel(42, 75), kWhite);
  EXPECT_EQ(image.pixel(48, 75), kWhite);
  EXPECT_EQ(image.pixel(550, 377), kWhite);
  EXPECT_EQ(image.pixel(550, 383), kWhite);
  // Cell 9: theory from x 495 to 545 and y 155, observed from 507 to 532 and
  // y 158. The null-pen bars stop one pixel short on the right and just above
  // the axis.
  EXPECT_EQ(image.pixel(500, 200), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(520, 200), qRgb(0, 255, 0));
  // The observed bar runs from 507 to 532, but under the null pen its last green column is 530, so
  // the red of the wider bar already shows at 531. Likewise the red bar ends at 543 and 544 is
  // white.
  EXPECT_EQ(image.pixel(531, 200), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(544, 200), kWhite);
  EXPECT_EQ(image.pixel(520, 379), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(520, 380), kBlack);
  // Legend square with the default black outline, filled in the dark red.
  EXPECT_EQ(image.pixel(565, 228), kBlack);
  EXPECT_EQ(image.pixel(584, 247), kBlack);
  EXPECT_EQ(image.pixel(575, 238), qRgb(200, 0, 0));
  EXPECT_EQ(image.pixel(575, 248), kWhite);
  // The heading hangs below (100, 7); the caption column starts at 565.
  EXPECT_EQ(Painted(image, QRect(95, 0, 200, 7)), 0);
  // The searched region starts a few pixels left of the anchor, and so does the caption's below,
  // so that text placed too far left is caught instead of being cut off by the search.
  const QRect heading = Ink(image, QRect(95, 0, 200, 30));
  EXPECT_GE(heading.left(), 100);
  EXPECT_GE(heading.top(), 7);
  EXPECT_LT(heading.bottom(), 7 + 16);
  const QRect caption = Ink(image, QRect(560, 95, 185, 30));
  EXPECT_GE(caption.left(), 565);
  EXPECT_GE(caption.top(), 100);
}

// Pixels of one colour in a column between two rows.
int InColumn(const QImage& image, int x, int top, int bottom, QRgb colour) {
  int n = 0;
  for (int y = top; y <= bottom; ++y) n += image.pixel(x, y) == colour;
  return n;
}

TEST(QtCharts, QuilletPLevelsAndSpeedTest) {
  const QImage levels = RenderChart({745, 405}, QuilletPLevels);
  SaveArtifact(levels, "quillet_p_levels.png");
  // White bars with black outlines (cell 8 is [445, 495)) under the two-pixel red diagonal.
  EXPECT_EQ(levels.pixel(470, 200), kWhite);
  EXPECT_EQ(levels.pixel(445, 200), kBlack);
  // Cell 8 leaves out its right edge, so its own outline ends at 494. The black at 495 is the left
  // outline of cell 9, which starts there.
  EXPECT_EQ(levels.pixel(495, 200), kBlack);
  // At x 300 the diagonal has value (300 - 45) / 500 = 0.51 and lies 153 of 300 pixels up, near y
  // 227, inside the rows searched.
  EXPECT_EQ(InColumn(levels, 300, 215, 235, qRgb(200, 0, 0)), 2);

  const QImage speed = RenderChart({745, 405}, QuilletSpeedTest);
  SaveArtifact(speed, "quillet_speed_test.png");
  // The inverse-function curve lies flat at 0.11 of 0.5: y = 314.
  EXPECT_EQ(InColumn(speed, 320, 300, 330, qRgb(200, 0, 0)), 2);
  EXPECT_GT(InColumn(speed, 320, 311, 316, qRgb(200, 0, 0)), 0);
  // At x 320 the parameter is 5.5, where the rising curve has value 0.24. On a scale to 0.5 that
  // is 144 pixels up, near y 236. A sloping line may cover more than two pixels of a column, hence
  // the lower bound.
  EXPECT_GE(InColumn(speed, 320, 225, 245, qRgb(0, 0, 200)), 2);
}

TEST(QtCharts, DunmereSample) {
  const QImage image = RenderChart({1000, 500}, DunmereSample);
  SaveArtifact(image, "dunmere_sample.png");
  const QRgb pink = qRgb(255, 192, 203), blue = qRgb(0, 0, 255);
  // Axes: the baseline's end pixel is not painted.
  EXPECT_EQ(image.pixel(100, 300), kBlack);
  EXPECT_EQ(image.pixel(899, 450), kBlack);
  EXPECT_EQ(image.pixel(900, 450), kWhite);
  // Cell 1 is [172, 245): pink over [180, 238), blue over [192, 225), both
  // without their right edge and bottom row (the baseline stays black).
  EXPECT_EQ(image.pixel(179, 400), kWhite);
  EXPECT_EQ(image.pixel(180, 400), pink);
  EXPECT_EQ(image.pixel(192, 400), blue);
  EXPECT_EQ(image.pixel(224, 400), blue);
  EXPECT_EQ(image.pixel(225, 400), pink);
  EXPECT_EQ(image.pixel(237, 400), pink);
  EXPECT_EQ(image.pixel(238, 400), kWhite);
  EXPECT_EQ(image.pixel(200, 449), blue);
  EXPECT_EQ(image.pixel(200, 450), kBlack);
  // The cell label 1 hangs centred below (209, 455).
  const QRect label = Ink(image, QRect(180, 451, 60, 30));
  ASSERT_FALSE(label.isNull());
  EXPECT_GE(label.top(), 455);
  // 209 is the middle of cell 1: 100 + 800 * 1.5 / 11.
  EXPECT_NEAR((label.left() + label.right() + 1) / 2.0, 209, 2.5);
  // The scale's top label stands right-aligned left of (90, 90).
  const QRect top = Ink(image, QRect(40, 80, 55, 30));
  ASSERT_FALSE(top.isNull());
  EXPECT_LT(top.right(), 90);
  EXPECT_GE(top.top(), 90);
}

// 117342 cells, as a sample of p = 0.0001 gives: one tall count among short
// ones shows at its full height, and the cell labels stand apart.
TEST(QtCharts, DunmereSampleOfManyCells) {
  const int n = 117342;
  std::vector<double> expected(n), observed(n);
  for (int i = 0; i < n; ++i) {
    expected[i] = 100.0 * std::exp(-i / 10000.0);
    // Scatters short counts from 0 to 129 without a random source, so every run draws the same
    // image. The largest product, 117341 * 7919, is about 929 million and fits in an int.
    observed[i] = (i * 7919) % 130;
  }
  // The same 957 is passed as the scale maximum, so this bar must reach the top of the plot at y
  // 100, and the pixel above it must be white.
  observed[783] = 957;
  const QImage image = RenderChart({1000, 500}, [&](Surface& s) {
    DrawBarChart(expected.data(), s, {1000, 500}, n, 957, {255, 192, 203}, 0.9);
    DrawBarChart(observed.data(), s, {1000, 500}, n, 957, {0, 0, 255}, 0.27);
  });
  SaveArtifact(image, "dunmere_many_cells.png");
  // The left edge of the observed bar of cell 783, which falls in column 105. About 147 cells
  // share each pixel column here, so the check fails if shorter neighbours paint over the tall
  // bar.
  const int column = static_cast<int>(1000 * (0.1 + 0.8 * (783 + 0.27) / n));
  EXPECT_EQ(image.pixel(column, 100), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(column, 99), kWhite);
  // The label row: runs of ink apart by at least a few white columns.
  int previousInk = -100, groups = 0;
  bool inGroup = false;
  for (int x = 0; x < 1000; ++x) {
    const bool ink = !Ink(image, QRect(x, 455, 1, 16)).isNull();
    if (ink && !inGroup) {
      ++groups;
      if (groups > 1) {
        // A distance of 5 between ink columns leaves four white columns between two labels. The
        // first group has no neighbour to its left and is not checked.
        EXPECT_GE(x - previousInk, 5) << "label at x " << x;
      }
    }
    if (ink) previousInk = x;
    // Up to two white columns still belong to the same label, which bridges the spaces between
    // digits. After a third the group closes, so ink that follows counts as a new label and must
    // pass the distance check.
    inGroup = ink || (inGroup && x - previousInk < 3);
  }
  // Guards against the spacing checks passing because hardly any labels were drawn.
  EXPECT_GE(groups, 6);
}

TEST(QtCharts, DunmerePLevels) {
  const QImage image = RenderChart({1000, 500}, DunmerePLevels);
  SaveArtifact(image, "dunmere_p_levels.png");
  // The curve in its two-pixel red, the diagonal in the one-pixel black pen.
  EXPECT_GE(InColumn(image, 120, 430, 450, qRgb(250, 0, 0)), 2);
  // The diagonal passes y 275 here and drops less than one pixel per column, so it paints a single
  // black pixel. The red curve crosses the same rows near y 262, which is why the count goes by
  // colour.
  EXPECT_EQ(InColumn(image, 500, 260, 290, kBlack), 1);
}

TEST(ChartExport, WritesEachFormat) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Size size{745, 405};
  const QImage reference = RenderChart(size, QuilletSampleTest);
  std::string error;

  // The capital letters check that the format is chosen from the extension regardless of case.
  const std::string png = dir.filePath("chart.PNG").toStdString();
  error = Exported(png, size, QuilletSampleTest);
  ASSERT_EQ(error, "");
  const QImage read(QString::fromStdString(png));
  EXPECT_EQ(read.size(), QSize(745, 405));
  // A PNG may load in another pixel format, so it is converted before the comparison. PNG is
  // lossless, so the file must match the rendered chart exactly.
  EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), reference);

  const std::string svg = dir.filePath("chart.svg").toStdString();
  error = Exported(svg, size, QuilletSampleTest);
  ASSERT_EQ(error, "");
  QSvgRenderer renderer(QString::fromStdString(svg));
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 745, 405));
  QImage drawn(745, 405, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter painter(&drawn);
  renderer.render(&painter);
  painter.end();
  // The SVG renderer may smooth the edges of a thin line, so the axis is only required to be dark,
  // while the inside of a bar must keep its exact colour.
  EXPECT_LT(qGray(drawn.pixel(45, 200)), 128);
  EXPECT_EQ(drawn.pixel(500, 200), qRgb(255, 0, 0));
  EXPECT_EQ(drawn.pixel(700, 300), kWhite);

  const std::string pdf = dir.filePath("chart.pdf").toStdString();
  error = Exported(pdf, size, QuilletSampleTest);
  ASSERT_EQ(error, "");
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  // The page measures one point per chart pixel, so the chart's size in pixels can be read
  // straight from the page box.
  EXPECT_TRUE(bytes.contains("/MediaBox [0 0 745.000000 405.000000]"));

  for (const char* name : {"quillet_sample_test.svg", "quillet_sample_test.pdf"}) {
    const std::string path = ArtifactPath(name);
    if (!path.empty()) {
      EXPECT_EQ(Exported(path, size, QuilletSampleTest), "");
    }
  }
  const std::string dunmere = ArtifactPath("dunmere_sample.svg");
  if (!dunmere.empty()) {
    EXPECT_EQ(Exported(dunmere, {1000, 500}, DunmereSample), "");
  }
}

TEST(ChartExport, Refusals) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    std::string path;
    Size size;
    const char* message;
  } cases[] = {
      {"unknown extension", dir.filePath("chart.bmp").toStdString(), {100, 100}, "Unknown chart file type"},
      {"no extension", dir.filePath("chart").toStdString(), {100, 100}, "Unknown chart file type"},
      {"missing folder",
       dir.filePath("none/chart.png").toStdString(),
       {100, 100},
       "No such file or directory"},
      {"empty size", dir.filePath("chart.pdf").toStdString(), {0, 100}, "Cannot export a chart of 0 x 100"},
  };
  for (const auto& c : cases) {
    const std::string error = Exported(c.path, c.size, QuilletSampleTest);
    EXPECT_NE(error, "") << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    // The refusal of an empty size speaks of the size and not of a file, so the path is looked for
    // just in the other messages.
    if (c.size.width > 0) {
      EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
    }
    // A refused export must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path))) << c.name;
  }
  EXPECT_TRUE(RenderChart({0, 10}, QuilletSampleTest).isNull());
}

namespace {

// A chart drawn through QtSurface on Qt's own SVG generator, rasterised.
QImage ThroughQtSvg(Size size, const Paint& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(size.width, size.height));
  svg.setViewBox(QRect(0, 0, size.width, size.height));
  svg.setResolution(96);
  QPainter painter(&svg);
  painter.fillRect(QRect(0, 0, size.width, size.height), Qt::white);
  {
    // The surface draws through the painter, so its scope closes before painter.end() is called.
    QtSurface surface(painter, size);
    paint(surface);
  }
  // QSvgGenerator writes its document to the device when painting ends; reading bytes any earlier
  // would give an incomplete file.
  painter.end();
  return Rasterised(QSvgRenderer(bytes), size);
}

// Every drawing rule once: pens of several widths and styles, rectangles in
// any corner order, text in each alignment and font, lines in all directions.
void EveryRule(Surface& s) {
  s.SelectBrush({{0, 0, 255}});
  s.Rectangle(10, 10, 60, 40);
  s.SelectPen({PenStyle::Null, 1, {0, 0, 0}});
  s.Rectangle(80, 40, 70, 10);
  s.SelectPen({PenStyle::Solid, 3, {255, 0, 0}});
  s.SelectBrush({{0, 255, 0}});
  s.Rectangle(100, 10, 150, 50);
  s.MoveTo(10, 80);
  s.LineTo(150, 80);
  s.SelectPen({PenStyle::Solid, 1, {0, 0, 0}});
  // Continues from (150, 80), where the red line stopped, so a change of pen must keep the current
  // position in the streamed SVG too.
  s.LineTo(150, 120);
  s.LineTo(10, 60);
  s.SelectFont({"Arial", 15});
  // The ampersand, angle brackets and quotes have a meaning in XML, so a writer that did not
  // escape them would give a broken or different file.
  s.TextOut(20, 130, "Chi-square: 6.145 & <p> \"0.5\"");
  s.SetTextAlign(TextAlign::Right);
  s.TextOut(190, 150, "right");
  s.SelectFont({"", 20});
  s.SetTextAlign(TextAlign::Center);
  s.TextOut(100, 170, "centre");
}

}  // namespace

// The streamed SVG draws what Qt's generator drew through the painter
// surface, element for element, in a file that grows with the chart only.
TEST(ChartExport, StreamedSvgPaintsWhatTheGeneratorPainted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    Size size;
    Paint paint;
  } cases[] = {
      {"every rule", {200, 200}, EveryRule},
      {"Quillet sample test", {745, 405}, QuilletSampleTest},
      {"Dunmere sample", {1000, 500}, DunmereSample},
      {"Dunmere p-levels", {1000, 500}, DunmerePLevels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case exports to the same path, so from the second one on the export also has to replace
    // an existing file.
    const std::string path = dir.filePath("c.svg").toStdString();
    ASSERT_EQ(Exported(path, c.size, c.paint), "");
    const QSvgRenderer renderer(QString::fromStdString(path));
    ASSERT_TRUE(renderer.isValid());
    const QImage streamed = Rasterised(renderer, c.size);
    const QImage generated = ThroughQtSvg(c.size, c.paint);
    // Glyph edges may differ by a shade, from the font size's last digits.
    const auto far = [](QRgb a, QRgb b) {
      // A pixel differs when any one channel is off by more than 8 of 255; alpha is not compared.
      // Not one such pixel is allowed over the whole chart.
      return std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
             std::abs(qBlue(a) - qBlue(b)) > 8;
    };
    int differ = 0;
    for (int y = 0; y < c.size.height; ++y)
      for (int x = 0; x < c.size.width; ++x) differ += far(streamed.pixel(x, y), generated.pixel(x, y));
    EXPECT_EQ(differ, 0);
  }
}

// A line that goes nowhere leaves no dot on any device, though a wide pen's
// round caps would give it one; a line beside it shows the pen does draw.
TEST(QtSurface, ALineOfNoLengthPaintsNothingWithAnyPen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Size size{40, 30};
  // Each entry turns the same paint callback into an image by a different route, so the checks
  // below need not know which device drew it.
  struct Device {
    const char* name;
    std::function<QImage(const Paint&)> render;
  } devices[] = {
      {"raster", [&](const Paint& paint) { return RenderChart(size, paint); }},
      {"Qt's SVG generator", [&](const Paint& paint) { return ThroughQtSvg(size, paint); }},
      {"streamed SVG",
       [&](const Paint& paint) {
         const std::string path = dir.filePath("dot.svg").toStdString();
         EXPECT_EQ(Exported(path, size, paint), "");
         return Rasterised(QSvgRenderer(QString::fromStdString(path)), size);
       }},
  };
  for (const Device& device : devices) {
    for (int width : {1, 3, 6}) {
      SCOPED_TRACE(std::string(device.name) + ", width " + std::to_string(width));
      const QImage image = device.render([&](Surface& s) {
        s.SelectPen({PenStyle::Solid, width, {0, 0, 0}});
        s.MoveTo(12, 15);
        s.LineTo(12, 15);
        s.MoveTo(30, 5);
        s.LineTo(30, 25);
      });
      // The two regions meet at column 24. A dot from the widest pen at x 12 would stay inside the
      // left one, and the line at x 30 stays inside the right one, so neither can be mistaken for
      // the other.
      EXPECT_EQ(Painted(image, QRect(0, 0, 24, 30)), 0);
      EXPECT_GT(Painted(image, QRect(24, 0, 16, 30)), 0);
    }
  }
}

// Memory that runs out halfway through a chart, in any format: the one
// message, no file, no temporary, and the earlier file as it was.
TEST(ChartExport, MemoryThatRunsOutMidwayLeavesTheEarlierFile) {
  for (const char* name : {"c.png", "c.svg", "c.pdf"}) {
    SCOPED_TRACE(name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(name);
    {
      // The inner scope closes the file, so its content is on disk before the export starts.
      QFile earlier(path);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("earlier");
    }
    const std::string error = Exported(path.toStdString(), {300, 200}, [](Surface& s) {
      // The whole chart is drawn before the throw, so the export already has output under way when
      // the exception leaves the callback. It must turn the exception into the message checked
      // below and not let it through.
      QuilletSampleTest(s);
      throw std::bad_alloc();
    });
    EXPECT_EQ(error, "not enough memory for a 300x200 chart");
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    // One entry means the earlier file alone. Hidden entries are listed as well, so a leftover
    // temporary with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
  }
}
