// Document and view as the shell sees them: a document handles the commands
// of its command table, a view paints the document on a surface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/results.h"

class Host;
class Surface;

// The commands of a display built step by step, for the window's step bar.
namespace step_command {
inline constexpr int kStep = 32931;    // the next value
inline constexpr int kFinish = 32932;  // the rest at once
inline constexpr int kStop = 32933;    // leave it; the display before comes back
}  // namespace step_command

class Document {
 public:
  explicit Document(Host& host) : host_(host) {}
  virtual ~Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Runs the handler bound to a command id, the way a message map would;
  // false when the id is not one of the document's commands.
  virtual bool OnCommand(int id) = 0;
  // The New command reuses the document: settings and results stay.
  virtual bool OnNewDocument() { return true; }

  // The uniforms the run on display drew (0 when nothing ran).
  virtual std::uint64_t Draws() const { return 0; }
  // Whether the view shows a result (false before the first run).
  virtual bool HasDisplay() const { return true; }
  // The display in words and numbers (verdict, legend, table, notes); with
  // nothing on display, the hint how to start.
  virtual ResultsTable Results() const { return {}; }
  // Whether the display shows a run still going (drawn from its first
  // blocks, or step by step) rather than a result.
  virtual bool Provisional() const { return false; }

  // A display built step by step (Dunmere's sample, value by value): whether
  // it is going, the next `values` drawn (the last one ends it with the
  // result drawn at once), and the line that says how far it got and how
  // the last value was drawn. Finish and Stop are the step commands below.
  virtual bool Stepping() const { return false; }
  virtual void Step(int /*values*/) {}
  virtual std::string StepLine() const { return {}; }

  Host& host() { return host_; }

 protected:
  Host& host_;
};

// What the View menu can add to a display; off by default, and a display
// with every option off is drawn as it always was.
enum class ViewOption {
  Band,           // the simultaneous 95% band of P-levels; Power's interval, alpha and true p
  PreviousCurve,  // the curve of the run before, in grey
};

class View {
 public:
  virtual ~View() = default;
  // Paints the document's current display. The surface's ClientSize() is the
  // view window's client size (also when printing).
  virtual void OnDraw(Surface& surface) = 0;
  virtual void SetOption(ViewOption /*option*/, bool /*on*/) {}
  // What the options show about the display for the status bar (the points
  // outside the band); "" for nothing.
  virtual std::string StatusNote() const { return {}; }
  // Adds to the document's results what the View options draw (the band,
  // the previous curve named by its settings).
  virtual void AddToResults(ResultsTable& /*results*/) const {}

  // Pointing at the chart, in pixels of a client of the given size as the
  // last paint laid it out. The cell or point under (x, y) in words and
  // numbers for a tooltip; "" where there is none.
  virtual std::string HitTest(int /*x*/, int /*y*/, int /*width*/, int /*height*/) const { return {}; }
  // Whether the display can show a range of its cells.
  virtual bool CanZoom() const { return false; }
  // Shows the cells under the pixel columns x0 to x1 (in either order).
  // Each returns false when it changed nothing.
  virtual bool ZoomToColumns(int /*x0*/, int /*x1*/, int /*width*/) { return false; }
  // Shows factor times as many cells around the cell under column x (a
  // factor below 1 zooms in).
  virtual bool ZoomAround(int /*x*/, double /*factor*/, int /*width*/) { return false; }
  // Shows every cell again.
  virtual bool ResetZoom() { return false; }
  // Whether the display shows only some of its cells.
  virtual bool Zoomed() const { return false; }
};

// The results of what the window shows: the document's, with the view's additions.
inline ResultsTable ResultsOnDisplay(const Document* document, const View* view) {
  ResultsTable results = document != nullptr ? document->Results() : ResultsTable{};
  if (view != nullptr && results.Shown()) view->AddToResults(results);
  // A run still going shows what its first blocks give, not its result.
  if (document != nullptr && document->Provisional() && !results.verdict.empty())
    results.verdict = "Run in progress, from the part done so far: " + results.verdict;
  return results;
}
