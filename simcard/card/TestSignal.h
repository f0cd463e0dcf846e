// The signal that an input channel measures while it does not read back a
// playing output channel: a sine, a constant level or noise, as 12-bit codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Clock.h"
#include "Config.h"

namespace simcard {

class TestSignal {
public:
  enum class Kind { Sine, Constant, Noise };

  // The default: a 50 Hz sine of amplitude 1000 around 2048.
  TestSignal() = default;

  // A signal from its parts; empty when a kind is unknown or a number is
  // out of range (amplitude and frequency 0 or more, all finite).
  static std::optional<TestSignal> make(const std::string &kind,
                                        double amplitude, double offset,
                                        double frequency, uint64_t seed);
  // The signal of a device: its [[device]] table's `input` table, or the
  // default. Throws ConfigError for an invalid table.
  static TestSignal fromDevice(const DeviceConfig &device);

  // The code that `channel` measures at sample tick `tick`, time t.
  uint32_t code(int32_t channel, uint64_t tick, SimTime t) const;

private:
  Kind kind_ = Kind::Sine;
  double amplitude_ = 1000.0;
  double offset_ = 2048.0;
  double frequency_ = 50.0;
  uint64_t seed_ = 1;
};

} // namespace simcard
