// The analog inputs of the open device, shown as the signal is: a
// continuous acquisition of all channels at a rate that follows the test
// signal's waveform, read on every tick; each channel's latest code and
// its volts, and a trace of the last 40 ms, started where the signal rises
// through its middle so that a periodic signal stands still. Where the
// card's time does not run by itself (a virtual clock), nothing arrives,
// and the panel reads each channel point by point on every tick instead.
#pragma once

#include <cstdint>
#include <vector>

#include "InputScale.h"
#include "TryPanel.h"

class QLabel;
class SignalTrace;

class AnalogInputPanel : public TryPanel {
public:
  // Scans of all channels per second, at most the type's highest rate.
  static constexpr double kScanRate = 5000;
  // Scans a trace shows: 40 ms, two periods of a 50 Hz signal.
  static constexpr int kShownScans = 200;

  // `traceLength`: how many ticks the trace spans when read point by point.
  AnalogInputPanel(OpenDevice &device, int channels, int traceLength,
                   QWidget *parent);
  ~AnalogInputPanel() override;

  void refresh() override;
  // Whether the inputs come from a continuous acquisition.
  bool isStreaming() const { return streaming_; }

private:
  struct Channel {
    QLabel *value;
    QLabel *volts;
    QLabel *source; // what the channel reads, as the card says it
    SignalTrace *trace;
    std::vector<double> recent; // the last scans, oldest first
  };

  bool startStreaming();
  void readPointByPoint();
  void readStream();
  void showLatest(Channel &channel, double latest);
  void showSources();
  void describe(Channel &channel, const QString &name) const;

  InputScale scale_;
  int traceLength_;
  double rate_ = kScanRate;
  bool streaming_ = false;
  int quietTicks_ = 0;
  uint64_t taken_ = 0;
  std::vector<uint32_t> buffer_;
  std::vector<Channel> channels_;
  QLabel *note_;
};
