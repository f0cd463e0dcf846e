// The simulated card's administration window: the pages that show and
// change the card's configuration file, which it reloads when the file is
// changed on disk (by simcardadmin, by hand, by another window).
#pragma once

#include <QMainWindow>

#include <optional>
#include <string>

class DevicesPage;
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

private:
  void watchFile();
  void fileChanged();

  std::optional<std::string> configOption_;
  DevicesPage *devices_;
  TryDevicePage *try_;
  QFileSystemWatcher *watcher_;
};
