// The drawing surface as an SVG document streamed into a file: each drawing
// call becomes its element at once, so a chart of any number of bars costs
// no memory beyond the file's buffer. It paints what QtSurface paints on a
// vector device: the same rectangles, lines through pixel centres, and text
// measured with the same fonts at 96 dots per inch.
#pragma once

#include <QFont>
#include <QImage>
#include <string>

#include "common/atomic_file.h"
#include "platform/surface.h"

class SvgSurface : public StatefulSurface {
 public:
  // Writes the document's head with the chart's size, viewBox and title,
  // and the white ground.
  SvgSurface(AtomicFile& out, Size client, const std::string& title);
  SvgSurface(const SvgSurface&) = delete;
  SvgSurface& operator=(const SvgSurface&) = delete;

  // Closes the document; nothing may be drawn after it.
  void Finish();

  void LineTo(int x, int y) override;
  void TextOut(int x, int y, std::string_view text) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  // A new face or height opens a group of its own for the texts after it.
  Font SelectFont(const Font& font) override;
  int TextWidth(std::string_view text) const override;

 private:
  void Number(double v);
  void Number(int v);
  void Colour(Rgb c);
  void Fill(int x, int y, int w, int h, Rgb c);
  void OpenFontGroup();
  void Emit();

  AtomicFile& out_;
  QImage metricsDevice_;  // 96 dpi, for measuring text as an SVG device would
  std::string line_;      // the element being written, reused
  QFont qfont_;
  bool fontGroupOpen_ = false;
};
