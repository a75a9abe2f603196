/*
 * Paints the document's display as one chart, tells what lies under a point, and keeps the
 * previous run's curves for comparison. OnDraw writes the surface's size into the document's
 * frame, draws the axes and hands over to the routine for the mode. The kept curves live in shown_
 * and before_, indexed by mode: Remember moves a series from the first to the second when a
 * finished run replaces it, and Before works out the same choice without changing anything.
 * Painting, StatusNote and HitTest share BandOf, which builds on PLevelPointsOf.
 */
#include "power/ui/quillet_view.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "platform/host.h"
#include "platform/surface.h"
#include "power/document/quillet_colours.h"
#include "power/document/quillet_doc.h"
#include "power/ui/chart_frame.h"

namespace {

// The drawing objects of a display.
constexpr Pen kBluePen{PenStyle::Solid, 2, kPerMaxColour};
constexpr Pen kRedPen{PenStyle::Solid, 2, kPerInverseColour};
constexpr Pen kNullPen{PenStyle::Null, 2, {0, 0, 0}};
constexpr Pen kDiagonalPen{PenStyle::Solid, 2, kDiagonalColour};
constexpr Brush kRedBrush{kTheoryColour};
constexpr Brush kGreenBrush{kSampleColour};
constexpr Pen kTheoryLinePen{PenStyle::Solid, 2, kTheoryColour};

// "per max, size 100, n_sim 5": what a display was run with.
std::string SeriesLabel(const CQuillet02bDoc& doc) {
  const QuilletSettings& s = doc.m_shown;
  if (doc.m_mode == CQuillet02bDoc::ModeSpeedTest)
    return Sprintf("%d values, step %d, both methods", s.m_speedCount, s.m_speedStep);
  return Sprintf("%s, size %d, n_sim %d, n_th %d", s.m_method == 1 ? "per F^(-1)" : "per max", s.m_sampleSize,
                 s.m_nEmp, s.m_nTh);
}

// Compares exactly, value by value, so a repaint of the same run matches while a run that differs
// in a single height does not.
bool SameSeries(const BarSeries& a, const BarSeries& b) {
  return a.count == b.count && a.left == b.left && a.right == b.right && a.height == b.height;
}

// The band's two edges, x - h and x + h, each cut off where it leaves [0, 1].
void DrawBandLines(const ChartFrame& frame, Surface& dc, double h) {
  // At h of 1 or more both edges lie outside the plot; written as a negation, the test also stops
  // a NaN. For h = 0.2 the lower edge runs from (0.2, 0) to (1, 0.8) and the upper from (0, 0.2)
  // to (0.8, 1).
  if (!(h < 1)) return;
  dc.MoveTo(frame.X(h), frame.Y(0));
  dc.LineTo(frame.X(1), frame.Y(1 - h));
  dc.MoveTo(frame.X(0), frame.Y(h));
  dc.LineTo(frame.X(1 - h), frame.Y(1));
}

void DrawSampleTest(const CQuillet02bDoc& doc, Surface& dc) {
  const ChartFrame& frame = doc.m_frame;
  DrawAxisTitles(dc, frame, " x", "P(x1 < w < x2)");
  // DrawBars uses whatever pen and brush the surface holds, so both are set here and put back
  // afterwards; the null pen leaves the bars without an outline.
  const Pen oldPen = dc.SelectPen(kNullPen);
  const Brush oldBrush = dc.SelectBrush(kRedBrush);
  DrawBars(dc, frame, doc.m_theory);
  dc.SelectBrush(kGreenBrush);
  DrawBars(dc, frame, doc.m_sample);  // narrower, over the theoretical bars
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  // Bars narrower than a pixel vanish: the theoretical ones then show as a line.
  if (frame.BarsNarrowerThanAPixel(doc.m_sample)) {
    const Pen pen = dc.SelectPen(kTheoryLinePen);
    DrawPolyline(dc, frame, doc.m_theory);
    dc.SelectPen(pen);
  }
  DrawTestCaption(dc, frame, doc.m_shown.m_sampleSize, doc.m_df, doc.m_chi2, doc.m_pValue);
  DrawExponents(dc, frame, doc.m_shown.m_nTh, doc.m_shown.m_nEmp);
  DrawLegend(dc, frame, {200, 0, 0}, {0, 200, 0}, " - theoretical", " - simulated");
}

// previous: the bars of the run before, drawn as their outline in grey.
void DrawPLevels(const CQuillet02bDoc& doc, Surface& dc, bool band, const BarSeries* previous) {
  const ChartFrame& frame = doc.m_frame;
  DrawAxisTitles(dc, frame, " x", "P(pv < x)");
  DrawBars(dc, frame, doc.m_pvDist);
  if (band) {
    const Pen pen = dc.SelectPen(kBandPen);
    DrawBandLines(frame, dc, BandOf(doc).curve.halfWidth);
    dc.SelectPen(pen);
  }
  // Drawn after the bars, which could otherwise cover the grey outline.
  if (previous != nullptr) {
    const Pen pen = dc.SelectPen(kPreviousCurvePen);
    DrawPolyline(dc, frame, *previous);
    dc.SelectPen(pen);
  }
  const Pen oldPen = dc.SelectPen(kDiagonalPen);
  DrawDiagonal(dc, frame);
  dc.SelectPen(oldPen);
  DrawPLevelCaption(dc, frame, doc.m_shown.m_sampleSize, doc.m_shown.m_pvCycles, doc.m_shown.m_alpha,
                    doc.m_rejectRate);
  DrawExponents(dc, frame, doc.m_shown.m_nTh, doc.m_shown.m_nEmp);
  DrawLegend(dc, frame, {200, 0, 0}, {255, 255, 255}, " - expected", " - real");
}

void DrawSpeedtest(const CQuillet02bDoc& doc, Surface& dc) {
  const ChartFrame& frame = doc.m_frame;
  DrawAxisTitles(dc, frame, "dist. param", "time, s");
  const Pen oldPen = dc.SelectPen(kBluePen);
  DrawPolyline(dc, frame, doc.m_speedMax);
  dc.SelectPen(kRedPen);
  DrawPolyline(dc, frame, doc.m_speedInv);
  dc.SelectPen(oldPen);
  DrawLegend(dc, frame, {0, 0, 200}, {200, 0, 0}, " - per max", " - per F^(-1)");
}

}  // namespace

PLevelPoints PLevelPointsOf(const CQuillet02bDoc& doc) {
  PLevelPoints points;
  const BarSeries& bars = doc.m_pvDist;
  // The smaller of the two lengths, so a count larger than the height vector never reads past its
  // end.
  const int cells = std::min({bars.count, static_cast<int>(bars.height.size())});
  points.tests = std::max(doc.m_shown.m_pvCycles, 0);
  for (int i = 0; i < cells; ++i) {
    // The cell's upper bound: with 20 cells the first is 0.05 and the last exactly 1.
    points.x.push_back(static_cast<double>(i + 1) / cells);
    // The heights are float sums of 1/n; rounding gives back the count exactly.
    points.count.push_back(
        std::llround(bars.height[static_cast<std::size_t>(i)] * static_cast<double>(points.tests)));
  }
  return points;
}

PLevelBand BandOf(const CQuillet02bDoc& doc) {
  const PLevelPoints points = PLevelPointsOf(doc);
  PLevelBand band;
  band.curve = CurveBandOfCounts(points.x, points.count, points.tests,
                                 doc.Provisional() ? BandAccuracy::kFrame : BandAccuracy::kExact);
  const double h = band.curve.halfWidth;
  const double n = points.tests > 0 ? static_cast<double>(points.tests) : 1.0;
  for (std::size_t i = 0; i < points.x.size(); ++i) {
    const double x = points.x[i];
    band.x.push_back(x);
    band.lower.push_back(std::max(0.0, x - h));
    band.upper.push_back(std::min(1.0, x + h));
    // The lists above get an entry for every cell before this test, because HitTest indexes them
    // by cell. The last point is left out of the tally, and without tests there is nothing to
    // judge.
    if (i + 1 == points.x.size() || points.tests <= 0) continue;
    ++band.tested;
    // Adds 1 for a point off the band; one exactly on the edge counts as inside. With 100 tests
    // and h = 0.136, a count of 25 at x = 0.1 is 0.15 away and so outside.
    band.outside += !(std::fabs(static_cast<double>(points.count[i]) / n - x) <= h);
  }
  return band;
}

std::string BandNote(const PLevelBand& band) { return CurveBandSentence(band.curve); }

void CQuillet02bView::SetOption(ViewOption option, bool on) {
  if (option == ViewOption::Band) band_ = on;
  if (option == ViewOption::PreviousCurve) keepPrevious_ = on;
}

std::string CQuillet02bView::StatusNote() const {
  if (!band_ || document_.m_mode != CQuillet02bDoc::ModePLevels) return {};
  return BandNote(BandOf(document_));
}

// A paint that finds other series than the last painted of its display keeps
// those as the ones before.
void CQuillet02bView::Remember() {
  const int mode = document_.m_mode;
  if (mode != CQuillet02bDoc::ModePLevels && mode != CQuillet02bDoc::ModeSpeedTest) return;
  const BarSeries& a = mode == CQuillet02bDoc::ModePLevels ? document_.m_pvDist : document_.m_speedMax;
  const BarSeries empty;
  const BarSeries& b = mode == CQuillet02bDoc::ModePLevels ? empty : document_.m_speedInv;
  Series& shown = shown_[mode];
  // A repaint of the same run ends here. Without this test it would push the current curve into
  // before_ and lose the one really before it.
  if (SameSeries(shown.a, a) && SameSeries(shown.b, b)) return;
  // The old series must be moved out before the next line overwrites it. An empty one is not kept,
  // so the first run of a mode leaves before_ as it is.
  if (shown.a.count > 0) before_[mode] = std::move(shown);
  shown = Series{a, b, SeriesLabel(document_)};
}

void CQuillet02bView::AddToResults(ResultsTable& results) const {
  const int mode = document_.m_mode;
  if (band_ && mode == CQuillet02bDoc::ModePLevels)
    results.legend.push_back(
        {kBandPen.color,
         "the simultaneous 95% band: a true hypothesis keeps the whole curve inside it in 95% of runs"});
  if (!keepPrevious_) return;
  if (const Series* previous = Before())
    results.legend.push_back({kPreviousCurvePen.color, "before: " + previous->label});
}

const CQuillet02bView::Series* CQuillet02bView::Before() const {
  const int mode = document_.m_mode;
  if (mode != CQuillet02bDoc::ModePLevels && mode != CQuillet02bDoc::ModeSpeedTest) return nullptr;
  // The next paint keeps the series on display now as the ones before, if they are new.
  const Series& shown = shown_[mode];
  // Asks whether Remember has yet to take in the document's series. When run A is painted and run
  // B computed but not painted, shown_ still holds A, so A is the answer; once B is painted, A
  // sits in before_ and the answer is the same.
  const bool isNew = mode == CQuillet02bDoc::ModePLevels ? !SameSeries(shown.a, document_.m_pvDist)
                                                         : !SameSeries(shown.a, document_.m_speedMax) ||
                                                               !SameSeries(shown.b, document_.m_speedInv);
  const Series& previous = isNew ? shown : before_[mode];
  return previous.a.count == 0 ? nullptr : &previous;
}

std::optional<QuilletPreviousCurve> CQuillet02bView::PreviousCurve() const {
  const Series* previous = Before();
  if (previous == nullptr) return std::nullopt;
  // The mode goes along with the curves so that RestorePreviousCurve can turn down those of
  // another display.
  return QuilletPreviousCurve{document_.m_mode, previous->a, previous->b, previous->label};
}

void CQuillet02bView::RestorePreviousCurve(const std::optional<QuilletPreviousCurve>& previous) {
  // Cleared first, so that Remember finds nothing to move into before_ and merely records the
  // opened display as shown. Without that record Before would take the display for new and look in
  // the emptied shown_.
  for (int mode = 0; mode < 3; ++mode) shown_[mode] = before_[mode] = Series{};
  Remember();
  // The range test matters for mode -1, which can equal the document's but is no index.
  if (previous && previous->mode == document_.m_mode && previous->mode >= 0 && previous->mode < 3)
    before_[previous->mode] = Series{previous->a, previous->b, previous->label};
}

void CQuillet02bView::DrawPrevious(Surface& dc) const {
  // While a run goes, the series before it are the ones last shown.
  const Series& before = (document_.Provisional() ? shown_ : before_)[CQuillet02bDoc::ModeSpeedTest];
  const Pen pen = dc.SelectPen(kPreviousCurvePen);
  DrawPolyline(dc, document_.m_frame, before.a);
  DrawPolyline(dc, document_.m_frame, before.b);
  dc.SelectPen(pen);
}

void CQuillet02bView::OnDraw(Surface& dc) {
  CQuillet02bDoc& doc = document_;
  // A run still going is not yet a series to keep.
  if (!doc.Provisional()) Remember();
  if (doc.m_mode == CQuillet02bDoc::ModeNone) {
    host_.SetTitle(kQuilletTitle);
    return;
  }
  // A reference, not a copy: the routines below read the size through doc.m_frame, so it has to be
  // set before the first of them draws.
  ChartFrame& frame = doc.m_frame;
  const Size client = dc.ClientSize();
  frame.clientWidth = client.width;
  frame.clientHeight = client.height;
  DrawAxes(dc, frame);
  DrawXTicks(dc, frame);
  DrawYTicks(dc, frame);
  DrawHeading(dc, frame);
  switch (doc.m_mode) {
    case 0:
      DrawSampleTest(doc, dc);
      break;
    case 1:
      // During a run shown_ still holds the last finished series, as Remember was not called; once
      // the new run is remembered, that series has moved to before_.
      DrawPLevels(doc, dc, band_, keepPrevious_ ? &(doc.Provisional() ? shown_ : before_)[1].a : nullptr);
      break;
    case 2:
      // Drawn first, so that the new curves lie over the grey ones.
      if (keepPrevious_) DrawPrevious(dc);
      DrawSpeedtest(doc, dc);
      break;
    default:
      break;
  }
}

std::string CQuillet02bView::HitTest(int x, int y, int width, int height) const {
  const CQuillet02bDoc& doc = document_;
  // A copy, so a query for another size does not disturb the document's frame.
  ChartFrame frame = doc.m_frame;
  frame.clientWidth = width;
  frame.clientHeight = height;
  // Between the axes: from the top of the plot to just under the horizontal axis.
  if (x < frame.X(0) || x > frame.X(frame.xMax) || y < frame.marginTop - 10 || y > frame.Y(0) + 20) return {};
  const double v = frame.XValue(x);
  // The bar of a series whose cell [left, right] holds v.
  const auto cellOf = [v](const BarSeries& s) {
    // Limited by the shortest of the three lengths. A value on a shared edge goes to the earlier
    // cell, as the first match wins, and -1 means no cell.
    const int n = std::min({s.count, static_cast<int>(s.left.size()), static_cast<int>(s.right.size())});
    for (int i = 0; i < n; ++i)
      if (s.left[i] <= v && v <= s.right[i]) return i;
    return -1;
  };
  switch (doc.m_mode) {
    case CQuillet02bDoc::ModeSampleTest: {
      const int i = cellOf(doc.m_theory);
      if (i < 0) return {};
      const auto at = static_cast<std::size_t>(i);
      std::string text = Sprintf("cell %d: x from %.4f to %.4f\ntheoretical: %.4f", i + 1,
                                 doc.m_theory.left[at], doc.m_theory.right[at], doc.m_theory.height[at]);
      if (at < doc.m_sample.height.size() && i < doc.m_sample.count)
        text += Sprintf("\nsimulated: %.4f", doc.m_sample.height[at]);
      return text;
    }
    case CQuillet02bDoc::ModePLevels: {
      const PLevelPoints points = PLevelPointsOf(doc);
      const int cells = static_cast<int>(points.x.size());
      if (cells == 0 || v < 0 || v > 1) return {};
      // With 10 cells v = 0.37 gives 3.7 and so index 3, whose upper bound is 0.4; v = 1 gives 10,
      // which the clamp brings back to 9.
      const int i = std::clamp(static_cast<int>(v * cells), 0, cells - 1);
      const auto at = static_cast<std::size_t>(i);
      std::string text = Sprintf("p-values below %.4f: %.4f (%lld of %lld)\nexpected: %.4f", points.x[at],
                                 doc.m_pvDist.height[at], static_cast<long long>(points.count[at]),
                                 static_cast<long long>(points.tests), points.x[at]);
      if (band_) {
        const PLevelBand band = BandOf(doc);
        text += Sprintf("\n95%% band: %.4f to %.4f", band.lower[at], band.upper[at]);
      }
      return text;
    }
    case CQuillet02bDoc::ModeSpeedTest: {
      const BarSeries& a = doc.m_speedMax;
      const BarSeries& b = doc.m_speedInv;
      const int n =
          std::min({a.count, b.count, static_cast<int>(a.left.size()), static_cast<int>(b.height.size())});
      if (n == 0) return {};
      // Finds the exponent nearest to v. The strict comparison keeps the earlier one on a tie:
      // between 5 and 10, v = 7.5 stays at 5 and v = 7.6 goes to 10.
      int best = 0;
      for (int i = 1; i < n; ++i)
        if (std::fabs(a.left[static_cast<std::size_t>(i)] - v) <
            std::fabs(a.left[static_cast<std::size_t>(best)] - v))
          best = i;
      const auto at = static_cast<std::size_t>(best);
      return Sprintf("exponent %d\nper max: %.3f s\nper F^(-1): %.3f s", static_cast<int>(a.left[at]),
                     a.height[at], b.height[at]);
    }
    default:
      return {};
  }
}
