/*
 * Checks a drawing surface that draws nothing visible but keeps a list of the calls made on it,
 * which other tests can then query. Selecting a pen, brush, font or alignment changes the current
 * state, and later drawing calls are stored with the state of that moment. Segments, Boxes and
 * Texts read the list back as finished shapes, while CallsOf gives the calls as they were made.
 */
#include "platform/recording_surface.h"

#include <gtest/gtest.h>

TEST(RecordingSurface, StartsWithTheDefaultObjects) {
  RecordingSurface surface({300, 200});
  // The extra parentheses are needed: the preprocessor would split the macro's arguments at the
  // comma inside the braces.
  EXPECT_EQ(surface.ClientSize(), (Size{300, 200}));
  EXPECT_EQ(surface.CurrentPen(), kDefaultPen);
  EXPECT_EQ(surface.CurrentBrush(), kDefaultBrush);
  EXPECT_EQ(surface.CurrentFont(), kDefaultFont);
  EXPECT_EQ(surface.CurrentAlign(), TextAlign::Left);
  EXPECT_EQ(kDefaultPen, (Pen{PenStyle::Solid, 1, {0, 0, 0}}));
  EXPECT_EQ(kDefaultBrush, (Brush{{255, 255, 255}}));
  EXPECT_EQ(kDefaultFont.face, "");
  EXPECT_EQ(kDefaultFont.height, 16);
}

TEST(RecordingSurface, SelectReturnsTheObjectItReplaces) {
  RecordingSurface surface({10, 10});
  const Pen red{PenStyle::Solid, 2, {200, 0, 0}};
  const Brush green{{0, 255, 0}};
  const Font arial{"Arial", 15};
  EXPECT_EQ(surface.SelectPen(red), kDefaultPen);
  // Putting the default back returns red, which also proves that the first selection took effect.
  EXPECT_EQ(surface.SelectPen(kDefaultPen), red);
  EXPECT_EQ(surface.SelectBrush(green), kDefaultBrush);
  EXPECT_EQ(surface.SelectBrush(kDefaultBrush), green);
  EXPECT_EQ(surface.SelectFont(arial), kDefaultFont);
  EXPECT_EQ(surface.SelectFont(kDefaultFont), arial);
  EXPECT_EQ(surface.SetTextAlign(TextAlign::Right), TextAlign::Left);
  EXPECT_EQ(surface.SetTextAlign(TextAlign::Center), TextAlign::Right);
  EXPECT_EQ(surface.CurrentAlign(), TextAlign::Center);
  // Two calls each for pen, brush, font and alignment: selections are recorded like drawing, and
  // reading CurrentAlign adds nothing.
  EXPECT_EQ(surface.Calls().size(), 8u);
}

TEST(RecordingSurface, RecordsEachCallWithTheObjectsCurrentThen) {
  RecordingSurface surface({100, 100});
  const Pen blue{PenStyle::Solid, 2, {0, 0, 200}};
  const Brush red{{255, 0, 0}};
  const Font arial{"Arial", 12};

  surface.MoveTo(1, 2);
  surface.LineTo(30, 2);
  surface.SelectPen(blue);
  surface.LineTo(30, 40);
  surface.SelectBrush(red);
  // The corners are given in reverse on purpose: the raw call keeps 50, 60 then 10, 20, while the
  // box comes back sorted as 10, 20, 50, 60.
  surface.Rectangle(50, 60, 10, 20);
  surface.SelectFont(arial);
  surface.SetTextAlign(TextAlign::Right);
  surface.TextOut(5, 6, "abc");

  const auto segments = surface.Segments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0], (RecordedSegment{{1, 2}, {30, 2}, kDefaultPen}));
  // Starts where the first line ended, since LineTo moves the current position; the blue pen
  // chosen in between leaves the first segment's pen as it was.
  EXPECT_EQ(segments[1], (RecordedSegment{{30, 2}, {30, 40}, blue}));
  EXPECT_EQ(surface.Position(), (DevicePoint{30, 40}));

  const auto rectangles = surface.CallsOf(CallKind::Rectangle);
  ASSERT_EQ(rectangles.size(), 1u);
  EXPECT_EQ(rectangles[0].at, (DevicePoint{50, 60}));
  EXPECT_EQ(rectangles[0].end, (DevicePoint{10, 20}));
  const auto boxes = surface.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (RecordedBox{10, 20, 50, 60, blue, red}));

  const auto texts = surface.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], (RecordedText{{5, 6}, "abc", TextAlign::Right, arial}));
  // Drawing moves nothing but the current position.
  EXPECT_EQ(surface.Position(), (DevicePoint{30, 40}));

  surface.Clear();
  EXPECT_TRUE(surface.Calls().empty());
  // Clear empties the list but keeps the selected objects, so a cleared surface is not the same as
  // a new one.
  EXPECT_EQ(surface.CurrentPen(), blue);
}
