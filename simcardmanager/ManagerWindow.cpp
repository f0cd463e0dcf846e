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
// screen or at a large scale; `page` may come later (setPage).
QScrollArea *scrolled(QWidget *page = nullptr) {
  auto *area = new QScrollArea;
  if (page)
    area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

// Puts a page built late into its area; shown at once when the area is.
template <class Page> Page *setPage(QScrollArea *area, Page *page) {
  area->setWidget(page);
  page->show();
  return page;
}

} // namespace

ManagerWindow::ManagerWindow(std::optional<std::string> configOption,
                             const QString &device, QWidget *parent)
    : QMainWindow(parent), configOption_(configOption),
      devices_(new DevicesPage(configOption, this)),
      pages_(new QTabWidget(this)), settingsArea_(scrolled()),
      tryArea_(scrolled()), watcher_(new QFileSystemWatcher(this)) {
  setWindowTitle("Správa simulované karty");
  pages_->setObjectName("pages");
  pages_->setAccessibleName("Stránky správy");
  pages_->addTab(scrolled(devices_), "&Zařízení");
  pages_->addTab(settingsArea_, "Na&stavení zařízení");
  pages_->addTab(tryArea_, "&Vyzkoušet");
  setCentralWidget(pages_);
  connect(pages_, &QTabWidget::currentChanged, this, &ManagerWindow::pageShown);
  // Never larger than the screen (with QT_SCALE_FACTOR=2 a 1024x768
  // screen has room for 512x384); what does not fit scrolls.
  resize(QSize(900, 600).boundedTo(screen()->availableSize()));
  if (!device.isEmpty())
    openAt(device);
  // The file is replaced by a rename, so its folder is watched too: the
  // watch on a replaced file ends with the old file.
  connect(watcher_, &QFileSystemWatcher::fileChanged, this,
          &ManagerWindow::fileChanged);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
          &ManagerWindow::fileChanged);
  watchFile();
}

bool ManagerWindow::openAt(const QString &device) {
  if (!devices_->selectDevice(device))
    return false;
  device_ = device;
  settingsPage()->selectDevice(device);
  pages_->setCurrentWidget(settingsArea_);
  return true;
}

SettingsPage *ManagerWindow::settingsPage() {
  if (!settings_) {
    settings_ = setPage(settingsArea_, new SettingsPage(configOption_));
    connect(settings_, &SettingsPage::saved, devices_, &DevicesPage::reload);
  }
  return settings_;
}

TryDevicePage *ManagerWindow::tryDevicePage() {
  if (!try_)
    try_ = setPage(tryArea_, new TryDevicePage(device_));
  return try_;
}

void ManagerWindow::pageShown(int index) {
  if (pages_->widget(index) == settingsArea_)
    settingsPage();
  else if (pages_->widget(index) == tryArea_)
    tryDevicePage();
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
  if (settings_) // a page not built yet has no changes to keep
    settings_->reload();
  watchFile();
}
