// The drawing surface on a QPainter: a widget, a QImage, an SVG generator, a
// printer or a PDF writer. It keeps the device-context rules the charts are
// laid out for: aliased lines whose end pixel is not painted, rectangles
// without their right and bottom edges, text anchored at the top of its cell,
// black on an opaque white background.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

#include "platform/surface.h"

class QPainter;

// The device-context geometry both Qt surfaces and the SVG writer paint by.
namespace surface_geometry {

// Coordinates beyond any device, brought in to where size arithmetic cannot overflow.
int Clip(int v);

// What a Rectangle covers: its fill, then (unless the pen is null) the four
// bands of its outline, each in the pen's colour.
struct RectangleParts {
  bool filled = false;
  QRect fill;
  bool outlined = false;
  QRect edges[4];
};
RectangleParts RectangleOf(int left, int top, int right, int bottom, const Pen& pen);

// The cell of a text of `width` pixels anchored at (x, y) with `align`, as
// high as the font's cell.
QRect TextCell(int x, int y, int width, TextAlign align, const Font& font);

// The pen's width as drawn, bounded.
int PenWidth(const Pen& pen);

}  // namespace surface_geometry

class QtSurface : public StatefulSurface {
 public:
  // The painter must be active; its state is restored when the surface goes
  // (unless the painting is being abandoned for an exception).
  QtSurface(QPainter& painter, Size client);
  ~QtSurface() override;
  QtSurface(const QtSurface&) = delete;
  QtSurface& operator=(const QtSurface&) = delete;

  void LineTo(int x, int y) override;
  void TextOut(int x, int y, std::string_view text) override;
  // With a null pen the filled area is one pixel narrower and lower, so a bar
  // drawn from one row below the axis stops just above it.
  void Rectangle(int left, int top, int right, int bottom) override;
  // Resolves the Qt font when the face or height changes.
  Font SelectFont(const Font& font) override;
  int TextWidth(std::string_view text) const override;

  // The Qt font that stands for a face and cell height on a device of the
  // given vertical resolution: the face or its metric-compatible substitute
  // (Arial: Liberation Sans), sized so that ascent plus descent is the height.
  static QFont ResolveFont(const Font& font, int dpiY);

 private:
  void ThinLine(int x0, int y0, int x1, int y1, const QColor& colour);
  int DpiY() const;

  QPainter& painter_;
  bool raster_ = true;
  QFont qfont_;
};
