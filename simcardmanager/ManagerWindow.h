// The simulated card's administration window: the pages that show and
// change the card's configuration file, which it reloads when the file is
// changed on disk (by simcardadmin, by hand, by another window); a change
// of the user's not yet saved is kept, and where the file changed the same
// value the settings page shows the conflict for the user to settle.
// The settings and trial pages are built the first time they are shown or
// asked for, so that the window starts with only the page it shows.
#pragma once

#include <QMainWindow>

#include <optional>
#include <string>

class DevicesPage;
class SettingsPage;
class QFileSystemWatcher;
class QScrollArea;
class QTabWidget;
class TryDevicePage;

class ManagerWindow : public QMainWindow {
  Q_OBJECT

public:
  // `configOption`: the file to work on; empty for the file the library
  // reads. `device`: the device to show first; empty for none.
  explicit ManagerWindow(std::optional<std::string> configOption = {},
                         const QString &device = {}, QWidget *parent = nullptr);

  // Shows the settings of this device; false when no device has the name.
  bool openAt(const QString &device);

  DevicesPage *devicesPage() const { return devices_; }
  // Build the page if it is not built yet.
  TryDevicePage *tryDevicePage();
  SettingsPage *settingsPage();

private:
  void deviceSelected(const QString &name);
  void pageShown(int index);
  void watchFile();
  void reloadSettings();
  void fileChanged();

  std::optional<std::string> configOption_;
  QString device_; // the device last selected on the devices page
  bool settingsFollows_ = false;
  bool tryFollows_ = false;
  DevicesPage *devices_;
  QTabWidget *pages_;
  QWidget *settingsArea_; // the page scrolls its values itself
  QScrollArea *tryArea_;
  SettingsPage *settings_ = nullptr;
  TryDevicePage *try_ = nullptr;
  QFileSystemWatcher *watcher_;
};
