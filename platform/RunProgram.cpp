#include "RunProgram.h"

#include <cstdint>
#include <cstring>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QThreadPool>
#include <QWidget>

#include "Application.h"
#include "MessageBox.h"
#include "ScreenFit.h"

namespace platform {

QPixmap builtInIcon(const QString &resource) {
  const QByteArray data = QResource(resource).uncompressedData();
  uint32_t size[2] = {};
  if (data.size() < qsizetype(sizeof size))
    return {};
  std::memcpy(size, data.constData(), sizeof size);
  constexpr uint32_t kLargest = 1024;
  if (size[0] == 0 || size[1] == 0 || size[0] > kLargest ||
      size[1] > kLargest ||
      data.size() != qsizetype(sizeof size + size_t(size[0]) * size[1] * 4))
    return {};
  QImage image(static_cast<int>(size[0]), static_cast<int>(size[1]),
               QImage::Format_ARGB32_Premultiplied);
  const qsizetype rowBytes = qsizetype(size[0]) * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y),
                data.constData() + sizeof size + y * rowBytes, rowBytes);
  return QPixmap::fromImage(std::move(image));
}

void prepareApplication(const ProgramSettings &settings) {
  QGuiApplication::setDesktopFileName(settings.desktopEntry);
  // Set on the application, the icon is every window's, message boxes'
  // too; without one the window manager shows its generic icon.
  QIcon icon;
  for (const char *size : {"48", "128"}) {
    const QPixmap picture =
        builtInIcon(QStringLiteral(":/icons/%1-%2.argb")
                        .arg(settings.desktopEntry, QLatin1String(size)));
    if (!picture.isNull())
      icon.addPixmap(picture);
  }
  if (!icon.isNull())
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

// Needs a living QApplication; runProgram() therefore catches inside the scope of its application
// object.
void showEscapedError(const std::exception &error) {
  messageBox(nullptr, QString::fromLocal8Bit(error.what()),
             QApplication::applicationName(), MB_OK | MB_ICONERROR);
}

} // namespace platform
