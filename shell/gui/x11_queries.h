// What the shell asks of the X server itself, where Qt has no interface for
// it. On another platform, or in a build without libX11, nothing is known.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <optional>

struct LockState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// The keyboard's lock indicators as XKB keeps them.
std::optional<LockState> X11LockState();

// Whether a native event is the window manager's close request (the title
// bar's close button) for `window`.
bool IsX11CloseRequest(const QByteArray& eventType, void* message, WId window);
