#include "geometric/ui/dunmere_view.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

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

// The paint formats numbers with printf, here and in the chart routines. A
// window application runs under the user's locale, whose decimal separator
// may be a comma, so the paint runs under the C numeric locale on its thread.
class CNumericLocale {
 public:
  CNumericLocale() {
    static const locale_t classic = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    previous_ = classic != static_cast<locale_t>(0) ? uselocale(classic) : static_cast<locale_t>(0);
  }
  ~CNumericLocale() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t previous_;
};

template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The frame and labels of the time display without curves, for a run in
// which no sampler took a measurable time: the integer scale labelled with
// that time, 0, so the axis does not switch to probabilities.
void DrawTimeFrame(Surface& surface, Size window, int count, int top, double from, double to) {
  const double W = window.width, H = window.height;
  surface.MoveTo(Trunc(0.1 * W), Trunc(0.2 * H));
  surface.LineTo(Trunc(0.1 * W), Trunc(0.9 * H));
  surface.LineTo(Trunc(0.9 * W), Trunc(0.9 * H));
  const Font previousFont = surface.SelectFont(kSmallFont);
  for (int k = 1; k <= count; ++k) {
    surface.SetTextAlign(TextAlign::Center);
    const double u = k;
    const int xk = Trunc(W * (0.1 + 0.8 * u / count));
    surface.TextOut(xk, Trunc(0.91 * H), Format("%4.3f", from + k * (to - from) / count));
    surface.MoveTo(xk, Trunc(0.9 * H + 2));
    surface.LineTo(xk, Trunc(0.9 * H - 2));
  }
  surface.SetTextAlign(TextAlign::Right);
  surface.TextOut(Trunc(0.09 * W), Trunc(0.18 * H), Format("%d", top));
  surface.MoveTo(Trunc(0.1 * W - 3), Trunc(0.2 * H));
  surface.LineTo(Trunc(0.1 * W + 3), Trunc(0.2 * H));
  surface.SelectFont(previousFont);
}

}  // namespace

void CDunmereView::OnDraw(Surface& surface) {
  const CDunmereDoc* doc = document_;
  if (doc == nullptr) return;
  host_.SetDocumentTitle("Geometric distribution");
  const CNumericLocale numbers;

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
                      Format("Geometric distribution with p = %6.3f. Sample size: %d. Chi-square: %6.3f. "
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
      surface.TextOut(captionX, captionY,
                      Format("Geometric distribution with p = %6.3f. Sample size: %d. Hypothesis H0 with p = "
                             "%6.3f. Number of repeats: %d.",
                             r.p, r.sampleSize, r.pHyp, r.repeats));
      break;
    }
    case CDunmereDoc::ModePower: {
      const Repeats& r = *doc->m_power;
      DrawCurveChart(r.curve.data(), surface, window, r.points - 1, 0, kRed, 0.0, 1.0);
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Format("Geometric distribution with p = %6.3f. Sample size: %d. Significance level: "
                             "%6.3f. Number of repeats: %d.",
                             r.p, r.sampleSize, r.alpha, r.repeats));
      break;
    }
    case CDunmereDoc::ModeTime: {
      const Font captionFont = surface.SelectFont(kSmallFont);
      surface.TextOut(Trunc(0.09 * W), Trunc(0.91 * H), Format("%4.3f", doc->m_pFrom));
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
        DrawTimeFrame(surface, window, kCount, doc->m_timeMax, doc->m_pFrom, doc->m_pTo);
      }
      surface.SetTextAlign(TextAlign::Left);
      surface.TextOut(captionX, captionY,
                      Format("P from %4.3f to %4.3f. Sample size %d. Colors: red - Bernulli; green - "
                             "Exponential; blue - Inverse function.",
                             doc->m_pFrom, doc->m_pTo, doc->m_timeSize));
      break;
    }
    default:
      break;
  }
  surface.SelectFont(previousFont);
}
