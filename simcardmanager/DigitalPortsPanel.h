// The digital ports of the open device: each port's direction, switchable,
// and its lines as toggles, which an output port drives when clicked and an
// input port shows as its wiring reads them.
#pragma once

#include <vector>

#include "TryPanel.h"

class QCheckBox;
class QComboBox;
class QLabel;

class DigitalPortsPanel : public TryPanel {
public:
  DigitalPortsPanel(OpenDevice &device, int ports, int width, QWidget *parent);

  void refresh() override;

private:
  struct Port {
    QComboBox *direction;
    std::vector<QCheckBox *> lines;
    QLabel *value;
  };

  void addPort(int port, int width);
  void changeDirection(int port);
  void drive(int port);
  void show(Port &port, uint32_t value);

  std::vector<Port> ports_;
};
