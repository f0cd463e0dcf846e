// The device state that is neither a stream nor a counter's count: the
// levels the analog outputs hold, the digital ports, the counters' latched
// status words and what polling reads took from the analog input (and what
// the input lost). It shows what the monitor read; it reads nothing itself.
#pragma once

#include <QGroupBox>
#include <optional>

#include "card/MonitorLayout.h"

class QLabel;
class QTableWidget;

class DeviceStatePanel : public QGroupBox {
  Q_OBJECT

public:
  explicit DeviceStatePanel(QWidget *parent = nullptr);

  // The multifunction device's state and the counter device's (either may
  // be missing: the program has no such device open).
  void showStates(const std::optional<monitorlayout::DeviceState> &device,
                  const std::optional<monitorlayout::DeviceState> &counters);
  void clear();
  // The digital ports' table, for the window's order of focus.
  QTableWidget *portsTable() const { return ports_; }

private:
  void showOutputs(const monitorlayout::DeviceState &state);
  void showInput(const monitorlayout::DeviceState &state);
  void showSources(const monitorlayout::DeviceState &state);
  void showPorts(const monitorlayout::DeviceState &state);
  void showStatus(const monitorlayout::DeviceState &state);
  void setCell(int row, int column, const QString &text);

  QLabel *outputs_ = nullptr;
  QLabel *input_ = nullptr;
  QLabel *sources_ = nullptr;
  QTableWidget *ports_ = nullptr;
  QLabel *status_ = nullptr;
};
