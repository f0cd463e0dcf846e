// The analog inputs of the open device: each channel's value read by a
// single-point read on every tick, and a trace of the last seconds.
#pragma once

#include <vector>

#include "TryPanel.h"

class QLabel;
class SignalTrace;

class AnalogInputPanel : public TryPanel {
public:
  // `traceLength`: how many ticks the trace shows.
  AnalogInputPanel(OpenDevice &device, int channels, int traceLength,
                   QWidget *parent);

  void refresh() override;

private:
  struct Channel {
    QLabel *value;
    SignalTrace *trace;
  };
  std::vector<Channel> channels_;
};
