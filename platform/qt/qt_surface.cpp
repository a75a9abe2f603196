#include "platform/qt/qt_surface.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

using surface_geometry::Clip;

// Thin lines are traced pixel by pixel, so a line reaching far beyond any
// device is first cut to this square (Liang-Barsky). An end inside stays exact.
constexpr double kReach = 1 << 15;

bool ClipToReach(int& x0, int& y0, int& x1, int& y1) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 + kReach, kReach - x0, y0 + kReach, kReach - y0};
  double t0 = 0.0, t1 = 1.0;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  const double sx = x0, sy = y0;
  if (t0 > 0.0) {
    x0 = static_cast<int>(std::lround(sx + t0 * dx));
    y0 = static_cast<int>(std::lround(sy + t0 * dy));
  }
  if (t1 < 1.0) {
    x1 = static_cast<int>(std::lround(sx + t1 * dx));
    y1 = static_cast<int>(std::lround(sy + t1 * dy));
  }
  return true;
}

constexpr int kMaxPenWidth = 1 << 10;
constexpr int kMaxFontHeight = 1 << 12;

// Faces the charts may name, each followed by the free faces that share its
// metrics; the first one installed is used.
QStringList Candidates(const std::string& face) {
  const QString name = QString::fromStdString(face);
  if (name.isEmpty()) return {"Liberation Sans", "Arimo", "Arial", "DejaVu Sans"};
  const QString key = name.toLower();
  if (key == "arial" || key == "helvetica") return {name, "Liberation Sans", "Arimo"};
  if (key == "arial narrow") return {name, "Liberation Sans Narrow"};
  if (key == "times new roman") return {name, "Liberation Serif", "Tinos"};
  if (key == "courier new") return {name, "Liberation Mono", "Cousine"};
  return {name};
}

QFont::StyleHint HintFor(const QStringList& candidates) {
  const QString& last = candidates.last();
  if (last == "Liberation Serif" || last == "Tinos") return QFont::Serif;
  if (last == "Liberation Mono" || last == "Cousine") return QFont::Monospace;
  return QFont::SansSerif;
}

}  // namespace

namespace surface_geometry {

// What lies beyond is clipped away all the same.
int Clip(int v) {
  constexpr int kFar = 1 << 24;
  return std::clamp(v, -kFar, kFar);
}

RectangleParts RectangleOf(int left, int top, int right, int bottom, const Pen& pen) {
  left = Clip(left), top = Clip(top), right = Clip(right), bottom = Clip(bottom);
  int l = std::min(left, right), r = std::max(left, right);
  int t = std::min(top, bottom), b = std::max(top, bottom);
  RectangleParts parts;
  if (pen.style == PenStyle::Null) {
    --r;
    --b;
  }
  if (r <= l || b <= t) return parts;
  parts.filled = true;
  parts.fill = QRect(l, t, r - l, b - t);
  if (pen.style == PenStyle::Null) return parts;
  // The outline's outermost pixels lie on [l, r) x [t, b); a wider pen grows
  // it inwards and outwards by turns.
  const int w = PenWidth(pen), out = (w - 1) / 2, in = w - 1 - out;
  const int outerL = l - out, outerT = t - out, outerW = r - l + 2 * out, outerH = b - t + 2 * out;
  parts.outlined = true;
  parts.edges[0] = QRect(outerL, outerT, outerW, w);
  parts.edges[1] = QRect(outerL, b - 1 - in, outerW, w);
  parts.edges[2] = QRect(outerL, outerT, w, outerH);
  parts.edges[3] = QRect(r - 1 - in, outerT, w, outerH);
  return parts;
}

QRect TextCell(int x, int y, int width, TextAlign align, const Font& font) {
  x = Clip(x);
  y = Clip(y);
  int left = x;
  if (align == TextAlign::Center) left = x - width / 2;
  if (align == TextAlign::Right) left = x - width;
  return QRect(left, y, width, std::clamp(font.height, 1, kMaxFontHeight));
}

int PenWidth(const Pen& pen) { return std::clamp(pen.width, 1, kMaxPenWidth); }

}  // namespace surface_geometry

QFont QtSurface::ResolveFont(const Font& font, int dpiY) {
  const QStringList candidates = Candidates(font.face);
  QFont qfont;
  const auto installed = std::find_if(candidates.begin(), candidates.end(),
                                      [](const QString& family) { return QFontDatabase::hasFamily(family); });
  if (installed != candidates.end()) {
    qfont.setFamily(*installed);
  } else {
    qfont.setFamilies(candidates);
  }
  qfont.setStyleHint(HintFor(candidates));

  // Qt sizes a font by its em; the surface's height is the whole cell. Point
  // sizes carry the fraction a pixel size would lose.
  const double dpi = dpiY > 0 ? dpiY : 96;
  constexpr int kProbe = 100;
  qfont.setPixelSize(kProbe);
  const QFontMetricsF probe(qfont);
  const double probeCell = probe.ascent() + probe.descent();
  const double cellPerEm = probeCell > 0 ? probeCell / kProbe : 1.0;
  const double em = std::clamp(font.height, 1, kMaxFontHeight) / cellPerEm;
  qfont.setPointSizeF(em * 72.0 / dpi);
  return qfont;
}

QtSurface::QtSurface(QPainter& painter, Size client) : StatefulSurface(client), painter_(painter) {
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  const QPaintEngine* engine = painter_.paintEngine();
  raster_ = engine != nullptr && engine->type() == QPaintEngine::Raster;
  qfont_ = ResolveFont(CurrentFont(), DpiY());
}

QtSurface::~QtSurface() {
  // A paint cut short by an exception (no memory for the device's output)
  // abandons the painter; restoring it may fail the same way, and must not
  // end the process while the first failure is on its way.
  try {
    painter_.restore();
  } catch (...) {
  }
}

int QtSurface::DpiY() const { return painter_.device() != nullptr ? painter_.device()->logicalDpiY() : 96; }

void QtSurface::LineTo(int x, int y) {
  const std::optional<DevicePoint> from = StrokeTo(x, y);
  if (!from) return;
  const int x0 = from->x, y0 = from->y;
  const Pen& pen = CurrentPen();
  const QColor colour = ToQColor(pen.color);
  if (pen.width <= 1 && raster_) {
    int ax = x0, ay = y0, bx = x, by = y;
    if (ClipToReach(ax, ay, bx, by)) ThinLine(ax, ay, bx, by, colour);
    return;
  }
  QPen qpen(colour);
  if (pen.width <= 1) {
    qpen.setWidth(1);
    qpen.setCapStyle(Qt::FlatCap);
  } else {
    qpen.setWidth(surface_geometry::PenWidth(pen));
    qpen.setCapStyle(Qt::RoundCap);
    qpen.setJoinStyle(Qt::RoundJoin);
  }
  painter_.setPen(qpen);
  // Vector devices take strokes through pixel centres; the raster engine's
  // aliased strokes already cover the pixels right of and below each point.
  const double offset = raster_ ? 0.0 : 0.5;
  painter_.drawLine(QPointF(x0 + offset, y0 + offset), QPointF(x + offset, y + offset));
}

// Bresenham's line from its first pixel up to, not including, its last,
// filled in runs along the major axis so that a level or upright line is one
// rectangle.
void QtSurface::ThinLine(int x0, int y0, int x1, int y1, const QColor& colour) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  const bool steep = dy > dx;
  const int major = steep ? dy : dx, minor = steep ? dx : dy;
  auto fill = [&](int x, int y, int run) {
    if (steep) {
      painter_.fillRect(QRect(x, sy > 0 ? y : y - run + 1, 1, run), colour);
    } else {
      painter_.fillRect(QRect(sx > 0 ? x : x - run + 1, y, run, 1), colour);
    }
  };
  long long error = 2LL * minor - major;
  int x = x0, y = y0, runX = x0, runY = y0, run = 0;
  for (int i = 0; i < major; ++i) {
    if (run > 0 && (steep ? x != runX : y != runY)) {
      fill(runX, runY, run);
      run = 0;
    }
    if (run == 0) {
      runX = x;
      runY = y;
    }
    ++run;
    if (error > 0) {
      if (steep) {
        x += sx;
      } else {
        y += sy;
      }
      error -= 2LL * major;
    }
    if (steep) {
      y += sy;
    } else {
      x += sx;
    }
    error += 2LL * minor;
  }
  fill(runX, runY, run);
}

int QtSurface::TextWidth(std::string_view text) const {
  if (text.empty()) return 0;
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetricsF metrics(qfont_, painter_.device());
  return static_cast<int>(std::ceil(metrics.horizontalAdvance(qtext)));
}

void QtSurface::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetricsF metrics(qfont_, painter_.device());
  const int width = TextWidth(text);
  const QRect cell = surface_geometry::TextCell(x, y, width, CurrentAlign(), CurrentFont());
  painter_.fillRect(cell, Qt::white);
  painter_.setFont(qfont_);
  painter_.setPen(Qt::black);
  painter_.drawText(QPointF(cell.left(), cell.top() + metrics.ascent()), qtext);
}

void QtSurface::Rectangle(int left, int top, int right, int bottom) {
  const surface_geometry::RectangleParts parts =
      surface_geometry::RectangleOf(left, top, right, bottom, CurrentPen());
  if (!parts.filled) return;
  painter_.fillRect(parts.fill, ToQColor(CurrentBrush().color));
  if (!parts.outlined) return;
  const QColor colour = ToQColor(CurrentPen().color);
  for (const QRect& edge : parts.edges) painter_.fillRect(edge, colour);
}

Font QtSurface::SelectFont(const Font& font) {
  if (!(font == CurrentFont())) qfont_ = ResolveFont(font, DpiY());
  return StatefulSurface::SelectFont(font);
}
