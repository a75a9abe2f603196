// The one view of Dunmere: paints the display the document's mode selects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/ks_band.h"
#include "geometric/document/dunmere_file.h"
#include "platform/document.h"

class CDunmereDoc;
class Host;
class Surface;
struct Repeats;

// The simultaneous 95% band of a P-levels curve (points at x = i / (points -
// 1), shares of `repeats` p-values at most x), with D and its p-value; a
// run's curve so far takes the frame's accuracy.
CurveBand PLevelsBandOf(const Repeats& r);

// The 95% band of a P-levels or Power curve at each point. P-levels: the
// simultaneous band's edges x -+ its half-width, within [0, 1]; Power: the
// exact Clopper-Pearson interval of each rejection rate. Power's two fixed
// ends carry no interval.
struct PointBand {
  std::vector<double> lower, upper;  // one per curve point
  int tested = 0;                    // the points between the fixed ends
  int outside = 0;  // P-levels: curve points outside; Power: points whose interval leaves out alpha
};
PointBand BandOf(const Repeats& r, bool pLevels);
// The status bar's sentence about a band: for P-levels the verdict of
// CurveBandSentence, for Power what the intervals, the line and the mark are.
std::string BandNote(const Repeats& r, bool pLevels);

class CDunmereView : public View {
 public:
  // A view without a document paints nothing.
  CDunmereView(CDunmereDoc* document, Host& host) : document_(document), host_(host) {}

  void OnDraw(Surface& surface) override;
  void SetOption(ViewOption option, bool on) override;
  std::string StatusNote() const override;
  void AddToResults(ResultsTable& results) const override;
  std::string HitTest(int x, int y, int width, int height) const override;
  bool CanZoom() const override;
  bool ZoomToColumns(int x0, int x1, int width) override;
  bool ZoomAround(int x, double factor, int width) override;
  bool ResetZoom() override;
  bool Zoomed() const override;

  // The sample cells on display: [first, first + count) of the sample's cells.
  struct CellRange {
    int first = 0, count = 0;
    bool operator==(const CellRange&) const = default;
  };
  CellRange VisibleCells() const;

  // The curve kept as the one before the display on show, drawn or not; none
  // outside P-levels, Power and Time, or before a second run.
  std::optional<DunmerePreviousCurve> PreviousCurve() const;
  // A file was opened: what was kept goes, the display opened is the one on
  // show and `previous`, if of its mode, the one before it.
  void RestorePreviousCurve(const std::optional<DunmerePreviousCurve>& previous);

 private:
  int SampleCells() const;

 public:
 private:
  // A display's curves as last painted, to be shown in grey after the next run.
  struct Curves {
    std::vector<double> values;  // P-levels, Power: the curve; Time: the three, one after the other
    double timeMax = 0, from = 0, to = 0;
    std::string label;  // the settings it was run with, for the legend
    bool operator==(const Curves&) const = default;
  };
  Curves CurvesOnDisplay() const;
  void Remember();
  // The curves shown in grey before the display on show, or nullptr.
  const Curves* Before() const;
  void DrawPrevious(Surface& surface) const;

  CDunmereDoc* document_;
  Host& host_;
  bool band_ = false;
  bool keepPrevious_ = false;
  Curves shown_[5], before_[5];  // by display mode
  // The zoomed range of the sample chart, kept while the sample has as many
  // cells as when it was set; count 0 shows them all.
  CellRange zoom_;
  int zoomCells_ = 0;
};
