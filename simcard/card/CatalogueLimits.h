// The limits a device keeps from its type's catalogue: the rates of the
// analog output and input and the interrupt timer's frequencies. A limit
// the type leaves out is the card's own; one beyond what the card can do is
// a configuration error.
#pragma once

#include "Config.h"

namespace simcard {

struct CatalogueLimits {
  struct Range {
    double low = 0;
    double high = 0;
    bool holds(double value) const { return value >= low && value <= high; }
  };

  Range outputRate; // samples per second
  Range inputRate;  // samples per second
  Range timerHz;

  // The limits of a type's devices: the parts of its kind are checked
  // against what the card can do. Throws ConfigError naming the type.
  static CatalogueLimits ofType(const DeviceTypeConfig &type);
};

} // namespace simcard
