#include "InterruptTimerPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "NamedButton.h"
#include "OpenDevice.h"
#include "morvik_vez01.h"

namespace {

// More than the device's queue holds at the highest rate between two ticks,
// and a bound, so that a tick always ends.
constexpr int kMostPerTick = 10000;

} // namespace

InterruptTimerPanel::InterruptTimerPanel(OpenDevice &device, int lowestHz,
                                         int highestHz, QWidget *parent)
    : TryPanel("&Přerušení", device, parent) {
  setObjectName("interruptTimer");
  rate_ = new QSpinBox(this);
  rate_->setObjectName("irqRate");
  rate_->setAccessibleName("Frekvence časovače");
  rate_->setRange(lowestHz, highestHz);
  rate_->setValue(qBound(lowestHz, 10, highestHz));
  rate_->setSuffix(" Hz");
  auto *label = new QLabel("Frekvence časovače:", this);
  label->setBuddy(rate_);
  auto *startButton =
      new NamedButton("Spustit", "irqStart", "Spustit časovač", this);
  auto *stopButton =
      new NamedButton("Zastavit", "irqStop", "Zastavit časovač", this);
  state_ = new QLabel("Časovač negeneruje přerušení.", this);
  state_->setObjectName("irqState");
  state_->setAccessibleDescription("Stav časovače");
  count_ = new QLabel(this);
  count_->setObjectName("irqCount");
  count_->setAccessibleDescription("Přijatá přerušení");
  showCount();

  auto *grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(rate_, 0, 1);
  grid->addWidget(startButton, 0, 2);
  grid->addWidget(stopButton, 0, 3);
  grid->addWidget(state_, 1, 0, 1, 5);
  grid->addWidget(count_, 2, 0, 1, 5);
  grid->setColumnStretch(4, 1);

  connect(startButton, &QPushButton::clicked, this,
          &InterruptTimerPanel::start);
  connect(stopButton, &QPushButton::clicked, this, &InterruptTimerPanel::stop);
}

void InterruptTimerPanel::start() {
  const int32_t h = device().handle();
  double frequency = rate_->value();
  double real = 0;
  // The rate is set before the interrupt is enabled, and the first refusal ends the start with the
  // count and the state text unchanged. The driver fills in real, and the text shows that rate
  // instead of the requested one.
  if (!device().check(Mv_Config_IRQTimer(h, &frequency, &real)) ||
      !device().check(Mv_Config_Ability_Generate_IRQ(h, 1, MV_IRQ_TIMER)))
    return;
  interrupts_ = 0;
  showCount();
  state_->setText(QString("Časovač generuje přerušení (%1 Hz).")
                      .arg(QLocale().toString(real, 'f', 2)));
}

void InterruptTimerPanel::stop() {
  // On a refusal the text goes on saying that the timer generates interrupts.
  if (!device().check(Mv_Config_Ability_Generate_IRQ(device().handle(), 0, 0)))
    return;
  refresh(); // what came before the stop still counts
  state_->setText("Časovač negeneruje přerušení.");
}

void InterruptTimerPanel::refresh() {
  const int32_t h = device().handle();
  // Each pass takes one interrupt. With a wait of 0 the call does not block, and timedOut ends the
  // loop once nothing is pending. Whatever remains at the bound is left for the next call.
  for (int taken = 0; taken < kMostPerTick; ++taken) {
    uint32_t status = 0;
    uint32_t timedOut = 0;
    if (!device().check(Mv_Wait_For_IRQ(h, 0, &status, &timedOut)) || timedOut)
      break;
    ++interrupts_;
  }
  // Reached after a failed call as well, because the interrupts taken before it still count.
  showCount();
}

void InterruptTimerPanel::showCount() {
  count_->setText(QString("Přijatá přerušení: %1").arg(interrupts_));
}
