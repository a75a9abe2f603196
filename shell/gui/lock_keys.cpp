#include "shell/gui/lock_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

constexpr unsigned kX11LockMask = 1u << 1;
constexpr unsigned kX11NumLockMask = 1u << 4;  // Mod2, where X servers put Num Lock

}  // namespace

LockKeyPanes::LockKeyPanes(QLabel* caps, QLabel* num, QLabel* scroll, QObject* parent)
    : QObject(parent), caps_(caps), num_(num), scroll_(scroll) {
  Show(LockState{});
  Refresh();
  qApp->installEventFilter(this);
}

void LockKeyPanes::Show(const LockState& state) {
  caps_->setEnabled(state.caps);
  num_->setEnabled(state.num);
  scroll_->setEnabled(state.scroll);
}

bool LockKeyPanes::Refresh() {
  const std::optional<LockState> state = X11LockState();
  if (state) Show(*state);
  return state.has_value();
}

bool LockKeyPanes::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ApplicationActivate:
    case QEvent::WindowActivate:
      Refresh();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // One event reaches several filters on its way up; the first will do.
      if (!event->spontaneous() || !watched->isWindowType()) break;
      if (Refresh()) break;
      // The modifiers are those before this key; a lock key itself is
      // caught up with at its release.
      const unsigned bits = static_cast<const QKeyEvent*>(event)->nativeModifiers();
      if (QGuiApplication::platformName() == QLatin1String("xcb"))
        Show(LockState{(bits & kX11LockMask) != 0, (bits & kX11NumLockMask) != 0, scroll_->isEnabled()});
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
