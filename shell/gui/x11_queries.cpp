/*
 * Asks the X server for the lock indicators and recognises a window's close message. Both go
 * through QtDisplay, which yields null unless Qt runs on its xcb platform, and then they answer
 * "unknown" and "no".
 */
#include "shell/gui/x11_queries.h"

#include <QGuiApplication>

#ifdef SIM_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>
#endif

#ifdef SIM_HAVE_X11
namespace {

Display* QtDisplay() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
}

bool IndicatorOn(Display* display, const char* name) {
  Bool on = False;
  const Atom atom = XInternAtom(display, name, False);
  // The call's result says whether the named indicator exists, `on` whether it is lit; both must
  // hold.
  return XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) && on;
}

}  // namespace

std::optional<LockState> X11LockState() {
  Display* display = QtDisplay();
  if (display == nullptr) return std::nullopt;
  return LockState{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                   IndicatorOn(display, "Scroll Lock")};
}

bool IsX11CloseRequest(const QByteArray& eventType, void* message, WId window) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client, so it is masked off: 161 becomes 33, the
  // client message type.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  // Format 32 means the data holds 32-bit items, which the read of data32[0] below relies on.
  if (client->window != window || client->format != 32) return false;
  Display* display = QtDisplay();
  if (display == nullptr) return false;
  static const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  static const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  return client->type == protocols && client->data.data32[0] == deleteWindow;
}

#else

std::optional<LockState> X11LockState() { return std::nullopt; }
bool IsX11CloseRequest(const QByteArray&, void*, WId) { return false; }

#endif
