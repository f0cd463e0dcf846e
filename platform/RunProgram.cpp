/*
 * Implements the steps of start-up that do not depend on the window's class, kept out of the
 * runProgram() template.
 */
#include "RunProgram.h"

#include <QGuiApplication>
#include <QWidget>

#include "Application.h"
#include "MessageBox.h"

namespace platform {

void prepareApplication(const ProgramSettings &settings) {
  QGuiApplication::setDesktopFileName(settings.desktopEntry);
  if (!settings.style.isEmpty())
    QApplication::setStyle(settings.style);
}

void runMainWindow(QWidget &window) {
  if (!terminateRequested())
    window.show();
  QApplication::exec();
}

// Needs a living QApplication; runProgram() therefore catches inside the scope of its application
// object.
void showEscapedError(const std::exception &error) {
  messageBox(nullptr, QString::fromLocal8Bit(error.what()),
             QApplication::applicationName(), MB_OK | MB_ICONERROR);
}

} // namespace platform
