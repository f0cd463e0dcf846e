// The counter device's settings from its [[device]] table: the pulse rates of
// the counters' inputs, the gate signal and the size of the interrupt queue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Clock.h"
#include "Config.h"
#include "ConfigLimits.h"

namespace simcard {

struct CounterSettings {
  // Pulses per second of card time on each counter's input. The default
  // gives counter n (n + 1) * 10 pulses per second.
  std::array<double, kCounterCount> rates{};
  // The gate input (count/gate mode) is open for the first half of each
  // period, counted from card time 0.
  SimTime gatePeriod = kDefaultGatePeriodMs * kNanosPerMilli;
  // How many interrupts can wait to be taken by Mv_Wait_For_IRQ.
  size_t irqQueueCapacity = kDefaultIrqQueue;

  static constexpr double kMaxRate = kMaxCounterRate;

  // Reads the settings of a device; absent keys keep their defaults. Throws
  // ConfigError naming the file, line and key of a wrong value.
  static CounterSettings fromDevice(const DeviceConfig &device);
};

} // namespace simcard
