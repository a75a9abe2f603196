// The CAP, NUM and SCRL panes of the status bar: lit while the lock key is on.
// Qt reports the lock state only through the X11 modifiers of key events, so
// a pane stays unlit until a key event has told its state.
#pragma once

#include <QObject>

class QLabel;

class LockKeyPanes : public QObject {
  Q_OBJECT

 public:
  LockKeyPanes(QLabel* caps, QLabel* num, QLabel* scroll, QObject* parent = nullptr);

  // Lights the panes from X11 key-event state bits (Lock, Mod2 for Num Lock).
  void ShowX11State(unsigned state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* caps_;
  QLabel* num_;
  QLabel* scroll_;
  bool x11_ = false;
};
