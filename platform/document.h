// Document and view as the shell sees them: a document handles the commands
// of its command table, a view paints the document on a surface.
#pragma once

#include <cstdint>
#include <string>

class Host;
class Surface;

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
};
