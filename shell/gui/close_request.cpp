/*
 * Listens to the application's native events for as long as the object lives; a true result from
 * the callback keeps the event from Qt.
 */
#include "shell/gui/close_request.h"

#include <QCoreApplication>

#include "shell/gui/x11_queries.h"

CloseRequestFilter::CloseRequestFilter(QWidget* window, std::function<bool()> onClose)
    : window_(window), onClose_(std::move(onClose)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestFilter::~CloseRequestFilter() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  // Only a window that exists natively can be asked to close.
  if (window_ == nullptr || !window_->testAttribute(Qt::WA_WState_Created)) return false;
  // winId() would create a native window if there were none, hence the test before it.
  if (!IsX11CloseRequest(eventType, message, window_->winId())) return false;
  return onClose_();
}
