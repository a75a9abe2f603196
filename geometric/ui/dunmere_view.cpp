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

// A parameter in "%6.3f", unless that would read 0.000 for a value that is
// not 0: then with the decimals its first three significant digits need
// (0.0001, 0.000125).
std::string Parameter(double value) {
  std::string text = Sprintf("%6.3f", value);
  if (value == 0.0 || !std::isfinite(value) || std::fabs(value) >= 0.0005) return text;
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(std::fabs(value)))), 3, 20);
  text = Sprintf("%6.*f", decimals, value);
  while (text.back() == '0') text.pop_back();
  return text;
}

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
                      Sprintf("Geometric distribution with p = %s. Sample size: %d. Chi-square: %6.3f. "
                              "Degree of freedom: %d. P-value: %6.3f.",
                              Parameter(f.p), f.sampleSize, f.chi2, f.df, f.pValue));
      break;
    }
    case CDunmereDoc::ModePLevels: {
      const Repeats& r = *doc->m_plev;
      DrawCurveChart(r.curve.data(), surface, window, r.points - 1, 0, kRed, 0.0, 1.0);
      // The uniform distribution function, from the curve's last point (1 at
      // x = 1) to the origin, with the surface's default pen.
      surface.LineTo(Trunc(0.1 * W), Trunc(0.9 * H));
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Sprintf("Geometric distribution with p = %s. Sample size: %d. Hypothesis H0 with p = "
                              "%s. Number of repeats: %d.",
                              Parameter(r.p), r.sampleSize, Parameter(r.pHyp), r.repeats));
      break;
    }
    case CDunmereDoc::ModePower: {
      const Repeats& r = *doc->m_power;
      DrawCurveChart(r.curve.data(), surface, window, r.points - 1, 0, kRed, 0.0, 1.0);
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Sprintf("Geometric distribution with p = %s. Sample size: %d. Significance level: "
                              "%s. Number of repeats: %d.",
                              Parameter(r.p), r.sampleSize, Parameter(r.alpha), r.repeats));
      break;
    }
    case CDunmereDoc::ModeTime: {
      const Font captionFont = surface.SelectFont(kSmallFont);
      surface.TextOut(Trunc(0.09 * W), Trunc(0.91 * H), Sprintf("%4.3f", doc->m_pFrom));
      surface.SelectFont(captionFont);
      constexpr int kCount = CDunmereDoc::kTimePoints - 1;
      // The scale's top is the longest time with its unit.
      const std::string top = TimeText(doc->m_timeMax);
      if (doc->m_timeMax > 0) {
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
