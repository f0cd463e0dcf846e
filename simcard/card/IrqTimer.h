// The interrupt timer: ticks at a fixed frequency from the moment it was
// programmed. Its period is a whole number of microseconds, as the card's
// timer divides a 1 MHz clock.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace simcard {

class IrqTimer {
public:
  // The frequencies a timer takes unless its type's catalogue says others.
  static constexpr double kMinHz = 3.0;
  static constexpr double kMaxHz = 1000.0;
  // What the 1 MHz divider can make: a period of 1 us to 1000 s.
  static constexpr double kLowestHz = 0.001;
  static constexpr double kHighestHz = 1e6;

  // A timer that takes minHz..maxHz (within kLowestHz..kHighestHz).
  explicit IrqTimer(double minHz = kMinHz, double maxHz = kMaxHz)
      : minHz_(minHz), maxHz_(maxHz) {}

  // Runs the timer at `hz` from `now` on; 0 stops it. Returns 0, or code 19
  // for a frequency outside its range (or not a number).
  int32_t configure(SimTime now, double hz);

  bool running() const { return period_ > 0; }
  // The frequency the timer really runs at (0 when stopped).
  double frequency() const;
  // How many ticks fall at or before t, and when tick j (from 0) falls.
  int64_t ticksUntil(SimTime t) const;
  SimTime tickTime(int64_t j) const;

private:
  double minHz_;
  double maxHz_;
  SimTime start_ = 0;
  SimTime period_ = 0;
};

} // namespace simcard
