/*
 * Paints the document's current result (sample bars, P-levels or Power curve, or timing curves)
 * and answers questions about the picture: the text under the pointer, the legend, the status note
 * and the zoomed cell range. OnDraw first lets Remember compare the curves on display with shown_,
 * the last ones painted in that mode, and move replaced ones to before_, from which DrawPrevious
 * and Before serve the earlier run. The zoom counts only together with zoomCells_, the cell count
 * it was made for, and VisibleCells applies that rule for painting, zooming and hit tests alike.
 * Bands come from PLevelsBandOf and BandOf, so the drawn lines and the pointer's text agree.
 */
#include "geometric/ui/dunmere_view.h"

#include <algorithm>
#include <cmath>

#include "common/binomial.h"
#include "common/number_format.h"
#include "geometric/document/dunmere_colours.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/document/dunmere_file.h"
#include "geometric/model/timing.h"
#include "geometric/ui/charts.h"
#include "platform/device_trunc.h"
#include "platform/host.h"
#include "platform/surface.h"

namespace {

const Font kCaptionFont{"Arial", 15};
const Font kSmallFont{"Arial", 12};

int Trunc(double v) { return TruncToDevice(v); }

// A parameter in "%6.3f", unless that would read 0.000 for a value that is
// not 0: then with the decimals its first three significant digits need
// (0.0001, 0.000125).
std::string Parameter(double value) {
  // Padded to six characters, so 0.05 comes out as " 0.050"; callers that embed it in a sentence
  // strip the leading space.
  std::string text = Sprintf("%6.3f", value);
  // From 0.0005 on, three decimals already round to at least 0.001. Values that are not finite
  // must leave here too, as the logarithm below has no usable integer for them.
  if (value == 0.0 || !std::isfinite(value) || std::fabs(value) >= 0.0005) return text;
  // For 0.0003 the logarithm's floor is -4, giving 2 + 4 = 6 decimals: "0.000300", which the loop
  // below shortens to "0.0003".
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(std::fabs(value)))), 3, 20);
  text = Sprintf("%6.*f", decimals, value);
  while (text.back() == '0') text.pop_back();
  return text;
}

// A straight line between two points of the curve charts' scale, u across
// [0, 1] and v up [0, 1].
void ScaleLine(Surface& surface, Size window, double u0, double v0, double u1, double v1) {
  // The same mapping as DrawCurveLine: in a 400 by 300 window u runs from x = 40 to 360, and v
  // from y = 270 up to 60.
  const double W = window.width, H = window.height;
  surface.MoveTo(Trunc(W * (0.1 + 0.8 * u0)), Trunc(H * (0.9 - 0.7 * v0)));
  surface.LineTo(Trunc(W * (0.1 + 0.8 * u1)), Trunc(H * (0.9 - 0.7 * v1)));
}

// P-levels: the band's two edges, x - h and x + h, cut off where they leave
// [0, 1]. Power: each rate's interval, a line at alpha and a mark at the true p.
void DrawBand(Surface& surface, Size window, const Repeats& r, bool pLevels) {
  const Pen previous = surface.SelectPen(kBandPen);
  if (pLevels) {
    // With h = 0.1 the lower edge runs from (0.1, 0) to (1, 0.9) and the upper one from (0, 0.1)
    // to (0.9, 1). From h = 1 on both would lie outside the square, and a NaN also fails this
    // test, so nothing is drawn.
    if (const double h = PLevelsBandOf(r).halfWidth; h < 1) {
      ScaleLine(surface, window, h, 0, 1, 1 - h);
      ScaleLine(surface, window, 0, h, 1 - h, 1);
    }
  } else {
    const PointBand band = BandOf(r, false);
    // An empty band gives last = -1, and DrawCurveLine then draws nothing. The two end points are
    // NaN for Power, so both lines start and stop one point inside the axis.
    const int last = static_cast<int>(band.lower.size()) - 1;
    DrawCurveLine(band.lower.data(), surface, window, 0, last, r.points - 1);
    DrawCurveLine(band.upper.data(), surface, window, 0, last, r.points - 1);
    // The pen returned here is dropped on purpose: `previous` already holds the caller's pen,
    // restored at the end.
    surface.SelectPen(kAlphaLinePen);
    ScaleLine(surface, window, 0, r.alpha, 1, r.alpha);
    surface.SelectPen(kTruePMarkPen);
    // The horizontal axis is the hypothesis p from 0 to 1, so r.p serves directly as u.
    ScaleLine(surface, window, r.p, 0, r.p, 1);
  }
  surface.SelectPen(previous);
}

// The number of points that can be indexed: the smaller of the declared count and the curve's real
// length, and not below 0.
int PointsOf(const Repeats& r) { return std::max(std::min(r.points, static_cast<int>(r.curve.size())), 0); }

}  // namespace

// Pairs each share of the curve with its x and lets CurveBandOfShares work out the band. Its
// half-width feeds DrawBand and BandOf, and the whole result the status sentence. A run still
// going (soFar) asks for kFrame accuracy, a finished one for kExact.
CurveBand PLevelsBandOf(const Repeats& r) {
  const int points = PointsOf(r);
  std::vector<double> x;
  x.reserve(static_cast<std::size_t>(points));
  // 21 points give x = 0, 0.05, ... 1. A single point is put at 0, where the division would be 0 /
  // 0.
  for (int i = 0; i < points; ++i) x.push_back(points > 1 ? static_cast<double>(i) / (points - 1) : 0.0);
  // Each share is hits / repeats, one division: the count exactly.
  return CurveBandOfShares(x, std::span(r.curve.data(), static_cast<std::size_t>(points)),
                           std::max(r.repeats, 0), r.soFar ? BandAccuracy::kFrame : BandAccuracy::kExact);
}

// Gives the band's edges point by point and counts the inner points tested and those outside.
// Entries that stay NaN mean "no interval here": DrawCurveLine leaves a gap for them and HitTest
// omits its band line.
PointBand BandOf(const Repeats& r, bool pLevels) {
  PointBand band;
  const int points = PointsOf(r);
  const double nan = std::nan("");
  band.lower.assign(static_cast<std::size_t>(points), nan);
  band.upper = band.lower;
  // Fewer than three points have no inner point to test, and without repeats the divisions by n
  // below would have no meaning.
  if (points < 3 || r.repeats <= 0) return band;
  const int n = r.repeats;
  // Taken once before the loop, because it is computed from the whole curve and is the same for
  // each point.
  const double h = pLevels ? PLevelsBandOf(r).halfWidth : 0.0;
  for (int i = 0; i < points; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const bool end = i == 0 || i == points - 1;
    if (!std::isfinite(r.curve[at])) continue;  // a point a run has not reached yet
    // Turns the share back into its whole number of hits. Rounding matters: 0.29 * 100 is
    // 28.999999999999996 in doubles, which a plain cast would make 28.
    const int count = static_cast<int>(std::llround(r.curve[at] * n));
    bool outside = false;
    if (pLevels) {
      const double x = static_cast<double>(i) / (points - 1);
      band.lower[at] = std::max(0.0, x - h);
      band.upper[at] = std::min(1.0, x + h);
      // An edge itself counts as inside. The negated form also counts a point as outside when h is
      // NaN.
      outside = !(std::fabs(static_cast<double>(count) / n - x) <= h);
    } else if (!end) {
      const ProbabilityInterval ci = ClopperPearson(count, n);
      band.lower[at] = ci.lower;
      band.upper[at] = ci.upper;
      outside = r.alpha < ci.lower || r.alpha > ci.upper;
    }
    // P-levels ends have edges for drawing, but in neither display do the two ends enter `tested`
    // or `outside`.
    if (end) continue;
    ++band.tested;
    band.outside += outside;
  }
  return band;
}

std::string BandNote(const Repeats& r, bool pLevels) {
  if (pLevels) return CurveBandSentence(PLevelsBandOf(r));
  const auto trimmed = [](double v) {
    std::string text = Parameter(v);
    return text.erase(0, text.find_first_not_of(' '));
  };
  return Sprintf(
      "Each rejection rate with its 95%% Clopper-Pearson interval (%d tests per point); the horizontal line "
      "is alpha = %s, the vertical one the true p = %s, where the rate should be about alpha.",
      r.repeats, trimmed(r.alpha), trimmed(r.p));
}

// Only stores the flag; no repaint is requested here, so a change shows with the next paint.
void CDunmereView::SetOption(ViewOption option, bool on) {
  if (option == ViewOption::Band) band_ = on;
  if (option == ViewOption::PreviousCurve) keepPrevious_ = on;
}

std::string CDunmereView::StatusNote() const {
  if (!band_ || document_ == nullptr) return {};
  const CDunmereDoc& doc = *document_;
  if (doc.m_mode == CDunmereDoc::ModePLevels) return BandNote(*doc.m_plev, true);
  if (doc.m_mode == CDunmereDoc::ModePower) return BandNote(*doc.m_power, false);
  return {};
}

namespace {

// "exponential, size 100, p 0.5": what a curve was run with.
std::string CurveLabel(const Repeats& r) {
  return Sprintf("%s, size %d, p %s", std::string(DunmereMethodWord(IndexOf(r.method))), r.sampleSize,
                 FormatShortest(r.p));
}

}  // namespace

void CDunmereView::AddToResults(ResultsTable& results) const {
  if (document_ == nullptr) return;
  const int mode = document_->m_mode;
  if (band_ && mode == CDunmereDoc::ModePLevels)
    results.legend.push_back(
        {kBandPen.color,
         "the simultaneous 95% band: a true hypothesis keeps the whole curve inside it in 95% of runs"});
  if (band_ && mode == CDunmereDoc::ModePower) {
    results.legend.push_back({kBandPen.color, "the 95% Clopper-Pearson interval of each rate"});
    results.legend.push_back({kAlphaLinePen.color, "the significance level alpha"});
    results.legend.push_back({kTruePMarkPen.color, "the true p"});
  }
  if (!keepPrevious_) return;
  if (const Curves* previous = Before())
    results.legend.push_back({kPreviousCurvePen.color, "before: " + previous->label});
}

// Finds the curve a comparison should use whether or not the present one has been painted. With A
// painted and B just computed, shown_ is A and differs from the display, so A is returned; after
// B's paint shown_ is B and before_ is A, so the answer is still A. The pointer refers into the
// view's arrays, which a later paint may change.
const CDunmereView::Curves* CDunmereView::Before() const {
  const int mode = document_ != nullptr ? document_->m_mode : CDunmereDoc::ModeNone;
  // Guards the array index as well as the display: sample and empty modes have no curves to keep.
  if (mode < CDunmereDoc::ModePLevels || mode > CDunmereDoc::ModeTime) return nullptr;
  // The next paint keeps the curves on display now as the ones before, if they are new.
  const Curves& previous = CurvesOnDisplay() == shown_[mode] ? before_[mode] : shown_[mode];
  return previous.values.empty() ? nullptr : &previous;
}

std::optional<DunmerePreviousCurve> CDunmereView::PreviousCurve() const {
  const Curves* c = Before();
  if (c == nullptr) return std::nullopt;
  // Copies the curve, so the result does not depend on later paints. document_ needs no test,
  // because Before returns null without a document.
  return DunmerePreviousCurve{document_->m_mode, c->values, c->timeMax, c->from, c->to, c->label};
}

// Drops the curves remembered for each mode and installs the given one as the curve before, if it
// belongs to the display now open.
void CDunmereView::RestorePreviousCurve(const std::optional<DunmerePreviousCurve>& previous) {
  if (document_ == nullptr) return;
  for (int mode = 0; mode < 5; ++mode) shown_[mode] = before_[mode] = Curves{};
  // Makes the present curves the ones shown. Without this, Before would see a display that differs
  // from an empty shown_ and report no earlier curve until the next paint.
  Remember();
  const int mode = document_->m_mode;
  if (previous && previous->mode == mode && mode >= CDunmereDoc::ModePLevels && mode <= CDunmereDoc::ModeTime)
    before_[mode] =
        Curves{previous->values, previous->timeMax, previous->from, previous->to, previous->label};
}

// Copies what the current mode draws, so later changes in the document leave the copy alone. Needs
// a document; modes without curves give empty values.
CDunmereView::Curves CDunmereView::CurvesOnDisplay() const {
  const CDunmereDoc& doc = *document_;
  Curves c;
  switch (doc.m_mode) {
    case CDunmereDoc::ModePLevels:
      c.values = doc.m_plev->curve;
      c.label = CurveLabel(*doc.m_plev) + ", hypothesis " + FormatShortest(doc.m_plev->pHyp);
      break;
    case CDunmereDoc::ModePower:
      c.values = doc.m_power->curve;
      c.label = CurveLabel(*doc.m_power) + ", alpha " + FormatShortest(doc.m_power->alpha);
      break;
    case CDunmereDoc::ModeTime:
      // The three series are laid end to end in the order Bernulli, Exp, InvF, and DrawPrevious
      // relies on that order to find a point.
      c.values.assign(std::begin(doc.m_timeBernulli), std::end(doc.m_timeBernulli));
      c.values.insert(c.values.end(), std::begin(doc.m_timeExp), std::end(doc.m_timeExp));
      c.values.insert(c.values.end(), std::begin(doc.m_timeInvF), std::end(doc.m_timeInvF));
      c.timeMax = doc.m_timeMax;
      c.from = doc.m_pFrom;
      c.to = doc.m_pTo;
      c.label =
          Sprintf("size %d, p %4.3f to %4.3f, all three methods", doc.m_timeSize, doc.m_pFrom, doc.m_pTo);
      break;
    default:
      break;
  }
  return c;
}

// A paint that finds other curves than the last one painted of its display
// keeps that one as the curve before.
void CDunmereView::Remember() {
  const int mode = document_->m_mode;
  if (mode < CDunmereDoc::ModePLevels || mode > CDunmereDoc::ModeTime) return;
  Curves now = CurvesOnDisplay();
  // A repaint of the same curves must change nothing; otherwise the second paint would push the
  // present curve into before_ and lose the real earlier one.
  if (now == shown_[mode]) return;
  // The first curves of a mode have no predecessor, so an empty shown_ leaves before_ as it is.
  if (!shown_[mode].values.empty()) before_[mode] = std::move(shown_[mode]);
  shown_[mode] = std::move(now);
}

void CDunmereView::DrawPrevious(Surface& surface) const {
  const int mode = document_->m_mode;
  if (mode < CDunmereDoc::ModePLevels || mode > CDunmereDoc::ModeTime) return;
  // While a run goes, the curve before it is the one last shown.
  const Curves& before = document_->Provisional() ? shown_[mode] : before_[mode];
  if (before.values.empty()) return;
  const Size window = surface.ClientSize();
  const Pen previous = surface.SelectPen(kPreviousCurvePen);
  if (mode != CDunmereDoc::ModeTime) {
    const int last = static_cast<int>(before.values.size()) - 1;
    // Uses the old curve's own number of intervals, so it spans the full axis even if the new run
    // has another number of points.
    DrawCurveLine(before.values.data(), surface, window, 0, last, last);
  } else {
    // On the scale of this run's longest time, each point at its own p.
    const CDunmereDoc& doc = *document_;
    const double W = window.width, H = window.height;
    // Stored times are fractions of their own run's longest. If that was 4 ms and the present
    // longest is 8 ms, scale is 0.5 and the old peak is drawn at half height.
    const double scale = doc.m_timeMax > 0 ? before.timeMax / doc.m_timeMax : 0.0;
    const double span = doc.m_pTo - doc.m_pFrom;
    for (int curve = 0; curve < 3 && scale > 0; ++curve) {
      bool drawing = false;
      for (int i = 0; i < kTimePoints; ++i) {
        const double p = TimePoint(before.from, before.to, i);
        // Places the old p on the present axis: a run from 0.2 to 0.4 shown on 0.1 to 0.5 covers u
        // = 0.25 to 0.75. When the present segment has no length, points are spaced by their index
        // instead.
        const double u = span > 0 ? (p - doc.m_pFrom) / span : static_cast<double>(i) / (kTimePoints - 1);
        // Series `curve` starts at curve * kTimePoints, so the second series begins at index 21.
        const double v =
            before.values[static_cast<std::size_t>(curve) * kTimePoints + static_cast<std::size_t>(i)] *
            scale;
        // The small tolerance keeps end points that rounding puts just beyond 0 or 1. A point off
        // the axis breaks the line, which resumes at the next one inside.
        if (u < -1e-12 || u > 1 + 1e-12 || !std::isfinite(v)) {
          drawing = false;
          continue;
        }
        const int x = Trunc(W * (0.1 + 0.8 * u)), y = Trunc(H * (0.9 - 0.7 * v));
        if (drawing) {
          surface.LineTo(x, y);
        } else {
          surface.MoveTo(x, y);
          drawing = true;
        }
      }
    }
  }
  surface.SelectPen(previous);
}

namespace {

// Generate sample's chart: the expected and observed bars of the cells
// shown, and its caption at (captionX, captionY).
void DrawSample(Surface& surface, Size window, const Frequencies& f, CDunmereView::CellRange shown,
                int captionX, int captionY) {
  const int n = shown.count;
  // Both pointers start at the first visible cell, so the chart code counts from 0 and the scale
  // below is taken from the visible cells alone; shown.first is passed along to keep the labels
  // right.
  const double* expected = f.expected.data() + shown.first;
  const double* observed = f.observed.data() + shown.first;
  // One top for both series, so their bars can be compared. It is cut to an integer and is 0 when
  // each value is below 1, a case DrawBarChart handles.
  const int top = Trunc(std::max(ArrayMax(expected, n), ArrayMax(observed, n)));
  // An inset above one half swaps the bar's edges: in a cell 100 pixels wide this bar covers 10 to
  // 90, the observed one 27 to 73. The wider bar must be drawn first, or it would hide the
  // narrower one.
  DrawBarChart(expected, surface, window, n, top, kExpectedColour, 0.9, shown.first);
  DrawBarChart(observed, surface, window, n, top, kObservedColour, 0.27, shown.first);
  // Drawn by pixel columns, the observed bars would cover the expected ones.
  if (BarsNarrowerThanAPixel(window, n, 0.27))
    DrawColumnLine(expected, surface, window, n, top, kExpectedColour);
  surface.SetTextAlign(TextAlign::Left);
  surface.TextOut(captionX, captionY,
                  Sprintf("Geometric distribution with p = %s. Sample size: %d. Chi-square: %6.3f. "
                          "Degree of freedom: %d. P-value: %6.3f.",
                          Parameter(f.p), f.sampleSize, f.chi2, f.df, f.pValue));
}

}  // namespace

void CDunmereView::OnDraw(Surface& surface) {
  const CDunmereDoc* doc = document_;
  if (doc == nullptr) return;
  host_.SetDocumentTitle("Geometric distribution");
  // A run still going is not yet a curve to keep.
  if (!doc->Provisional()) Remember();

  const Size window = surface.ClientSize();
  const double W = window.width, H = window.height;
  const int captionX = Trunc(0.1 * W), captionY = Trunc(0.1 * H);
  // The chart functions put back the font they find, so captions written after them still use this
  // one.
  const Font previousFont = surface.SelectFont(kCaptionFont);

  switch (doc->m_mode) {
    case CDunmereDoc::ModeSample:
      // All cells, or the zoomed range on a scale of its own.
      DrawSample(surface, window, *doc->m_freq, VisibleCells(), captionX, captionY);
      break;
    case CDunmereDoc::ModePLevels:
    case CDunmereDoc::ModePower: {
      const bool pLevels = doc->m_mode == CDunmereDoc::ModePLevels;
      const Repeats& r = pLevels ? *doc->m_plev : *doc->m_power;
      // The band and the earlier curve go first, so the result's own line lies on top of them.
      if (band_) DrawBand(surface, window, r, pLevels);
      if (keepPrevious_) DrawPrevious(surface);
      DrawCurveChart(r.curve.data(), surface, window, r.points - 1, 0, kRed, 0.0, 1.0);
      // P-levels: the uniform distribution function, from the curve's last
      // point (1 at x = 1) to the origin, with the surface's default pen.
      if (pLevels) surface.LineTo(Trunc(0.1 * W), Trunc(0.9 * H));
      // The chart leaves the alignment of its last axis label in force, so it has to be set again
      // for the caption.
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(
          captionX, captionY,
          Sprintf(pLevels ? "Geometric distribution with p = %s. Sample size: %d. Hypothesis H0 "
                            "with p = %s. Number of repeats: %d."
                          : "Geometric distribution with p = %s. Sample size: %d. Significance "
                            "level: %s. Number of repeats: %d.",
                  Parameter(r.p), r.sampleSize, Parameter(pLevels ? r.pHyp : r.alpha), r.repeats));
      break;
    }
    case CDunmereDoc::ModeTime: {
      const Font captionFont = surface.SelectFont(kSmallFont);
      // With a text as top label DrawCurveChart writes no value at the axis's left end, and its
      // ticks start at the first interval, so pFrom is written here.
      surface.TextOut(Trunc(0.09 * W), Trunc(0.91 * H), Sprintf("%4.3f", doc->m_pFrom));
      surface.SelectFont(captionFont);
      constexpr int kCount = CDunmereDoc::kTimePoints - 1;
      // The scale's top is the longest time with its unit.
      const std::string top = TimeText(doc->m_timeMax);
      if (doc->m_timeMax > 0) {
        if (keepPrevious_) DrawPrevious(surface);
        // Each call draws the axes and labels again at the same places. The values are fractions
        // of the longest time, so 1 reaches the height labelled `top`.
        DrawCurveChart(doc->m_timeBernulli, surface, window, kCount, top, kRed, doc->m_pFrom, doc->m_pTo);
        DrawCurveChart(doc->m_timeExp, surface, window, kCount, top, kGreen, doc->m_pFrom, doc->m_pTo);
        DrawCurveChart(doc->m_timeInvF, surface, window, kCount, top, kBlue, doc->m_pFrom, doc->m_pTo);
      } else {
        // No sampler took a measurable time: the frame alone, its scale 0 ms.
        DrawCurveFrame(surface, window, kCount, top, doc->m_pFrom, doc->m_pTo);
      }
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Sprintf("P from %4.3f to %4.3f. Sample size %d. Colors: red - Bernulli; green - "
                              "Exponential; blue - Inverse function.",
                              doc->m_pFrom, doc->m_pTo, doc->m_timeSize));
      break;
    }
    default:
      break;
  }
  surface.SelectFont(previousFont);
}

// The least of the declared cell count and both vectors' lengths, so an index below it is valid in
// either. It is 0 outside the sample display, which makes the zoom functions do nothing there.
int CDunmereView::SampleCells() const {
  if (document_ == nullptr || document_->m_mode != CDunmereDoc::ModeSample) return 0;
  const Frequencies& f = *document_->m_freq;
  return std::max(
      std::min({f.cells, static_cast<int>(f.expected.size()), static_cast<int>(f.observed.size())}), 0);
}

CDunmereView::CellRange CDunmereView::VisibleCells() const {
  const int cells = SampleCells();
  // A zoom made on 40 cells is ignored when a new sample has 35, and all cells are shown; a new
  // sample with 40 cells keeps it. A count of 0 means no zoom.
  if (zoom_.count > 0 && zoomCells_ == cells && zoom_.first + zoom_.count <= cells) return zoom_;
  return {0, cells};
}

bool CDunmereView::CanZoom() const { return SampleCells() > 1; }

namespace {

// The cell under column x of a chart of `count` cells from `first`, clamped to them.
double CellAt(int x, int width, CDunmereView::CellRange range) {
  // The inverse of the chart's horizontal layout. At width 1000, column 300 gives u = 0.25, which
  // among 40 cells from cell 10 is position 20.
  const double u = (x - 0.1 * width) / (0.8 * width);
  return range.first + std::clamp(u, 0.0, 1.0) * range.count;
}

}  // namespace

// Zooms to the cells between two columns and returns whether the visible range changed.
bool CDunmereView::ZoomToColumns(int x0, int x1, int width) {
  const int cells = SampleCells();
  const CellRange shown = VisibleCells();
  if (shown.count <= 1 || width <= 0) return false;
  // The smaller column is taken first, so a drag to the left works like one to the right.
  const double a = CellAt(std::min(x0, x1), width, shown), b = CellAt(std::max(x0, x1), width, shown);
  const int first = std::clamp(static_cast<int>(std::floor(a)), 0, cells - 1);
  // Rounding outwards keeps partly covered cells: with 40 cells at width 1000, columns 300 to 510
  // give positions 10 and 20.5, so cells 10 to 20 are shown. The lower limit first + 1 leaves at
  // least one cell.
  const int last = std::clamp(static_cast<int>(std::ceil(b)), first + 1, cells);
  const CellRange next{first, last - first};
  if (next == shown) return false;
  zoomCells_ = cells;
  // A range of all cells is stored as no zoom, which is what lets Zoomed compare counts alone.
  zoom_ = next.count >= cells ? CellRange{} : next;
  return true;
}

bool CDunmereView::ZoomAround(int x, double factor, int width) {
  const CellRange shown = VisibleCells();
  // The negated test also turns away a NaN factor. A positive count implies a document in sample
  // mode, so document_ can be used below.
  if (shown.count <= 0 || width <= 0 || !(factor > 0)) return false;
  const Frequencies& f = *document_->m_freq;
  const int cells =
      std::min({f.cells, static_cast<int>(f.expected.size()), static_cast<int>(f.observed.size())});
  const double centre = CellAt(x, width, shown);
  const double u = (centre - shown.first) / shown.count;  // where the centre stays on the chart
  const int count = std::clamp(static_cast<int>(std::lround(shown.count * factor)), 1, cells);
  // Rounding may leave the count as it was, for instance 2 cells * 0.8 = 1.6, which becomes 2
  // again; the zoom is then left untouched.
  if (count == shown.count) return false;
  // Keeps the position under x in place: with 40 cells, centre 10 and u = 0.25, halving to 20
  // cells gives first = 10 - 5 = 5, and 10 is again a quarter of the way along. Near either end
  // the clamp shifts the range instead.
  const int first = std::clamp(static_cast<int>(std::lround(centre - u * count)), 0, cells - count);
  zoomCells_ = cells;
  zoom_ = count >= cells ? CellRange{} : CellRange{first, count};
  return true;
}

bool CDunmereView::Zoomed() const { return VisibleCells().count != SampleCells(); }

bool CDunmereView::ResetZoom() {
  // Asked before clearing, so the result tells whether the picture changes. A zoom that no longer
  // applies is cleared too, but returns false.
  const bool zoomed = Zoomed();
  zoom_ = {};
  return zoomed;
}

namespace {

std::string Trimmed(const std::string& text) {
  // For text of spaces only the search returns npos, which substr would reject with an exception;
  // the minimum turns that into an empty result.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The nearest of `count` + 1 equally spaced curve points to column x, within
// half a step; -1 outside the chart.
int NearestPoint(int x, int width, int count) {
  if (count <= 0 || width <= 0) return -1;
  const double u = (x - 0.1 * width) / (0.8 * width) * count;
  // With 20 intervals at width 1000 a step is 40 pixels, so columns 80 to 920 are accepted. The
  // clamp below brings a rounded -1 or 21 at those limits back to an end point.
  if (u < -0.5 || u > count + 0.5) return -1;
  return std::clamp(static_cast<int>(std::lround(u)), 0, count);
}

}  // namespace

std::string CDunmereView::HitTest(int x, int y, int width, int height) const {
  if (document_ == nullptr || width <= 0 || height <= 0) return {};
  // The plot from its top label's line to the cell labels under the axis.
  if (y < 0.15 * height || y > 0.95 * height) return {};
  const CDunmereDoc& doc = *document_;
  switch (doc.m_mode) {
    case CDunmereDoc::ModeSample: {
      const Frequencies& f = *doc.m_freq;
      const CellRange shown = VisibleCells();
      const CellSpan span = CellsAtColumn(Size{width, height}, shown.count, x);
      if (span.first > span.last) return {};
      // CellsAtColumn counts from the first visible cell, so the zoom's start is added to get real
      // cell numbers.
      const int a = shown.first + span.first, b = shown.first + span.last;
      const auto at = [](const std::vector<double>& v, int i) { return v[static_cast<std::size_t>(i)]; };
      if (a == b) {
        return Sprintf("k = %d\nobserved: %d\nexpected: %.3f", a, static_cast<int>(at(f.observed, a)),
                       at(f.expected, a));
      }
      int most = a;
      double observed = 0, expected = 0;
      for (int i = a; i <= b; ++i) {
        // The strict comparison keeps the first of several equal largest cells.
        if (at(f.observed, i) > at(f.observed, most)) most = i;
        observed += at(f.observed, i);
        expected += at(f.expected, i);
      }
      return Sprintf(
          "k = %d to %d (%d cells in this pixel column)\nobserved: %d in all, at most %d (k = %d)\nexpected: "
          "%.3f in all\nZoom in (wheel or drag) to see each cell.",
          a, b, b - a + 1, static_cast<int>(observed), static_cast<int>(at(f.observed, most)), most,
          expected);
    }
    case CDunmereDoc::ModePLevels:
    case CDunmereDoc::ModePower: {
      const bool plev = doc.m_mode == CDunmereDoc::ModePLevels;
      const Repeats& r = plev ? *doc.m_plev : *doc.m_power;
      const int points = PointsOf(r);
      // With fewer than two points this returns -1, so the division by points - 1 below is not
      // reached with 0.
      const int i = NearestPoint(x, width, points - 1);
      if (i < 0) return {};
      const double u = static_cast<double>(i) / (points - 1);
      const double v = r.curve[static_cast<std::size_t>(i)];
      if (!std::isfinite(v)) return {};
      std::string text = plev
                             ? Sprintf("x = %.2f\nshare of p-values at most x: %.4f\nexpected: %.2f", u, v, u)
                             : Sprintf("hypothesis p = %.2f\nrejection rate: %.4f", u, v);
      if (band_) {
        const PointBand band = BandOf(r, plev);
        const double lo = band.lower[static_cast<std::size_t>(i)],
                     hi = band.upper[static_cast<std::size_t>(i)];
        // Power's end points have no interval, so their text leaves this line out.
        if (std::isfinite(lo) && std::isfinite(hi))
          text += Sprintf(plev ? "\n95%% band: %.4f to %.4f" : "\n95%% interval: %.4f to %.4f", lo, hi);
      }
      return text;
    }
    case CDunmereDoc::ModeTime: {
      // Without a positive longest time only the frame was drawn, so there is no curve point to
      // describe.
      if (!(doc.m_timeMax > 0)) return {};
      const int i = NearestPoint(x, width, kTimePoints - 1);
      if (i < 0) return {};
      // Turns a stored fraction back into milliseconds: 0.5 with a longest time of 8 ms is shown
      // as 4 ms.
      const auto time = [&](const double* values) { return TimeText(values[i] * doc.m_timeMax); };
      return Sprintf("p = %s\nBernoulli: %s\nexponential: %s\ninverse: %s",
                     Trimmed(Parameter(TimePoint(doc.m_pFrom, doc.m_pTo, i))), time(doc.m_timeBernulli),
                     time(doc.m_timeExp), time(doc.m_timeInvF));
    }
    default:
      return {};
  }
}
