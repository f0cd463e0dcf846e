// The signal that an input channel measures while it does not read back a
// playing output channel: a sine, a constant level, noise, or a recorded
// signal from a file, as 12-bit codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Capture.h"
#include "Clock.h"
#include "Config.h"
#include "ConfigLimits.h"
#include "ConverterRange.h"
#include "SinePeriod.h"
#include "SineTable.h"

namespace simcard {

class TestSignal {
public:
  enum class Kind { Sine, Constant, Noise, File };

  // What a recording that does not loop reads after its last sample: the
  // middle of the range (0 V).
  static constexpr uint32_t kIdleCode =
      static_cast<uint32_t>(kDefaultSignalOffset);

  // The default: a 50 Hz sine of amplitude 1000 around 2048.
  TestSignal() = default;

  // The ranges of the numbers (ConfigLimits.h).
  static constexpr double kMaxAmplitude = kMaxSignalAmplitude;
  static constexpr double kMaxOffset = kMaxSignalOffset;
  static constexpr double kMaxFrequency = kMaxSignalFrequency;

  // A signal from its parts; empty when a kind is unknown or a number is
  // out of its range (amplitude 0 to kMaxAmplitude, offset within
  // +-kMaxOffset, frequency 0 to kMaxFrequency; NaN is out of every range).
  static std::optional<TestSignal> make(const std::string &kind,
                                        double amplitude, double offset,
                                        double frequency, uint64_t seed);
  // A recorded signal: sample k of the acquisition reads codes[k] on every
  // channel, from the start again when `loop` is set. Empty for no codes.
  static std::optional<TestSignal> recording(std::vector<uint16_t> codes,
                                             bool loop);
  // A capture's channels: input channel n plays the capture's channel
  // channelOf[n] (-1, or past the list: the idle level). A capture with a
  // rate is played on the card's clock, each of its samples held until the
  // next one is due (the acquisition's sample k reads the capture's last
  // sample at or before k periods); one without reads one sample a tick.
  // Empty for a capture without samples.
  static std::optional<TestSignal> capture(AnalogCapture capture,
                                           std::vector<int> channelOf,
                                           bool loop, std::string name);
  // The signal of a device: its [[device]] table's `input` table, or the
  // default. A signal file is read now, its path taken relative to the
  // configuration file's folder. Throws ConfigError for an invalid table or
  // file.
  static TestSignal fromDevice(const DeviceConfig &device,
                               const ConverterRange &range = {});

  // Its parts, as make() takes them; kindName() is "sine", "constant",
  // "noise" or "file".
  Kind kind() const { return kind_; }
  const char *kindName() const;
  double amplitude() const { return amplitude_; }
  double offset() const { return offset_; }
  double frequency() const { return frequency_; }
  uint64_t seed() const { return seed_; }

  // The code that `channel` measures at sample tick `tick`, time t.
  uint32_t code(int32_t channel, uint64_t tick, SimTime t) const;
  // The codes of `count` ticks from `tick` on, tick k at time start + k *
  // step, into to[0], to[stride], ...: the codes code() gives, worked out
  // a block at a time. `period` keeps a sine's codes for the next blocks.
  void fill(int32_t channel, uint64_t tick, SimTime start, SimTime step,
            uint64_t count, uint32_t *to, size_t stride,
            SinePeriod &period) const;

  // The acquisition's sample period, for a capture played at its rate.
  void setSamplePeriod(SimTime periodNs) { periodNs_ = periodNs; }
  // How a capture with a rate is played at the acquisition's period, for
  // the journal: empty when it plays sample for sample.
  std::string resampling(SimTime periodNs) const;

private:
  static uint32_t inRange(double rounded);
  // offset + amplitude * sin(2 pi f t), rounded to a whole number, and
  // how far its estimate lay from a half-way point between two codes (0
  // where the exact value was needed).
  double roundedSineAt(SimTime t, double &distance) const;
  // How far the estimate, and the exact value, may lie from the value
  // itself at `cycles` periods from time 0.
  double marginAt(double cycles) const;
  void fillSine(uint64_t tick, SimTime start, SimTime step, uint64_t count,
                uint32_t *to, size_t stride, SinePeriod &period) const;
  // The same before rounding, computed in full.
  double exactSineAt(SimTime t) const;

  Kind kind_ = Kind::Sine;
  double amplitude_ = kDefaultSignalAmplitude;
  double offset_ = kDefaultSignalOffset;
  double frequency_ = kDefaultSignalFrequency;
  uint64_t seed_ = kDefaultSignalSeed;
  // The capture's sample that the acquisition's sample `tick` reads.
  uint64_t captureIndex(uint64_t tick) const;

  // Shared by the copies that the input keeps: a recording can be large.
  std::shared_ptr<const AnalogCapture> recording_;
  std::vector<int> channelOf_; // per input channel; empty: the first
  std::string name_;           // the capture file's, for the journal
  bool loop_ = false;
  SimTime periodNs_ = 0;
  const SineTable *sines_ = &SineTable::instance();
};

} // namespace simcard
