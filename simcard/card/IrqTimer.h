// The interrupt timer: ticks at a fixed frequency from the moment it was
// programmed. Its period is a whole number of microseconds, as the card's
// timer divides a 1 MHz clock.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace simcard {

class IrqTimer {
public:
  static constexpr double kMinHz = 3.0;
  static constexpr double kMaxHz = 1000.0;

  // Runs the timer at `hz` from `now` on; 0 stops it. Returns 0, or code 19
  // for a frequency outside kMinHz..kMaxHz (or not a number).
  int32_t configure(SimTime now, double hz);

  bool running() const { return period_ > 0; }
  // The frequency the timer really runs at (0 when stopped).
  double frequency() const;
  // How many ticks fall at or before t, and when tick j (from 0) falls.
  int64_t ticksUntil(SimTime t) const;
  SimTime tickTime(int64_t j) const;

private:
  SimTime start_ = 0;
  SimTime period_ = 0;
};

} // namespace simcard
