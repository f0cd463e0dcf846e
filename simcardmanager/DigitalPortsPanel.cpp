#include "DigitalPortsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "OpenDevice.h"
#include "morvik_vez01.h"

DigitalPortsPanel::DigitalPortsPanel(OpenDevice &device, int ports, int width,
                                     QWidget *parent)
    : TryPanel("&Digitální porty", device, parent) {
  setObjectName("digitalPorts");
  // Must precede addPort(), which takes this layout from layout() and casts it unchecked.
  new QGridLayout(this);
  for (int port = 0; port < ports; ++port)
    addPort(port, width);
}

void DigitalPortsPanel::addPort(int number, int width) {
  auto *grid = static_cast<QGridLayout *>(layout());
  const QString name = QString("Port %1").arg(number);
  Port port;
  // Every port is an input when the device opens.
  port.direction = new QComboBox(this);
  port.direction->addItem("vstup", MV_DIO_INPUT);
  port.direction->addItem("výstup", MV_DIO_OUTPUT);
  port.direction->setObjectName(QString("port%1Direction").arg(number));
  port.direction->setAccessibleName("Směr " + name);
  auto *lines = new QHBoxLayout;
  port.lines.resize(size_t(width));
  // The highest line first, as the bits of the port's value are written.
  for (int line = width - 1; line >= 0; --line) {
    auto *box = new QCheckBox(QString::number(line), this);
    box->setObjectName(QString("port%1Line%2").arg(number).arg(line));
    box->setAccessibleName(QString("%1, linka %2").arg(name).arg(line));
    box->setEnabled(false);
    lines->addWidget(box);
    port.lines[size_t(line)] = box;
    connect(box, &QCheckBox::clicked, this, [this, number] { drive(number); });
  }
  lines->addStretch();
  port.value = new QLabel("0x0", this);
  port.value->setObjectName(QString("port%1Value").arg(number));
  port.value->setAccessibleDescription("Hodnota " + name);
  auto *label = new QLabel(name + ":", this);
  label->setBuddy(port.direction);
  grid->addWidget(label, number, 0);
  grid->addWidget(port.direction, number, 1);
  grid->addLayout(lines, number, 2);
  grid->addWidget(port.value, number, 3);
  grid->setColumnStretch(2, 1);
  ports_.push_back(port);
  connect(port.direction, &QComboBox::activated, this,
          [this, number] { changeDirection(number); });
}

void DigitalPortsPanel::changeDirection(int number) {
  Port &port = ports_[size_t(number)];
  const int direction = port.direction->currentData().toInt();
  const bool output = direction == MV_DIO_OUTPUT;
  // A refusal leaves the boxes untouched, so the first one still tells the earlier direction:
  // enabled means output, index 1 in the list. This needs a port of at least one line.
  if (device().check(Mv_Config_DIO(device().handle(), number, direction))) {
    for (QCheckBox *line : port.lines)
      line->setEnabled(output);
  } else {
    // Refused: the port keeps the direction it had.
    port.direction->setCurrentIndex(port.lines.front()->isEnabled() ? 1 : 0);
  }
  refresh();
}

void DigitalPortsPanel::drive(int number) {
  Port &port = ports_[size_t(number)];
  uint32_t value = 0;
  // The whole port is written at once, so unclicked lines count too: boxes 0 and 3 checked give
  // 0x9. The shift allows at most 32 lines.
  for (size_t line = 0; line < port.lines.size(); ++line) {
    if (port.lines[line]->isChecked())
      value |= 1u << line;
  }
  device().check(Mv_Set_DO(device().handle(), number, value));
  // Reading back returns a box to the port's real state when the write was refused.
  refresh();
}

void DigitalPortsPanel::show(Port &port, uint32_t value) {
  for (size_t line = 0; line < port.lines.size(); ++line) {
    const QSignalBlocker quiet(port.lines[line]);
    port.lines[line]->setChecked(value & (1u << line));
  }
  // Only the digits are put in upper case, as the prefix is joined on afterwards: 171 shows as
  // 0xAB.
  port.value->setText("0x" + QString::number(value, 16).toUpper());
}

void DigitalPortsPanel::refresh() {
  for (size_t number = 0; number < ports_.size(); ++number) {
    uint32_t value = 0;
    if (!device().check(Mv_Get_DI(device().handle(), int32_t(number), &value)))
      return;
    show(ports_[number], value);
  }
}
