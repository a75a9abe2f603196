#include "geometric/ui/charts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "platform/device_trunc.h"

namespace {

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
void DrawTopLabel(Surface& surface, double W, double H, std::string_view text) {
  surface.SetTextAlign(TextAlign::Right);
  surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(0.18 * H), text);
  surface.MoveTo(TruncToDevice(0.1 * W - 3), TruncToDevice(0.2 * H));
  surface.LineTo(TruncToDevice(0.1 * W + 3), TruncToDevice(0.2 * H));
}

}  // namespace

namespace {

// The first of the cells numbered from firstLabel whose number is a multiple of step.
int FirstLabelled(int firstLabel, int step) { return (step - firstLabel % step) % step; }

// The steps between labelled cells, in the order they are tried.
constexpr int kLabelSteps[] = {1, 2, 5};

// Whether the labels of every step-th cell, centred as TextOut centres them,
// leave `gap` pixels between neighbours. Labels of equal digit count have one
// width (the charts' faces have tabular digits).
bool LabelsFit(const int* widths, double W, int n, int step, int gap, int firstLabel) {
  int previousRight = 0;
  for (int i = FirstLabelled(firstLabel, step); i < n; i += step) {
    int digits = 1;
    for (int v = i + firstLabel; v >= 10; v /= 10) ++digits;
    const int w = widths[digits];
    const int left = TruncToDevice(XOf(W, i + 0.5, n)) - w / 2;
    if (i > 0 && left < previousRight + gap) return false;
    previousRight = left + w;
  }
  return true;
}

// Every cell's label where they all fit (as they always were); otherwise
// those of the smallest round step (2, 5, 10, 20, 50, ...) that leaves a
// digit's width between neighbours.
int CellLabelStep(const Surface& surface, double W, int n, int firstLabel) {
  int widths[12] = {};
  std::string widest;
  for (int digits = 1; digits < 12; ++digits) {
    widest += '8';
    widths[digits] = surface.TextWidth(widest);
  }
  if (LabelsFit(widths, W, n, 1, 0, firstLabel)) return 1;
  const int gap = widths[1];
  for (long long scale = 1; scale <= n; scale *= 10) {
    for (const int base : kLabelSteps) {
      const long long step = base * scale;
      if (step == 1) continue;
      if (step >= n) return static_cast<int>(std::min<long long>(step, n));
      if (LabelsFit(widths, W, n, static_cast<int>(step), gap, firstLabel)) return static_cast<int>(step);
    }
  }
  return std::max(n, 1);
}

// Bars narrower than a pixel would appear or vanish with the pixel grid, and
// the last one drawn in a column would hide a taller one before it: each
// column shows the largest bar that falls in it, one rectangle per run of
// equal columns.
void DrawBarColumns(const double* values, Surface& surface, double W, double H, int n, int scale,
                    double inset) {
  const double lo = std::min(inset, 1 - inset), hi = std::max(inset, 1 - inset);
  const int base = TruncToDevice(0.9 * H);
  const int first = TruncToDevice(XOf(W, 0, n)), last = TruncToDevice(XOf(W, n, n));
  if (last < first) return;
  // The highest bar top of each column; base + 1 marks a column with no bar.
  std::vector<int> tops(static_cast<std::size_t>(last - first) + 2, base + 1);
  for (int i = 0; i < n; ++i) {
    if (std::isnan(values[i])) continue;
    const double xa = XOf(W, i + lo, n), xb = XOf(W, i + hi, n);
    const int top = TruncToDevice(H * (0.9 - 0.7 * values[i] / scale));
    const int from = std::clamp(TruncToDevice(xa), first, last + 1);
    const int to = std::clamp(std::max(from, TruncToDevice(std::ceil(xb)) - 1), first, last + 1);
    for (int c = from; c <= to; ++c) {
      int& t = tops[static_cast<std::size_t>(c - first)];
      t = std::min(t, top);
    }
  }
  for (int c = first; c <= last + 1;) {
    const int top = tops[static_cast<std::size_t>(c - first)];
    int end = c + 1;
    while (end <= last + 1 && tops[static_cast<std::size_t>(end - first)] == top) ++end;
    if (top <= base) surface.Rectangle(c, base, end, top);
    c = end;
  }
}

// Whether every bar keeps a pixel column of its own.
bool BarsAtLeastAPixel(double W, int n, double inset) {
  for (int i = 0; i < n; ++i) {
    if (TruncToDevice(XOf(W, i + inset, n)) == TruncToDevice(XOf(W, i + 1 - inset, n))) return false;
  }
  return true;
}

}  // namespace

CellSpan CellsAtColumn(Size window, int n, int x) {
  const double W = window.width;
  if (n <= 0 || W <= 0) return {};
  // Cell i spans the columns Trunc(XOf(i)) to ceil(XOf(i + 1)) - 1, as the columns draw it.
  const double u = (x - 0.1 * W) / (0.8 * W) * n;
  CellSpan span;
  span.first = std::max(0, static_cast<int>(std::floor(u)) - 1);
  while (span.first < n && TruncToDevice(std::ceil(XOf(W, span.first + 1, n))) - 1 < x) ++span.first;
  span.last = span.first - 1;
  while (span.last + 1 < n && TruncToDevice(XOf(W, span.last + 1, n)) <= x) ++span.last;
  if (span.first < n && TruncToDevice(XOf(W, span.first, n)) > x) span.last = span.first - 1;
  return span;
}

bool BarsNarrowerThanAPixel(Size window, int n, double inset) {
  return !BarsAtLeastAPixel(window.width, n, inset);
}

void DrawColumnLine(const double* values, Surface& surface, Size window, int n, int top, Rgb colour) {
  const double W = window.width, H = window.height;
  const int scale = top != 0 ? top : 1;
  const int first = TruncToDevice(XOf(W, 0, n)), last = TruncToDevice(XOf(W, n, n));
  if (n <= 0 || last < first) return;
  // The highest top of the cells over each column, as DrawBarColumns finds it
  // for whole cells; INT_MAX marks a column with none.
  constexpr int kNone = std::numeric_limits<int>::max();
  std::vector<int> tops(static_cast<std::size_t>(last - first) + 1, kNone);
  for (int i = 0; i < n; ++i) {
    if (std::isnan(values[i])) continue;
    const int y = TruncToDevice(H * (0.9 - 0.7 * values[i] / scale));
    const int from = std::clamp(TruncToDevice(XOf(W, i, n)), first, last);
    const int to = std::clamp(std::max(from, TruncToDevice(std::ceil(XOf(W, i + 1, n))) - 1), first, last);
    for (int c = from; c <= to; ++c) {
      int& t = tops[static_cast<std::size_t>(c - first)];
      t = std::min(t, y);
    }
  }
  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, 2, colour});
  bool drawing = false;
  for (int c = first; c <= last;) {
    const int y = tops[static_cast<std::size_t>(c - first)];
    int end = c + 1;
    while (end <= last && tops[static_cast<std::size_t>(end - first)] == y) ++end;
    if (y == kNone) {
      drawing = false;
    } else {
      if (drawing) {
        surface.LineTo(c, y);
      } else {
        surface.MoveTo(c, y);
        drawing = true;
      }
      surface.LineTo(end, y);
    }
    c = end;
  }
  surface.SelectPen(previousPen);
}

void DrawBarChart(const double* values, Surface& surface, Size window, int n, int top, Rgb colour,
                  double inset, int firstLabel) {
  const double W = window.width, H = window.height;
  std::string text;

  DrawFrame(surface, W, H);
  const Font previousFont = surface.SelectFont(kBarFont);
  DrawTopLabel(surface, W, H, Sprintf("%d", top));
  text = Sprintf("%d", 0);
  surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(0.88 * H), text);
  surface.MoveTo(TruncToDevice(0.1 * W - 3), TruncToDevice(0.9 * H));
  surface.LineTo(TruncToDevice(0.1 * W + 3), TruncToDevice(0.9 * H));
  surface.SetTextAlign(TextAlign::Center);
  const int step = n > 0 ? CellLabelStep(surface, W, n, firstLabel) : 1;
  for (int i = FirstLabelled(firstLabel, step); i < n; i += step) {
    text = Sprintf("%d", i + firstLabel);
    surface.TextOut(TruncToDevice(XOf(W, i + 0.5, n)), TruncToDevice(0.91 * H), text);
  }
  surface.SelectFont(previousFont);

  const Brush previousBrush = surface.SelectBrush(Brush{colour});
  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, 1, colour});
  // A scale topped by 0 (every value below 1) would divide by zero; such bars
  // are drawn on the scale of 1.
  const int scale = top != 0 ? top : 1;
  if (BarsAtLeastAPixel(W, n, inset)) {
    for (int i = 0; i < n; ++i) {
      const double y = H * (0.9 - 0.7 * values[i] / scale);
      surface.Rectangle(TruncToDevice(XOf(W, i + inset, n)), TruncToDevice(0.9 * H),
                        TruncToDevice(XOf(W, i + 1 - inset, n)), TruncToDevice(y));
    }
  } else {
    DrawBarColumns(values, surface, W, H, n, scale, inset);
  }
  surface.SelectBrush(previousBrush);
  surface.SelectPen(previousPen);
}

namespace {

// The axes and the labelled ticks of the horizontal interval [from, to], in
// the curve font, which is left selected.
// Every tick's label where no two overlap (as they always were); otherwise
// those of every 2nd, 4th, 5th, 10th, ... tick, the first step at which
// `overlap(a, b)` holds for no two labelled ticks a < b.
template <class Overlap>
int TickLabelStep(int count, Overlap overlap) {
  for (long long scale = 1; scale <= count; scale *= 10) {
    for (const int base : {1, 2, 4, 5}) {
      const long long step = base * scale;
      if (step >= count) return std::max(count, 1);
      bool fits = true;
      for (long long k = step; fits && k + step <= count; k += step)
        fits = !overlap(static_cast<int>(k), static_cast<int>(k + step));
      if (fits) return static_cast<int>(step);
    }
  }
  return std::max(count, 1);
}

Font DrawCurveAxes(Surface& surface, double W, double H, int count, double from, double to) {
  std::string text;
  DrawFrame(surface, W, H);
  Font previousFont = surface.SelectFont(kCurveFont);
  const auto label = [&](int k) { return Sprintf("%4.3f", from + k * (to - from) / count); };
  const int step = TickLabelStep(count, [&](int a, int b) {
    const int wa = surface.TextWidth(label(a)), wb = surface.TextWidth(label(b));
    const int rightA = TruncToDevice(XOf(W, a, count)) - wa / 2 + wa;
    return rightA > TruncToDevice(XOf(W, b, count)) - wb / 2;
  });
  for (int k = 1; k <= count; ++k) {
    text = label(k);
    surface.SetTextAlign(TextAlign::Center);
    const int xk = TruncToDevice(XOf(W, k, count));
    if (k % step == 0) surface.TextOut(xk, TruncToDevice(0.91 * H), text);
    surface.MoveTo(xk, TruncToDevice(0.9 * H + 2));
    surface.LineTo(xk, TruncToDevice(0.9 * H - 2));
  }
  return previousFont;
}

}  // namespace

void DrawCurveFrame(Surface& surface, Size window, int count, std::string_view topLabel, double from,
                    double to) {
  const double W = window.width, H = window.height;
  const Font previousFont = DrawCurveAxes(surface, W, H, count, from, to);
  DrawTopLabel(surface, W, H, topLabel);
  surface.SelectFont(previousFont);
}

namespace {

// top = 0 without a label: the probability axis.
void DrawCurve(const double* values, Surface& surface, Size window, int count, const std::string* topLabel,
               Rgb colour, double from, double to) {
  const double W = window.width, H = window.height;
  std::string text;

  const Font previousFont = DrawCurveAxes(surface, W, H, count, from, to);
  if (topLabel == nullptr) {
    text = Sprintf("%4.3f", from);
    surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(0.91 * H), text);
    const int step = TickLabelStep(count, [&](int a, int b) {
      return TruncToDevice(H * (0.89 - 0.7 * a / count)) - TruncToDevice(H * (0.89 - 0.7 * b / count)) <
             kCurveFont.height;
    });
    for (int k = 1; k <= count; ++k) {
      text = Sprintf("%4.3f", static_cast<double>(k) / count);
      surface.SetTextAlign(TextAlign::Right);
      if (k % step == 0)
        surface.TextOut(TruncToDevice(0.09 * W), TruncToDevice(H * (0.89 - 0.7 * k / count)), text);
      const int yk = TruncToDevice(H * (0.9 - 0.7 * k / count));
      surface.MoveTo(TruncToDevice(0.1 * W - 2), yk);
      surface.LineTo(TruncToDevice(0.1 * W + 2), yk);
    }
  } else {
    DrawTopLabel(surface, W, H, *topLabel);
  }
  surface.SelectFont(previousFont);

  const Pen previousPen = surface.SelectPen(Pen{PenStyle::Solid, 2, colour});
  DrawCurveLine(values, surface, window, 0, std::max(count, 0), count);
  surface.SelectPen(previousPen);
}

}  // namespace

void DrawCurveLine(const double* values, Surface& surface, Size window, int first, int last, int count) {
  const double W = window.width, H = window.height;
  bool drawing = false;
  for (int j = first; j <= last; ++j) {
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
}

void DrawCurveChart(const double* values, Surface& surface, Size window, int count, int top, Rgb colour,
                    double from, double to) {
  if (top == 0) {
    DrawCurve(values, surface, window, count, nullptr, colour, from, to);
    return;
  }
  const std::string label = Sprintf("%d", top);
  DrawCurve(values, surface, window, count, &label, colour, from, to);
}

void DrawCurveChart(const double* values, Surface& surface, Size window, int count, std::string_view topLabel,
                    Rgb colour, double from, double to) {
  const std::string label(topLabel);
  DrawCurve(values, surface, window, count, &label, colour, from, to);
}
