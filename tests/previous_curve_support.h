// A program's document and view as a window holds them, with Keep Previous
// Curve on, saving and opening experiment files as the window's File menu
// does: the view's previous curve goes into the file and comes back from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/uniform.h"
#include "platform/document.h"
#include "platform/recording_surface.h"
#include "platform/surface.h"
#include "tests/file_support.h"
#include "tests/title_host.h"

template <class Doc, class View>
struct PreviousCurveWindow {
  using Previous = typename decltype(std::declval<const View&>().PreviousCurve())::value_type;

  explicit PreviousCurveWindow(Size client) : client_(client) {
    view.SetOption(ViewOption::PreviousCurve, true);
  }
  // The grey lines of one paint.
  std::vector<RecordedSegment> Grey() {
    RecordingSurface surface(client_);
    view.OnDraw(surface);
    return surface.SegmentsWith(kPreviousCurvePen);
  }
  // The legend's entries for the grey curve, as the results panel shows them.
  std::vector<std::string> Legend() const {
    std::vector<std::string> meanings;
    for (const LegendEntry& e : ResultsOnDisplay(&doc, &view).legend)
      if (e.colour == kPreviousCurvePen.color) meanings.push_back(e.meaning);
    return meanings;
  }
  Outcome<> Save(const std::string& path) const {
    const std::optional<Previous> previous = view.PreviousCurve();
    return SaveExperiment(doc, path, previous ? &*previous : nullptr);
  }
  Outcome<> Open(const std::string& path) {
    return OpenExperiment(doc, path,
                          [this](std::optional<Previous> previous) { view.RestorePreviousCurve(previous); });
  }

  TitleHost host;
  Doc doc{host};
  View view = MakeView();

 private:
  View MakeView() {
    if constexpr (std::is_constructible_v<View, Doc&, Host&>)
      return View(doc, host);
    else
      return View(&doc, host);
  }
  Size client_;
};

// A file saved without a previous curve, given `previous` (an object's text)
// as its curve before.
inline std::string WithPrevious(const std::string& file, const std::string& previous) {
  return ReplaceOnce(file, "\"randomState\":", "\"previous\":" + previous + ",\"randomState\":");
}

// Opens `path`, a file with a previous curve written by hand, in `window`:
// with no `message` it is taken and its curve is "before: by hand"; otherwise
// it is refused with `message` and the document, the legend and the random
// state stay as they were. `json` gives a document's --json text.
template <class Window, class Json>
void ExpectTakenOrRefused(Window& window, const std::string& path, const std::string& message, Json json) {
  const std::string before = json(window.doc);
  const std::vector<std::string> legend = window.Legend();
  const std::uint32_t state = g_randomState;
  const Outcome<> opened = window.Open(path);
  std::filesystem::remove(path);
  if (message.empty()) {
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(window.Legend(), std::vector<std::string>{"before: by hand"});
    EXPECT_FALSE(window.Grey().empty());
    return;
  }
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.message().find(message), std::string::npos) << opened.message();
  EXPECT_EQ(json(window.doc), before);
  EXPECT_EQ(window.Legend(), legend);
  EXPECT_EQ(g_randomState, state);
}

// `saved`, showing the grey curve named `legend`, saved to `path` and opened
// in `opened` (which showed something else): the same grey lines, named
// before and after the first paint, the same document, and saved again the
// same file.
template <class Window, class Json>
void ExpectReopens(Window& saved, Window& opened, const std::string& path, const std::string& legend,
                   Json json) {
  ASSERT_EQ(saved.Legend(), std::vector<std::string>{legend});
  const std::vector<RecordedSegment> grey = saved.Grey();
  ASSERT_FALSE(grey.empty());
  ASSERT_TRUE(saved.Save(path));
  EXPECT_NE(ReadWholeFile(path).find("\"previous\""), std::string::npos);
  const Outcome<> taken = opened.Open(path);
  ASSERT_TRUE(taken) << taken.message();
  EXPECT_EQ(opened.Legend(), std::vector<std::string>{legend}) << "named before the first paint";
  EXPECT_EQ(opened.Grey(), grey);
  EXPECT_EQ(opened.Legend(), std::vector<std::string>{legend});
  EXPECT_EQ(json(opened.doc), json(saved.doc));
  const std::string again = path + ".again";
  ASSERT_TRUE(opened.Save(again));
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(path));
  std::filesystem::remove(path);
  std::filesystem::remove(again);
}
