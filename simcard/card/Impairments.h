// The faults of a real input stage that a device's input may be given,
// each off (0) by default: Gaussian noise of an RMS in codes, an offset
// drifting by codes per second since the device opened, a gain error, the
// loopback's delay in samples and attenuation in decibels, and the input's
// sample clock running off the output's by parts per million. The codes
// saturate at 0 and MV_SAMPLE_CODE_MAX as always.
//
// A sample of channel c at tick k, taken at the input's own time t, reads
//   v = the source's value at t (a looped output: its code at t minus the
//       delay, scaled by 10^(-attenuation/20) around the code of 0 V)
//   v' = zero + (v - zero) * (1 + gain) + drift * s + rms * g(seed, c, k)
// rounded to the nearest code, with zero the code of 0 V (2047.5 on a -10
// to +10 V input), s the seconds from the device's opening to t, and g a
// standard normal number that only the seed, the channel and the tick
// decide. The input's tick k of an acquisition started at time t0 with
// period P is taken at t = t0 + k P + round(k P ppm / 10^6).
#pragma once

#include <array>
#include <cstdint>

#include "Clock.h"
#include "Config.h"
#include "ConfigLimits.h"

namespace simcard {

struct Impairments {
  double noiseRms = 0;
  double drift = 0;           // codes per second
  double gainError = 0;       // a fraction: 0.01 reads 1 % more
  int64_t loopDelay = 0;      // samples of the input
  double loopAttenuation = 0; // decibels
  double clockPpm = 0;

  // The device's impair table, judged by the schema. Throws ConfigError.
  static Impairments fromDevice(const DeviceConfig &device);

  // Whether any impairment is on: without one the input's samples are the
  // ideal ones, worked out on their fast path.
  bool any() const {
    return noiseRms != 0 || drift != 0 || gainError != 0 || loopDelay != 0 ||
           loopAttenuation != 0 || clockPpm != 0;
  }
  // The factor a looped output's distance from 0 V is read with.
  double loopFactor() const;
  // The input's own time of tick `tick` of an acquisition, and how far it
  // lies from the tick's time on the card's clock.
  SimTime sampleTime(SimTime start, SimTime period, uint64_t tick) const;
  SimTime skewAt(SimTime period, uint64_t tick) const;
  // How many ticks from `tick` on (at most `most`) have the same skew: a
  // run of samples one period apart on the card's clock.
  uint64_t sameSkew(SimTime period, uint64_t tick, uint64_t most) const;
  // v' of the value v, `seconds` after the opening.
  double apply(double v, double zero, double seconds, uint64_t seed,
               int32_t channel, uint64_t tick) const;
  // The standard normal number of a seed, channel and tick: a uniform
  // number of the hash through a table of the normal distribution's
  // quantiles (8192 of them, linear between; the tails end at 3.84 sigma).
  static double gaussian(uint64_t seed, int32_t channel, uint64_t tick);
};

// The output channel each input channel reads back while that output plays
// or holds a level (-1: none): the device's loopback list, judged by the
// schema, the default for the channels it leaves out. Throws ConfigError.
std::array<int, kInputChannels> loopbackOf(const DeviceConfig &device);

} // namespace simcard
