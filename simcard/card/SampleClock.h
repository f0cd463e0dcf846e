// The card's sample clocks divide a 10 MHz timebase by a whole number, so a
// sample period is always a whole number of 100 ns steps and sample
// positions follow from elapsed time by integer division, without drift.
#pragma once

#include <cmath>

#include "Clock.h"

namespace simcard::sampleclock {

constexpr double kMinRate = 1.0;      // samples per second
constexpr double kMaxRate = 500000.0; // below the transfer rate of the memory
constexpr SimTime kStepNs = 100;      // one period of the 10 MHz timebase

// The period the card uses for a requested rate (the nearest it can make),
// or 0 when the rate lies outside kMinRate..kMaxRate or is not a number.
inline SimTime periodFor(double rate) {
  if (!(rate >= kMinRate && rate <= kMaxRate))
    return 0;
  return std::llround(1e7 / rate) * kStepNs;
}

// The rate that a period really gives.
inline double rateOf(SimTime period) {
  return static_cast<double>(kNanosPerSecond) / static_cast<double>(period);
}

} // namespace simcard::sampleclock
