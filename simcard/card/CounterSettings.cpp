#include "CounterSettings.h"

#include "Schema.h"

namespace simcard {

namespace {

// The value of a counter device's key, judged by the schema; null when it
// is not written.
const toml::node *checked(const DeviceConfig &device, const std::string &key) {
  const toml::node *node = device.settings.get(key);
  const schema::Judgement judgement =
      schema::judge(schema::key("device." + key), node);
  if (!judgement.accepted()) {
    const auto line =
        node ? static_cast<int64_t>(node->source().begin.line) : int64_t{0};
    throw ConfigError(device.file, line > 0 ? line : device.lineOf(key),
                      "device." + key, judgement.reason);
  }
  return node;
}

int64_t integer(const DeviceConfig &device, const std::string &key,
                int64_t fallback) {
  const toml::node *node = checked(device, key);
  return node ? node->as_integer()->get() : fallback;
}

} // namespace

CounterSettings CounterSettings::fromDevice(const DeviceConfig &device) {
  CounterSettings settings;
  for (int n = 0; n < kCounterCount; ++n)
    settings.rates[n] = defaultCounterRate(n);
  if (const toml::node *node = checked(device, "counter_rates")) {
    const toml::array *rates = node->as_array();
    for (size_t i = 0; i < rates->size(); ++i)
      settings.rates[i] = *rates->get(i)->value<double>();
  }
  settings.gatePeriod =
      integer(device, "gate_period_ms", kDefaultGatePeriodMs) * kNanosPerMilli;
  settings.irqQueueCapacity =
      static_cast<size_t>(integer(device, "irq_queue", kDefaultIrqQueue));
  return settings;
}

} // namespace simcard
