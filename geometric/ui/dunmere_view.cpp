#include "geometric/ui/dunmere_view.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "geometric/document/dunmere_doc.h"
#include "geometric/model/timing.h"
#include "geometric/ui/charts.h"
#include "platform/device_trunc.h"
#include "platform/host.h"
#include "platform/surface.h"

namespace {

constexpr Rgb kExpectedColour{255, 192, 203};
constexpr Rgb kObservedColour{0, 0, 255};
constexpr Rgb kRed{250, 0, 0};
constexpr Rgb kGreen{0, 250, 0};
constexpr Rgb kBlue{0, 0, 250};

const Font kCaptionFont{"Arial", 15};
const Font kSmallFont{"Arial", 12};

int Trunc(double v) { return TruncToDevice(v); }

}  // namespace

void CDunmereView::OnDraw(Surface& surface) {
  const CDunmereDoc* doc = document_;
  if (doc == nullptr) return;
  host_.SetDocumentTitle("Geometric distribution");

  const Size window = surface.ClientSize();
  const double W = window.width, H = window.height;
  const int captionX = Trunc(0.1 * W), captionY = Trunc(0.1 * H);
  const Font previousFont = surface.SelectFont(kCaptionFont);

  switch (doc->m_mode) {
    case CDunmereDoc::ModeSample: {
      const Frequencies& f = *doc->m_freq;
      const int n = f.cells;
      const int top = Trunc(std::max(ArrayMax(f.expected.data(), n), ArrayMax(f.observed.data(), n)));
      DrawBarChart(f.expected.data(), surface, window, n, top, kExpectedColour, 0.9);
      DrawBarChart(f.observed.data(), surface, window, n, top, kObservedColour, 0.27);
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Sprintf("Geometric distribution with p = %6.3f. Sample size: %d. Chi-square: %6.3f. "
                              "Degree of freedom: %d. P-value: %6.3f.",
                              f.p, f.sampleSize, f.chi2, f.df, f.pValue));
      break;
    }
    case CDunmereDoc::ModePLevels: {
      const Repeats& r = *doc->m_plev;
      DrawCurveChart(r.curve.data(), surface, window, r.points - 1, 0, kRed, 0.0, 1.0);
      // The uniform distribution function, from the curve's last point (1 at
      // x = 1) to the origin, with the surface's default pen.
      surface.LineTo(Trunc(0.1 * W), Trunc(0.9 * H));
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(
          captionX, captionY,
          Sprintf("Geometric distribution with p = %6.3f. Sample size: %d. Hypothesis H0 with p = "
                  "%6.3f. Number of repeats: %d.",
                  r.p, r.sampleSize, r.pHyp, r.repeats));
      break;
    }
    case CDunmereDoc::ModePower: {
      const Repeats& r = *doc->m_power;
      DrawCurveChart(r.curve.data(), surface, window, r.points - 1, 0, kRed, 0.0, 1.0);
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Sprintf("Geometric distribution with p = %6.3f. Sample size: %d. Significance level: "
                              "%6.3f. Number of repeats: %d.",
                              r.p, r.sampleSize, r.alpha, r.repeats));
      break;
    }
    case CDunmereDoc::ModeTime: {
      const Font captionFont = surface.SelectFont(kSmallFont);
      surface.TextOut(Trunc(0.09 * W), Trunc(0.91 * H), Sprintf("%4.3f", doc->m_pFrom));
      surface.SelectFont(captionFont);
      constexpr int kCount = CDunmereDoc::kTimePoints - 1;
      if (doc->m_timeMax != 0) {
        DrawCurveChart(doc->m_timeBernulli, surface, window, kCount, doc->m_timeMax, kRed, doc->m_pFrom,
                       doc->m_pTo);
        DrawCurveChart(doc->m_timeExp, surface, window, kCount, doc->m_timeMax, kGreen, doc->m_pFrom,
                       doc->m_pTo);
        DrawCurveChart(doc->m_timeInvF, surface, window, kCount, doc->m_timeMax, kBlue, doc->m_pFrom,
                       doc->m_pTo);
      } else {
        // No sampler took a measurable time: the integer scale labelled 0,
        // so the axis does not switch to probabilities.
        DrawCurveFrame(surface, window, kCount, doc->m_timeMax, doc->m_pFrom, doc->m_pTo);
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
