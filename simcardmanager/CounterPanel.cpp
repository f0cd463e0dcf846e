#include "CounterPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "NamedButton.h"
#include "OpenDevice.h"
#include "morvik_vez01.h"

CounterPanel::CounterPanel(OpenDevice &device, int counters, QWidget *parent)
    : TryPanel("Či&tače", device, parent) {
  setObjectName("counters");
  table_ = new QTableWidget(counters, 3, this);
  table_->setObjectName("counterTable");
  table_->setAccessibleName("Hodnoty čítačů");
  table_->setHorizontalHeaderLabels({"Čítač", "Hodnota", "Stav"});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < counters; ++row) {
    // A screen reader reads a row by its counter, never a bare number.
    const QString name = QString("Čítač %1").arg(row);
    table_->setVerticalHeaderItem(row, new QTableWidgetItem(name));
    auto *number = new QTableWidgetItem(QString::number(row));
    number->setData(Qt::AccessibleTextRole, name);
    table_->setItem(row, 0, number);
    table_->setItem(row, 1, new QTableWidgetItem("—"));
    table_->setItem(row, 2, new QTableWidgetItem("—"));
  }
  table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                           4 * table_->verticalHeader()->defaultSectionSize());

  counter_ = new QSpinBox(this);
  counter_->setObjectName("counterNumber");
  counter_->setAccessibleName("Zvolený čítač");
  counter_->setRange(0, counters - 1);
  auto *label = new QLabel("Čítač:", this);
  label->setBuddy(counter_);
  auto *startButton =
      new NamedButton("Spustit", "counterStart", "Spustit čítač", this);
  auto *stopButton =
      new NamedButton("Zastavit", "counterStop", "Zastavit čítač", this);
  auto *readButton =
      new NamedButton("Přečíst", "counterRead", "Přečíst čítač", this);
  auto *zeroButton =
      new NamedButton("Vynulovat", "counterZero", "Vynulovat čítač", this);
  readout_ = new QLabel(this);
  readout_->setObjectName("counterReadout");
  readout_->setAccessibleDescription("Přečtená hodnota čítače");

  auto *controls = new QHBoxLayout;
  controls->addWidget(label);
  controls->addWidget(counter_);
  for (QPushButton *button : {startButton, stopButton, readButton, zeroButton})
    controls->addWidget(button);
  controls->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(controls);
  layout->addWidget(readout_);

  connect(startButton, &QPushButton::clicked, this, &CounterPanel::start);
  connect(stopButton, &QPushButton::clicked, this, &CounterPanel::stop);
  connect(readButton, &QPushButton::clicked, this, &CounterPanel::read);
  connect(zeroButton, &QPushButton::clicked, this, &CounterPanel::zero);
}

// Start and stop are marks that take effect together when committed.
void CounterPanel::start() {
  const int32_t h = device().handle();
  // The commit runs only when the mark was accepted. The refresh follows in either case, so after
  // a refusal the table still shows the state the device is really in.
  if (device().check(Mv_Start_Counter(h, counter_->value())))
    device().check(Mv_Save_StartStop_Counter(h));
  refresh();
}

void CounterPanel::stop() {
  const int32_t h = device().handle();
  if (device().check(Mv_Stop_Counter(h, counter_->value())))
    device().check(Mv_Save_StartStop_Counter(h));
  refresh();
}

void CounterPanel::read() {
  const int32_t h = device().handle();
  const int counter = counter_->value();
  uint32_t value = 0;
  // The latch must come first: Mv_Get_Counter with 1 as its fourth argument reads the latched
  // value, where refresh() passes 0 for the live one. If the latch fails, the read is skipped and
  // the readout keeps its last text.
  if (device().check(Mv_Load_Counter(h, 0)) &&
      device().check(Mv_Get_Counter(h, counter, &value, 1, 0)))
    readout_->setText(QString("Čítač %1: %2").arg(counter).arg(value));
}

void CounterPanel::zero() {
  const uint32_t value = 0;
  device().check(
      Mv_Set_Counter(device().handle(), counter_->value(), &value, 1));
  refresh();
}

void CounterPanel::refresh() {
  const int32_t h = device().handle();
  if (!device().check(Mv_Load_Counter_Status(h)))
    return;
  for (int row = 0; row < table_->rowCount(); ++row) {
    uint32_t value = 0;
    uint32_t status = 0;
    if (!device().check(Mv_Get_Counter(h, row, &value, 0, 0)) ||
        !device().check(Mv_Get_Counter_Status(h, row, &status)))
      return;
    QTableWidgetItem *shown = table_->item(row, 1);
    shown->setText(QString::number(value));
    shown->setData(Qt::AccessibleTextRole,
                   QString("hodnota čítače %1: %2").arg(row).arg(value));
    table_->item(row, 2)->setText(status & MV_CNT_STATUS_RUNNING ? "běží"
                                                                 : "stojí");
  }
}
