// A private X display with a window manager for one test process: Xvfb and
// openbox started before the application, stopped at the end. Real events are
// sent with xdotool through the X server, so the window manager applies size
// hints, focus and close requests as it does on a desktop.
#pragma once

#include <sys/types.h>

#include <string>

class X11Session {
 public:
  X11Session() = default;
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;
  ~X11Session() { Stop(); }

  // Starts both and points DISPLAY and QT_QPA_PLATFORM at them. Empty on
  // success, otherwise why the session could not start.
  std::string Start();
  void Stop();

 private:
  std::string StartOnce();
  bool WaitForWindowManager() const;

  std::string display_;
  pid_t xvfb_ = 0;
  pid_t openbox_ = 0;
};

// Turns a keyboard indicator ("Scroll Lock") of the session's display on or
// off, as another client may; false when the server refused.
bool SetIndicator(const char* name, bool on);

// Where the close button of the title bar the window manager drew round
// `window` is: the last button of the bar, beside the frame's right edge.
// False when the window has no title bar.
bool CloseButtonPoint(unsigned long window, int& x, int& y);
