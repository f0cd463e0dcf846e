// The analog outputs of the open device: each channel's level, set with
// Mv_Set_AO, which the channel holds until it is set again.
#pragma once

#include <vector>

#include "TryPanel.h"

class QLabel;
class QSpinBox;

class AnalogOutputPanel : public TryPanel {
public:
  AnalogOutputPanel(OpenDevice &device, int channels, int lowest, int highest,
                    QWidget *parent);

  // The levels are the panel's own: nothing to read back.
  void refresh() override {}

private:
  void set(int channel);

  struct Channel {
    QSpinBox *level;
    QLabel *held;
  };
  std::vector<Channel> channels_;
};
