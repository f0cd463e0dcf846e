#include "Application.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

namespace {
bool &requested() {
  static bool flag = false;
  return flag;
}
int &exitStatus() {
  static int status = 0;
  return status;
}
} // namespace

void requestTerminate(int status) {
  requested() = true;
  exitStatus() = status;
  // quit() is ignored while no event loop runs, so the request is queued and
  // seen by the loop when it starts.
  if (QCoreApplication *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

bool terminateRequested() { return requested(); }

int requestedExitStatus() { return exitStatus(); }

void clearTerminateRequest() {
  requested() = false;
  exitStatus() = 0;
}

} // namespace platform
