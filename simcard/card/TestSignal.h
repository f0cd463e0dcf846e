// The signal that an input channel measures while it does not read back a
// playing output channel: a sine, square, triangle or sawtooth wave, a
// constant level, noise, or a recorded signal from a file, as 12-bit codes.
// A device's input table gives every channel's signal; a channel's own
// table (input.N) changes it for that channel alone.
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
  enum class Kind { Sine, Square, Triangle, Sawtooth, Constant, Noise, File };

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
  static constexpr double kMaxPhase = kMaxSignalPhase;

  // A signal from its parts; empty when a kind is unknown or a number is
  // out of its range (amplitude 0 to kMaxAmplitude, offset within
  // +-kMaxOffset, frequency 0 to kMaxFrequency, phase within +-kMaxPhase
  // degrees; NaN is out of every range). The periodic kinds read, at time
  // t and u = the fraction of frequency * t + phase / 360 turns:
  //   sine      offset + amplitude * sin(2 pi u)
  //   square    offset + amplitude for u < 1/2, else offset - amplitude
  //   triangle  offset + amplitude * (4u for u < 1/4, 2 - 4u for u < 3/4,
  //             else 4u - 4): rising through the offset at u = 0, as the sine
  //   sawtooth  offset + amplitude * (2u for u < 1/2, else 2u - 2): rising
  //             through the offset at u = 0, falling back at u = 1/2
  static std::optional<TestSignal> make(const std::string &kind,
                                        double amplitude, double offset,
                                        double frequency, uint64_t seed,
                                        double phase = 0);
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
  // The signal of input channel `channel`: its own table input.N over the
  // input table's keys, or (without one) the input table's signal, given
  // as `common`. A file named again is read again.
  static TestSignal ofChannel(const DeviceConfig &device, int channel,
                              const TestSignal &common,
                              const ConverterRange &range = {});
  // Whether the device's configuration gives the channel a table of its own.
  static bool hasOwnTable(const DeviceConfig &device, int channel);

  // Its parts, as make() takes them; kindName() is "sine", "square",
  // "triangle", "sawtooth", "constant", "noise" or "file".
  Kind kind() const { return kind_; }
  const char *kindName() const;
  double amplitude() const { return amplitude_; }
  double offset() const { return offset_; }
  double frequency() const { return frequency_; }
  uint64_t seed() const { return seed_; }
  double phase() const { return phase_; }
  // For a file: the file's name as written, and the file channel the input
  // channel plays (-1: none, the idle level).
  const std::string &fileName() const { return name_; }
  int fileChannel(int32_t channel) const;
  // What input `channel` reads, for the tools: "sine 1000 around 2048, 50
  // Hz", "file in.sr, channel A1", and first "output 0, else " when it is
  // wired to output channel `output` (-1: to none).
  std::string describe(int32_t channel, int output = -1) const;
  // Whether it is the same signal as `other` for working out its codes.
  bool sameAs(const TestSignal &other) const;

  // The code that `channel` measures at sample tick `tick`, time t.
  uint32_t code(int32_t channel, uint64_t tick, SimTime t) const;
  // The same before it is rounded and held within the codes.
  double value(int32_t channel, uint64_t tick, SimTime t) const;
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
  uint32_t fileCode(int32_t channel, uint64_t tick) const;
  double noiseAt(int32_t channel, uint64_t tick) const;
  // The square, triangle or sawtooth wave at time t.
  double waveAt(SimTime t) const;

  Kind kind_ = Kind::Sine;
  double amplitude_ = kDefaultSignalAmplitude;
  double offset_ = kDefaultSignalOffset;
  double frequency_ = kDefaultSignalFrequency;
  uint64_t seed_ = kDefaultSignalSeed;
  double phase_ = 0;
  double turns_ = 0; // phase_ / 360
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
