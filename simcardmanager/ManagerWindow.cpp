#include "ManagerWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ConfigFile.h"
#include "DevicesPage.h"
#include "PageControls.h"
#include "SettingsPage.h"
#include "TryDevicePage.h"

namespace {

// The tab of a page that scrolls within itself, built late.
QWidget *tab() {
  auto *tab = new QWidget;
  (new QVBoxLayout(tab))->setContentsMargins(0, 0, 0, 0);
  return tab;
}

// Puts a page built late into its tab (a scroll area, or a tab of its
// own); shown at once when the tab is.
template <class Page> Page *setPage(QWidget *tab, Page *page) {
  if (auto *area = qobject_cast<QScrollArea *>(tab))
    area->setWidget(page);
  else
    tab->layout()->addWidget(page);
  page->show();
  return page;
}

} // namespace

ManagerWindow::ManagerWindow(std::optional<std::string> configOption,
                             const QString &device, QWidget *parent)
    : QMainWindow(parent), configOption_(configOption),
      devices_(new DevicesPage(configOption, this)),
      pages_(new QTabWidget(this)), settingsArea_(tab()),
      tryArea_(pagecontrols::scrolled()),
      watcher_(new QFileSystemWatcher(this)) {
  setWindowTitle("Správa simulované karty");
  pages_->setObjectName("pages");
  pages_->setAccessibleName("Stránky správy");
  pages_->addTab(pagecontrols::scrolled(devices_), "&Zařízení");
  pages_->addTab(settingsArea_, "Na&stavení zařízení");
  pages_->addTab(tryArea_, "&Vyzkoušet");
  setCentralWidget(pages_);
  connect(pages_, &QTabWidget::currentChanged, this, &ManagerWindow::pageShown);
  connect(devices_, &DevicesPage::changed, this, [this] {
    reloadSettings();
    watchFile(); // the first change may have created the file
  });
  connect(devices_, &DevicesPage::deviceSelected, this,
          &ManagerWindow::deviceSelected);
  // Never larger than the screen (with QT_SCALE_FACTOR=2 a 1024x768
  // screen has room for 512x384); what does not fit scrolls.
  resize(QSize(900, 600).boundedTo(screen()->availableSize()));
  if (!device.isEmpty())
    openAt(device);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this,
          &ManagerWindow::fileChanged);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
          &ManagerWindow::fileChanged);
  watchFile();
}

bool ManagerWindow::openAt(const QString &device) {
  if (!devices_->selectDevice(device))
    return false;
  pages_->setCurrentWidget(settingsArea_);
  return true;
}

SettingsPage *ManagerWindow::settingsPage() {
  if (!settings_) {
    settings_ = setPage(settingsArea_, new SettingsPage(configOption_));
    connect(settings_, &SettingsPage::saved, this, [this] {
      devices_->reload();
      watchFile();
    });
  }
  return settings_;
}

TryDevicePage *ManagerWindow::tryDevicePage() {
  if (!try_)
    try_ = setPage(tryArea_, new TryDevicePage(device_, configOption_));
  return try_;
}

void ManagerWindow::deviceSelected(const QString &name) {
  device_ = name;
  settingsFollows_ = tryFollows_ = true;
}

// A page shown starts at the device last selected on the devices page, once
// after each selection; a settings page with unsaved changes keeps its own.
void ManagerWindow::pageShown(int index) {
  if (pages_->widget(index) == settingsArea_) {
    settingsPage();
    if (std::exchange(settingsFollows_, false))
      settings_->selectDevice(device_);
  } else if (pages_->widget(index) == tryArea_) {
    tryDevicePage();
    if (std::exchange(tryFollows_, false))
      try_->offerDevice(device_);
  }
}

// Watches the file and its folder (the file is replaced by a rename, which
// ends the watch on the old file); while the folder does not exist yet, the
// nearest folder above it that does, to see the file's folder created.
void ManagerWindow::watchFile() {
  std::string path;
  try {
    path = ConfigFile::locate(configOption_).writePath();
  } catch (const std::exception &) {
    return; // nowhere to write: nothing to watch
  }
  const QFileInfo file(QString::fromStdString(path));
  QDir folder = file.dir();
  while (!folder.exists() && folder.cdUp()) {
  }
  QStringList wanted;
  if (file.exists())
    wanted << file.filePath();
  if (folder.exists())
    wanted << folder.path();
  QStringList watched = watcher_->files() + watcher_->directories();
  for (const QString &path : std::as_const(watched)) {
    if (!wanted.contains(path))
      watcher_->removePath(path);
  }
  for (const QString &path : std::as_const(wanted)) {
    if (!watched.contains(path))
      watcher_->addPath(path);
  }
}

void ManagerWindow::reloadSettings() {
  if (settings_) // a page not built yet has no changes to keep
    settings_->reload();
}

void ManagerWindow::fileChanged() {
  devices_->reload();
  reloadSettings();
  watchFile();
}
