#include "ManagerWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>

#include "ConfigFile.h"
#include "DevicesPage.h"
#include "SettingsPage.h"
#include "TryDevicePage.h"

namespace {

// A page in a scroll area, so that nothing of it is cut off on a small
// screen or at a large scale.
QScrollArea *scrolled(QWidget *page) {
  auto *area = new QScrollArea;
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

} // namespace

ManagerWindow::ManagerWindow(std::optional<std::string> configOption,
                             const QString &device, QWidget *parent)
    : QMainWindow(parent), configOption_(configOption),
      devices_(new DevicesPage(configOption, this)),
      settings_(new SettingsPage(configOption, this)),
      try_(new TryDevicePage(device, this)),
      watcher_(new QFileSystemWatcher(this)) {
  setWindowTitle("Správa simulované karty");
  auto *pages = new QTabWidget(this);
  pages->setObjectName("pages");
  pages->setAccessibleName("Stránky správy");
  pages->addTab(scrolled(devices_), "&Zařízení");
  pages->addTab(scrolled(settings_), "Na&stavení zařízení");
  pages->addTab(scrolled(try_), "&Vyzkoušet");
  setCentralWidget(pages);
  // Never larger than the screen (with QT_SCALE_FACTOR=2 a 1024x768
  // screen has room for 512x384); what does not fit scrolls.
  resize(QSize(900, 600).boundedTo(screen()->availableSize()));
  if (!device.isEmpty()) {
    devices_->selectDevice(device);
    settings_->selectDevice(device);
    pages->setCurrentIndex(1);
  }
  connect(settings_, &SettingsPage::saved, devices_, &DevicesPage::reload);
  // The file is replaced by a rename, so its folder is watched too: the
  // watch on a replaced file ends with the old file.
  connect(watcher_, &QFileSystemWatcher::fileChanged, this,
          &ManagerWindow::fileChanged);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
          &ManagerWindow::fileChanged);
  watchFile();
}

void ManagerWindow::watchFile() {
  std::string path;
  try {
    path = ConfigFile::locate(configOption_).writePath();
  } catch (const std::exception &) {
    return; // nowhere to write: nothing to watch
  }
  const QFileInfo file(QString::fromStdString(path));
  if (!watcher_->files().isEmpty())
    watcher_->removePaths(watcher_->files());
  if (file.exists())
    watcher_->addPath(file.filePath());
  if (file.dir().exists() && !watcher_->directories().contains(file.path()))
    watcher_->addPath(file.path());
}

void ManagerWindow::fileChanged() {
  devices_->reload();
  settings_->reload();
  watchFile();
}
