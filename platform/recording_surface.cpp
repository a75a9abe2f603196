/*
 * Keeps a list of the drawing and selecting calls made on it, each with a copy of the pen, brush,
 * font and alignment current at the time. The overrides add a record and fill in the coordinates
 * or text, while StatefulSurface goes on tracking the position and the selected objects. The
 * queries then pick from that one list, in call order, and the stream operators at the end put
 * their results into words.
 */
#include "platform/recording_surface.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <utility>

// The reference points into calls_, so it holds only until the next Record, which may move the
// elements. The state is copied, so later selections do not change earlier records.
RecordedCall& RecordingSurface::Record(CallKind kind) {
  RecordedCall& call = calls_.emplace_back();
  call.kind = kind;
  call.align = CurrentAlign();
  call.pen = CurrentPen();
  call.brush = CurrentBrush();
  call.font = CurrentFont();
  return call;
}

void RecordingSurface::MoveTo(int x, int y) {
  // The base moves first, so that Position() below is already the new point.
  StatefulSurface::MoveTo(x, y);
  Record(CallKind::MoveTo).at = Position();
}

void RecordingSurface::LineTo(int x, int y) {
  RecordedCall& call = Record(CallKind::LineTo);
  // The start has to be read before the base moves the position to the end of the line.
  call.from = Position();
  call.at = {x, y};
  // The qualified call moves the position without recording; this class's own MoveTo would add a
  // second call to the list.
  StatefulSurface::MoveTo(x, y);
}

void RecordingSurface::TextOut(int x, int y, std::string_view text) {
  RecordedCall& call = Record(CallKind::TextOut);
  call.at = {x, y};
  // Copied, because the view may not outlive the call.
  call.text = std::string(text);
}

void RecordingSurface::Rectangle(int left, int top, int right, int bottom) {
  RecordedCall& call = Record(CallKind::Rectangle);
  call.at = {left, top};
  call.end = {right, bottom};
}

Pen RecordingSurface::SelectPen(const Pen& pen) {
  // The base's SelectPen runs while the arguments are evaluated, before Recorded takes its copy,
  // so the record holds the new pen and the caller gets back the old one. The three setters below
  // work the same way.
  return Recorded(CallKind::SelectPen, StatefulSurface::SelectPen(pen));
}

Brush RecordingSurface::SelectBrush(const Brush& brush) {
  return Recorded(CallKind::SelectBrush, StatefulSurface::SelectBrush(brush));
}

Font RecordingSurface::SelectFont(const Font& font) {
  return Recorded(CallKind::SelectFont, StatefulSurface::SelectFont(font));
}

TextAlign RecordingSurface::SetTextAlign(TextAlign align) {
  return Recorded(CallKind::SetTextAlign, StatefulSurface::SetTextAlign(align));
}

std::vector<RecordedCall> RecordingSurface::CallsOf(CallKind kind) const {
  std::vector<RecordedCall> result;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result),
               [kind](const RecordedCall& call) { return call.kind == kind; });
  return result;
}

std::vector<RecordedSegment> RecordingSurface::Segments() const {
  std::vector<RecordedSegment> result;
  for (const RecordedCall& call : calls_) {
    // Only the kind of call counts, so lines of no length or with a null pen are listed too.
    if (call.kind == CallKind::LineTo) result.push_back({call.from, call.at, call.pen});
  }
  return result;
}

std::vector<RecordedSegment> RecordingSurface::SegmentsWith(const Pen& pen) const {
  std::vector<RecordedSegment> result = Segments();
  std::erase_if(result, [&pen](const RecordedSegment& s) { return !(s.pen == pen); });
  return result;
}

std::vector<RecordedBox> RecordingSurface::Boxes() const {
  std::vector<RecordedBox> result;
  for (const RecordedCall& call : calls_) {
    if (call.kind != CallKind::Rectangle) continue;
    // Corners passed as (10, 50) and (4, 20) become [4, 10) x [20, 50).
    result.push_back({std::min(call.at.x, call.end.x), std::min(call.at.y, call.end.y),
                      std::max(call.at.x, call.end.x), std::max(call.at.y, call.end.y), call.pen,
                      call.brush});
  }
  return result;
}

std::vector<RecordedText> RecordingSurface::Texts() const {
  std::vector<RecordedText> result;
  for (const RecordedCall& call : calls_) {
    if (call.kind == CallKind::TextOut) result.push_back({call.at, call.text, call.align, call.font});
  }
  return result;
}

namespace {

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  // The channels are bytes, which a stream would print as characters; the conversion to int prints
  // their numbers.
  return out << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ')';
}

std::ostream& operator<<(std::ostream& out, const Pen& p) {
  return out << (p.style == PenStyle::Null ? "null" : "solid") << " pen " << p.width << ' ' << p.color;
}

const char* AlignName(TextAlign align) {
  switch (align) {
    case TextAlign::Left:
      return "left";
    case TextAlign::Center:
      return "centre";
    case TextAlign::Right:
      return "right";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DevicePoint& p) {
  return out << '(' << p.x << ", " << p.y << ')';
}

std::ostream& operator<<(std::ostream& out, const RecordedSegment& s) {
  return out << s.from << " to " << s.to << ", " << s.pen;
}

std::ostream& operator<<(std::ostream& out, const RecordedBox& b) {
  return out << "[" << b.left << ", " << b.right << ") x [" << b.top << ", " << b.bottom << "), " << b.pen
             << ", brush " << b.brush.color;
}

std::ostream& operator<<(std::ostream& out, const RecordedText& t) {
  return out << '"' << t.text << "\" at " << t.at << ' ' << AlignName(t.align) << ", font \"" << t.font.face
             << "\" " << t.font.height;
}
