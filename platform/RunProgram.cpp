#include "RunProgram.h"

#include <QGuiApplication>
#include <QIcon>
#include <QThreadPool>
#include <QWidget>

#include "Application.h"
#include "MessageBox.h"
#include "ScreenFit.h"

namespace platform {

void prepareApplication(const ProgramSettings &settings) {
  QGuiApplication::setDesktopFileName(settings.desktopEntry);
  // Set on the application, the icon is every window's, message boxes'
  // too; without one the window manager shows its generic icon.
  QIcon icon;
  for (const char *size : {"48", "128"})
    icon.addFile(QStringLiteral(":/icons/%1-%2.png")
                     .arg(settings.desktopEntry, QLatin1String(size)));
  if (!icon.availableSizes().isEmpty())
    QApplication::setWindowIcon(icon);
  if (!settings.style.isEmpty())
    QApplication::setStyle(settings.style);
  limitPaintThreads();
}

void limitPaintThreads() {
  // The raster engine hands the rows of a tall image fill to the global
  // pool in slices, and the pool starts a thread for each slice, up to one
  // per core: the first paint of irqdemo's window started six threads and
  // the manager's nine, each costing more to create than its share of the
  // fill. One thread takes the slices in turn. Nothing else in these
  // programs uses the pool.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void runMainWindow(QWidget &window) {
  if (!terminateRequested())
    showOnScreen(&window);
  QApplication::exec();
}

void showEscapedError(const std::exception &error) {
  messageBox(nullptr, QString::fromLocal8Bit(error.what()),
             QApplication::applicationName(), MB_OK | MB_ICONERROR);
}

} // namespace platform
