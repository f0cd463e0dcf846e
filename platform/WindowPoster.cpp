#include "WindowPoster.h"

#include <QMetaObject>
#include <QObject>

namespace platform {

Handover::Poster windowPoster(QObject *window) {
  // Queued, never blocking: a blocking queued call would deadlock while the
  // window's thread itself waits for the worker.
  return [window](std::function<void()> call) {
    QMetaObject::invokeMethod(window, std::move(call), Qt::QueuedConnection);
  };
}

} // namespace platform
