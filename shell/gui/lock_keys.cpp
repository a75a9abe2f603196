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
  for (QLabel* pane : {caps_, num_, scroll_}) pane->setEnabled(false);
  x11_ = QGuiApplication::platformName() == QLatin1String("xcb");
  if (x11_) qApp->installEventFilter(this);
}

void LockKeyPanes::ShowX11State(unsigned state) {
  caps_->setEnabled((state & kX11LockMask) != 0);
  num_->setEnabled((state & kX11NumLockMask) != 0);
}

bool LockKeyPanes::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The state is the one before this key; a lock key itself is caught up
    // with at its release.
    if (key->spontaneous()) ShowX11State(key->nativeModifiers());
  }
  return QObject::eventFilter(watched, event);
}
