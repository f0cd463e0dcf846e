/*
 * Builds a counter device's settings by filling in defaults and then overlaying what its table
 * holds. The pulse rates come from a list, the gate period and queue size from whole numbers with
 * limits. A wrong value ends the reading at once with a ConfigError, so a caller gets either
 * complete settings or none.
 */
#include "CounterSettings.h"

#include <cmath>

namespace simcard {

namespace {

[[noreturn]] void fail(const DeviceConfig &device, const toml::node &node,
                       const std::string &key, const std::string &message) {
  const auto line = static_cast<int64_t>(node.source().begin.line);
  throw ConfigError(device.file, line > 0 ? line : device.lineOf(key),
                    "device." + key, message);
}

double rate(const DeviceConfig &device, const toml::node &node) {
  // value<double>() takes whole numbers as well, so 50 and 50.0 both work; the finite check is
  // there because TOML allows nan and inf.
  const std::optional<double> value = node.value<double>();
  if (!value || !std::isfinite(*value) || *value < 0 ||
      *value > CounterSettings::kMaxRate)
    fail(device, node, "counter_rates",
         "each rate must be a number from 0 to 1000000000 pulses per second");
  return *value;
}

void readRates(const DeviceConfig &device, CounterSettings &settings) {
  const toml::node *node = device.settings.get("counter_rates");
  if (!node)
    return;
  const toml::array *array = node->as_array();
  if (!array || array->size() > kCounterCount)
    fail(device, *node, "counter_rates",
         "must be a list of at most 24 rates (pulses per second)");
  // A shorter list leaves the remaining counters at their defaults: [5] sets counter 0 to 5 and
  // counter 1 stays at 20.
  for (size_t i = 0; i < array->size(); ++i)
    settings.rates[i] = rate(device, *array->get(i));
}

int64_t integer(const DeviceConfig &device, const std::string &key,
                int64_t fallback, int64_t min, int64_t max) {
  const toml::node *node = device.settings.get(key);
  if (!node)
    return fallback;
  const std::optional<int64_t> value = node->value_exact<int64_t>();
  if (!value || *value < min || *value > max)
    fail(device, *node, key,
         "must be a whole number from " + std::to_string(min) + " to " +
             std::to_string(max));
  return *value;
}

} // namespace

CounterSettings CounterSettings::fromDevice(const DeviceConfig &device) {
  CounterSettings settings;
  for (int n = 0; n < kCounterCount; ++n)
    settings.rates[n] = (n + 1) * 10.0;
  readRates(device, settings);
  settings.gatePeriod = integer(device, "gate_period_ms", 1000,
                                kMinGatePeriodMs, kMaxGatePeriodMs) *
                        kNanosPerMilli;
  settings.irqQueueCapacity = static_cast<size_t>(
      integer(device, "irq_queue", 4096, kMinIrqQueue, kMaxIrqQueue));
  return settings;
}

} // namespace simcard
