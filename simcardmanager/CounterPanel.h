// The counters of the open device: every counter's live value and whether
// it counts, and for the chosen counter start, stop, read (latched at one
// instant, as a program reads it) and zero.
#pragma once

#include "TryPanel.h"

class QLabel;
class QSpinBox;
class QTableWidget;

class CounterPanel : public TryPanel {
public:
  CounterPanel(OpenDevice &device, int counters, QWidget *parent);

  void refresh() override;

private:
  void start();
  void stop();
  void read();
  void zero();

  QTableWidget *table_;
  QSpinBox *counter_;
  QLabel *readout_;
};
