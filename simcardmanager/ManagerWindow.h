// The simulated card's administration window: the pages that show and
// change the card's configuration file, which it reloads when the file is
// changed on disk (by simcardadmin, by hand, by another window); a change
// of the user's not yet saved is kept, and where the file changed the same
// value the settings page shows the conflict for the user to settle.
#pragma once

#include <QMainWindow>

#include <optional>
#include <string>

class DevicesPage;
class SettingsPage;
class QFileSystemWatcher;
class TryDevicePage;

class ManagerWindow : public QMainWindow {
  Q_OBJECT

public:
  // `configOption`: the file to work on; empty for the file the library
  // reads. `device`: the device to show first; empty for none.
  explicit ManagerWindow(std::optional<std::string> configOption = {},
                         const QString &device = {}, QWidget *parent = nullptr);

  DevicesPage *devicesPage() const { return devices_; }
  TryDevicePage *tryDevicePage() const { return try_; }
  SettingsPage *settingsPage() const { return settings_; }

private:
  void watchFile();
  void fileChanged();

  std::optional<std::string> configOption_;
  DevicesPage *devices_;
  SettingsPage *settings_;
  TryDevicePage *try_;
  QFileSystemWatcher *watcher_;
};
