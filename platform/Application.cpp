#include "Application.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

namespace {
bool &requested() {
  static bool flag = false;
  return flag;
}
} // namespace

void requestTerminate() {
  requested() = true;
  // quit() is ignored while no event loop runs, so the request is queued and
  // seen by the loop when it starts.
  if (QCoreApplication *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

bool terminateRequested() { return requested(); }

void clearTerminateRequest() { requested() = false; }

} // namespace platform
