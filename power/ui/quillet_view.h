// The one view of Quillet0.2b: paints the document's current display as one
// chart. It keeps nothing of its own; each paint lays the chart out afresh
// from the surface's client size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ks_band.h"
#include "platform/document.h"
#include "power/document/quillet_file.h"
#include "power/model/bar_series.h"

class CQuillet02bDoc;
class Host;

// The P-Levels curve as its points: each p-value cell's upper bound x and the
// number of the run's p-values below it (the bars are cumulative shares).
struct PLevelPoints {
  std::vector<double> x;
  std::vector<std::int64_t> count;
  std::int64_t tests = 0;
};
PLevelPoints PLevelPointsOf(const CQuillet02bDoc& doc);

// The simultaneous 95% band of the P-Levels display, with D and its p-value,
// and the band's two lines at each point (x -+ the half-width, within [0, 1]).
// The last point (x = 1) is fixed and not counted in tested or outside.
struct PLevelBand {
  CurveBand curve;
  std::vector<double> x, lower, upper;  // one per cell
  int tested = 0;                       // cells below the last
  int outside = 0;                      // of those, bars outside the band
};
// A run's display so far (Provisional) takes the frame's accuracy.
PLevelBand BandOf(const CQuillet02bDoc& doc);
// The verdict on the band: CurveBandSentence of its curve.
std::string BandNote(const PLevelBand& band);

class CQuillet02bView : public View {
 public:
  CQuillet02bView(CQuillet02bDoc& document, Host& host) : document_(document), host_(host) {}

  void OnDraw(Surface& surface) override;
  void SetOption(ViewOption option, bool on) override;
  std::string StatusNote() const override;
  void AddToResults(ResultsTable& results) const override;
  std::string HitTest(int x, int y, int width, int height) const override;

  // The curve kept as the one before the display on show, drawn or not; none
  // outside P-levels and the speed test, or before a second run.
  std::optional<QuilletPreviousCurve> PreviousCurve() const;
  // A file was opened: what was kept goes, the display opened is the one on
  // show and `previous`, if of its mode, the one before it.
  void RestorePreviousCurve(const std::optional<QuilletPreviousCurve>& previous);

 private:
  // The series of a display as last painted, shown in grey after the next run.
  struct Series {
    BarSeries a, b;
    std::string label;  // the settings it was run with, for the legend
  };
  void Remember();
  // The series shown in grey before the display on show, or nullptr.
  const Series* Before() const;
  void DrawPrevious(Surface& surface) const;

  CQuillet02bDoc& document_;
  Host& host_;
  bool band_ = false;
  bool keepPrevious_ = false;
  Series shown_[3], before_[3];  // by display mode
};
