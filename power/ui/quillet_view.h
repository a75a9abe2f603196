// The one view of Quillet0.2b: paints the document's current display as one
// chart. It keeps nothing of its own; each paint lays the chart out afresh
// from the surface's client size.
#pragma once

#include <string>
#include <vector>

#include "platform/document.h"
#include "power/model/bar_series.h"

class CQuillet02bDoc;
class Host;

// The 95% band of the P-Levels display: at each cell's upper bound x the
// exact equal-tailed binomial acceptance region of the share of the run's
// p-values below x, around the expected x. The last cell (x = 1) is fixed.
struct PLevelBand {
  std::vector<double> x, lower, upper;  // one per cell
  int tested = 0;                       // cells below the last
  int outside = 0;                      // of those, bars outside the band
};
PLevelBand BandOf(const CQuillet02bDoc& doc);
std::string BandNote(const CQuillet02bDoc& doc, const PLevelBand& band);

class CQuillet02bView : public View {
 public:
  CQuillet02bView(CQuillet02bDoc& document, Host& host) : document_(document), host_(host) {}

  void OnDraw(Surface& surface) override;
  void SetOption(ViewOption option, bool on) override;
  std::string StatusNote() const override;
  void AddToResults(ResultsTable& results) const override;

 private:
  // The series of a display as last painted, shown in grey after the next run.
  struct Series {
    BarSeries a, b;
    std::string label;  // the settings it was run with, for the legend
  };
  void Remember();
  void DrawPrevious(Surface& surface) const;

  CQuillet02bDoc& document_;
  Host& host_;
  bool band_ = false;
  bool keepPrevious_ = false;
  Series shown_[3], before_[3];  // by display mode
};
