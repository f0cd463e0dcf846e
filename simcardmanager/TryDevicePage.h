// The administration window's page for trying a device by hand: it opens
// the chosen device through the library in the window's own process and
// shows it live while the page is shown, with a group for each function
// the device's type has. Leaving the page, choosing another device or
// closing the window closes the device. While it holds no device, the
// page puts the configuration file in force in the window's card, as a
// program with that file gets it, fault rules included; a file changed
// while a device of the process is open leaves the device open, and the
// change is put in force once none is.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OpenDevice;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class TryPanel;

class TryDevicePage : public QWidget {
  Q_OBJECT

public:
  // How often the panels read the device.
  static constexpr int kTickMs = 100;
  // How many ticks a trace of an analog input shows.
  static constexpr int kTraceTicks = 50;

  // `device`: the device to offer first; empty for the first registered.
  // `configOption`: the file named on the command line, else the card's
  // own.
  explicit TryDevicePage(const QString &device = {},
                         std::optional<std::string> configOption = {},
                         QWidget *parent = nullptr);
  ~TryDevicePage() override;

  // Chooses the device of this name, when it is registered; a device open
  // under another name is closed.
  void offerDevice(const QString &name);
  // The open device's name; empty when none is open.
  QString openedDevice() const;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void listDevices();
  void putFileInForce();
  void openChosen();
  void closeDevice();
  void choose();
  void addPanels();
  void tick();
  void failed(int code);
  void updateButtons();
  void report(const QString &text, bool error);

  QString wanted_;
  std::optional<std::string> configOption_;
  QComboBox *choice_;
  QPushButton *open_;
  QPushButton *close_;
  QLabel *status_;
  QVBoxLayout *layout_;
  QTimer *timer_;
  // The panels refer to the device: declared after it, they are destroyed
  // before it.
  std::unique_ptr<OpenDevice> device_;
  // Counts the opens, so that a failure reported late is not taken for
  // one of a device opened since.
  uint64_t opened_ = 0;
  std::unique_ptr<QWidget> panels_;
  std::vector<TryPanel *> panelList_;
};
