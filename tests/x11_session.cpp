/*
 * Starts a private X server with a window manager for tests, and gives two helpers that act on the
 * display named by the environment. Start makes up to three tries through StartOnce, which
 * launches Xvfb, learns its display number through a pipe, exports it and waits for openbox to
 * answer; Stop clears up after each failed try. Failures travel as text, and an empty string means
 * success. The helpers open their own connection through DISPLAY, so they reach the private server
 * only once StartOnce has set it.
 */
#include "tests/x11_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

bool OnPath(const char* tool) {
  const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The child keeps `keepFd` open (the display-number pipe) and loses its output.
pid_t Spawn(const std::vector<std::string>& argv, int keepFd) {
  // A failed fork gives the caller -1, a failed exec still a positive pid: that shows only later,
  // as a pipe without a number or a window manager that never answers.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // The pipe's read end goes too, and with `keepFd` -1 nothing from 3 to 255 stays open.
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Unlike exit(), this skips the exit handlers and static destructors copied from the parent.
  _exit(127);
}

}  // namespace

std::string X11Session::Start() {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
    if (!OnPath(tool)) return std::string(tool) + " is not installed";
  }
  // With many servers starting at once a server can lose the display it
  // named to another; a start the manager cannot reach is tried again.
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    why = StartOnce();
    if (why.empty()) return why;
    Stop();
  }
  return why;
}

std::string X11Session::StartOnce() {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const std::string fd = std::to_string(fds[1]);
  // A desktop's screen, with room for the windows' first size and the
  // results panel; smaller screens are screen_fit_check.sh's.
  xvfb_ = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"},
                fds[1]);
  // Xvfb must hold the only write end: if it dies without naming a display, the read below then
  // ends instead of waiting forever.
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (xvfb_ <= 0 || number.empty()) return "Xvfb did not start";
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The private display has no session bus; looking for one, libdbus keeps
  // an allocation that LeakSanitizer reports.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  openbox_ = Spawn({"openbox", "--sm-disable", "--config-file", SIM_OPENBOX_CONFIG}, -1);
  if (openbox_ <= 0) return "openbox did not start";
  if (!WaitForWindowManager()) return "openbox did not take the display";
  return {};
}

void X11Session::Stop() {
  // The window manager goes before the server it is connected to. Zeroed pids make a second call
  // harmless.
  for (pid_t* pid : {&openbox_, &xvfb_}) {
    if (*pid <= 0) continue;
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = 0;
  }
}

// A window manager announces itself on the root window.
bool X11Session::WaitForWindowManager() const {
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  bool ready = false;
  // Up to 200 tries 50 ms apart, about ten seconds of waiting.
  for (int i = 0; i < 200 && !ready; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with no items, so the item count decides.
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        items == 1) {
      ready = true;
    }
    if (data != nullptr) XFree(data);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  return ready;
}

bool SetIndicator(const char* name, bool on) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Atom atom = XInternAtom(display, name, False);
  const bool done = XkbSetNamedIndicator(display, atom, True, on ? True : False, False, nullptr);
  // Waits until the server has handled the request before the connection closes.
  XSync(display, False);
  XCloseDisplay(display);
  return done;
}

bool CloseButtonPoint(unsigned long window, int& x, int& y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool found = false;
  XWindowAttributes attributes{};
  Window child = 0;
  int left = 0, top = 0;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowAttributes(display, window, &attributes) != 0 &&
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child) != 0 &&
      XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      items == 4 && data != nullptr) {
    // Xlib hands over 32-bit properties as an array of long, even where long has 64 bits.
    const auto* sides = reinterpret_cast<const unsigned long*>(data);  // left, right, top, bottom
    const long titleBar = static_cast<long>(sides[2]);
    if (titleBar > 0) {
      // `left` and `top` are the client area's corner on the root window, so the title bar lies
      // above `top`. With left 100, width 800, top 50 and a bar of 24, the point is (892, 38).
      x = left + attributes.width - 8;
      y = top - static_cast<int>(titleBar) / 2;
      found = true;
    }
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return found;
}
