// A surface that paints nothing and keeps every call, so tests can check the
// coordinates a chart passes and that it leaves the surface as it found it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/surface.h"

enum class CallKind { MoveTo, LineTo, TextOut, Rectangle, SelectPen, SelectBrush, SelectFont, SetTextAlign };

// One call with the objects current while it ran (for a Select or
// SetTextAlign: the ones it made current).
struct RecordedCall {
  CallKind kind = CallKind::MoveTo;
  DevicePoint at;  // MoveTo, LineTo: the point passed; TextOut: the anchor; Rectangle: (left, top) as passed
  DevicePoint from;  // LineTo: the current position it started from
  DevicePoint end;   // Rectangle: (right, bottom) as passed
  std::string text;
  TextAlign align = TextAlign::Left;
  Pen pen;
  Brush brush;
  Font font;
};

struct RecordedSegment {
  DevicePoint from, to;
  Pen pen;
  friend bool operator==(const RecordedSegment&, const RecordedSegment&) = default;
};

// A rectangle with its corners put in order: [left, right) x [top, bottom).
struct RecordedBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  Pen pen;
  Brush brush;
  friend bool operator==(const RecordedBox&, const RecordedBox&) = default;
};

struct RecordedText {
  DevicePoint at;
  std::string text;
  TextAlign align = TextAlign::Left;
  Font font;
  friend bool operator==(const RecordedText&, const RecordedText&) = default;
};

// Readable test failures.
std::ostream& operator<<(std::ostream& out, const DevicePoint& p);
std::ostream& operator<<(std::ostream& out, const RecordedSegment& s);
std::ostream& operator<<(std::ostream& out, const RecordedBox& b);
std::ostream& operator<<(std::ostream& out, const RecordedText& t);

class RecordingSurface : public StatefulSurface {
 public:
  explicit RecordingSurface(Size client) : StatefulSurface(client) {}

  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextOut(int x, int y, std::string_view text) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  Font SelectFont(const Font& font) override;
  TextAlign SetTextAlign(TextAlign align) override;

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  std::vector<RecordedCall> CallsOf(CallKind kind) const;
  // The lines drawn, the rectangles with their corners in order, the texts.
  std::vector<RecordedSegment> Segments() const;
  std::vector<RecordedSegment> SegmentsWith(const Pen& pen) const;
  std::vector<RecordedBox> Boxes() const;
  std::vector<RecordedText> Texts() const;
  void Clear() { calls_.clear(); }

 private:
  RecordedCall& Record(CallKind kind);
  // A Select's or SetTextAlign's record; passes on what it replaced.
  template <class Replaced>
  Replaced Recorded(CallKind kind, Replaced previous) {
    Record(kind);
    return previous;
  }

  std::vector<RecordedCall> calls_;
};
