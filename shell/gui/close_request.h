// The window manager's close request for a window that a modal dialog blocks
// (one opened while a run goes, About or Print): Qt drops it for a blocked
// window, so it is caught before Qt sees it and handed to `onClose`, which
// says whether it took it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

class CloseRequestFilter : public QAbstractNativeEventFilter {
 public:
  CloseRequestFilter(QWidget* window, std::function<bool()> onClose);
  ~CloseRequestFilter() override;
  CloseRequestFilter(const CloseRequestFilter&) = delete;
  CloseRequestFilter& operator=(const CloseRequestFilter&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QPointer<QWidget> window_;
  std::function<bool()> onClose_;
};
