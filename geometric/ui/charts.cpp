#include "geometric/ui/charts.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "platform/device_trunc.h"

namespace {

// Room for any double in "%4.3f".

const Font kBarFont{"Arial", 15};
const Font kCurveFont{"Arial", 12};

// Horizontal position of u cells or intervals out of n.
double XOf(double W, double u, int n) { return W * (0.1 + 0.8 * u / n); }

void DrawFrame(Surface& surface, double W, double H) {
  surface.MoveTo(TruncToDevice(0.1 * W), TruncToDevice(0.2 * H));
  surface.LineTo(TruncToDevice(0.1 * W), TruncToDevice(0.9 * H));
  surface.LineTo(TruncToDevice(0.9 * W), TruncToDevice(0.9 * H));
}

// The integer at the top of the vertical axis, right-aligned, with its tick.
void DrawTopLabel(Surface& surface, double W, double H, int top) {
  std::string text;
  surface.SetTextAlign(TextAlign::Right);
  text = Sprintf("%d", top);
  surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(0.18 * H), text);
  surface.MoveTo(TruncToDevice(0.1 * W - 3), TruncToDevice(0.2 * H));
  surface.LineTo(TruncToDevice(0.1 * W + 3), TruncToDevice(0.2 * H));
}

}  // namespace

void DrawBarChart(const double* values, Surface& surface, Size window, int n, int top, Rgb colour,
                  double inset) {
  const double W = window.width, H = window.height;
  std::string text;

  DrawFrame(surface, W, H);
  const Font previousFont = surface.SelectFont(kBarFont);
  DrawTopLabel(surface, W, H, top);
  text = Sprintf("%d", 0);
  surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(0.88 * H), text);
  surface.MoveTo(TruncToDevice(0.1 * W - 3), TruncToDevice(0.9 * H));
  surface.LineTo(TruncToDevice(0.1 * W + 3), TruncToDevice(0.9 * H));
  surface.SetTextAlign(TextAlign::Center);
  for (int i = 0; i < n; ++i) {
    text = Sprintf("%d", i);
    surface.TextOut(TruncToDevice(XOf(W, i + 0.5, n)), TruncToDevice(0.91 * H), text);
  }
  surface.SelectFont(previousFont);

  const Brush previousBrush = surface.SelectBrush(Brush{colour});
  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, 1, colour});
  // A scale topped by 0 (every value below 1) would divide by zero; such bars
  // are drawn on the scale of 1.
  const int scale = top != 0 ? top : 1;
  for (int i = 0; i < n; ++i) {
    const double y = H * (0.9 - 0.7 * values[i] / scale);
    surface.Rectangle(TruncToDevice(XOf(W, i + inset, n)), TruncToDevice(0.9 * H),
                      TruncToDevice(XOf(W, i + 1 - inset, n)), TruncToDevice(y));
  }
  surface.SelectBrush(previousBrush);
  surface.SelectPen(previousPen);
}

namespace {

// The axes and the labelled ticks of the horizontal interval [from, to], in
// the curve font, which is left selected.
Font DrawCurveAxes(Surface& surface, double W, double H, int count, double from, double to) {
  std::string text;
  DrawFrame(surface, W, H);
  Font previousFont = surface.SelectFont(kCurveFont);
  for (int k = 1; k <= count; ++k) {
    text = Sprintf("%4.3f", from + k * (to - from) / count);
    surface.SetTextAlign(TextAlign::Center);
    const int xk = TruncToDevice(XOf(W, k, count));
    surface.TextOut(xk, TruncToDevice(0.91 * H), text);
    surface.MoveTo(xk, TruncToDevice(0.9 * H + 2));
    surface.LineTo(xk, TruncToDevice(0.9 * H - 2));
  }
  return previousFont;
}

}  // namespace

void DrawCurveFrame(Surface& surface, Size window, int count, int top, double from, double to) {
  const double W = window.width, H = window.height;
  const Font previousFont = DrawCurveAxes(surface, W, H, count, from, to);
  DrawTopLabel(surface, W, H, top);
  surface.SelectFont(previousFont);
}

void DrawCurveChart(const double* values, Surface& surface, Size window, int count, int top, Rgb colour,
                    double from, double to) {
  const double W = window.width, H = window.height;
  std::string text;

  const Font previousFont = DrawCurveAxes(surface, W, H, count, from, to);
  if (top == 0) {
    text = Sprintf("%4.3f", from);
    surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(0.91 * H), text);
    for (int k = 1; k <= count; ++k) {
      text = Sprintf("%4.3f", static_cast<double>(k) / count);
      surface.SetTextAlign(TextAlign::Right);
      surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(H * (0.89 - 0.7 * k / count)), text);
      const int yk = TruncToDevice(H * (0.9 - 0.7 * k / count));
      surface.MoveTo(TruncToDevice(0.1 * W - 2), yk);
      surface.LineTo(TruncToDevice(0.1 * W + 2), yk);
    }
  } else {
    DrawTopLabel(surface, W, H, top);
  }
  surface.SelectFont(previousFont);

  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, 2, colour});
  // A value that is not a number leaves a gap: the curve resumes at the next
  // finite value.
  bool drawing = false;
  for (int j = 0; j <= std::max(count, 0); ++j) {
    if (!std::isfinite(values[j])) {
      drawing = false;
      continue;
    }
    const int x = j == 0 ? TruncToDevice(0.1 * W) : TruncToDevice(XOf(W, j, count));
    const int y = TruncToDevice(H * (0.9 - 0.7 * values[j]));
    if (drawing) {
      surface.LineTo(x, y);
    } else {
      surface.MoveTo(x, y);
      drawing = true;
    }
  }
  surface.SelectPen(previousPen);
}
