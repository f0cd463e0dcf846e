// The chosen program's devices, each shown plugged in or unplugged, and the
// button that pulls the one chosen out of that program or plugs it in
// again. It shows what the monitor read and says what the user asked; the
// window sends the request.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QComboBox;
class QPushButton;

class PlugPanel : public QWidget {
  Q_OBJECT

public:
  struct Entry {
    QString name;
    bool unplugged = false;
    // Plugged in again while the program still holds the handle of the
    // device that went away.
    bool stale = false;
    bool operator==(const Entry &) const = default;
  };

  explicit PlugPanel(QWidget *parent = nullptr);

  // The devices of the chosen program; the choice stays on the same name.
  void showDevices(const std::vector<Entry> &entries);
  void clear() { showDevices({}); }
  QComboBox *deviceList() const { return devices_; }
  QPushButton *button() const { return button_; }

signals:
  // Unplug (plugIn false) or plug in again the device `name`.
  void plugRequested(const QString &name, bool plugIn);

private:
  void updateButton();
  void buttonClicked();

  QComboBox *devices_ = nullptr;
  QPushButton *button_ = nullptr;
  std::vector<Entry> entries_;
};
