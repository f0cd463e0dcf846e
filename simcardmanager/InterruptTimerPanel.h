// The interrupt timer of the open device: its rate, start and stop, and the
// count of the interrupts taken from the device's queue since the start.
#pragma once

#include <cstdint>

#include "TryPanel.h"

class QLabel;
class QSpinBox;

class InterruptTimerPanel : public TryPanel {
public:
  InterruptTimerPanel(OpenDevice &device, int lowestHz, int highestHz,
                      QWidget *parent);

  // Takes the interrupts that came since the last tick.
  void refresh() override;

private:
  void start();
  void stop();
  void showCount();

  QSpinBox *rate_;
  QLabel *state_;
  QLabel *count_;
  uint64_t interrupts_ = 0;
};
