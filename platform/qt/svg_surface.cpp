/*
 * Turns drawing calls into SVG elements: each call builds its element in line_, then Emit writes
 * it to the file and empties the buffer for the next. The constructor writes the head, the white
 * ground and the first font group, so Finish has to come last to close what is open. Pen, brush,
 * font and alignment come from StatefulSurface, and the shapes of rectangles and text cells from
 * surface_geometry. qfont_ follows the current font and serves both the font group and the
 * measuring, so the two have to change together.
 */
#include "platform/qt/svg_surface.h"

#include <QFontMetricsF>
#include <QString>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/qt/qt_surface.h"

namespace {

// Font sizes and text measurements both rest on this value. 96 / 0.0254 is 3779.5, rounded up to
// the 3780 below, which gives back 96.01.
constexpr int kDpi = 96;
// 96 dots per inch, as Qt reads a device's resolution back (rounded).
constexpr int kDotsPerMeter = 3780;

void AppendEscaped(std::string& out, const QByteArray& utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // The cast keeps the bytes of multi-byte UTF-8 characters: where char is signed they are
      // negative and would fail the test. Tabs and line breaks are dropped too, so "a\tb" comes
      // out as "ab".
      default:
        // XML has no place for control characters.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

}  // namespace

SvgSurface::SvgSurface(AtomicFile& out, Size client, const std::string& title)
    : StatefulSurface(client), out_(out), metricsDevice_(1, 1, QImage::Format_RGB32) {
  metricsDevice_.setDotsPerMeterX(kDotsPerMeter);
  metricsDevice_.setDotsPerMeterY(kDotsPerMeter);
  // SelectFont resolves a font only when it changes, so the initial one has to be resolved here,
  // before OpenFontGroup reads it.
  qfont_ = QtSurface::ResolveFont(CurrentFont(), kDpi);
  line_ =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg "
      "xmlns=\"http://www.w3.org/2000/svg\" "
      "version=\"1.1\" width=\"";
  Number(client.width);
  line_ += "\" height=\"";
  Number(client.height);
  line_ += "\" viewBox=\"0 0 ";
  Number(client.width);
  line_ += ' ';
  Number(client.height);
  // Charts are drawn pixel for pixel, without smoothing, as on screen.
  line_ += "\" shape-rendering=\"crispEdges\">\n<title>";
  AppendEscaped(line_, QString::fromStdString(title).toUtf8());
  line_ += "</title>\n";
  Emit();
  Fill(0, 0, client.width, client.height, Rgb{255, 255, 255});
  OpenFontGroup();
}

void SvgSurface::Finish() {
  line_ = fontGroupOpen_ ? "</g>\n</svg>\n" : "</svg>\n";
  fontGroupOpen_ = false;
  Emit();
}

// Elements are appended to line_, so it must be empty again once written.
void SvgSurface::Emit() {
  out_.Write(line_);
  line_.clear();
}

// to_chars adds no terminator, hence the end pointer; the longest int, -2147483648, takes 11 of
// the 16 characters.
void SvgSurface::Number(int v) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  line_.append(text, end);
}

// Gives the shortest digits that read back as the same double, with a point whatever the locale:
// 10.5 stays "10.5".
void SvgSurface::Number(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  line_.append(text, end);
}

// Two hex digits per channel, high half first: 200 is 12 * 16 + 8, so (200, 0, 0) becomes #c80000.
void SvgSurface::Colour(Rgb c) {
  static constexpr char kHex[] = "0123456789abcdef";
  line_ += '#';
  for (const std::uint8_t v : {c.r, c.g, c.b}) {
    line_ += kHex[v >> 4];
    line_ += kHex[v & 15];
  }
}

void SvgSurface::Fill(int x, int y, int w, int h, Rgb c) {
  line_ += "<rect x=\"";
  Number(x);
  line_ += "\" y=\"";
  Number(y);
  line_ += "\" width=\"";
  Number(w);
  line_ += "\" height=\"";
  Number(h);
  line_ += "\" fill=\"";
  Colour(c);
  line_ += "\"/>\n";
  Emit();
}

// Text takes its face and size from the group around it, so each label
// carries only its place.
void SvgSurface::OpenFontGroup() {
  // Closing the previous group first keeps the groups side by side, so Finish has at most one to
  // close.
  if (fontGroupOpen_) line_ += "</g>\n";
  line_ += "<g font-family=\"";
  AppendEscaped(line_, qfont_.family().toUtf8());
  line_ += "\" font-size=\"";
  // Points to pixels: 9 pt * 96 / 72 is 12.
  Number(qfont_.pointSizeF() * kDpi / 72.0);
  line_ += "\" fill=\"#000000\">\n";
  fontGroupOpen_ = true;
  Emit();
}

void SvgSurface::LineTo(int x, int y) {
  const std::optional<DevicePoint> from = StrokeTo(x, y);
  if (!from) return;
  const Pen& pen = CurrentPen();
  // Strokes through pixel centres, as QtSurface draws on vector devices.
  line_ += "<line x1=\"";
  // A line one pixel wide along row 10 is centred on 10.5 and so covers 10 to 11; centred on 10 it
  // would straddle two rows.
  Number(from->x + 0.5);
  line_ += "\" y1=\"";
  Number(from->y + 0.5);
  line_ += "\" x2=\"";
  Number(x + 0.5);
  line_ += "\" y2=\"";
  Number(y + 0.5);
  line_ += "\" stroke=\"";
  Colour(pen.color);
  if (pen.width <= 1) {
    line_ += "\" stroke-width=\"1\" stroke-linecap=\"butt\"/>\n";
  } else {
    line_ += "\" stroke-width=\"";
    Number(surface_geometry::PenWidth(pen));
    line_ += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
  }
  Emit();
}

int SvgSurface::TextWidth(std::string_view text) const {
  if (text.empty()) return 0;
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetricsF metrics(qfont_, &metricsDevice_);
  // Rounded up so that the white cell is no narrower than the measured text: 40.2 becomes 41.
  return static_cast<int>(std::ceil(metrics.horizontalAdvance(qtext)));
}

void SvgSurface::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetricsF metrics(qfont_, &metricsDevice_);
  const int width = TextWidth(text);
  const QRect cell = surface_geometry::TextCell(x, y, width, CurrentAlign(), CurrentFont());
  // Later elements paint over earlier ones, so the white background has to be written before its
  // text.
  Fill(cell.left(), cell.top(), cell.width(), cell.height(), Rgb{255, 255, 255});
  line_ += "<text x=\"";
  Number(cell.left());
  line_ += "\" y=\"";
  // SVG places text by its baseline, so the ascent is added to the cell's top.
  Number(cell.top() + metrics.ascent());
  line_ += "\" xml:space=\"preserve\">";
  AppendEscaped(line_, qtext.toUtf8());
  line_ += "</text>\n";
  Emit();
}

void SvgSurface::Rectangle(int left, int top, int right, int bottom) {
  const surface_geometry::RectangleParts parts =
      surface_geometry::RectangleOf(left, top, right, bottom, CurrentPen());
  // An unfilled rectangle writes nothing, not even its outline.
  if (!parts.filled) return;
  Fill(parts.fill.x(), parts.fill.y(), parts.fill.width(), parts.fill.height(), CurrentBrush().color);
  if (!parts.outlined) return;
  const Rgb colour = CurrentPen().color;
  // The outline is four filled bands on whole pixels, written after the fill so that they lie on
  // top of it.
  for (const QRect& edge : parts.edges) Fill(edge.x(), edge.y(), edge.width(), edge.height(), colour);
}

Font SvgSurface::SelectFont(const Font& font) {
  // The comparison has to come before the base class call, which replaces the current font.
  // Selecting the same font again opens no new group.
  if (!(font == CurrentFont())) {
    qfont_ = QtSurface::ResolveFont(font, kDpi);
    OpenFontGroup();
  }
  return StatefulSurface::SelectFont(font);
}
