// The CAP, NUM and SCRL panes of the status bar: lit while the lock is on.
// The state is read from the keyboard itself at start, whenever a window of
// the program becomes active, and at every key; where the platform cannot
// tell (no X server), Caps and Num Lock follow the X11 modifiers of key
// events and a pane stays unlit until a key has told.
#pragma once

#include <QObject>

#include "shell/gui/x11_queries.h"

class QLabel;

class LockKeyPanes : public QObject {
  Q_OBJECT

 public:
  LockKeyPanes(QLabel* caps, QLabel* num, QLabel* scroll, QObject* parent = nullptr);

  void Show(const LockState& state);
  // Reads the keyboard's state again; false when the platform cannot tell.
  bool Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* caps_;
  QLabel* num_;
  QLabel* scroll_;
};
