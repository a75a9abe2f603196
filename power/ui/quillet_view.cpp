#include "power/ui/quillet_view.h"

#include "platform/host.h"
#include "platform/surface.h"
#include "power/document/quillet_doc.h"

namespace {

// The drawing objects of a display.
constexpr Pen kBluePen{PenStyle::Solid, 2, {0, 0, 200}};
constexpr Pen kRedPen{PenStyle::Solid, 2, {200, 0, 0}};
constexpr Pen kNullPen{PenStyle::Null, 2, {0, 0, 0}};
constexpr Pen kDiagonalPen{PenStyle::Solid, 2, {200, 0, 0}};
constexpr Brush kRedBrush{{255, 0, 0}};
constexpr Brush kGreenBrush{{0, 255, 0}};

void DrawSampleTest(const CQuillet02bDoc& doc, Surface& dc) {
  const ChartFrame& frame = doc.m_frame;
  frame.DrawAxisTitles(dc, " x", "P(x1 < w < x2)");
  const Pen oldPen = dc.SelectPen(kNullPen);
  const Brush oldBrush = dc.SelectBrush(kRedBrush);
  frame.DrawBars(dc, doc.m_theory);
  dc.SelectBrush(kGreenBrush);
  frame.DrawBars(dc, doc.m_sample);  // narrower, over the theoretical bars
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  frame.DrawTestCaption(dc, doc.m_shown.m_sampleSize, doc.m_df, doc.m_chi2, doc.m_pValue);
  frame.DrawExponents(dc, doc.m_shown.m_nTh, doc.m_shown.m_nEmp);
  frame.DrawLegend(dc, {200, 0, 0}, {0, 200, 0}, " - theoretical", " - simulated");
}

void DrawPLevels(const CQuillet02bDoc& doc, Surface& dc) {
  const ChartFrame& frame = doc.m_frame;
  frame.DrawAxisTitles(dc, " x", "P(pv < x)");
  frame.DrawBars(dc, doc.m_pvDist);
  const Pen oldPen = dc.SelectPen(kDiagonalPen);
  frame.DrawDiagonal(dc);
  dc.SelectPen(oldPen);
  frame.DrawPLevelCaption(dc, doc.m_shown.m_sampleSize, doc.m_shown.m_pvCycles, doc.m_shown.m_alpha,
                          doc.m_rejectRate);
  frame.DrawExponents(dc, doc.m_shown.m_nTh, doc.m_shown.m_nEmp);
  frame.DrawLegend(dc, {200, 0, 0}, {255, 255, 255}, " - expected", " - real");
}

void DrawSpeedtest(const CQuillet02bDoc& doc, Surface& dc) {
  const ChartFrame& frame = doc.m_frame;
  frame.DrawAxisTitles(dc, "dist. param", "time, s");
  const Pen oldPen = dc.SelectPen(kBluePen);
  frame.DrawPolyline(dc, doc.m_speedMax);
  dc.SelectPen(kRedPen);
  frame.DrawPolyline(dc, doc.m_speedInv);
  dc.SelectPen(oldPen);
  frame.DrawLegend(dc, {0, 0, 200}, {200, 0, 0}, " - per max", " - per F^(-1)");
}

}  // namespace

void CQuillet02bView::OnDraw(Surface& dc) {
  CQuillet02bDoc& doc = document_;
  if (doc.m_mode == CQuillet02bDoc::ModeNone) {
    host_.SetTitle(kQuilletTitle);
    return;
  }
  ChartFrame& frame = doc.m_frame;
  const Size client = dc.ClientSize();
  frame.clientWidth = client.width;
  frame.clientHeight = client.height;
  frame.DrawAxes(dc);
  frame.DrawXTicks(dc);
  frame.DrawYTicks(dc);
  frame.DrawHeading(dc);
  switch (doc.m_mode) {
    case 0:
      DrawSampleTest(doc, dc);
      break;
    case 1:
      DrawPLevels(doc, dc);
      break;
    case 2:
      DrawSpeedtest(doc, dc);
      break;
    default:
      break;
  }
}
