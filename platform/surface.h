// The drawing surface the charts paint on: the few device-context operations
// the charts need, with no toolkit in sight. Device pixels, origin at the top
// left of the client area, y downwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class PenStyle { Solid, Null };

struct Pen {
  PenStyle style = PenStyle::Solid;
  int width = 1;
  Rgb color{0, 0, 0};
  friend bool operator==(const Pen&, const Pen&) = default;
};

// Brushes are always solid.
struct Brush {
  Rgb color{255, 255, 255};
  friend bool operator==(const Brush&, const Brush&) = default;
};

// A font by face and cell height in pixels. An empty face is the surface's
// default font (about 16 pixels high, the system font of the charts).
struct Font {
  std::string face;
  int height = 16;
  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlign { Left, Center, Right };

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct DevicePoint {
  int x = 0, y = 0;
  friend bool operator==(const DevicePoint&, const DevicePoint&) = default;
};

inline const Pen kDefaultPen{};
inline const Brush kDefaultBrush{};
inline const Font kDefaultFont{};

// What both programs draw over a curve: the 95% band around the expected
// line, and the run before in grey.
inline constexpr Pen kBandPen{PenStyle::Solid, 1, {0, 120, 255}};
inline constexpr Pen kPreviousCurvePen{PenStyle::Solid, 2, {170, 170, 170}};
// Power's band: the line at the significance level and the mark at the true p.
inline constexpr Pen kAlphaLinePen{PenStyle::Solid, 1, {0, 150, 0}};
inline constexpr Pen kTruePMarkPen{PenStyle::Solid, 1, {160, 0, 160}};

class Surface {
 public:
  virtual ~Surface() = default;

  virtual void MoveTo(int x, int y) = 0;
  // A line from the current position with the current pen; the end pixel is
  // not painted and becomes the current position.
  virtual void LineTo(int x, int y) = 0;
  // Text with the current font, black on an opaque white background. The
  // reference point is the top of the text cell; horizontally its left edge,
  // centre or right edge according to the current alignment.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // Outline with the current pen, fill with the current brush; the corners may
  // come in any order, the right and bottom edges are not painted. With a null
  // pen the filled area is one pixel narrower and lower still, as on the
  // platform these charts were first drawn for (bars drawn from the row below
  // the axis then leave the axis whole).
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;

  // Each Select makes the object current and returns the one it replaces.
  virtual Pen SelectPen(const Pen& pen) = 0;
  virtual Brush SelectBrush(const Brush& brush) = 0;
  virtual Font SelectFont(const Font& font) = 0;
  virtual TextAlign SetTextAlign(TextAlign align) = 0;
  // The width in pixels TextOut would give the text in the current font.
  // The estimate here, half the font's height a character, is about a digit
  // of the charts' sans-serif faces.
  virtual int TextWidth(std::string_view text) const {
    return static_cast<int>(text.size()) * ((CurrentFontHeight() + 1) / 2);
  }

  // The client size of the view window the chart is laid out for. On a
  // printer this is still the window's size, so the page carries the window's
  // pixel coordinates.
  virtual Size ClientSize() const = 0;

 protected:
  virtual int CurrentFontHeight() const { return kDefaultFont.height; }
};

// A surface that keeps what the calls make current: the position, the pen, the
// brush, the font and the alignment. One that must act on a change overrides
// the Select and calls this one's by its qualified name (a direct call).
class StatefulSurface : public Surface {
 public:
  void MoveTo(int x, int y) override { position_ = {x, y}; }
  Pen SelectPen(const Pen& pen) override { return std::exchange(pen_, pen); }
  Brush SelectBrush(const Brush& brush) override { return std::exchange(brush_, brush); }
  Font SelectFont(const Font& font) override { return std::exchange(font_, font); }
  TextAlign SetTextAlign(TextAlign align) override { return std::exchange(align_, align); }
  Size ClientSize() const override { return client_; }

  DevicePoint Position() const { return position_; }
  const Pen& CurrentPen() const { return pen_; }
  const Brush& CurrentBrush() const { return brush_; }
  const Font& CurrentFont() const { return font_; }
  TextAlign CurrentAlign() const { return align_; }

 protected:
  explicit StatefulSurface(Size client) : client_(client) {}
  int CurrentFontHeight() const override { return font_.height; }

  // A LineTo's move to (x, y): where the line starts, or nothing when no line
  // shows (a null pen, or no length).
  std::optional<DevicePoint> StrokeTo(int x, int y) {
    const DevicePoint from = std::exchange(position_, DevicePoint{x, y});
    if (pen_.style == PenStyle::Null || from == position_) return std::nullopt;
    return from;
  }

 private:
  Size client_;
  DevicePoint position_;
  Pen pen_ = kDefaultPen;
  Brush brush_ = kDefaultBrush;
  Font font_ = kDefaultFont;
  TextAlign align_ = TextAlign::Left;
};
